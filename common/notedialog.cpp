/*
 * Sets up the toast and drives its self-dismissal. Each timeout of m_timer runs handleTick, which
 * counts m_ticksLeft down from three. At zero it accepts and schedules its own deletion. SigAccept
 * is tied to accept, so a holder can end the toast early.
 */
#include "common/notedialog.h"
#include "ui_notedialog.h"

#include "common/dialoglook.h"

namespace zorv {

namespace {

// Share of the lesson window taken by the video when the toast is centred
// over it.
constexpr double kVideoAreaShare = 0.815;

} // namespace

NoteDialog::NoteDialog()
    : FramelessWindow(nullptr)
    , ui(new Ui::NoteDialog)
{
    setAttribute(Qt::WA_TranslucentBackground);
    ui->setupUi(this);
    connect(this, &NoteDialog::SigAccept, this, &QDialog::accept);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setWindowTitle(kDialogTitle);
    connect(&m_timer, &QTimer::timeout, this, &NoteDialog::handleTick);
}

NoteDialog::~NoteDialog()
{
    delete ui;
}

void NoteDialog::setText(const QString &text)
{
    ui->label->setText(text);
}

void NoteDialog::moveToParentCenter(QWidget *parent)
{
    if (!parent)
        return;
    // Only the width is narrowed to the video area. Example: a 1000 px wide parent gives 815 px,
    // and a 315 px wide toast gets dx = 250.
    const int videoWidth = static_cast<int>(parent->width() * kVideoAreaShare);
    const QRect frame = frameGeometry();
    const int dx = qAbs(frame.width() - videoWidth) / 2;
    const int dy = qAbs(parent->height() - frame.height()) / 2;
    move(parent->mapToGlobal(QPoint(0, 0)) + QPoint(dx, dy));
}

void NoteDialog::restartCountdown(int tickMs)
{
    m_ticksLeft = 3;
    // start() on a running timer restarts it, so the pending tick is dropped and the three ticks
    // count from now.
    m_timer.start(tickMs);
}

void NoteDialog::handleTick()
{
    --m_ticksLeft;
    if (m_ticksLeft == 0) {
        accept();
        // deleteLater, not delete, because this runs inside the timer's own slot.
        deleteLater();
    }
}

} // namespace zorv
