/*
 * Shows a one-line rich-text tip about a quality change. A switching call leaves it shown; a done
 * call arms a timer whose SigHide, routed through the tip's own signal and slot, hides it.
 */
#include "classroom/qratechangetip.h"

#include <QLabel>

#include "core/duetimer.h"

namespace zorv {

QRateChangeTip::QRateChangeTip(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Form>())
{
    buildForm();
    // Adds frameless to the flags already set instead of replacing them.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    connect(this, &QRateChangeTip::SigHide, this, &QRateChangeTip::handeHideDlg);
}

QRateChangeTip::~QRateChangeTip() = default;

void QRateChangeTip::buildForm()
{
    setObjectName(QStringLiteral("QRateChangeTip"));
    resize(280, 39);
    setStyleSheet(QStringLiteral("background-color:transparent; "));
    setWindowTitle(QStringLiteral("QRateChangeTip"));

    ui->label_Rate_Tip = new QLabel(this);
    ui->label_Rate_Tip->setObjectName(QStringLiteral("label_Rate_Tip"));
    ui->label_Rate_Tip->setGeometry(20, 10, 251, 20);
    ui->label_Rate_Tip->setStyleSheet(
        QStringLiteral("max-width:251px;\nmax-height:20px;\nmin-width:251px;\nmin-height:20px;\nfont-size:14px;\n"
                       "font-family:微软雅黑;\nfont-weight:400;\nline-height:20px;\ncolor:rgba(144,147,153,1);\n"
                       "opacity:1;"));
    // Default text until showRateTip replaces it.
    ui->label_Rate_Tip->setText(QStringLiteral("正在为你切换至高清视频，请稍后..."));
}

void QRateChangeTip::showRateTip(const QString &quality, bool done)
{
    // Rich text lets the font tags colour the quality name.
    ui->label_Rate_Tip->setTextFormat(Qt::RichText);
    // A switching text starts no timer, so the tip stays shown until a done call's timer fires.
    if (!done) {
        ui->label_Rate_Tip->setText(QStringLiteral("正在为你切换至<font color=#ff9500>") + quality
                                    + QStringLiteral("</font>视频，请稍后..."));
        return;
    }
    ui->label_Rate_Tip->setText(QStringLiteral("你已切换到<font color=#ff9500>") + quality
                                + QStringLiteral("</font>视频"));
    // One timer per call, owned by the tip: a tip deleted meanwhile takes its
    // timers with it.
    DueTimer::singleShot(kHideDelayMs, this, [this] { emit SigHide(); });
}

void QRateChangeTip::handeHideDlg()
{
    hide();
}

} // namespace zorv
