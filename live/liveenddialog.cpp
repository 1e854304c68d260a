/*
 * Builds the stay-on-top, translucent live-ended dialog with only btnNoLook visible. Clicking
 * btnLookat emits SinLookReport, marks the report ready, shows the close button and hides the
 * dialog, which its owner can show again later.
 */
#include "live/liveenddialog.h"
#include "ui_liveenddialog.h"

#include "classroom/classroomresources.h"

namespace zorv {

LiveEndDialog::LiveEndDialog()
    : FramelessWindow(nullptr)
    , ui(new Ui_LiveEndDialog)
{
    initClassroomResources();
    m_bReportReady = false;
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    ui->setupUi(this);
    ui->btnClose->hide();
    setAttribute(Qt::WA_TranslucentBackground);
    ui->btnLookat->hide();
    ui->btnNoLook->show();
    connect(ui->btnClose, &QPushButton::clicked, this, &LiveEndDialog::close);
    connect(ui->btnLookat, &QPushButton::clicked, this, [this]() {
        emit SinLookReport();
        m_bReportReady = true;
        ui->btnClose->show();
        hide();
    });
    setWindowTitle(QStringLiteral("Vantrel"));
}

LiveEndDialog::~LiveEndDialog()
{
    delete ui;
}

} // namespace zorv
