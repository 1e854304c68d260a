#include "qcefwebview.h"

#include "agency.h"
#include "ccefmanager.h"
#include "cefbridge.h"
#include "cefbrowser.h"
#include "jsmessagelistenerimpl.h"
#include "logging.h"
#include "schoolhosts.h"
#include "servercontext.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace cef = zorv::platform::cef;

namespace {

const char kErrorPageUrl[] = "chrome-error://chromewebdata/";

QString addressOf(const void *object)
{
    return QString::asprintf("%p", object);
}

QVariant variantOf(const cef::ListEntry &entry)
{
    return entry.type == cef::ValueType::Null ? QVariant() : entry.value;
}

} // namespace

// Hands the browser's events to the view's slots while the view exists.
class QCefWebView::PageClient : public cef::Client
{
public:
    explicit PageClient(QCefWebView *view) : m_view(view) {}

    void onLoadingStateChange(const std::shared_ptr<cef::Browser> &, bool isLoading, bool canGoBack,
                              bool canGoForward) override
    {
        if (m_view)
            m_view->onLoadingStateChanged(isLoading, canGoBack, canGoForward);
    }
    void onLoadStart(const std::shared_ptr<cef::Browser> &, int) override
    {
        if (m_view)
            m_view->onLoadStart();
    }
    void onLoadEnd(const std::shared_ptr<cef::Browser> &, int, int httpStatusCode) override
    {
        if (m_view)
            m_view->onLoadEnd(httpStatusCode);
    }
    void onLoadError(const std::shared_ptr<cef::Browser> &, int, int errorCode, const QString &errorText,
                     const QUrl &failedUrl) override
    {
        if (m_view)
            m_view->onLoadError(errorCode, errorText, failedUrl.toString());
    }
    bool onProcessMessageReceived(const std::shared_ptr<cef::Browser> &browser,
                                  const cef::ProcessMessage &message) override
    {
        // [frame id, "invokeMethod", method, arguments...]
        if (!m_view || message.name != QLatin1String(cef::kInvokeMethodMessage))
            return false;
        const QVector<cef::ListEntry> &entries = message.arguments;
        if (entries.size() < 2 || entries.at(0).type != cef::ValueType::Int
            || entries.at(1).value.toString() != QLatin1String("invokeMethod"))
            return false;
        // A method name that is not a string is none, and the arguments start there.
        const bool named = entries.size() > 2 && entries.at(2).type == cef::ValueType::String;
        const QString method = named ? entries.at(2).value.toString() : QString();
        QVariantList arguments;
        for (int i = named ? 3 : 2; i < entries.size(); ++i)
            arguments.append(variantOf(entries.at(i)));
        m_view->onInvokeMethodNotify(browser->identifier(), entries.at(0).value.toInt(), method, arguments);
        return true;
    }

private:
    QPointer<QCefWebView> m_view;
};

QCefWebView::QCefWebView(const QString &url, QWidget *parent)
    : QWidget(parent)
    , m_client(std::make_shared<PageClient>(this))
{
    auto layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_browser = cef::Browser::create(m_client, url.isEmpty() ? QUrl() : QUrl::fromUserInput(url), this);
    if (m_browser->view())
        layout->addWidget(m_browser->view());

    // Each view wires itself to the web-channel object once.
    zorv::ServerContext *context = zorv::ServerContext::instance();
    if (context->m_agency)
        connect(this, &QCefWebView::SigRecviceWebMsg, context->m_agency, &zorv::Agency::receiveJson);

    zorv::JsMessageListenerImpl *dispatcher = zorv::JsMessageListenerImpl::instance();
    {
        QMutexLocker lock(&dispatcher->m_mutex);
        dispatcher->m_cefViews.append(this);
    }
    QString line = QStringLiteral("URL:") + url;
    if (parent) {
        line += QStringLiteral(" --- parent:") + addressOf(parent) + QStringLiteral(" -- objectName:")
                + parent->objectName();
    }
    ZLOG << line;
}

QCefWebView::~QCefWebView()
{
    zorv::JsMessageListenerImpl *dispatcher = zorv::JsMessageListenerImpl::instance();
    {
        QMutexLocker lock(&dispatcher->m_mutex);
        dispatcher->m_cefViews.removeOne(this);
    }
    if (m_browser)
        m_browser->closeBrowser(true);
}

QUrl QCefWebView::pageUrl() const
{
    if (!m_browser || !m_browser->mainFrame())
        return {};
    return m_browser->mainFrame()->url();
}

bool QCefWebView::hasLoadedPage() const
{
    const QUrl url = pageUrl();
    return !url.isEmpty() && url.toString() != QLatin1String(kErrorPageUrl);
}

void QCefWebView::navigateToUrl(const QString &url)
{
    if (!m_browser || !m_browser->mainFrame())
        return;
    m_browser->mainFrame()->loadUrl(QUrl::fromUserInput(url));
}

void QCefWebView::requestSource()
{
    if (!m_browser || !m_browser->mainFrame())
        return;
    m_browser->mainFrame()->getSource([](const QString &html) {
        emit zorv::ServerContext::instance()->HtmlTextGot(html);
    });
}

void QCefWebView::LoadUrl(const QString &url)
{
    if (url.isEmpty())
        return;
    const bool ready = hasLoadedPage();
    ZLOG << "IsCanLoadUrl : " << (ready ? "true" : "false");
    if (ready) {
        navigateToUrl(url);
        return;
    }
    // The browser comes up asynchronously. Wait for it here on the GUI thread:
    // the timer goes with the view, and the guarded pointer keeps a view that
    // is destroyed meanwhile from ever being touched.
    QPointer<QCefWebView> view(this);
    auto poll = new QTimer(this);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    connect(poll, &QTimer::timeout, this, [view, poll, clock, url] {
        if (!view)
            return;
        if (view->hasLoadedPage()) {
            poll->deleteLater();
            poll->stop();
            view->navigateToUrl(url);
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
    const QString host = QUrl(context->confValue(QStringLiteral("RemoteHost"))).toString();
    ZLOG << "进入 loadToken  --- " << host;
    const QString user =
        QString::fromUtf8(QJsonDocument(context->m_loginStorage.ToJson()).toJson(QJsonDocument::Compact));
    // One text per line, so the logging layer's redaction sees key and value together.
    ZLOG << QStringLiteral("zorv_edu_user_storage_user: ") + user;
    if (m_browser)
        CCefManager::setCookie(host, QStringLiteral("zorv_edu_user_storage_user"), user);
    const QString token = context->token();
    if (!token.isEmpty()) {
        ZLOG << QStringLiteral("zorv_edu_user_storage_token: ") + token;
        if (m_browser)
            CCefManager::setCookie(host, QStringLiteral("zorv_edu_user_storage_token"), token);
    }
    ZLOG << "loadToken 执行完成，即将退出  --- ";
}

void QCefWebView::sendJsonToWeb(const QString &json)
{
    if (!m_browser || !m_browser->mainFrame())
        return;
    m_browser->mainFrame()->executeJavaScript(cef::localJsonScript(json));
}

void QCefWebView::startLoadWatch(const QString &url)
{
    auto timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &QCefWebView::requestSource);
    timer->start(kLoadWatchIntervalMs);
    // The source comes back through the context, from the browser's thread.
    connect(zorv::ServerContext::instance(), &zorv::ServerContext::HtmlTextGot, this,
            [this, timer, url](const QString &text) {
                if (text.size() <= kEmptyPageChars)
                    LoadUrl(url);
                else
                    timer->stop();
            },
            Qt::QueuedConnection);
}

void QCefWebView::onLoadingStateChanged(bool isLoading, bool canGoBack, bool canGoForward)
{
    ZLOG << "isLoading:" << isLoading << " canGoBack:" << canGoBack << " canGoForward:" << canGoForward;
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
    if (m_browser)
        m_browser->stopLoad();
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
    if (arguments.size() < 3)
        return;
    const QString message = arguments.last().toString();
    const QUrl page = pageUrl();
    if (!zorv::isSchoolUrl(page)) {
        ZLOG << "page message from a page outside the school dropped:" << page;
        return;
    }
    ZLOG << " onInvokeMethodNotify MSG:" << message << addressOf(this) << frameId << browserId;
    emit SigRecviceWebMsg(message);
}
