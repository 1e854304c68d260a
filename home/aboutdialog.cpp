/*
 * Builds the new-version prompt in code and runs a one-off update check on a throwaway thread. A
 * new version brings SigCopyRight, which fills the version label and log; no new version brings
 * SigEqual, which swaps the prompt for the latest-version notice. The buttons write SkipVer,
 * SkipVsn and autoLive through the XML config helpers, and "立即更新" runs the shared update window
 * modally. buildForm must run before the constructor reads the config or connects the buttons,
 * since those use the widgets it creates.
 */
#include "home/aboutdialog.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QThread>
#include <QVBoxLayout>

#include "common/dialoglook.h"
#include "common/msgform.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "core/xmloperation.h"
#include "home/cdownloadthread.h"
#include "home/updateliveform.h"

namespace zorv {

namespace {

// Each call uses a fresh XmlOperation. value starts empty and is returned unchanged unless
// getConfigValue writes it.
QString configValue(const QString &key)
{
    XmlOperation xml;
    QString value;
    xml.getConfigValue(key, value);
    return value;
}

void setConfigValue(const QString &key, const QString &value)
{
    XmlOperation xml;
    xml.setConfigValue(key, value);
}

} // namespace

AboutDialog::AboutDialog()
    : FramelessWindow(nullptr)
{
    // Must come first: m_auto and the buttons used below are created here.
    buildForm();
    // Any value but "1", including a missing key, leaves the radio button unchecked.
    m_auto->setChecked(configValue(QStringLiteral("autoLive")) == QLatin1String("1"));
    // Both signals are emitted from the queued call on the GUI thread, so these connections run
    // the handlers directly.
    connect(this, &AboutDialog::SigCopyRight, this, &AboutDialog::handleUpdateLiveCoypRight);
    connect(this, &AboutDialog::SigEqual, this, &AboutDialog::handleNoNewVer);

    // The worker is taken here, on the GUI thread; the check thread only asks
    // it and hands the answer back by a queued call that checks the prompt
    // still exists.
    CDownloadThread::instance();
    QPointer<AboutDialog> guard(this);
    // The check blocks this thread until it ends; only the small result struct crosses back into
    // the queued call.
    QThread *check = QThread::create([guard]() mutable {
        const CDownloadThread::CheckResult result = CDownloadThread::checkOnCallerThread();
        // Queued to qApp rather than to the prompt, so the call still runs after the prompt is
        // deleted and the guard then turns null.
        QMetaObject::invokeMethod(
            qApp,
            [guard, result] {
                if (!guard)
                    return;
                // Stored before either signal fires, so the log handler and "跳过该版本" both read the
                // server version.
                guard->m_strSerVersion = result.serverVersion;
                if (result.newVersion)
                    emit guard->SigCopyRight(result.log);
                else
                    emit guard->SigEqual();
            },
            Qt::QueuedConnection);
    });
    // The QThread object deletes itself once the lambda has returned.
    connect(check, &QThread::finished, check, &QObject::deleteLater);
    check->start(QThread::InheritPriority);

    connect(m_noUpdate, &QPushButton::clicked, this, &AboutDialog::handleNoUpdate);
    connect(m_nextNotify, &QPushButton::clicked, this, &AboutDialog::hanldeNextNotify);
    connect(m_updateLive, &QPushButton::clicked, this, &AboutDialog::hanldeUpdateLive);
    connect(m_auto, &QRadioButton::clicked, this, &AboutDialog::AutoUpdateSlt);

    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    addPanelShadow(m_frame);
    setWindowTitle(kDialogTitle);
}

// The notice has no parent, so it is deleted here; m_updateWindow points at the shared instance
// and is not deleted.
AboutDialog::~AboutDialog()
{
    delete m_notice;
}

void AboutDialog::buildForm()
{
    setObjectName(QStringLiteral("AboutFrame"));
    // The window is 570 by 340 while the frame is 550 by 322 at (10,9), leaving a margin of about
    // 10 px around the frame for the panel shadow.
    setFixedSize(570, 340);
    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("frame_Ef"));
    m_frame->setGeometry(10, 9, 550, 322);
    m_frame->setStyleSheet(QStringLiteral(
        "#frame_Ef{background:white; border:1px solid rgba(230,230,230,1); border-radius:15px;}"));

    auto logo = new QLabel(m_frame);
    logo->setObjectName(QStringLiteral("label_2"));
    logo->setFixedSize(98, 98);
    logo->setStyleSheet(QStringLiteral("border-image:url(:/icon/playres/logo1.png);"));

    auto right = new QWidget(m_frame);
    right->setFixedSize(400, 160);
    auto heading = new QLabel(QStringLiteral("发现新版本"), right);
    heading->setObjectName(QStringLiteral("label"));
    heading->setGeometry(14, 10, 102, 30);
    heading->setStyleSheet(QStringLiteral("font: bold 20px \"微软雅黑\"; color: rgba(48,49,51,1);"));
    // This text shows until handleUpdateLiveCoypRight replaces it with the server version.
    m_versionLabel = new QLabel(QStringLiteral("Vantrel网校v3.1.0更新了一下内容"), right);
    m_versionLabel->setObjectName(QStringLiteral("versionLabel"));
    m_versionLabel->setGeometry(14, 48, 235, 20);
    m_versionLabel->setStyleSheet(QStringLiteral("font: 14px \"微软雅黑\";"));
    m_versionLabel->setAlignment(Qt::AlignCenter);
    m_log = new QTextEdit(right);
    m_log->setObjectName(QStringLiteral("textBrowserLog"));
    m_log->setGeometry(13, 80, 371, 71);
    m_log->setReadOnly(true);
    m_log->setStyleSheet(QStringLiteral("background:white; border:none;"));

    auto top = new QHBoxLayout;
    top->setContentsMargins(31, 34, 0, 0);
    top->addWidget(logo, 0, Qt::AlignTop);
    top->addWidget(right, 0, Qt::AlignTop);
    top->addStretch();

    m_auto = new QRadioButton(QStringLiteral("今后发现新版本自动更新"), m_frame);
    m_auto->setObjectName(QStringLiteral("rdBtnAuto"));
    m_auto->setStyleSheet(QStringLiteral("font: 14px \"微软雅黑\"; color: rgba(153,153,153,1);"));
    auto radioRow = new QHBoxLayout;
    radioRow->setContentsMargins(40, 0, 0, 0);
    radioRow->addWidget(m_auto);
    radioRow->addStretch();

    const QString buttonFont = QStringLiteral("font: 14px \"微软雅黑\";");
    m_noUpdate = new QPushButton(QStringLiteral("跳过该版本"), m_frame);
    m_noUpdate->setObjectName(QStringLiteral("BtnNoUpdate"));
    m_noUpdate->setFixedSize(112, 38);
    m_noUpdate->setStyleSheet(buttonFont + QStringLiteral("color: rgba(153,153,153,1); border:none; background:transparent;"));
    m_nextNotify = new QPushButton(QStringLiteral("下次提醒"), m_frame);
    m_nextNotify->setObjectName(QStringLiteral("BtnNextNotify"));
    m_nextNotify->setFixedSize(112, 38);
    m_nextNotify->setStyleSheet(buttonFont
                                + QStringLiteral("border:1px solid rgba(129,138,146,1); border-radius:19px; background:white;"));
    m_updateLive = new QPushButton(QStringLiteral("立即更新"), m_frame);
    m_updateLive->setObjectName(QStringLiteral("BtnUpdateLive"));
    m_updateLive->setFixedSize(112, 38);
    m_updateLive->setStyleSheet(buttonFont
                                + QStringLiteral("background: rgba(255,158,10,1); color:white; border:none; border-radius:19px;"));
    auto bottom = new QHBoxLayout;
    bottom->setContentsMargins(40, 28, 40, 0);
    bottom->addWidget(m_noUpdate);
    bottom->addStretch();
    bottom->addWidget(m_nextNotify);
    bottom->addWidget(m_updateLive);

    auto column = new QVBoxLayout(m_frame);
    column->setContentsMargins(0, 0, 0, 24);
    column->addLayout(top);
    column->addLayout(radioRow);
    column->addLayout(bottom);
}

void AboutDialog::handleUpdateLiveCoypRight(QString log)
{
    m_versionLabel->setText(QStringLiteral("Vantrel网校v") + ServerContext::shortVersion(m_strSerVersion)
                            + QStringLiteral("更新了已下内容"));
    QString html;
    // Each log line becomes one bullet; escaping shows markup in the log as text. "a\nb" gives two
    // bullets, and a trailing newline gives an empty last bullet.
    const QStringList lines = log.split(QLatin1Char('\n'));
    for (const QString &line : lines)
        html += QStringLiteral("<font color=#ff9e0a>·</font>") + line.toHtmlEscaped() + QStringLiteral("<br/>");
    m_log->setHtml(html);
}

void AboutDialog::handleNoNewVer()
{
    ZLOG << "---------------------------------handleNoNewVer------------------------------------";
    // The prompt hides before the modal notice runs and closes once exec returns; a later call
    // reuses the same notice.
    hide();
    if (!m_notice)
        m_notice = new MsgForm;
    m_notice->setModal(true);
    m_notice->show();
    m_notice->exec();
    close();
}

void AboutDialog::handleNoUpdate()
{
    // Skipping stores SkipVer 1 together with the server version it applies to.
    setConfigValue(QStringLiteral("SkipVer"), QStringLiteral("1"));
    setConfigValue(QStringLiteral("SkipVsn"), m_strSerVersion);
    close();
}

void AboutDialog::hanldeNextNotify()
{
    // Only SkipVer is reset; an earlier SkipVsn stays in the config.
    setConfigValue(QStringLiteral("SkipVer"), QStringLiteral("0"));
    close();
}

void AboutDialog::hanldeUpdateLive()
{
    // The skip buttons are off while the modal update window runs, and come back on after exec
    // returns; the prompt itself stays open.
    m_noUpdate->setEnabled(false);
    m_nextNotify->setEnabled(false);
    m_updateWindow = UpdateLiveForm::instance();
    m_updateWindow->StartDownload();
    m_updateWindow->setModal(true);
    m_updateWindow->show();
    m_updateWindow->exec();
    m_noUpdate->setEnabled(true);
    m_nextNotify->setEnabled(true);
    setConfigValue(QStringLiteral("SkipVer"), QStringLiteral("0"));
}

void AboutDialog::AutoUpdateSlt()
{
    // Written on every click, so the config follows the button at once.
    setConfigValue(QStringLiteral("autoLive"), m_auto->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

} // namespace zorv
