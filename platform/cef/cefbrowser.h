#pragma once

#include "platform/cef/cefbridge.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QWebEnginePage;
class QWebEngineView;
class QWidget;

namespace zorv::platform::cef {

class Browser;
class BrowserPage;

// What a browser tells its client. Every call comes on the GUI thread. Load
// events: WebEngine reports only success or failure of a load, so a success is
// reported as HTTP status 200 and a failure as error code -2 (failed) with an
// empty text and the URL that failed; the failure of a load that the client
// stopped, or that a newer navigation replaced, is not reported, nor is that
// of a navigation to a scheme the engine does not serve.
class Client
{
public:
    virtual ~Client() = default;
    virtual void onAfterCreated(const std::shared_ptr<Browser> &browser);
    virtual void onBeforeClose(const std::shared_ptr<Browser> &browser);
    // A main-frame navigation is about to start; true cancels it.
    virtual bool onBeforeBrowse(const std::shared_ptr<Browser> &browser, const QUrl &url, bool isRedirect);
    // The page asks for a new window; true: the client took care of it (for
    // example by loading the URL itself) and no window is made.
    virtual bool onBeforePopup(const std::shared_ptr<Browser> &browser, const QUrl &targetUrl);
    virtual void onLoadingStateChange(const std::shared_ptr<Browser> &browser, bool isLoading, bool canGoBack,
                                      bool canGoForward);
    virtual void onLoadStart(const std::shared_ptr<Browser> &browser, int frameId);
    virtual void onLoadEnd(const std::shared_ptr<Browser> &browser, int frameId, int httpStatusCode);
    virtual void onLoadError(const std::shared_ptr<Browser> &browser, int frameId, int errorCode,
                             const QString &errorText, const QUrl &failedUrl);
    // A message of the page bridge; true when handled.
    virtual bool onProcessMessageReceived(const std::shared_ptr<Browser> &browser, const ProcessMessage &message);
    virtual void onRenderProcessTerminated(const std::shared_ptr<Browser> &browser, int status);
    // A navigation (of any frame) to a scheme the engine does not serve itself
    // would be handed to the desktop's handler; true lets it go there. Default:
    // refused, and the navigation is dropped.
    virtual bool onProtocolExecution(const std::shared_ptr<Browser> &browser, const QUrl &url);
};

// Whether the engine serves the URL's scheme itself (web, file, data, the
// engine's own pages and the registered custom schemes).
bool isEngineScheme(const QUrl &url);

// The main frame of a browser (the bridge lives in the main frame only).
class Frame
{
public:
    explicit Frame(Browser *browser);
    int identifier() const;
    bool isMain() const { return true; }
    QUrl url() const;
    void loadUrl(const QUrl &url);
    // Shows the HTML text as the frame's page, with url as its address.
    void loadString(const QString &html, const QUrl &url);
    void executeJavaScript(const QString &code);
    // The frame's HTML source, delivered later on the GUI thread.
    void getSource(std::function<void(const QString &)> visitor);

private:
    Browser *m_browser;
};

// One page of the client: a WebEngine page in the shared profile with the
// bridge, shown by a widget of its own. Browser ids count from 1 per process.
class Browser : public QObject, public std::enable_shared_from_this<Browser>
{
    Q_OBJECT
public:
    static constexpr int kMainFrameId = 1;
    static constexpr int kLoadFailedErrorCode = -2;

    // Makes the browser; onAfterCreated and then the load of url follow from
    // the event loop, never inside this call. parent: the widget the view is
    // placed in (may be none).
    static std::shared_ptr<Browser> create(std::shared_ptr<Client> client, const QUrl &url,
                                           QWidget *parent = nullptr, bool isPopup = false);
    ~Browser() override;

    int identifier() const { return m_id; }
    bool isPopup() const { return m_isPopup; }
    bool isSame(const std::shared_ptr<Browser> &other) const { return other.get() == this; }
    std::shared_ptr<Client> client() const { return m_client; }
    // The view widget and page; none after close().
    QWebEngineView *view() const;
    QWebEnginePage *page() const;
    // The main frame; none after close().
    Frame *mainFrame();

    bool isLoading() const { return m_loading; }
    bool canGoBack() const;
    bool canGoForward() const;
    void goBack();
    void goForward();
    void reload();
    void stopLoad();
    // Closes the browser: onBeforeClose, then the view goes. force is taken
    // for granted here (pages get no unload prompt).
    void closeBrowser(bool force);
    bool isClosed() const { return m_closed; }

    // The view follows its widget's moves and resizes by itself: nothing to do.
    void notifyMoveOrResizeStarted() {}

    // The developer tools in a window of their own, titled "DevTools".
    void showDevTools();
    void closeDevTools();
    bool hasDevTools() const;
    QWidget *devToolsWindow() const;

private:
    friend class Frame;
    friend class BrowserPage;
    Browser(std::shared_ptr<Client> client, bool isPopup);
    void build(const QUrl &url, QWidget *parent);
    void navigationRequested(const QUrl &url, bool isRedirect);
    void onPagePost(const QString &json, const QString &pageUrl);
    void onLoadStarted();
    void onLoadFinished(bool ok);

    // GUI thread only.
    const int m_id;
    const bool m_isPopup;
    std::shared_ptr<Client> m_client;
    QPointer<QWebEngineView> m_view;
    QPointer<BrowserPage> m_page;
    QPointer<QWebEngineView> m_devTools;
    std::unique_ptr<Frame> m_frame;
    bool m_closed = false;
    bool m_loading = false;
    // Which navigation the current load belongs to, and whether the client
    // stopped it: failures of replaced or stopped loads are dropped.
    quint64 m_navigationSerial = 0;
    quint64 m_loadSerial = 0;
    bool m_stopped = false;
    QUrl m_navigationUrl;
    QUrl m_loadUrl;
    // Every page load starts with a navigation the page accepted. A load the
    // engine starts without one is a navigation to a scheme it does not serve,
    // refused before it reached the page: its failure leaves the shown page as
    // it was, so it is not reported.
    bool m_navigationAccepted = false;
    bool m_loadAccepted = false;
};

} // namespace zorv::platform::cef
