/*
 * The home window: a frameless top-level window with a top bar, a left menu and the embedded
 * course web page, whose menu buttons are turned into JSON messages for the page and into browser
 * navigation. The constructor's order matters: the request client must exist before it is
 * connected and used, and initLayout creates the buttons that initMenu, selectPageButton and the
 * public-course reply then work on. The window keeps the shared context's screen state in step
 * with its own state and publishes itself through s_current last, so the socket callback only ever
 * reaches a fully built window. The destructor withdraws that pointer first.
 */
#include "home/homewidget.h"

#include "cefview/ccefmanager.h"
#include "cefview/cefviewbrowserapp/qcefviewbrowserhandler.h"
#include "cefview/qcefwebview.h"
#include "common/commonhelper.h"
#include "common/maskwidget.h"
#include "context/qthemepath.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "home/downloadserver.h"
#include "include/proinclude/nettype.h"
#include "include/proinclude/qhttp.h"
#include "include/proinclude/qhttpclient.h"
#include "include/proinclude/qossuploadfile.h"
#include "platform/cef/cefbrowser.h"
#include "services/qpingserver.h"
#include "services/screengamma.h"
#include "webbridge/jsmessagelistenerimpl.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QThread>
#include <QToolButton>
#include <QUrlQuery>
#include <QWidgetAction>

// Q_INIT_RESOURCE has to be used outside any namespace, hence this global helper, which
// initHomeWindowResources calls.
static void registerHomeWindowResources()
{
    Q_INIT_RESOURCE(home);
}

namespace zorv {

namespace {

// Minimum and starting size of the window; the constructor uses both.
constexpr int kMinWidth = 1300;
constexpr int kMinHeight = 720;
constexpr int kFadeInMs = 100;
// Interval of m_pwdTimer, started again on every show.
constexpr int kPwdPollMs = 50;
constexpr int kNavButtonSize = 24;
constexpr int kLeftMenuWidth = 100;
constexpr int kTopBarHeight = 40;
// The account menu opens this far left of the account button's right edge,
// over the panel picture's pointer.
constexpr int kMenuOverlap = 8;

const QString kCourseTimeKey = QStringLiteral("zotimerv");
const QString kCourseCookieName = QStringLiteral("zorv_edu");
const QString kNotFoundPage = QStringLiteral("404.html");

// The function-local static is initialised once, on the first call, so the resources are
// registered only once however many home windows are built.
void initHomeWindowResources()
{
    static const bool registered = (registerHomeWindowResources(), true);
    Q_UNUSED(registered)
}

// Builds the style sheet of a left-menu page button. The text and icon go in as Qt properties, and
// the colour is green when selected, else grey. For example, ("我的课程", icon, true) gives
// color:rgba(8,188,149,1).
QString pageButtonStyle(const QString &text, const QString &icon, bool selected)
{
    return QStringLiteral("background: transparent;qproperty-iconSize:33px 33px;font-size:12px;"
                          "font-family:PingFang SC;font-weight:400;qproperty-text: '%1';"
                          "qproperty-icon: url(%2);color:%3;")
        .arg(text, icon,
             selected ? QStringLiteral("rgba(8,188,149,1)") : QStringLiteral("rgba(153,153,153,1)"));
}

// Page messages are sent as one-line JSON, e.g. {"oper":"backward"}.
QString compactJson(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

// Read by handleSocketCallback and current(); the destructor clears it only while it still points
// to the window being destroyed.
std::atomic<HomeWidget *> HomeWidget::s_current{nullptr};

// The parent argument is ignored: the window is always top-level.
HomeWidget::HomeWidget(QWidget *)
    : FramelessWindow(nullptr)
    , m_context(ServerContext::instance())
    , m_downloadServer(new DownloadServer)
    , m_accountMenu(new QMenu)
{
    initHomeWindowResources();
    setMinimumSize(kMinWidth, kMinHeight);
    ZLOG << "初始化Home界面.";
    setObjectName(QStringLiteral("homewidget"));
    resize(kMinWidth, kMinHeight);

    // The context gets the same download server pointer, so other code reaches this window's queue
    // through it.
    m_context->m_downloadServer = m_downloadServer;
    // Registering ZORVMSG by name lets SigClientCmd carry it over queued connections.
    qRegisterMetaType<ZORVMSG>("ZORVMSG");
    connectLessonWindows();

    // The client must exist before ConnectHttpClient connects to it and before getPublicCourseList
    // sends through it.
    m_requestClient = new QHttpClient;
    ConnectHttpClient();

    // The mask is pointed at this window only if it is not already its main widget.
    MaskWidget *mask = MaskWidget::instance();
    if (mask->mainWidget != this)
        mask->setMainWidget(this);
    mask->setDialogNames({QStringLiteral("QConfirmPwdDlg")});
    getConfirmPwd();

    setWindowTitle(QStringLiteral("Vantrel"));
    // initLayout must come first: initMenu uses accountsetting, and selectPageButton and the
    // public-course reply style and show the page buttons it creates.
    initLayout();
    initMenu();
    initUserInfo();
    getPublicCourseList();
    selectPageButton(false);
    createTrayIcon();
    createActions();
    createMenu();

    setWindowState(Qt::WindowNoState);
    m_context->m_screenState = ScreenNormal;

    connect(this, &HomeWidget::SigUnlock, this, &HomeWidget::handleUnlock);
    // The socket server takes a static function; it reaches this window through s_current.
    m_socketServer.SetCallback(&HomeWidget::handleSocketCallback);
    connectLessonOpening();

    m_pingServer = new QPingServer(this);
    QOssUploadFile::instance();

    // The animation is parented to the window, so it lives on after fading the opacity from 0 to 1
    // in 100 ms.
    auto fadeIn = new QPropertyAnimation(this, "windowOpacity", this);
    fadeIn->setDuration(kFadeInMs);
    fadeIn->setStartValue(0.0);
    fadeIn->setEndValue(1.0);
    fadeIn->start();

    // Published only after everything above is built.
    s_current = this;
    setScreenGamma(255, 0);
    ZLOG << "Main ThreadId:" << QThread::currentThreadId();
}

HomeWidget::~HomeWidget()
{
    // The classroom link's callback and the context must never reach a
    // deleted window.
    HomeWidget *self = this;
    // The pointer is cleared only while it still names this window, so a newer home window's
    // registration survives.
    s_current.compare_exchange_strong(self, nullptr);
    if (m_context && m_context->m_homeWidget == this)
        m_context->m_homeWidget = nullptr;

    // Disconnecting before deleting keeps a late reply from reaching a window that is being torn
    // down.
    if (m_requestClient) {
        disconnect(m_requestClient, nullptr, this, nullptr);
        delete m_requestClient;
        m_requestClient = nullptr;
    }
    delete m_appQrWnd;
    m_appQrWnd = nullptr;
    if (m_lessonWindow)
        m_lessonWindow->deleteLater();
    releaseMenuWindows();
    delete QOssUploadFile::instance();
    m_socketServer.StopThread();
    ZLOG << "析构Home界面.";

    // The panel is a member: it leaves the menu before the menu goes, and its
    // widget action (which would delete it) goes only after it.
    m_menuEx.setParent(nullptr);
    // Each action is detached from the menu and deleted later, after the menu itself has gone.
    const QList<QAction *> actions = m_accountMenu->actions();
    for (QAction *action : actions) {
        m_accountMenu->removeAction(action);
        action->setParent(nullptr);
        action->deleteLater();
    }
    delete m_accountMenu;
}

HomeWidget *HomeWidget::current()
{
    return s_current.load();
}

// Static so the socket server can call it. A null window or null message is dropped; otherwise the
// message is copied into SigClientCmd.
void HomeWidget::handleSocketCallback(ZORVMSG *msg)
{
    HomeWidget *home = s_current.load();
    ZLOG << "come socket callback：{" << static_cast<void *>(home) << "} --- {" << static_cast<void *>(msg) << "}";
    if (home && msg)
        emit home->SigClientCmd(*msg);
}

// A lesson window that holds the lesson lock first restores the normal screen state and the
// taskbar, and releases the lock; only then is the window deleted and the pointer cleared.
void HomeWidget::handleDeletePlayer()
{
    if (!m_lessonWindow)
        return;
    ZLOG << "是否被锁定 -- " << m_lessonLockTaken;
    if (m_lessonLockTaken) {
        if (m_context)
            m_context->m_screenState = ScreenNormal;
        ServerContext::showTaskBar();
        handleUnlock();
    }
    delete m_lessonWindow.data();
    m_lessonWindow = nullptr;
}

void HomeWidget::ConnectHttpClient()
{
    connectMenuRequests();
    connect(m_requestClient, &QHttpClient::SigGetPublicCourseList, this, &HomeWidget::handleGetPublicCourseList);
}

// The selector uses the button's object name, so the sheet styles this button only. Its picture is
// szImgName and its hover picture szImgName + "-hover". For example, "min" gives min.png and
// min-hover.png from the theme.
void HomeWidget::SetBtnStyleSheet(QPushButton *btn, QString szImgName)
{
    if (!btn || szImgName.isEmpty())
        return;
    QThemePath *theme = QThemePath::instance();
    const QString name = btn->objectName();
    btn->setStyleSheet(QStringLiteral("QPushButton#%1{ border-image:url(%2); }\t\tQPushButton#%3:hover{\t\t"
                                      "border-image: url(%4); }")
                           .arg(name, theme->resourcePath(szImgName, QStringLiteral("png")), name,
                                theme->resourcePath(szImgName + QStringLiteral("-hover"), QStringLiteral("png"))));
}

// True only when every character is an ASCII digit. An empty string gives true, and any character
// outside Latin-1 becomes a non-digit in toLatin1, giving false. For example, "123" gives true and
// "12a" gives false.
bool HomeWidget::IsNumber(QString &qstrSrc)
{
    const QByteArray latin = qstrSrc.toLatin1();
    for (char c : latin) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

void HomeWidget::handleUnlock()
{
    // Released only when held: unlocking a free mutex is undefined.
    m_lessonLock.tryLock();
    m_lessonLock.unlock();
}

// Goes through SigUnlock, connected in the constructor to handleUnlock, so the mutex is released
// by the window's own event handling even when this is called from elsewhere.
void HomeWidget::HomeUnlock()
{
    emit SigUnlock();
}

void HomeWidget::initLayout()
{
    m_loggedOut = false;

    profileImg = new QLabel(this);
    profileImg->setObjectName(QStringLiteral("profileImg"));
    username = new QLabel(this);
    username->setObjectName(QStringLiteral("username"));
    curriculum = new QToolButton(this);
    curriculum->setObjectName(QStringLiteral("curriculum"));
    publiccurriculum = new QToolButton(this);
    publiccurriculum->setObjectName(QStringLiteral("publiccurriculum"));
    alivecheck = new QToolButton(this);
    alivecheck->setObjectName(QStringLiteral("alivecheck"));
    accountsetting = new QToolButton(this);
    accountsetting->setObjectName(QStringLiteral("accountsetting"));
    // Text under the icon matches the qproperty-text and icon set by pageButtonStyle.
    for (QToolButton *button : {curriculum, publiccurriculum, alivecheck, accountsetting})
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    connect(curriculum, &QToolButton::clicked, this, &HomeWidget::handleCurriculum);
    connect(publiccurriculum, &QToolButton::clicked, this, &HomeWidget::handlePublicCurriculum);
    connect(alivecheck, &QToolButton::clicked, this, &HomeWidget::handleALiveCheck);
    connect(accountsetting, &QToolButton::clicked, this, &HomeWidget::handleAccountAndSetting);

    // Every top-bar button gets its object name, which SetBtnStyleSheet and handleMax rely on, and
    // a hand cursor.
    auto makeButton = [this](const char *name) {
        auto button = new QPushButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setCursor(Qt::PointingHandCursor);
        return button;
    };
    QPushButton *logo = makeButton("logo");
    QPushButton *back = makeButton("back");
    QPushButton *forward = makeButton("forward");
    QPushButton *refresh = makeButton("refresh");
    connect(back, &QPushButton::clicked, this, &HomeWidget::handleBack);
    connect(forward, &QPushButton::clicked, this, &HomeWidget::handleForward);
    connect(refresh, &QPushButton::clicked, this, &HomeWidget::handleRefresh);
    QPushButton *app = makeButton("app");
    QPushButton *minimize = makeButton("minimize");
    QPushButton *maximize = makeButton("maximize");
    QPushButton *close = makeButton("close");
    connect(app, &QPushButton::clicked, this, &HomeWidget::handleApp);
    connect(minimize, &QPushButton::clicked, this, &HomeWidget::handleMin);
    connect(maximize, &QPushButton::clicked, this, &HomeWidget::handleMax);
    connect(close, &QPushButton::clicked, this, &HomeWidget::handleClose);

    // Each navigation button's theme picture, with its "-hover" variant, and a fixed 24×24 size.
    const struct
    {
        QPushButton *button;
        const char *picture;
    } pictures[] = {{minimize, "min"}, {maximize, "max"},   {close, "close"},
                    {back, "left"},    {forward, "right"}, {refresh, "refresh"}};
    for (const auto &entry : pictures) {
        entry.button->setFixedSize(kNavButtonSize, kNavButtonSize);
        SetBtnStyleSheet(entry.button, QString::fromLatin1(entry.picture));
    }

    logo->setFixedSize(100, 40);
    logo->setStyleSheet(QStringLiteral("background:transparent"));
    CommonHelper::setButtonIMG(logo, QStringLiteral("logo"));

    app->setFixedSize(110, 30);
    app->setStyleSheet(QStringLiteral(
        "QPushButton{background:transparent;font-size:16px;font-family:\"微软雅黑\";font-weight:400;"
        "color:rgb(129, 138, 146);}"
        "QPushButton:hover{background:transparent;font-size:16px;font-family:\"微软雅黑\";font-weight:400;"
        "color:rgb(8, 188, 149);}"));
    // The icon is shown at the picture's own size.
    const QPixmap appPicture(QThemePath::instance()->resourcePath(QStringLiteral("app"), QStringLiteral("png")));
    app->setIcon(QIcon(appPicture));
    app->setIconSize(appPicture.size());
    app->setText(QStringLiteral("APP下载"));

    // The course view has to exist before it is added to m_pageLayout below.
    initCoursePage();
    connect(JsMessageListenerImpl::instance(), &JsMessageListenerImpl::signalWebType, this,
            &HomeWidget::handleWebType);
    connectDownloadPage();

    m_topLayout.setSpacing(0);
    m_topLayout.setContentsMargins(0, 0, 0, 0);
    m_topLayout.addSpacing(20);
    m_topLayout.addWidget(logo);
    m_topLayout.addSpacing(1);
    m_topLayout.addWidget(back);
    m_topLayout.addSpacing(1);
    m_topLayout.addWidget(forward);
    m_topLayout.addSpacing(10);
    m_topLayout.addWidget(refresh);
    m_topLayout.addStretch();
    m_topLayout.addStretch();
    m_topLayout.addStretch();
    m_topLayout.addWidget(app);
    m_topLayout.addSpacing(10);
    m_topLayout.addWidget(minimize);
    m_topLayout.addSpacing(10);
    m_topLayout.addWidget(maximize);
    m_topLayout.addSpacing(10);
    m_topLayout.addWidget(close);
    m_topLayout.addSpacing(10);

    m_pageLayout.addWidget(m_courseView);
    m_pageLayout.setContentsMargins(0, 0, 0, 0);
    m_pageLayout.setSpacing(0);
    m_courseView->setAutoFillBackground(true);
    m_courseView->setStyleSheet(QStringLiteral("background-color:green"));

    // A fixed 30-pixel gap above the profile picture.
    auto topGap = new QWidget(this);
    topGap->setFixedHeight(30);
    m_leftLayout.addWidget(topGap);
    m_leftLayout.addWidget(profileImg, 0, Qt::AlignHCenter);
    m_leftLayout.addWidget(username, 0, Qt::AlignHCenter);
    m_leftLayout.addStretch();
    m_leftLayout.addWidget(curriculum, 0, Qt::AlignHCenter);
    m_leftLayout.addWidget(publiccurriculum, 0, Qt::AlignHCenter);
    m_leftLayout.addStretch();
    m_leftLayout.addStretch();
    m_leftLayout.addWidget(alivecheck, 0, Qt::AlignHCenter);
    m_leftLayout.addWidget(accountsetting, 0, Qt::AlignHCenter);

    // The member layouts are placed on frames parented to the window; the left frame is 100 wide
    // and the top bar 40 high.
    auto leftFrame = new QFrame(this);
    leftFrame->setObjectName(QStringLiteral("leftmenuback"));
    leftFrame->setLayout(&m_leftLayout);
    leftFrame->setFixedWidth(kLeftMenuWidth);
    auto topFrame = new QFrame(this);
    topFrame->setObjectName(QStringLiteral("topmenuback"));
    topFrame->setLayout(&m_topLayout);
    topFrame->setFixedHeight(kTopBarHeight);

    m_bodyLayout.addWidget(leftFrame);
    m_bodyLayout.addLayout(&m_pageLayout);
    m_bodyLayout.setContentsMargins(0, 0, 0, 0);
    m_bodyLayout.setSpacing(0);
    m_mainLayout.addWidget(topFrame);
    m_mainLayout.addLayout(&m_bodyLayout);
    m_mainLayout.setSpacing(0);
    setLayout(&m_mainLayout);
    // A one-pixel margin is left round the whole window.
    m_mainLayout.setContentsMargins(1, 1, 1, 1);

    initAppWindow();
}

void HomeWidget::initCoursePage()
{
    // The URL is RemoteHost followed by CourseList from the configuration, with a time parameter
    // under kCourseTimeKey added by appendTimeParam.
    const QString url = ServerContext::appendTimeParam(
        m_context->confValue(QStringLiteral("RemoteHost")) + m_context->confValue(QStringLiteral("CourseList")),
        kCourseTimeKey);
    // No former pupil's login cookie may reach the course page: an empty URL
    // clears the cookies of every host.
    CCefManager::deleteCookies(QString(), kCourseCookieName);
    // The view is made only after the cookies are gone, so its first load sends none.
    m_courseView = new QCefWebView(url);
    connect(m_courseView, &QCefWebView::loadError, this, &HomeWidget::handleCourseLoadError);
    m_courseView->startLoadWatch(url);
}

void HomeWidget::handleCourseLoadError()
{
    // The fallback is 404.html beside the executable.
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(kNotFoundPage);
    ZLOG << "******************************  404  ********" << path;
    // Without the page its own load would fail too, and again, without end.
    if (!QFileInfo::exists(path)) {
        ZLOG << "no local error page";
        return;
    }
    if (m_courseView)
        m_courseView->LoadUrl(path);
}

void HomeWidget::initMenu()
{
    // Frameless, without shadow and on a transparent background, so only the panel m_menuEx is
    // drawn.
    m_accountMenu->setWindowFlags(m_accountMenu->windowFlags() | Qt::FramelessWindowHint
                                  | Qt::NoDropShadowWindowHint);
    m_accountMenu->setAttribute(Qt::WA_TranslucentBackground);
    m_accountMenu->setStyleSheet(QStringLiteral("QMenu{background-color:rgba(0,0,0,0);border:none;}"));
    auto action = new QWidgetAction(m_accountMenu);
    // m_menuEx is a member and not on the heap, which is why the destructor detaches it before the
    // action goes.
    action->setDefaultWidget(&m_menuEx);
    m_accountMenu->addAction(action);
    accountsetting->setMenu(m_accountMenu);
    connectAccountPanel();
}

void HomeWidget::handleAccountAndSetting()
{
    // The anchor's x is the button's right edge less 8. Its y is the button's height less the
    // menu's height, so the menu's bottom meets the button's bottom. For example, with height 40
    // and a 200-high menu, y is -160.
    const QPoint anchor(accountsetting->x() + accountsetting->width() - kMenuOverlap,
                        accountsetting->height() - m_accountMenu->sizeHint().height());
    m_accountMenu->exec(accountsetting->mapToGlobal(anchor));
}

void HomeWidget::getPublicCourseList()
{
    QHttp *http = m_requestClient->http();
    // The HTTP worker is started before the request is emitted. The answer, tagged
    // GetPublicCourseList, comes back through SigGetPublicCourseList.
    http->startThread();
    emit http->SigGet(m_context->token(), m_context->confValue(QStringLiteral("getpubliccoursesite")), QUrlQuery(),
                      GetPublicCourseList);
}

void HomeWidget::handleGetPublicCourseList(QByteArray byNetRes, int isErr, int index)
{
    ZLOG << "public course list, error " << isErr << ", index " << index;
    // On an error the button keeps its current visibility.
    if (isErr != 0)
        return;
    const QJsonObject reply = jsonObjectFromBytes(byNetRes);
    const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
    const int status = jsonValueToInt(data.value(QStringLiteral("public_lesson_status")));
    // "public_lesson_status" 0 hides the public-course button; any other value shows it.
    publiccurriculum->setVisible(status != 0);
}

// Exactly one of the two buttons is coloured as selected. For myOpenCourses false, "我的课程" is green
// with the myclass_hover icon and "我的公开课" is grey with its plain icon.
void HomeWidget::selectPageButton(bool myOpenCourses)
{
    curriculum->setStyleSheet(pageButtonStyle(QStringLiteral("我的课程"),
                                              myOpenCourses ? QStringLiteral(":/icon/playres/myclass.png")
                                                            : QStringLiteral(":/icon/playres/myclass_hover.png"),
                                              !myOpenCourses));
    publiccurriculum->setStyleSheet(
        pageButtonStyle(QStringLiteral("我的公开课"),
                        myOpenCourses ? QStringLiteral(":/icon/playres/myopenclasss_hover.png")
                                      : QStringLiteral(":/icon/playres/myopenclasss.png"),
                        myOpenCourses));
}

void HomeWidget::handleCurriculum()
{
    ZLOG << "IN";
    if (m_courseView && m_context)
        m_courseView->sendJsonToWeb(compactJson({{QStringLiteral("oper"), QStringLiteral("to-live-lesson")}}));
    ZLOG << "OUT";
}

void HomeWidget::handlePublicCurriculum()
{
    ZLOG << "IN";
    if (m_courseView && m_context)
        m_courseView->sendJsonToWeb(compactJson({{QStringLiteral("oper"), QStringLiteral("to-my-open")}}));
    ZLOG << "OUT";
}

void HomeWidget::handleWebType(QString value)
{
    const QJsonObject object = QJsonDocument::fromJson(value.toUtf8()).object();
    // A missing or non-boolean "is-my-open" counts as false and selects "我的课程".
    selectPageButton(object.value(QStringLiteral("is-my-open")).toBool(false));
}

std::shared_ptr<zorv::platform::cef::Browser> HomeWidget::courseBrowser() const
{
    // Null when there is no view, no implementation or no browser handler; callers then skip the
    // browser step.
    QCefView::Implementation *impl = m_courseView ? m_courseView->implementation() : nullptr;
    if (!impl || !impl->browserHandler())
        return nullptr;
    // A reference of our own, taken under the handler's lock; the browser
    // call then runs without it.
    return impl->browserHandler()->GetMainBrowser();
}

void HomeWidget::handleBack()
{
    // Both the page and the browser are told: the page by message, the browser by goBack when one
    // is available.
    if (m_courseView && m_context)
        m_courseView->sendJsonToWeb(compactJson({{QStringLiteral("oper"), QStringLiteral("backward")}}));
    if (const auto browser = courseBrowser())
        browser->goBack();
}

void HomeWidget::handleForward()
{
    if (m_courseView && m_context)
        m_courseView->sendJsonToWeb(compactJson({{QStringLiteral("oper"), QStringLiteral("forward")}}));
    if (const auto browser = courseBrowser())
        browser->goForward();
}

void HomeWidget::handleRefresh()
{
    reloadCoursePage();
}

void HomeWidget::reloadCoursePage()
{
    if (!m_courseView || !m_courseView->implementation())
        return;
    m_courseView->implementation()->reloadPage();
    // The page comes again on its first tab, "我的课程", as at the start; the
    // menu shows that until the page answers "web-type" otherwise, so a menu
    // left on "我的公开课" does not stand beside a page showing "我的课程".
    selectPageButton(false);
}

void HomeWidget::handleMin()
{
    // Already minimized: neither the state nor the context changes.
    if (windowState() == Qt::WindowMinimized)
        return;
    setWindowState(Qt::WindowMinimized);
    if (m_context)
        m_context->m_screenState = ScreenMinimized;
}

void HomeWidget::handleMax()
{
    // Found by the object name set in initLayout.
    auto button = findChild<QPushButton *>(QStringLiteral("maximize"));
    if (!button)
        return;
    const Qt::WindowStates state = windowState();
    // Maximized or full screen restores the window, and the button then shows "max"; a normal or
    // minimized window is maximized, and the button then shows "restore".
    if (state != Qt::WindowNoState && state != Qt::WindowMinimized) {
        SetBtnStyleSheet(button, QStringLiteral("max"));
        setWindowState(Qt::WindowNoState);
        if (m_context)
            m_context->m_screenState = ScreenNormal;
    } else {
        SetBtnStyleSheet(button, QStringLiteral("restore"));
        setWindowState(Qt::WindowMaximized);
        if (m_context)
            m_context->m_screenState = ScreenMaximized;
    }
}

void HomeWidget::mousePressEvent(QMouseEvent *event)
{
    // Any click on the window hides the app pop-up.
    if (m_appQrWnd)
        m_appQrWnd->hide();
    // A maximized or full-screen window cannot be dragged; a drag starts only with the left
    // button.
    if (windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized))
        return;
    if (event->button() == Qt::LeftButton)
        FramelessWindow::mousePressEvent(event);
}

void HomeWidget::closeEvent(QCloseEvent *event)
{
    // A close request never closes the window by itself: it asks the pupil.
    handleClose();
    event->ignore();
}

void HomeWidget::showEvent(QShowEvent *event)
{
    FramelessWindow::showEvent(event);
    // Restarted on each show; start() on a running timer starts it again.
    m_pwdTimer.start(kPwdPollMs);
}

void HomeWidget::changeEvent(QEvent *event)
{
    FramelessWindow::changeEvent(event);
    // A state change that ends in the normal state, including a restore not made through
    // handleMax, sets the context back to ScreenNormal.
    if (m_context && event->type() == QEvent::WindowStateChange && findChild<QPushButton *>(QStringLiteral("maximize"))
        && windowState() == Qt::WindowNoState)
        m_context->m_screenState = ScreenNormal;
}

} // namespace zorv
