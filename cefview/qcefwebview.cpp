/*
 * Adds the school client's behaviour to the Chromium view. On construction a view connects its
 * page-message signal to the agency and enters the registry; on destruction it leaves the
 * registry. LoadUrl either navigates at once or polls on a named child timer until a page shows or
 * the wait runs out; stopLoadWatch finds those timers by that name. The load watch asks for the
 * page source on a timer and reloads while the source stays short. Cookies, JSON and page
 * operations all go through the Implementation, and page messages are passed on only from school
 * addresses.
 */
#include "cefview/qcefwebview.h"

#include "cefview/cefviewbrowserapp/qcefviewbrowserhandler.h"
#include "context/agency.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "core/schoolhosts.h"
#include "platform/cef/cefbridge.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QPointer>
#include <QTimer>

namespace {

QString addressOf(const void *object)
{
    return QString::asprintf("%p", object);
}

// The timers of LoadUrl calls that wait for the browser.
constexpr char kLoadPollName[] = "loadUrlWait";

} // namespace

QCefWebView::QCefWebView(const QString &url, QWidget *parent)
    : QCefView(url, parent)
{
    // Each view wires itself to the web-channel object once.
    zorv::ServerContext *context = zorv::ServerContext::instance();
    // Without an agency, SigRecviceWebMsg is still emitted but reaches no receiver.
    if (context->m_agency)
        connect(this, &QCefWebView::SigRecviceWebMsg, context->m_agency, &zorv::Agency::receiveJson);

    QCefWebViewRegistry *registry = QCefWebViewRegistry::instance();
    // The view is appended before viewAdded fires, so listeners already find it in views().
    registry->m_views.append(this);
    emit registry->viewAdded(this);
    QString line = QStringLiteral("URL:") + url;
    if (parent) {
        line += QStringLiteral(" --- parent:") + addressOf(parent) + QStringLiteral(" -- objectName:")
                + parent->objectName();
    }
    ZLOG << line;
}

QCefWebView::~QCefWebView()
{
    QCefWebViewRegistry *registry = QCefWebViewRegistry::instance();
    // viewRemoved fires from the destructor, after the view has left the list.
    registry->m_views.removeOne(this);
    emit registry->viewRemoved(this);
}

QCefWebViewRegistry *QCefWebViewRegistry::instance()
{
    // Created on the first call and never deleted.
    static QCefWebViewRegistry *registry = new QCefWebViewRegistry;
    return registry;
}

QUrl QCefWebView::pageUrl() const
{
    Implementation *impl = implementation();
    if (!impl || !impl->browserHandler())
        return {};
    return impl->browserHandler()->mainFrameUrl();
}

bool QCefWebView::hasLoadedPage() const
{
    return implementation() && implementation()->hasLoadedPage();
}

void QCefWebView::requestSource()
{
    if (implementation())
        implementation()->requestSource();
}

void QCefWebView::LoadUrl(const QString &url)
{
    if (url.isEmpty())
        return;
    // Also false when the view has no implementation; such a view only polls and then gives up.
    const bool ready = hasLoadedPage();
    ZLOG << "IsCanLoadUrl : " << (ready ? "true" : "false");
    if (ready) {
        implementation()->navigateToUrl(url);
        return;
    }
    // The browser comes up asynchronously. Wait for it here on the GUI thread:
    // the timer goes with the view, and the guarded pointer keeps a view that
    // is destroyed meanwhile from ever being touched.
    QPointer<QCefWebView> view(this);
    // Each waiting call gets its own timer, so two quick calls both navigate once a page shows.
    // The object name lets stopLoadWatch find and drop these timers.
    auto poll = new QTimer(this);
    poll->setObjectName(QLatin1String(kLoadPollName));
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    // At a 20 ms interval over 15000 ms, a wait ends after about 750 ticks at most.
    connect(poll, &QTimer::timeout, this, [view, poll, clock, url] {
        if (!view)
            return;
        if (view->hasLoadedPage()) {
            poll->deleteLater();
            poll->stop();
            if (view->implementation())
                view->implementation()->navigateToUrl(url);
        } else if (clock->elapsed() >= kLoadWaitMs) {
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start(kLoadPollMs);
}

void QCefWebView::loadToken()
{
    zorv::ServerContext *context = zorv::ServerContext::instance();
    // The configured RemoteHost is passed through QUrl to normalise it; both cookies use that
    // address.
    const QString host = QUrl(context->confValue(QStringLiteral("RemoteHost"))).toString();
    ZLOG << "进入 loadToken  --- " << host;
    // The user cookie is always set; the token cookie is set only when the token is non-empty.
    const QString user =
        QString::fromUtf8(QJsonDocument(context->m_loginStorage.ToJson()).toJson(QJsonDocument::Compact));
    // One text per line, so the logging layer's redaction sees key and value together.
    ZLOG << QStringLiteral("zorv_edu_user_storage_user: ") + user;
    if (implementation())
        implementation()->setCookie(host, QStringLiteral("zorv_edu_user_storage_user"), user);
    const QString token = context->token();
    if (!token.isEmpty()) {
        ZLOG << QStringLiteral("zorv_edu_user_storage_token: ") + token;
        if (implementation())
            implementation()->setCookie(host, QStringLiteral("zorv_edu_user_storage_token"), token);
    }
    ZLOG << "loadToken 执行完成，即将退出  --- ";
}

void QCefWebView::sendJsonToWeb(const QString &json)
{
    if (implementation())
        implementation()->runJavaScript(zorv::platform::cef::localJsonScript(json));
}

void QCefWebView::startLoadWatch(const QString &url)
{
    // m_loadWatch keeps only the latest timer, and that is the one stopLoadWatch stops.
    auto timer = new QTimer(this);
    m_loadWatch = timer;
    connect(timer, &QTimer::timeout, this, &QCefWebView::requestSource);
    timer->start(kLoadWatchIntervalMs);
    // The source comes back through the context, from the browser's thread.
    connect(zorv::ServerContext::instance(), &zorv::ServerContext::HtmlTextGot, this,
            [this, timer, url](const QString &text) {
                // Once the watch is ended, source replies that were queued before the stop are
                // ignored.
                if (m_loadWatchEnded)
                    return;
                // The source may come from any view's request, since the signal names no view. A
                // text of 50 characters or fewer calls LoadUrl again; a text of 51 or more stops
                // the timer.
                if (text.size() <= kEmptyPageChars)
                    LoadUrl(url);
                else
                    timer->stop();
            },
            Qt::QueuedConnection);
}

void QCefWebView::stopLoadWatch()
{
    m_loadWatchEnded = true;
    if (m_loadWatch)
        m_loadWatch->stop();
    // An address still waiting for the browser would load over the page the
    // view is sent to now.
    for (QTimer *poll : findChildren<QTimer *>(QLatin1String(kLoadPollName), Qt::FindDirectChildrenOnly)) {
        poll->stop();
        poll->deleteLater();
    }
}

void QCefWebView::onLoadingStateChanged(bool isLoading, bool canGoBack, bool canGoForward)
{
    ZLOG << "isLoading:" << isLoading << " canGoBack:" << canGoBack << " canGoForward:" << canGoForward;
    // A finished load may emit loadFinished twice: once here and once from onLoadEnd.
    if (!isLoading)
        emit loadFinished();
}

void QCefWebView::onLoadStart()
{
    ZLOG << "onLoadStart";
    emit loadStart();
}

void QCefWebView::onLoadEnd(int httpStatusCode)
{
    ZLOG << "httpStatusCode:" << httpStatusCode;
    emit loadFinished();
}

void QCefWebView::onLoadError(int errorCode, QString errorMsg, QString failedUrl)
{
    ZLOG << "onLoadError:" << errorCode << " --- errorMsg:" << errorMsg << " --- failedUrl:" << failedUrl;
    // A failed load is stopped before loadError is emitted.
    if (implementation())
        implementation()->stopLoading();
    emit loadError();
}

void QCefWebView::onQCefUrlRequest(QString url)
{
    ZLOG << "QCef Url Request:" << QStringLiteral("Current Thread: QT_UI\r\nUrl: %1").arg(url);
}

void QCefWebView::onQCefQueryRequest(QCefQuery query)
{
    ZLOG << "onQCefQueryRequest:" << query.id() << query.request();
}

void QCefWebView::onInvokeMethodNotify(int browserId, int frameId, QString method, QVariantList arguments)
{
    ZLOG << "onInvokeMethodNotify method:" << method << " frameId:" << frameId << " browserId:" << browserId;
    // Calls with fewer than three arguments are ignored; the message is taken from the last
    // argument.
    if (arguments.size() < 3)
        return;
    const QString message = arguments.last().toString();
    const QUrl page = pageUrl();
    // The check uses the address the main frame shows when the message is handled.
    if (!zorv::isSchoolUrl(page)) {
        ZLOG << "page message from a page outside the school dropped:" << page;
        return;
    }
    ZLOG << " onInvokeMethodNotify MSG:" << message << addressOf(this) << frameId << browserId;
    emit SigRecviceWebMsg(message);
}
