/*
 * Shows a public-course web page in a frameless, always-on-top window and acts on the page's
 * requests from the shared JS message dispatcher: full screen, title, going back, opening details,
 * course finished. On construction it requests the lesson info for the title bar and reapplies the
 * saved screen-gamma state. sendJsonValue loads the live, replay or recorded page that "oper"
 * selects, sets the login cookies for the remote host, and starts a 5 s timer. That timer reads
 * the page HTML and swaps in a local 404 page when the body is still empty past the threshold.
 * Going back restores neutral gamma and then either signals the home window or deletes the frame
 * itself.
 */
#include "lesson/opencourseframe.h"
#include "ui_opencourseframe.h"

#include "cefview/qcefwebview.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "entity/qbaseentity.h"
#include "entity/qlessoninfoent.h"
#include "include/proinclude/nettype.h"
#include "include/proinclude/qhttp.h"
#include "include/proinclude/qhttpclient.h"
#include "services/screengamma.h"
#include "webbridge/jsmessagelistenerimpl.h"
#include "webbridge/webview.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>

// Kept at file scope because Q_INIT_RESOURCE declares a function that cannot sit inside a
// namespace.
static void registerOpenCourseResources()
{
    Q_INIT_RESOURCE(opencourse);
}

namespace zorv {

namespace {

constexpr int kCheckIntervalMs = 5000;
constexpr unsigned short kGammaScale = 255;
constexpr int kGammaWarmLevel = 251;
constexpr int kGammaNeutralLevel = 0;

const QString kUserCookie = QStringLiteral("zorv_edu_user_storage_user");
const QString kTokenCookie = QStringLiteral("zorv_edu_user_storage_token");

QString pointerText(const void *pointer)
{
    return QString::asprintf("%p", pointer);
}

} // namespace

OpenCourseFrame::OpenCourseFrame(QWidget *parent)
    : QFrame(nullptr)
    , ui(new Ui::OpenCourseFrame)
    , m_context(ServerContext::instance())
    , m_dispatcher(JsMessageListenerImpl::instance())
    , m_requestClient(new QHttpClient)
{
    // The parent is ignored and the frame is built with no parent, so it is always a top-level
    // window that no parent deletes.
    Q_UNUSED(parent)
    static const bool resources = (registerOpenCourseResources(), true);
    Q_UNUSED(resources)
    setWindowFlags(Qt::FramelessWindowHint);
    // The first call replaces all flags; the second adds stay-on-top to the frameless flag just
    // set.
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);

    ui->setupUi(this);
    m_webView = new WebView(this);
    m_webView->setObjectName(QStringLiteral("openCourseBlock"));
    // A row and column span of -1 extends the view to the last row and column, so it fills the
    // grid.
    ui->mainLayout->addWidget(m_webView, 0, 0, -1, -1);

    connect(m_dispatcher, &JsMessageListenerImpl::signalFullScreen, this, &OpenCourseFrame::handleFullScreen);
    connect(m_dispatcher, &JsMessageListenerImpl::signalGoback, this, &OpenCourseFrame::handleGoBack);
    // A request to go to login leaves the window exactly as going back does.
    connect(m_dispatcher, &JsMessageListenerImpl::signalToLogin, this, &OpenCourseFrame::handleGoBack);
    connect(m_dispatcher, &JsMessageListenerImpl::signalSetTitle, this, &OpenCourseFrame::handleSetTitle);
    connect(m_dispatcher, &JsMessageListenerImpl::signalOpenDetails, this, &OpenCourseFrame::handleOpenDetails);
    connect(m_dispatcher, &JsMessageListenerImpl::signalOpenOver, this, &OpenCourseFrame::handleOpenOver);
    connect(ui->backBtn, &QPushButton::clicked, this, &OpenCourseFrame::handleGoBack);
    connect(ui->closeBtn, &QPushButton::clicked, this, &OpenCourseFrame::handleGoBack);
    connect(ui->minBtn, &QPushButton::clicked, this, &OpenCourseFrame::handleMin);
    connect(ui->maxBtnWndTitle, &QPushButton::clicked, this, &OpenCourseFrame::handleMax);
    connect(ui->btnGamma, &QPushButton::clicked, this, &OpenCourseFrame::handleGamma);

    // The lesson's display name for the title bar.
    const QUrlQuery query = m_context->m_lessonInfo->ToLessonInfoQuery();
    ZLOG << "GetToken : " << QStringLiteral("***");
    QHttp *http = m_requestClient->http();
    http->startThread();
    // Connected before the request is emitted, so the reply's signal already has a receiver when
    // it arrives.
    connect(m_requestClient, &QHttpClient::SigLessonInfo, this,
            [this](QByteArray body, int, int) { handleLessonInfo(body); });
    // The LessonInfo code makes the client emit SigLessonInfo when this reply returns.
    emit http->SigGet(m_context->token(), m_context->confValue(QStringLiteral("LessonInfo")), query, LessonInfo);

    m_checkTimer = new QTimer(this);
    m_checkTimer->setInterval(kCheckIntervalMs);
    connect(m_checkTimer, &QTimer::timeout, this, &OpenCourseFrame::handleHtmlContext);

    m_context->m_screenState = ScreenNormal;

    QPublicPlayer::setThemeButtonIcon(ui->minBtn, QStringLiteral("MinT"));
    QPublicPlayer::setThemeButtonIcon(ui->maxBtnWndTitle, QStringLiteral("MaxT"));
    QPublicPlayer::setThemeButtonIcon(ui->closeBtn, QStringLiteral("closeT"));
    QPublicPlayer::setThemeButtonIcon(ui->btnGamma, QStringLiteral("gammy-gy"));

    // handleGamma flips the state: starting from the opposite applies the saved one.
    m_gammaOn = !m_context->isGammaOn();
    handleGamma();

    setWindowTitle(QStringLiteral("Vantrel"));
}

OpenCourseFrame::~OpenCourseFrame()
{
    // Stopped first so that no new HTML read starts during teardown.
    m_checkTimer->stop();
    // The page answers a source request still on its way while it is destroyed:
    // it goes first, while this is still a whole frame, and its answer is dropped.
    m_closing = true;
    delete m_webView;
    m_webView = nullptr;
    // The request client has no parent, so it is deleted explicitly; replies still in flight are
    // then not delivered to this frame.
    delete m_requestClient;
    m_requestClient = nullptr;
    delete ui;
    ui = nullptr;
    // Only a home window that exists: the teardown never builds one.
    if (ServerContext *context = ServerContext::instance(); context && context->m_homeWidget)
        emit context->lessonWindowEnded(this);
}

void OpenCourseFrame::setEmptyPageCheck(int intervalMs, int emptyAfterSecs)
{
    m_checkTimer->setInterval(intervalMs);
    // emptyAfterSecs is compared in checkHtml with the seconds elapsed since the last page load
    // started.
    m_emptyAfterSecs = emptyAfterSecs;
}

bool OpenCourseFrame::isOnWebHost(const QUrl &url, const QString &webHost)
{
    // Only http and https addresses without user info on the configured host pass, and an empty
    // configured host refuses everything. Ports are compared with scheme defaults filled in. For
    // example, a web host of https with no port gives 443, while an http address on the same host
    // gives 80, so it is refused.
    const QUrl base(webHost);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    if (base.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    const int baseDefaultPort = base.scheme().toLower() == QLatin1String("https") ? 443 : 80;
    return url.host().compare(base.host(), Qt::CaseInsensitive) == 0
           && url.port(defaultPort) == base.port(baseDefaultPort);
}

void OpenCourseFrame::sendJsonValue(QJsonObject value)
{
    ZLOG << " ---------------val:" << value << " ---  this:" << pointerText(this);
    m_oper = value.value(QStringLiteral("oper")).toString();
    QString courseId = value.value(QStringLiteral("student_course_id")).toString();
    // A missing course id is sent as two quote characters in the query, not as an empty value.
    if (courseId.isEmpty())
        courseId = QStringLiteral("\"\"");

    QString pageKey;
    if (m_oper == QLatin1String("topublive"))
        pageKey = QStringLiteral("PubLive");
    else if (m_oper == QLatin1String("topubreplay"))
        pageKey = QStringLiteral("PubReplay");
    else if (m_oper == QLatin1String("topubrecord"))
        pageKey = QStringLiteral("PubRecord");
    // Any other oper loads nothing, yet the timer still starts and the cookies are still set.
    if (!pageKey.isEmpty()) {
        QString address = m_context->confValue(QStringLiteral("RemoteHost")) + m_context->confValue(pageKey)
                          + value.value(QStringLiteral("lesson_id")).toString() + QStringLiteral("?student_course_id=")
                          + courseId;
        ZLOG << address;
        // A current-seconds parameter is added after logging, so each load's address differs.
        address += QStringLiteral("&zorvdtTime=") + QString::number(QDateTime::currentSecsSinceEpoch());
        m_webView->load(QUrl(address));
    }

    m_checkTimer->start();
    // checkHtml measures the grace period from this moment.
    m_loadStart = QDateTime::currentSecsSinceEpoch();
    loadToken();
}

void OpenCourseFrame::loadToken()
{
    const QUrl host(m_context->confValue(QStringLiteral("RemoteHost")));
    ZLOG << "进入 loadToken  --- " << host;
    QWebEngineProfile *profile = m_webView->page()->profile();
    QWebEngineCookieStore *store = profile->cookieStore();

    // The user cookie carries the login storage as compact JSON and is always set; the token
    // cookie is set only when a token exists. Both are scoped to the RemoteHost address.
    const QString user =
        QString::fromUtf8(QJsonDocument(m_context->m_loginStorage.ToJson()).toJson(QJsonDocument::Compact));
    ZLOG << "zorv_edu_user_storage_user: " << user;
    m_userCookie.setName(kUserCookie.toUtf8());
    m_userCookie.setValue(user.toUtf8());
    store->setCookie(m_userCookie, host);

    const QString token = m_context->token();
    if (!token.isEmpty()) {
        ZLOG << "zorv_edu_user_storage_token: " << QStringLiteral("***");
        m_tokenCookie.setName(kTokenCookie.toUtf8());
        m_tokenCookie.setValue(token.toUtf8());
        store->setCookie(m_tokenCookie, host);
    }
    store->loadAllCookies();
    profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    ZLOG << "loadToken 执行完成，即将退出  --- ";
}

void OpenCourseFrame::handleHtmlContext()
{
    if (!m_webView) {
        ZLOG << "mianWebView 为空！";
        m_checkTimer->stop();
        return;
    }
    if (!m_webView->page()) {
        ZLOG << "mianWebView->page() 为空！";
        m_checkTimer->stop();
        return;
    }
    // toHtml answers asynchronously. The QPointer drops the answer if the frame is already gone,
    // and m_closing drops it while the destructor runs.
    const QPointer<OpenCourseFrame> self(this);
    m_webView->page()->toHtml([self](const QString &html) {
        if (self && !self->m_closing)
            self->checkHtml(html);
    });
}

void OpenCourseFrame::checkHtml(const QString &html)
{
    const int open = html.indexOf(QLatin1String("<body>"));
    const int close = html.indexOf(QLatin1String("</body>"));
    // Empty means "<body>" immediately followed by "</body>", where 6 is the length of "<body>".
    // For example, "<body>" at 10 gives "</body>" at 16. A body tag with attributes never matches,
    // so such a page is never judged empty.
    const bool empty = open >= 0 && close == open + 6;
    // The swap needs both an empty body and at least m_emptyAfterSecs since the load started.
    if (!empty || QDateTime::currentSecsSinceEpoch() - m_loadStart < m_emptyAfterSecs)
        return;
    ZLOG << "给出提示页面";
    // The fallback page is 404.html next to the executable. The timer stops so the fallback is not
    // checked again.
    m_webView->load(QUrl::fromLocalFile(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("404.html"))));
    m_checkTimer->stop();
}

void OpenCourseFrame::handleGoBack()
{
    // Neutral gamma is restored on leaving, but the saved gamma state is left unchanged because
    // setGammaOn is not called.
    setScreenGamma(kGammaScale, kGammaNeutralLevel);
    hide();
    close();
    if (!m_context || !m_context->m_homeWidget) {
        // No home window to come back to and to delete this one.
        deleteLater();
        return;
    }
    // With a home window present, the frame stays alive and the receivers of this signal decide
    // what happens to it.
    emit m_context->openCourseWentBack();
}

void OpenCourseFrame::handleFullScreen(QString text)
{
    ZLOG << " ***** " << text;
    const QJsonObject object = jsonObjectFromBytes(text.toUtf8());
    // A missing or non-boolean "full" reads as false, which restores the normal window.
    if (object.value(QStringLiteral("full")).toBool())
        showFullScreen();
    else
        showNormal();
}

void OpenCourseFrame::handleSetTitle(QString text)
{
    const QJsonObject object = jsonObjectFromBytes(text.toUtf8());
    ui->titleLabel->setText(object.value(QStringLiteral("title")).toString());
}

void OpenCourseFrame::handleOpenDetails(QString path)
{
    QString host = m_context->confValue(QStringLiteral("WebHost"));
    QString page = path;
    if (page.startsWith(QLatin1Char('/')))
        page.remove(0, 1);
    if (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    // Host and path are joined with exactly one slash: a host ending in "/" and a path starting
    // with "/" give host + "/" + path without the doubled slash.
    const QString address = host + QLatin1Char('/') + page;
    ZLOG << "公开课详情跳转--地址：" << address << " -- szUrl:" << path;
    const QUrl url(address);
    // The joined address is checked again against the configured web host, and anything outside it
    // is not opened.
    if (!isOnWebHost(url, m_context->confValue(QStringLiteral("WebHost")))) {
        ZLOG << "address outside the school's web host refused:" << address;
        return;
    }
    QDesktopServices::openUrl(url);
}

void OpenCourseFrame::handleOpenOver()
{
    ZLOG << "公开课完成！-- " << isFullScreen() << " -- " << isMaximized();
    if (isFullScreen() || isMaximized())
        showNormal();
}

void OpenCourseFrame::handleMin()
{
    showMinimized();
}

void OpenCourseFrame::handleMax()
{
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

void OpenCourseFrame::handleGamma()
{
    m_gammaOn = !m_gammaOn;
    if (m_gammaOn) {
        setScreenGamma(kGammaScale, kGammaWarmLevel);
        QPublicPlayer::setThemeButtonIcon(ui->btnGamma, QStringLiteral("gammy-gn"));
    } else {
        setScreenGamma(kGammaScale, kGammaNeutralLevel);
        QPublicPlayer::setThemeButtonIcon(ui->btnGamma, QStringLiteral("gammy-gy"));
    }
    m_context->setGammaOn(m_gammaOn);
}

void OpenCourseFrame::handleLessonInfo(QByteArray body)
{
    const QJsonObject reply = jsonObjectFromBytes(body);
    // Only a status_code of 200 changes the title; any other reply leaves it as it was.
    if (jsonValueToInt(reply.value(QStringLiteral("status_code"))) != 200)
        return;
    const QJsonObject data = jsonValueToObject(reply.value(QStringLiteral("data")));
    ui->titleLabel->setText(data.value(QStringLiteral("lesson_name_custom_show")).toString());
}

void OpenCourseFrame::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && !isFullScreen()) {
        // Dragging stores the global press point and the window position, and each move then
        // shifts the window by the cursor's offset from that press.
        m_pressPos = event->globalPos();
        m_windowPos = pos();
    }
}

void OpenCourseFrame::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && !isFullScreen())
        m_pressPos = QPoint(0, 0);
}

void OpenCourseFrame::mouseMoveEvent(QMouseEvent *event)
{
    if (isFullScreen()) {
        qDebug() << event->globalPos();
        return;
    }
    if ((event->buttons() & Qt::LeftButton) && !m_pressPos.isNull())
        move(m_windowPos + (event->globalPos() - m_pressPos));
}

} // namespace zorv
