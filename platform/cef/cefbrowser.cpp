#include "platform/cef/cefbrowser.h"

#include "platform/cef/cefruntime.h"

#include <QAtomicInt>
#include <QTimer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlScheme>
#include <QWebEngineView>

namespace zorv::platform::cef {

namespace {

QAtomicInt g_lastBrowserId;

// The runtime keeps every browser alive from its creation until it is closed,
// whoever else lets go of it in between. GUI thread only. Never destroyed: a
// browser still open at exit must not take its widgets down after the
// application object is gone.
QVector<std::shared_ptr<Browser>> &liveBrowsers()
{
    static auto *browsers = new QVector<std::shared_ptr<Browser>>;
    return *browsers;
}

// The bridge's two document-creation scripts: the forwarder in a world of its
// own, out of the page scripts' reach, and the page side (the application's
// script) in the page's world.
//
// Each page gets them twice, as scripts of the page and as scripts of the
// shared profile, because the engine loses each kind in one case (with one
// renderer process for all pages):
// - a page's own scripts are kept with the page's current document holder in
//   the renderer; a navigation that the engine turns away and replaces by a
//   blank document (an address it cannot show, such as "about:blank_") moves
//   the page to a new holder in the same process, and from then on the page's
//   scripts are no longer injected, until a navigation to another site;
// - the profile's scripts are sent to a renderer process when it starts, but
//   not again when the engine starts a new process after the old one died.
// Each script therefore runs once per document: the copy that runs second
// finds the first one's work and stops.
QWebEngineScript bridgeScript(const QString &name, const QString &source, QWebEngineScript::ScriptWorldId world)
{
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(world);
    script.setRunsOnSubFrames(false);
    return script;
}

// The forwarder marks its own world, which the page cannot see.
QString forwarderScript()
{
    static const QString script = QStringLiteral("(function () {\n"
                                                 "if (window.__qcefForwarder)\n"
                                                 "    return;\n"
                                                 "window.__qcefForwarder = true;\n")
                                  + isolatedWorldScript() + QStringLiteral("\n})();\n");
    return script;
}

// The page side defines window.QCefClient; nothing of the page runs before
// document-creation scripts, so only the other copy can have defined it.
QString pageSideScript()
{
    const std::shared_ptr<App> application = app();
    const QString source = application ? application->pageScript() : QString();
    if (source.isEmpty())
        return QString();
    return QStringLiteral("(function () {\n"
                          "if (window.QCefClient !== undefined)\n"
                          "    return;\n")
           + source + QStringLiteral("\n})();\n");
}

// Puts the script into the collection, replacing one of that name whose
// source changed (an application started again with another page side).
void putScript(QWebEngineScriptCollection *scripts, const QWebEngineScript &script)
{
    const QWebEngineScript known = scripts->findScript(script.name());
    if (!known.isNull()) {
        if (known.sourceCode() == script.sourceCode() && known.worldId() == script.worldId())
            return;
        scripts->remove(known);
    }
    if (!script.sourceCode().isEmpty())
        scripts->insert(script);
}

void installBridgeScripts(QWebEngineScriptCollection *scripts)
{
    putScript(scripts, bridgeScript(QStringLiteral("qcef-bridge"), forwarderScript(),
                                    QWebEngineScript::ApplicationWorld));
    putScript(scripts, bridgeScript(QStringLiteral("qcef-client"), pageSideScript(), QWebEngineScript::MainWorld));
}

} // namespace

void Client::onAfterCreated(const std::shared_ptr<Browser> &) {}
void Client::onBeforeClose(const std::shared_ptr<Browser> &) {}
bool Client::onBeforeBrowse(const std::shared_ptr<Browser> &, const QUrl &, bool) { return false; }
bool Client::onBeforePopup(const std::shared_ptr<Browser> &, const QUrl &) { return false; }
void Client::onLoadingStateChange(const std::shared_ptr<Browser> &, bool, bool, bool) {}
void Client::onLoadStart(const std::shared_ptr<Browser> &, int) {}
void Client::onLoadEnd(const std::shared_ptr<Browser> &, int, int) {}
void Client::onLoadError(const std::shared_ptr<Browser> &, int, int, const QString &, const QUrl &) {}
bool Client::onProcessMessageReceived(const std::shared_ptr<Browser> &, const ProcessMessage &) { return false; }
void Client::onRenderProcessTerminated(const std::shared_ptr<Browser> &, int) {}
bool Client::onProtocolExecution(const std::shared_ptr<Browser> &, const QUrl &) { return false; }

bool isEngineScheme(const QUrl &url)
{
    static const QStringList engineSchemes = {
        QStringLiteral("http"),  QStringLiteral("https"),        QStringLiteral("file"),
        QStringLiteral("data"),  QStringLiteral("about"),        QStringLiteral("blob"),
        QStringLiteral("qrc"),   QStringLiteral("chrome"),       QStringLiteral("chrome-error"),
        QStringLiteral("devtools"), QStringLiteral("view-source"), QStringLiteral("ws"),
        QStringLiteral("wss"),   QStringLiteral("javascript"),
    };
    const QString scheme = url.scheme().toLower();
    if (engineSchemes.contains(scheme))
        return true;
    const QByteArray latin = scheme.toLatin1();
    return QWebEngineUrlScheme::schemeByName(latin).name() == latin;
}

// The page of a browser: hands navigation and new-window requests to it.
class BrowserPage : public QWebEnginePage
{
public:
    BrowserPage(Browser *browser, QWebEngineProfile *profile, QObject *parent)
        : QWebEnginePage(profile, parent)
        , m_browser(browser)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        // WebEngine hands an accepted navigation to a scheme it does not serve
        // to the desktop (a mail program, any registered handler): the client decides.
        if (!isEngineScheme(url)) {
            return !m_browser->isClosed() && m_browser->m_client
                   && m_browser->m_client->onProtocolExecution(m_browser->shared_from_this(), url);
        }
        if (!isMainFrame)
            return true;
        const std::shared_ptr<Browser> self = m_browser->shared_from_this();
        const bool redirect = type == NavigationTypeRedirect;
        if (m_browser->m_client && m_browser->m_client->onBeforeBrowse(self, url, redirect))
            return false;
        m_browser->navigationRequested(url, redirect);
        return true;
    }

    // The target of a new window is known only when the new page navigates:
    // a stand-in page catches that first navigation and hands it over.
    QWebEnginePage *createWindow(WebWindowType) override;

private:
    Browser *m_browser;
};

namespace {

class PopupCatcher : public QWebEnginePage
{
public:
    PopupCatcher(QWebEngineProfile *profile, std::weak_ptr<Browser> opener)
        : QWebEnginePage(profile)
        , m_opener(std::move(opener))
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        if (!isMainFrame || m_done)
            return false;
        m_done = true;
        deleteLater();
        const std::shared_ptr<Browser> opener = m_opener.lock();
        if (!opener || opener->isClosed())
            return false;
        if (opener->client() && opener->client()->onBeforePopup(opener, url))
            return false;
        auto popup = Browser::create(opener->client(), url, nullptr, true);
        if (popup->view())
            popup->view()->show();
        return false;
    }

private:
    std::weak_ptr<Browser> m_opener;
    bool m_done = false;
};

} // namespace

QWebEnginePage *BrowserPage::createWindow(WebWindowType)
{
    if (m_browser->isClosed())
        return nullptr;
    return new PopupCatcher(profile(), m_browser->weak_from_this());
}

Frame::Frame(Browser *browser)
    : m_browser(browser)
{
}

int Frame::identifier() const
{
    return Browser::kMainFrameId;
}

QUrl Frame::url() const
{
    return m_browser->page() ? m_browser->page()->url() : QUrl();
}

void Frame::loadUrl(const QUrl &url)
{
    if (QWebEnginePage *page = m_browser->page())
        page->load(url);
}

void Frame::loadString(const QString &html, const QUrl &url)
{
    if (QWebEnginePage *page = m_browser->page())
        page->setHtml(html, url);
}

void Frame::executeJavaScript(const QString &code)
{
    if (QWebEnginePage *page = m_browser->page())
        page->runJavaScript(code, QWebEngineScript::MainWorld);
}

void Frame::getSource(std::function<void(const QString &)> visitor)
{
    if (QWebEnginePage *page = m_browser->page())
        page->toHtml([visitor](const QString &html) { visitor(html); });
}

Browser::Browser(std::shared_ptr<Client> client, bool isPopup)
    : m_id(g_lastBrowserId.fetchAndAddOrdered(1) + 1)
    , m_isPopup(isPopup)
    , m_client(std::move(client))
{
}

Browser::~Browser()
{
    delete m_devTools.data();
    delete m_view.data();
}

std::shared_ptr<Browser> Browser::create(std::shared_ptr<Client> client, const QUrl &url, QWidget *parent,
                                         bool isPopup)
{
    std::shared_ptr<Browser> browser(new Browser(std::move(client), isPopup));
    browser->build(url, parent);
    liveBrowsers().append(browser);
    std::weak_ptr<Browser> weak = browser;
    QTimer::singleShot(0, browser.get(), [weak, url] {
        const std::shared_ptr<Browser> self = weak.lock();
        if (!self || self->m_closed)
            return;
        if (self->m_client)
            self->m_client->onAfterCreated(self);
        if (!self->m_closed && self->m_frame && !url.isEmpty())
            self->m_frame->loadUrl(url);
    });
    return browser;
}

void Browser::build(const QUrl &, QWidget *parent)
{
    QWebEngineProfile *profile = sharedProfile();
    m_view = new QWebEngineView(parent);
    m_page = new BrowserPage(this, profile, m_view);
    m_view->setPage(m_page);
    m_frame = std::make_unique<Frame>(this);

    // The bridge lives in a world of its own, out of the page scripts' reach.
    auto channel = new QWebChannel(m_page);
    auto endpoint = new BridgeEndpoint(channel);
    channel->registerObject(QStringLiteral("qcefBridge"), endpoint);
    m_page->setWebChannel(channel, QWebEngineScript::ApplicationWorld);
    connect(endpoint, &BridgeEndpoint::posted, this, &Browser::onPagePost);

    installBridgeScripts(&m_page->scripts());
    installBridgeScripts(profile->scripts());

    connect(m_page, &QWebEnginePage::loadStarted, this, &Browser::onLoadStarted);
    connect(m_page, &QWebEnginePage::loadFinished, this, &Browser::onLoadFinished);
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                if (m_client)
                    m_client->onRenderProcessTerminated(shared_from_this(), int(status));
            });
}

QWebEngineView *Browser::view() const
{
    return m_view.data();
}

QWebEnginePage *Browser::page() const
{
    return m_closed ? nullptr : m_page.data();
}

Frame *Browser::mainFrame()
{
    return m_closed ? nullptr : m_frame.get();
}

bool Browser::canGoBack() const
{
    return page() && page()->history()->canGoBack();
}

bool Browser::canGoForward() const
{
    return page() && page()->history()->canGoForward();
}

void Browser::goBack()
{
    if (page())
        page()->triggerAction(QWebEnginePage::Back);
}

void Browser::goForward()
{
    if (page())
        page()->triggerAction(QWebEnginePage::Forward);
}

void Browser::reload()
{
    if (page())
        page()->triggerAction(QWebEnginePage::Reload);
}

void Browser::stopLoad()
{
    if (!page())
        return;
    m_stopped = true;
    page()->triggerAction(QWebEnginePage::Stop);
}

void Browser::closeBrowser(bool)
{
    if (m_closed)
        return;
    const std::shared_ptr<Browser> self = shared_from_this();
    m_closed = true;
    if (m_client)
        m_client->onBeforeClose(self);
    closeDevTools();
    if (m_page)
        m_page->disconnect(this);
    if (m_view)
        m_view->deleteLater();
    m_frame.reset();
    liveBrowsers().removeAll(self);
}

void Browser::showDevTools()
{
    if (!page())
        return;
    if (!m_devTools) {
        m_devTools = new QWebEngineView;
        m_devTools->setAttribute(Qt::WA_DeleteOnClose);
        m_devTools->setWindowTitle(QStringLiteral("DevTools"));
        auto tools = new QWebEnginePage(sharedProfile(), m_devTools);
        m_devTools->setPage(tools);
        page()->setDevToolsPage(tools);
    }
    m_devTools->show();
    m_devTools->raise();
}

void Browser::closeDevTools()
{
    if (m_devTools)
        m_devTools->close();
}

bool Browser::hasDevTools() const
{
    return !m_devTools.isNull();
}

QWidget *Browser::devToolsWindow() const
{
    return m_devTools.data();
}

void Browser::navigationRequested(const QUrl &url, bool isRedirect)
{
    // A redirect carries on the same load; anything else replaces it.
    if (!isRedirect)
        ++m_navigationSerial;
    m_navigationUrl = url;
    m_navigationAccepted = true;
}

void Browser::onPagePost(const QString &json, const QString &pageUrl)
{
    ProcessMessage message;
    if (m_closed || !decodePagePost(json, kMainFrameId, &message))
        return;
    message.sourceUrl = QUrl(pageUrl);
    if (m_client)
        m_client->onProcessMessageReceived(shared_from_this(), message);
}

void Browser::onLoadStarted()
{
    m_loading = true;
    m_stopped = false;
    m_loadSerial = m_navigationSerial;
    m_loadAccepted = m_navigationAccepted;
    m_navigationAccepted = false;
    m_loadUrl = m_navigationUrl.isValid() ? m_navigationUrl : m_page->requestedUrl();
    if (!m_client)
        return;
    const std::shared_ptr<Browser> self = shared_from_this();
    m_client->onLoadingStateChange(self, true, canGoBack(), canGoForward());
    m_client->onLoadStart(self, kMainFrameId);
}

void Browser::onLoadFinished(bool ok)
{
    m_loading = false;
    if (!m_client)
        return;
    const std::shared_ptr<Browser> self = shared_from_this();
    if (ok)
        m_client->onLoadEnd(self, kMainFrameId, 200);
    else if (!m_stopped && m_loadAccepted && m_loadSerial == m_navigationSerial)
        m_client->onLoadError(self, kMainFrameId, kLoadFailedErrorCode, QString(), m_loadUrl);
    if (!m_closed)
        m_client->onLoadingStateChange(self, false, canGoBack(), canGoForward());
}

} // namespace zorv::platform::cef
