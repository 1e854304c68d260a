#pragma once

#include "platform/cef/cefbrowser.h"
#include "platform/cef/cefmessagerouter.h"

#include <QList>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVector>
#include <memory>

class CCefWindow;
class QCefQueryHandler;
class QMenu;
class QWidget;

// The browser client of one Chromium view: keeps the view's main browser and
// its pop-ups (the developer tools), turns load events, page queries and page
// calls into the host window's signals, and holds the view's policies: new
// windows load in the same view, drops are refused, the context menu offers
// only the developer tools beside the engine's editing items, schemes the
// engine does not serve go nowhere, storage quota and bad certificates are
// refused, and a page whose renderer died is loaded again.
class QCefViewBrowserHandler : public zorv::platform::cef::Client,
                               public std::enable_shared_from_this<QCefViewBrowserHandler>
{
public:
    using Browser = zorv::platform::cef::Browser;
    using BrowserPtr = std::shared_ptr<Browser>;
    using ProcessMessage = zorv::platform::cef::ProcessMessage;

    static constexpr int kDevToolsCommandId = 26600;
    // A renderer that keeps dying is loaded again this often within the window,
    // then the view shows the error page.
    static constexpr int kMaxRendererReloads = 3;
    static constexpr qint64 kRendererReloadWindowMs = 60000;

    explicit QCefViewBrowserHandler(CCefWindow *hostWindow);
    ~QCefViewBrowserHandler() override;

    // Any thread.
    BrowserPtr GetMainBrowser() const;
    int GetMainBrowserId() const;
    // The main frame's address as last seen on the GUI thread (any thread).
    QUrl mainFrameUrl() const;

    void CloseBrowsers(bool force);
    void ClosePopupBrowsers(bool force);
    bool DispatchInvokeMethodNotify(const BrowserPtr &browser, const ProcessMessage &message);
    bool OnProcessMessageReceived(const BrowserPtr &browser, const ProcessMessage &message);

    // The context menu for the page's last context click: the engine's own
    // menu without history, reload, source, save and print items, with
    // "DevTools" last. The caller owns it.
    QMenu *OnBeforeContextMenu(const BrowserPtr &browser);
    bool OnContextMenuCommand(const BrowserPtr &browser, int commandId);

    // The browser the view made becomes the main browser at once, so the
    // view's operations act from its construction on (GUI thread).
    void adoptMainBrowser(const BrowserPtr &browser);

    // The view is about to load, reload or stop on its own: an error page
    // not yet shown is dropped (GUI thread).
    void navigationRequested();

    // The error page shown in place of a page that failed to load.
    static QString errorPageHtml(const QString &failedUrl, const QString &errorText, int errorCode);

    // State for the view and tests (GUI thread).
    int browserCount() const { return m_browserCount; }
    bool isClosing() const { return m_isClosing; }
    int popupCount() const;
    QList<QWidget *> popupWindows() const;
    QCefQueryHandler *queryHandler() const { return m_queryHandler.get(); }
    std::shared_ptr<zorv::platform::cef::MessageRouterBrowserSide> messageRouter() const { return m_messageRouter; }

    // zorv::platform::cef::Client
    void onAfterCreated(const BrowserPtr &browser) override;
    void onBeforeClose(const BrowserPtr &browser) override;
    bool onBeforeBrowse(const BrowserPtr &browser, const QUrl &url, bool isRedirect) override;
    bool onBeforePopup(const BrowserPtr &browser, const QUrl &targetUrl) override;
    void onLoadingStateChange(const BrowserPtr &browser, bool isLoading, bool canGoBack, bool canGoForward) override;
    void onLoadStart(const BrowserPtr &browser, int frameId) override;
    void onLoadEnd(const BrowserPtr &browser, int frameId, int httpStatusCode) override;
    void onLoadError(const BrowserPtr &browser, int frameId, int errorCode, const QString &errorText,
                     const QUrl &failedUrl) override;
    bool onProcessMessageReceived(const BrowserPtr &browser, const ProcessMessage &message) override;
    void onRenderProcessTerminated(const BrowserPtr &browser, int status) override;
    bool onProtocolExecution(const BrowserPtr &browser, const QUrl &url) override;

private:
    bool isMain(const BrowserPtr &browser) const;
    void setUpMainBrowser(const BrowserPtr &browser);
    void showErrorPage(const BrowserPtr &browser, int errorCode, const QString &errorText, const QUrl &failedUrl);
    void showDevTools(const BrowserPtr &browser);
    void setMainFrameUrl(const QUrl &url);

    QPointer<CCefWindow> m_hostWindow;

    // GUI thread (the runtime's UI thread here).
    int m_browserCount = 0;
    int m_mainBrowserId = 0;
    bool m_isClosing = false;

    // The main browser, its id and its address: any thread, under the mutex.
    mutable QMutex m_mutex;
    BrowserPtr m_mainBrowser;
    QUrl m_mainFrameUrl;

    // GUI thread.
    std::shared_ptr<zorv::platform::cef::MessageRouterBrowserSide> m_messageRouter;
    std::shared_ptr<QCefQueryHandler> m_queryHandler;
    QList<BrowserPtr> m_popupBrowsers;
    // Developer-tools windows: pop-ups without a browser object of their own.
    QList<QPointer<QWidget>> m_popupWindows;
    // The error page's own load is not reported: set while it is under way.
    bool m_errorPageLoading = false;
    // An error page waits to be loaded; a newer one or a navigation of the view replaces it.
    bool m_errorPagePending = false;
    quint64 m_errorPageSerial = 0;
    // When the main browser's renderer died lately (ms since the epoch).
    QVector<qint64> m_rendererDeaths;
};
