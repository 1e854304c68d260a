#include "common/qmsgdlg.h"
#include "ui_qmsgdlg.h"

#include <QFontMetrics>
#include <QTime>

#include "common/dialoglook.h"

namespace zorv {

namespace {

// The bar stops creeping just below full, leaving the last part to the caller.
constexpr int kProgressCeiling = 95;
constexpr int kProgressMaxStep = 5;
// Room the label keeps beside a one-line text before it wraps.
constexpr int kTextMarginPx = 50;

} // namespace

QMsgDlg::QMsgDlg()
    : FramelessWindow(nullptr)
    , ui(new Ui::QMsgDlg)
{
    ui->setupUi(this);
    connect(ui->Btnclose, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->BtnOk, &QPushButton::clicked, this, &QWidget::close);

    ui->proBar_Download->hide();
    ui->proBar_Download->setValue(0);
    m_progressTimer.stop();
    ui->Btnclose->show();
    ui->BtnOk->show();

    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    addPanelShadow(ui->frame);

    const QTime now = QTime::currentTime();
    m_random.seed(static_cast<quint32>(now.second() * 1000 + now.msec()));

    ui->proBar_Download->setMaximum(100);
    ui->proBar_Download->setMinimum(1);
    ui->proBar_Download->setValue(0);

    m_progressTimer.setInterval(kProgressTickMs);
    connect(&m_progressTimer, &QTimer::timeout, this, &QMsgDlg::handleProgressTick);
    connect(&m_closeDelay, &DueTimer::timeout, this, &QMsgDlg::SigCloseDlg);
    connect(this, &QMsgDlg::SigCloseDlg, this, &QWidget::close);
    setWindowTitle(kDialogTitle);
}

QMsgDlg::~QMsgDlg()
{
    delete ui;
}

void QMsgDlg::setMsgText(const QString &text)
{
    ui->label_Txt->setText(text);

    // Measured in points while the label's style sheet uses pixels; the
    // margin absorbs the difference for short texts.
    const QFontMetrics metrics(QFont(QStringLiteral("微软雅黑"), 16));
    const int textWidth = metrics.boundingRect(text).width();
    if (textWidth + kTextMarginPx < ui->label_Txt->width()) {
        ui->label_Txt->setWordWrap(false);
        if (ui->proBar_Download->isHidden())
            ui->label_Txt->setAlignment(Qt::AlignCenter);
        else
            ui->label_Txt->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    } else {
        ui->label_Txt->setWordWrap(true);
        ui->label_Txt->setAlignment(Qt::AlignTop);
    }
}

void QMsgDlg::hideButtons()
{
    ui->Btnclose->hide();
    ui->BtnOk->hide();
}

void QMsgDlg::startProgress()
{
    ui->proBar_Download->show();
    // reset() rather than setValue(0): 0 lies below the bar's range and would
    // be ignored, leaving a reused dialog full from its last run.
    ui->proBar_Download->reset();
    m_progressTimer.start();
    hideButtons();
}

void QMsgDlg::finishProgress()
{
    ui->proBar_Download->setValue(ui->proBar_Download->maximum());
    ui->proBar_Download->repaint();
    m_progressTimer.stop();
    // Owned by this dialog, so a dialog deleted within the delay is never signalled.
    m_closeDelay.start(kCloseDelayMs);
}

int QMsgDlg::nextProgressValue(int value, int step)
{
    return value + step < kProgressCeiling ? value + step : value;
}

void QMsgDlg::handleProgressTick()
{
    const int step = static_cast<int>(m_random.bounded(kProgressMaxStep));
    ui->proBar_Download->setValue(nextProgressValue(ui->proBar_Download->value(), step));
    ui->proBar_Download->repaint();
}

} // namespace zorv
