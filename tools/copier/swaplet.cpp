/*
 * Drives the update copier's frameless window. The constructor stops the client process in the
 * target folder, starts the copy thread and wires its progress and failure signals through queued
 * connections, so the slots run on the GUI thread. CopyProgressSlt turns each (iCur, iAll) pair
 * into a percentage and moves the percent label along the bar; on the last pair it shows the
 * completion message, while CopyFailedSlt shows the failure message. Both end in
 * showClosingMessage, which blocks in a modal dialog and then quits with 0 or 1. The mouse
 * handlers let the user drag and maximise the borderless window.
 */
#include "tools/copier/swaplet.h"

#include "ui_swaplet.h"

#include "tools/copier/ccopyfilethread.h"
#include "tools/shared/qmsg.h"
#include "tools/shared/qpublictool.h"

#include <QApplication>
#include <QDebug>
#include <QMouseEvent>
#include <QPropertyAnimation>

namespace {

constexpr int kFadeInMs = 1000;
constexpr int kProgressLabelGapPx = 10;
constexpr int kProgressLabelWidthPx = 55;
constexpr int kProgressLabelHeightPx = 13;

} // namespace

Swaplet::Swaplet(const QString &programDir, QWidget *parent)
    : QMainWindow(parent)
    , m_ui(new Ui::SwapletClass)
{
    m_ui->setupUi(this);
    connect(m_ui->pushButton, &QPushButton::clicked, this, &Swaplet::SltBtnClose);

    // Created before the client is stopped, because the terminate call takes its folder from the
    // thread.
    m_copyThread = new CCopyFIleThread(this, programDir);
    // The client must not hold its files while they are replaced.
    QPublicTool().terminateExe(QStringLiteral("kavolo.exe"), m_copyThread->programDir());

    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::FramelessWindowHint);

    // DeleteWhenStopped frees the animation once the fade-in ends.
    auto fadeIn = new QPropertyAnimation(this, "windowOpacity", this);
    fadeIn->setDuration(kFadeInMs);
    fadeIn->setStartValue(0.0);
    fadeIn->setEndValue(1.0);
    fadeIn->start(QAbstractAnimation::DeleteWhenStopped);

    setMouseTracking(true);
    m_pressed = false;
    setMinimumSize(600, 313);

    m_ui->labelTip->setText(QStringLiteral("升级准备中......."));
    m_ui->progressBar->setValue(0);

    // Queued connections deliver the thread's signals to the GUI thread, where widgets may be
    // touched.
    connect(m_copyThread, &CCopyFIleThread::SigCopyProgress, this, &Swaplet::CopyProgressSlt, Qt::QueuedConnection);
    connect(m_copyThread, &CCopyFIleThread::SigCopyFailed, this, &Swaplet::CopyFailedSlt, Qt::QueuedConnection);
    // Any signal emitted early waits in the queue until the event loop runs, so the label set up
    // below is ready first.
    m_copyThread->start(QThread::InheritPriority);

    // Captured once and used as the track along which the percent label moves.
    m_progressGeometry = m_ui->progressBar->geometry();
    m_ui->label_progValue->setGeometry(m_progressGeometry.left(),
                                       m_progressGeometry.bottom() + kProgressLabelGapPx,
                                       kProgressLabelWidthPx, kProgressLabelHeightPx);
    m_ui->label_progValue->setText(QStringLiteral("0%"));
}

Swaplet::~Swaplet()
{
    // The thread must not outlive the window that owns it.
    if (m_copyThread)
        m_copyThread->wait();
    delete m_ui;
}

void Swaplet::CopyProgressSlt(int iCur, int iAll)
{
    // Guards the division below against an iAll of zero.
    if (iAll <= 0)
        return;
    m_ui->labelTip->setText(QStringLiteral("当前第%1个，总共%2个").arg(iCur).arg(iAll));
    // Example: iCur 3 of iAll 8 gives share 0.375 and percent 37 after truncation, and the label
    // moves 37.5 % of the bar's width from its left edge.
    const float share = float(iCur) / float(iAll);
    const int percent = qMax(0, int(share * 100.0f));
    m_ui->progressBar->setValue(percent);
    m_ui->label_progValue->setText(QStringLiteral("%1%").arg(percent));
    qDebug() << " iCur:" << iCur << " ----------- iAll:" << iAll << " --- iProg:" << percent;

    // Only the final (iAll, iAll) report ends the run; every earlier one just moves the label.
    if (iCur != iAll) {
        const int left = m_progressGeometry.left() + int(share * float(m_progressGeometry.width()));
        m_ui->label_progValue->move(left, m_ui->label_progValue->y());
        return;
    }
    qDebug() << "更新完成";
    showClosingMessage(QStringLiteral("Vantrel网校更新完成，请在桌面双击快捷图标启动。"), 0);
}

void Swaplet::CopyFailedSlt()
{
    qDebug() << "更新失败";
    showClosingMessage(QStringLiteral("Vantrel网校更新失败，请重新打开客户端再试。"), 1);
}

void Swaplet::showClosingMessage(const QString &text, int exitCode)
{
    // Created once and reused if a second message is ever shown.
    if (!m_msg)
        m_msg = new zorv::QMsg(this, zorv::QMsg::Look::Copier);
    m_msg->setText(text);
    m_msg->setWindowModality(Qt::ApplicationModal);
    m_msg->centerOnParent();
    // exec blocks until the user closes the message; only then does the event loop exit with the
    // given code.
    m_msg->exec();
    QCoreApplication::exit(exitCode);
}

void Swaplet::SltBtnClose()
{
    // Waits for the copy thread before deleting it; the null pointer keeps the destructor from
    // waiting on it again.
    if (m_copyThread) {
        m_copyThread->quit();
        m_copyThread->wait();
        delete m_copyThread;
        m_copyThread = nullptr;
    }
    close();
}

void Swaplet::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_lastGlobalPos = event->globalPos();
    }
    QMainWindow::mousePressEvent(event);
}

void Swaplet::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressed) {
        // Moves the window by the cursor's travel since the last event.
        move(pos() + event->globalPos() - m_lastGlobalPos);
        m_lastGlobalPos = event->globalPos();
    }
    QMainWindow::mouseMoveEvent(event);
}

void Swaplet::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressed = false;
    setCursor(Qt::ArrowCursor);
    QMainWindow::mouseReleaseEvent(event);
}

void Swaplet::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        setWindowState(windowState() ^ Qt::WindowMaximized);
    QMainWindow::mouseDoubleClickEvent(event);
}
