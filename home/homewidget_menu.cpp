// The home window's own corner for the pupil: the account menu's entries, the
// device check, the close prompt and the tray, the exit with the start of the
// log uploader, the app-download pop-up, the pupil's name and photo and the
// default-password notice.
#include "home/homewidget.h"

#include "cefview/qcefwebview.h"
#include "common/commonhelper.h"
#include "common/popoutdialog.h"
#include "context/qthemepath.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "core/settingskeys.h"
#include "home/aboutusform.h"
#include "home/closemsgform.h"
#include "home/erwermawnd.h"
#include "home/loguploader.h"
#include "home/qconfirmpwddlg.h"
#include "home/qtloginform.h"
#include "home/syssettingdialog.h"
#include "home/trayprobe.h"
#include "include/proinclude/nettype.h"
#include "include/proinclude/qhttp.h"
#include "include/proinclude/qhttpclient.h"
#include "include/proinclude/qossuploadfile.h"
#include "live/livecheckdialog.h"
#include "services/qpingserver.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QUrl>
#include <QUrlQuery>

namespace zorv {

namespace {

// Radius handed to CommonHelper::getRoundPixmap when SltHeardPhoto rounds the downloaded photo.
constexpr int kPhotoRadiusPx = 31;
// The is_confirm value that makes pollPwdConfirm show the notice; any other value, including the
// cleared one, shows nothing.
const QString kUnconfirmedPassword = QStringLiteral("0");

bool systemTrayAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

} // namespace

// SltCloseRes asks this probe whether to hide into the tray or minimise. The static is set once,
// on first use, to the real tray check. It is returned by non-const reference, so an assignment
// through it changes what every later call sees.
TrayProbe &trayAvailableProbe()
{
    static TrayProbe probe = &systemTrayAvailable;
    return probe;
}

ErwermaWnd::ErwermaWnd(const QString &picturePath)
    : UnRegularWnd(picturePath)
{
}

ErwermaWnd::~ErwermaWnd() = default;

// The empty override replaces UnRegularWnd's press handling for this window.
void ErwermaWnd::mousePressEvent(QMouseEvent *)
{
    // Not draggable: the pop-up belongs under the "APP下载" button.
}

// Routes the photo, app-image and app-URL replies of m_requestClient to their handlers. It must
// run before initUserInfo or initAppWindow send requests; a reply emitted with no connection is
// lost.
void HomeWidget::connectMenuRequests()
{
    connect(m_requestClient, &QHttpClient::SigWebPhoto, this, &HomeWidget::SltHeardPhoto);
    connect(m_requestClient, &QHttpClient::SigAppImg, this, &HomeWidget::handleAppImg);
    connect(m_requestClient, &QHttpClient::SigAppUrl, this, &HomeWidget::handleAppUrl);
}

// Each menu entry is connected here once; calling this twice would run every handler twice per
// click.
void HomeWidget::connectAccountPanel()
{
    connect(&m_menuEx, &QZorvMenuEx::SigBtnSystemsetting, this, &HomeWidget::handleSystemSetting);
    connect(&m_menuEx, &QZorvMenuEx::SigBtnShiftaccount, this, &HomeWidget::handleShiftAccount);
    connect(&m_menuEx, &QZorvMenuEx::SigBtnHelpcenter, this, &HomeWidget::handleHelpCenter);
    connect(&m_menuEx, &QZorvMenuEx::SigBtnFeedback, this, &HomeWidget::handleFeedback);
    connect(&m_menuEx, &QZorvMenuEx::SigBtnAboutus, this, &HomeWidget::handleAboutUs);
}

void HomeWidget::handleSystemSetting()
{
    ZLOG << "In handleSystemSetting!";
    // The dialog gets the stored download path both as displayed text and as its working value.
    // Without a context it starts empty.
    SysSettingDialog dialog;
    const QString handedIn = m_context ? m_context->m_settings->value(SettingsKey::kDownloadPath).toString() : QString();
    dialog.setDownloadPathText(handedIn);
    dialog.m_szDownloadPath = handedIn;
    dialog.exec();
    // Comparing with the value handed in skips the config write when the dialog closed without a
    // new folder. A changed path goes into the config JSON under "DownloadDir" and is saved at
    // once.
    if (dialog.m_szDownloadPath != handedIn && m_context) {
        m_context->m_confJson.insert(QStringLiteral("DownloadDir"), dialog.m_szDownloadPath);
        m_context->saveConfJson();
    }
}

void HomeWidget::handleShiftAccount()
{
    ZLOG << "In handleShiftAccount!";
    PopOutDialog question;
    // Only an accepted confirmation goes on; any other result leaves the session untouched.
    if (question.exec() != QDialog::Accepted) {
        ZLOG << "shift account rejected.";
        return;
    }
    // The home window hides first, then the session is reset and the login form is shown.
    hide();
    ServerContext *context = ServerContext::instance();
    context->resetSession();
    // The login form is kept in the shared context, so a later switch reuses it instead of making
    // a second one.
    if (!context->m_loginWidget)
        context->m_loginWidget = new QtLoginForm;
    context->m_loginWidget->show();
}

void HomeWidget::handleHelpCenter()
{
    QDesktopServices::openUrl(QUrl(m_context ? m_context->confValue(QStringLiteral("Helpcenter")) : QString()));
}

void HomeWidget::handleFeedback()
{
    QDesktopServices::openUrl(QUrl(m_context ? m_context->confValue(QStringLiteral("Feedback")) : QString()));
}

void HomeWidget::handleAboutUs()
{
    // Created on first use and reused; exec opens it modally each time, and releaseMenuWindows
    // deletes it.
    if (!m_aboutForm)
        m_aboutForm = new AboutUsForm;
    m_aboutForm->exec();
}

void HomeWidget::handleALiveCheck()
{
    LiveCheckDialog dialog;
    // The ping thread runs only while the device check is open: it starts before the dialog gets
    // it and stops once exec returns.
    m_pingServer->StartThread();
    dialog.m_pingServer = m_pingServer;
    dialog.exec();
    // The thread leaves its loop on its own; nothing waits for it here.
    m_pingServer->StopThread();
}

void HomeWidget::handleClose()
{
    ZLOG << "In handleClose!";
    // The prompt is created once, application-modal, and its result is routed to SltCloseRes.
    // Later calls only show the existing prompt, so the connection is never doubled.
    if (!m_closeForm) {
        m_closeForm = new CloseMsgForm;
        m_closeForm->setWindowModality(Qt::ApplicationModal);
        connect(m_closeForm, SIGNAL(SigCloseRes(int)), this, SLOT(SltCloseRes(int)));
    }
    m_closeForm->show();
    m_closeForm->handleAutoLive();
    ZLOG << "out handleClose!";
}

void HomeWidget::SltCloseRes(int iRes)
{
    // Any result other than minimise exits the whole application.
    if (iRes != CloseMsgForm::kResultMinimise) {
        on_exitAppAction();
        return;
    }
    if (m_closeForm)
        m_closeForm->close();
    // With a system tray the window hides and the tray icon is the way back; without one it is
    // minimised to the task bar instead.
    if (trayAvailableProbe()())
        hide();
    else
        showMinimized();
    if (m_trayIcon)
        m_trayIcon->show();
}

void HomeWidget::releaseMenuWindows()
{
    if (m_closeForm) {
        // Disconnecting first keeps a result the prompt emits while awaiting deletion from
        // reaching SltCloseRes. The about form is deleted directly, and deleting a null pointer
        // does nothing, so this may run more than once.
        disconnect(m_closeForm, nullptr, this, nullptr);
        m_closeForm->hide();
        m_closeForm->deleteLater();
        m_closeForm = nullptr;
    }
    delete m_aboutForm;
    m_aboutForm = nullptr;
}

void HomeWidget::createTrayIcon()
{
    // Parented to the window; on_exitAppAction schedules its deletion earlier and clears the
    // pointer.
    m_trayIcon = new QSystemTrayIcon(this);
    m_trayIcon->setIcon(QIcon(QThemePath::instance()->resourcePath(QStringLiteral("logo"), QStringLiteral("ico"))));
    m_trayIcon->setToolTip(QStringLiteral("Vantrel网校"));
    connect(m_trayIcon, SIGNAL(activated(QSystemTrayIcon::ActivationReason)), this,
            SLOT(on_activatedSysTrayIcon(QSystemTrayIcon::ActivationReason)));
}

// Must run before createMenu, which adds both actions. createTrayIcon must also come first, since
// the menu is set on m_trayIcon.
void HomeWidget::createActions()
{
    m_showMainAction = new QAction(QStringLiteral("显示主界面"), this);
    connect(m_showMainAction, SIGNAL(triggered()), this, SLOT(on_showMainAction()));
    m_exitAppAction = new QAction(QStringLiteral("退出"), this);
    connect(m_exitAppAction, SIGNAL(triggered()), this, SLOT(on_exitAppAction()));
}

void HomeWidget::createMenu()
{
    m_trayMenu = new QMenu(this);
    m_trayMenu->addAction(m_showMainAction);
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(m_exitAppAction);
    m_trayIcon->setContextMenu(m_trayMenu);
}

void HomeWidget::on_showMainAction()
{
    show();
}

void HomeWidget::on_activatedSysTrayIcon(QSystemTrayIcon::ActivationReason reason)
{
    ZLOG << "--------------------reason:" << int(reason);
    // Only a double-click or a plain click restores the window; other activation reasons are
    // logged and ignored.
    if (reason != QSystemTrayIcon::DoubleClick && reason != QSystemTrayIcon::Trigger)
        return;
    show();
    // Only the minimised bit is cleared, so other state bits survive; for example,
    // Maximized|Minimized becomes Maximized|Active.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    activateWindow();
}

void HomeWidget::on_exitAppAction()
{
    // Order matters: the uploader gets the token before destroyInstance drops the context.
    ServerContext::showTaskBar();
    startLogUploader(m_context ? m_context->token() : QString());
    if (m_trayIcon)
        m_trayIcon->deleteLater();
    m_trayIcon = nullptr;
    if (m_courseView) {
        m_courseView->close();
        m_courseView->deleteLater();
        m_courseView = nullptr;
    }
    // The login window's close button takes the same way out; from here on
    // the context is reached only through the guarded m_context.
    ServerContext::destroyInstance();
    // The prompt is disconnected, closed and deleted directly. The cleared pointer leaves
    // releaseMenuWindows nothing to free.
    if (m_closeForm) {
        disconnect(m_closeForm, SIGNAL(SigCloseRes(int)), this, SLOT(SltCloseRes(int)));
        m_closeForm->close();
        delete m_closeForm;
        m_closeForm = nullptr;
    }
    delete QOssUploadFile::instance();
    // done() hides the window without a close event, so the prompt stays shut.
    done(QDialog::Rejected);
    // The classroom link thread is stopped before quit asks the event loop to end.
    m_socketServer.StopThread();
    QCoreApplication::quit();
}

void HomeWidget::handleLoginWin()
{
    // Created on first use; exec blocks until the login form closes.
    if (!m_loginForm)
        m_loginForm = new QtLoginForm;
    m_loginForm->show();
    m_loginForm->exec();
}

void HomeWidget::initAppWindow()
{
    // The QR pop-up is built once and stays hidden until handleApp toggles it. Its label, inset
    // 10/20/10/10 px, is filled by handleAppImg.
    auto window = new ErwermaWnd(QThemePath::instance()->resourcePath(QStringLiteral("erweima"), QStringLiteral("png")));
    m_appQrWnd = window;
    auto layout = new QHBoxLayout(window);
    layout->setSpacing(0);
    layout->setContentsMargins(10, 20, 10, 10);
    m_appImgLabel = new QLabel(window);
    layout->addWidget(m_appImgLabel);
    window->hide();
    // The fetch starts at once, so the picture can be ready before the first click.
    requestAppUrl();
}

void HomeWidget::requestAppUrl()
{
    m_requestClient->http()->startThread();
    // First step of a two-step fetch. The reply tagged AppUrl carries the image address in its
    // value, and handleAppUrl then requests that address tagged AppImg. startThread precedes each
    // emit.
    emit m_requestClient->http()->SigGet(m_context ? m_context->token() : QString(),
                                         m_context ? m_context->confValue(QStringLiteral("getAppImg")) : QString(),
                                         QUrlQuery(), AppUrl);
}

void HomeWidget::handleAppUrl(QByteArray byNetRes, int iErr, int)
{
    // An error or a status other than 200 ends the chain after logging. The label then has no
    // pixmap, so the next click in handleApp asks again.
    if (iErr != 0) {
        ZLOG << "APP图片URL请求失败 -- " << byNetRes;
        return;
    }
    QAppUrl reply;
    reply.AnalyzeJosnToEntity(byNetRes);
    if (reply.status_code != 200)
        return;
    m_requestClient->http()->startThread();
    emit m_requestClient->http()->SigGet(m_context ? m_context->token() : QString(), reply.value, QUrlQuery(), AppImg);
}

void HomeWidget::handleAppImg(QByteArray byNetRes, int iErr, int)
{
    if (iErr != 0) {
        ZLOG << "APP图片请求失败 -- " << byNetRes;
        return;
    }
    QPixmap picture;
    picture.loadFromData(byNetRes);
    // Scaled to the window size less 20 px each way, ignoring aspect ratio; a 220×260 window gives
    // a 200×240 picture. A reply that is no image leaves the pixmap null, so handleApp retries.
    m_appImgLabel->setPixmap(picture.scaled(m_appQrWnd->width() - 20, m_appQrWnd->height() - 20,
                                            Qt::IgnoreAspectRatio, Qt::FastTransformation));
    m_appQrWnd->setWindowTitle(QStringLiteral("Vantrel"));
}

void HomeWidget::handleApp()
{
    auto button = qobject_cast<QPushButton *>(sender());
    // Only a QPushButton sender is accepted; a direct call, or one before initAppWindow, does
    // nothing.
    if (!button || !m_appQrWnd)
        return;
    const QPoint p = mapToGlobal(button->pos());
    // Places the pop-up below the button. For a button at global x 500 and 80 px wide, the left
    // edge lands at 500 − 40 + 20 = 480.
    m_appQrWnd->move(p.x() - button->width() / 2 + 20, p.y() + button->height());
    // Each click toggles the pop-up.
    m_appQrWnd->setVisible(!m_appQrWnd->isVisible());
    if (m_appImgLabel->pixmap(Qt::ReturnByValue).isNull())
        requestAppUrl();
}

void HomeWidget::initUserInfo()
{
    // Without a context, neither the name nor the photo is set.
    if (!m_context)
        return;
    const QStudentInfo &user = m_context->m_loginStorage.user;
    username->setText(ServerContext::maskUserName(user.student_name));
    QUrlQuery query;
    // The photo request is sent tagged WebPhoto with device_type=desktop; the reply reaches
    // SltHeardPhoto through connectMenuRequests.
    query.addQueryItem(QStringLiteral("device_type"), QStringLiteral("desktop"));
    m_requestClient->http()->startThread();
    emit m_requestClient->http()->SigGet(m_context->token(), user.student_avatar, query, WebPhoto);
}

void HomeWidget::SltHeardPhoto(QByteArray byPhoto)
{
    if (byPhoto.isEmpty())
        return;
    QPixmap photo;
    // A failed request or a reply that is no picture keeps the default photo
    // rather than blanking it, and the context keeps no path to a file that
    // was never written.
    if (!photo.loadFromData(byPhoto))
        return;
    // mkpath creates Theme if it is missing. The path is recorded only when saving succeeded, but
    // the label shows the rounded photo either way.
    const QPixmap round = CommonHelper::getRoundPixmap(photo, kPhotoRadiusPx);
    const QDir programDir(QCoreApplication::applicationDirPath());
    programDir.mkpath(QStringLiteral("Theme"));
    const QString path = programDir.filePath(QStringLiteral("Theme/studentphoto.png"));
    if (round.save(path, "PNG") && m_context)
        m_context->m_photoPath = path;
    profileImg->setPixmap(round);
}

void HomeWidget::getConfirmPwd()
{
    const QString url = m_context ? m_context->confValue(QStringLiteral("confirmPwd")) : QString();
    ZLOG << "查询用户是否已经确认默认密码 --URL{ " << url << "}";
    // Without a context or a confirmPwd URL, nothing is connected and no query is sent.
    if (url.isEmpty())
        return;
    // pollPwdConfirm runs on each timeout of m_pwdTimer. Calling this twice would double both
    // connections.
    connect(&m_pwdTimer, &QTimer::timeout, this, &HomeWidget::pollPwdConfirm);
    connect(m_requestClient, &QHttpClient::SigPostConfirmPwd, this, &HomeWidget::handlePwdConfirm);
    m_requestClient->http()->startThread();
    emit m_requestClient->http()->SigPost(m_context->token(), url, QJsonObject(), PostConfirmPwd);
}

void HomeWidget::handlePwdConfirm(QByteArray byNetRes, int isErr, int index)
{
    ZLOG << "查询结果：{" << byNetRes << "} -- " << isErr << " -- " << index;
    // Any reply, even an error, counts as an answer, so the next poll stops the timer. The body is
    // parsed whatever isErr says.
    m_pwdReplied = true;
    m_pwdConfirm.AnalyzeJosnToEntity(byNetRes);
}

void HomeWidget::pollPwdConfirm()
{
    // Once answered, the timer stops whatever the result; the notice appears only when is_confirm
    // equals kUnconfirmedPassword.
    if (m_pwdReplied)
        m_pwdTimer.stop();
    if (m_pwdConfirm.is_confirm != kUnconfirmedPassword)
        return;
    m_pwdTimer.stop();
    // Shown once per answer: once the pupil pressed "知道了", later shows of
    // this window do not bring the notice back.
    m_pwdConfirm.is_confirm.clear();
    m_confirmPwdDlg = new QConfirmPwdDlg;
    m_confirmPwdDlg->setObjectName(QStringLiteral("QConfirmPwdDlg"));
    m_confirmPwdDlg->exec();
    // The notice deletes itself once its report is answered.
    m_confirmPwdDlg = nullptr;
}

} // namespace zorv
