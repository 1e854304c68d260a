/*
 * Implements the browser client for one view. onAfterCreated creates the message router on first
 * use and sorts each new browser into the main slot or the pop-up list; onBeforeClose reverses
 * this and drops the router when the browser count falls back to zero. Load events of the main
 * browser become host window signals, and the error page's own load is hidden through
 * m_errorPageLoading. A failure, or repeated renderer deaths, posts an error page to the UI
 * thread, which is dropped if a newer one or a navigation comes first. The main browser, its id
 * and its address sit under m_mutex for any thread; everything else is touched on the UI thread.
 */
#include "cefview/cefviewbrowserapp/qcefviewbrowserhandler.h"

#include "cefview/ccefwindow.h"
#include "cefview/cefviewbrowserapp/cefcheck.h"
#include "cefview/cefviewbrowserapp/qcefqueryhandler.h"
#include "core/logging.h"

#include <QAction>
#include <QDateTime>
#include <QMenu>
#include <QWebEnginePage>
#include <QWebEngineQuotaRequest>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace cef = zorv::platform::cef;

namespace {

// The load and lifetime callbacks start with this check that they run on the runtime UI thread.
void checkUiThread()
{
    zorv::cefCheckThread(cef::ThreadId::UI);
}

// Removes separators left at the ends or doubled once items are gone.
void tidySeparators(QMenu *menu)
{
    // previous is the last action kept. A separator goes when nothing was kept before it or the
    // kept action before it is a separator. For example, [sep, Copy, sep, sep, Paste, sep] loses
    // its first and third separators in the loop and its last one after it, leaving [Copy, sep,
    // Paste].
    QAction *previous = nullptr;
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions) {
        if (action->isSeparator() && (!previous || previous->isSeparator())) {
            menu->removeAction(action);
            continue;
        }
        previous = action;
    }
    // The loop only looks backward, so it cannot judge a trailing separator; that one is removed
    // here.
    if (previous && previous->isSeparator())
        menu->removeAction(previous);
}

} // namespace

// The query handler is made now, but the router it joins is created only with the first browser in
// onAfterCreated.
QCefViewBrowserHandler::QCefViewBrowserHandler(CCefWindow *hostWindow)
    : m_hostWindow(hostWindow)
    , m_queryHandler(std::make_shared<QCefQueryHandler>(hostWindow))
{
}

QCefViewBrowserHandler::~QCefViewBrowserHandler()
{
    // The router holds a raw pointer to the query handler, so that pointer is removed before
    // m_queryHandler is released.
    if (m_messageRouter && m_queryHandler)
        m_messageRouter->removeHandler(m_queryHandler.get());
    // Developer-tools windows that still exist are deleted; a QPointer whose window is already
    // gone yields null, and deleting null does nothing.
    for (const QPointer<QWidget> &window : qAsConst(m_popupWindows))
        delete window.data();
}

QCefViewBrowserHandler::BrowserPtr QCefViewBrowserHandler::GetMainBrowser() const
{
    QMutexLocker lock(&m_mutex);
    return m_mainBrowser;
}

int QCefViewBrowserHandler::GetMainBrowserId() const
{
    QMutexLocker lock(&m_mutex);
    return m_mainBrowserId;
}

QUrl QCefViewBrowserHandler::mainFrameUrl() const
{
    QMutexLocker lock(&m_mutex);
    // Without a main browser the address reads as empty, whatever was last stored.
    return m_mainBrowser ? m_mainFrameUrl : QUrl();
}

void QCefViewBrowserHandler::setMainFrameUrl(const QUrl &url)
{
    QMutexLocker lock(&m_mutex);
    m_mainFrameUrl = url;
}

bool QCefViewBrowserHandler::isMain(const BrowserPtr &browser) const
{
    // A browser with the main id that is a pop-up does not count as main.
    return browser && browser->identifier() == GetMainBrowserId() && !browser->isPopup();
}

int QCefViewBrowserHandler::popupCount() const
{
    int windows = 0;
    for (const QPointer<QWidget> &window : m_popupWindows)
        windows += window ? 1 : 0;
    // Pop-up browsers always count, while listed windows count only while they exist. For example,
    // two pop-up browsers and three listed windows, one of them destroyed, give 2 + 2 = 4.
    return m_popupBrowsers.size() + windows;
}

QList<QWidget *> QCefViewBrowserHandler::popupWindows() const
{
    QList<QWidget *> windows;
    for (const BrowserPtr &popup : m_popupBrowsers) {
        // Pop-ups that have no view are left out.
        if (popup->view())
            windows << popup->view();
    }
    for (const QPointer<QWidget> &window : m_popupWindows) {
        if (window)
            windows << window.data();
    }
    return windows;
}

void QCefViewBrowserHandler::CloseBrowsers(bool force)
{
    // Off the UI thread the call is reposted there. The captured shared_ptr keeps the handler
    // alive until the task runs, which requires the handler to be owned by a shared_ptr already.
    if (!cef::currentlyOn(cef::ThreadId::UI)) {
        auto self = shared_from_this();
        cef::postTask(cef::ThreadId::UI, [self, force] { self->CloseBrowsers(force); });
        return;
    }
    // Pop-ups are closed before the main browser.
    ClosePopupBrowsers(force);
    if (const BrowserPtr browser = GetMainBrowser())
        browser->closeBrowser(force);
}

void QCefViewBrowserHandler::ClosePopupBrowsers(bool force)
{
    if (!cef::currentlyOn(cef::ThreadId::UI)) {
        auto self = shared_from_this();
        cef::postTask(cef::ThreadId::UI, [self, force] { self->ClosePopupBrowsers(force); });
        return;
    }
    // Closing a pop-up takes it off the list: walk a copy.
    const QList<BrowserPtr> popups = m_popupBrowsers;
    for (const BrowserPtr &popup : popups)
        popup->closeBrowser(force);
    // The list is cleared before the windows are closed, so they are no longer counted or deleted
    // by the destructor; the copy still reaches each window that exists.
    const QList<QPointer<QWidget>> windows = m_popupWindows;
    m_popupWindows.clear();
    for (const QPointer<QWidget> &window : windows) {
        if (window)
            window->close();
    }
}

void QCefViewBrowserHandler::onAfterCreated(const BrowserPtr &browser)
{
    checkUiThread();
    // The router is created by the first browser and kept until the count returns to zero in
    // onBeforeClose.
    if (!m_messageRouter) {
        m_messageRouter = cef::MessageRouterBrowserSide::create(cef::MessageRouterBrowserSide::Config());
        m_messageRouter->addHandler(m_queryHandler.get(), false);
    }

    const BrowserPtr main = GetMainBrowser();
    // With no main browser yet, or when the same browser arrives again, the browser is adopted.
    // Any other browser that is not a pop-up is neither listed nor adopted, but it is still
    // counted.
    if (main && !main->isSame(browser)) {
        if (browser->isPopup()) {
            m_popupBrowsers.append(browser);
            std::weak_ptr<Browser> weak = browser;
            // Focus is given in a posted task after this callback returns; the weak pointer lets a
            // pop-up that closed in between be skipped.
            cef::postTask(cef::ThreadId::UI, [weak] {
                const BrowserPtr popup = weak.lock();
                if (popup && popup->view()) {
                    popup->view()->activateWindow();
                    popup->view()->setFocus();
                }
            });
        }
    } else {
        adoptMainBrowser(browser);
    }
    // Every browser is counted here, and onBeforeClose counts each one down.
    ++m_browserCount;
}

void QCefViewBrowserHandler::adoptMainBrowser(const BrowserPtr &browser)
{
    {
        QMutexLocker lock(&m_mutex);
        // Adopting the same browser again returns early, so its page is set up only once.
        if (m_mainBrowser == browser)
            return;
        m_mainBrowser = browser;
        m_mainBrowserId = browser->identifier();
    }
    // Set-up runs outside the lock because setMainFrameUrl takes the same non-recursive mutex.
    setUpMainBrowser(browser);
}

void QCefViewBrowserHandler::setUpMainBrowser(const BrowserPtr &browser)
{
    QWebEngineView *view = browser->view();
    QWebEnginePage *page = browser->page();
    // A browser lacking its view or page keeps the main slot but gets none of the policies below.
    if (!view || !page)
        return;
    // The handler shows its own error page in place of the engine's.
    page->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    // Schemes the engine does not serve are never handed to the desktop, with
    // or without a click (onProtocolExecution refuses what still comes).
    page->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    // Nothing is dropped into a page (files would otherwise open in it).
    view->setAcceptDrops(false);
    if (QWidget *proxy = view->focusProxy())
        proxy->setAcceptDrops(false);
    // No storage quota is granted.
    QObject::connect(page, &QWebEnginePage::quotaRequested, page,
                     [](QWebEngineQuotaRequest request) { request.reject(); });
    // Weak pointers keep the connections from holding the handler or browser alive; once either is
    // gone, the slots do nothing.
    std::weak_ptr<QCefViewBrowserHandler> weakSelf = shared_from_this();
    std::weak_ptr<Browser> weakBrowser = browser;
    QObject::connect(page, &QWebEnginePage::urlChanged, page, [weakSelf](const QUrl &url) {
        if (const auto self = weakSelf.lock())
            self->setMainFrameUrl(url);
    });
    // The address is seeded now, because urlChanged reports only later changes.
    setMainFrameUrl(page->url());
    // The page's context clicks come here: the engine has filled in what was clicked.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(view, &QWidget::customContextMenuRequested, view, [weakSelf, weakBrowser, view](const QPoint &pos) {
        const auto self = weakSelf.lock();
        const BrowserPtr target = weakBrowser.lock();
        if (!self || !target)
            return;
        QMenu *menu = self->OnBeforeContextMenu(target);
        if (!menu)
            return;
        // WA_DeleteOnClose frees the menu when it closes, which releases the menu the caller owns.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(view->mapToGlobal(pos));
    });
}

void QCefViewBrowserHandler::onBeforeClose(const BrowserPtr &browser)
{
    checkUiThread();
    // The router is told before the browser leaves the lists.
    if (m_messageRouter)
        m_messageRouter->onBeforeClose(browser);

    // Closing the main browser force-closes every pop-up and clears the main browser and its
    // address; m_mainBrowserId keeps its old value.
    if (isMain(browser)) {
        m_isClosing = true;
        ClosePopupBrowsers(true);
        QMutexLocker lock(&m_mutex);
        m_mainBrowser.reset();
        m_mainFrameUrl.clear();
    } else {
        // A pop-up is removed by identity. A browser not on the list changes nothing here but is
        // still counted down below.
        for (int i = 0; i < m_popupBrowsers.size(); ++i) {
            if (m_popupBrowsers.at(i)->isSame(browser)) {
                m_popupBrowsers.removeAt(i);
                break;
            }
        }
    }

    // When the last counted browser closes, the router is dropped, and the next onAfterCreated
    // makes a new one.
    if (--m_browserCount == 0 && m_messageRouter) {
        // Cancels what is still pending with the query handler.
        m_messageRouter->removeHandler(m_queryHandler.get());
        m_messageRouter.reset();
    }
}

bool QCefViewBrowserHandler::onBeforeBrowse(const BrowserPtr &browser, const QUrl &url, bool isRedirect)
{
    checkUiThread();
    Q_UNUSED(url)
    Q_UNUSED(isRedirect)
    if (m_messageRouter)
        m_messageRouter->onBeforeBrowse(browser);
    // false lets every navigation go ahead; the router is only informed.
    return false;
}

bool QCefViewBrowserHandler::onBeforePopup(const BrowserPtr &browser, const QUrl &targetUrl)
{
    // Every new window (script, link target, any kind) opens in the same view.
    if (cef::Frame *frame = browser ? browser->mainFrame() : nullptr) {
        // The target loads in the calling browser's main frame, and true stops the new window.
        // Without a browser or main frame, false is returned.
        frame->loadUrl(targetUrl);
        return true;
    }
    return false;
}

void QCefViewBrowserHandler::onLoadingStateChange(const BrowserPtr &browser, bool isLoading, bool canGoBack,
                                                  bool canGoForward)
{
    checkUiThread();
    if (!isMain(browser))
        return;
    // While the error page loads, its loading-state changes are not reported. The first one with
    // isLoading false clears the flag and is not reported either.
    if (m_errorPageLoading) {
        // The error page's own load: its end closes the suppression.
        if (!isLoading)
            m_errorPageLoading = false;
        return;
    }
    // The host window may be gone, in which case the QPointer reads null and nothing is emitted.
    if (m_hostWindow)
        emit m_hostWindow->loadingStateChanged(isLoading, canGoBack, canGoForward);
}

void QCefViewBrowserHandler::onLoadStart(const BrowserPtr &browser, int)
{
    checkUiThread();
    // Pop-ups and the error page's own load produce no load signals.
    if (!isMain(browser) || m_errorPageLoading)
        return;
    if (m_hostWindow)
        emit m_hostWindow->loadStart();
}

void QCefViewBrowserHandler::onLoadEnd(const BrowserPtr &browser, int, int httpStatusCode)
{
    checkUiThread();
    if (!isMain(browser) || m_errorPageLoading)
        return;
    if (m_hostWindow)
        emit m_hostWindow->loadEnd(httpStatusCode);
}

void QCefViewBrowserHandler::onLoadError(const BrowserPtr &browser, int, int errorCode, const QString &errorText,
                                         const QUrl &failedUrl)
{
    checkUiThread();
    // An aborted load is no failure.
    if (errorCode == -3 || !isMain(browser) || m_errorPageLoading)
        return;
    showErrorPage(browser, errorCode, errorText, failedUrl);
}

void QCefViewBrowserHandler::showErrorPage(const BrowserPtr &browser, int errorCode, const QString &errorText,
                                           const QUrl &failedUrl)
{
    const QString url = failedUrl.toString();
    // The error page is loaded once the failed load has closed (its
    // loadingStateChanged false still goes out), unless the view navigates
    // somewhere else first (a window loads its fallback page on loadError).
    const quint64 serial = ++m_errorPageSerial;
    m_errorPagePending = true;
    std::weak_ptr<QCefViewBrowserHandler> weakSelf = shared_from_this();
    std::weak_ptr<Browser> weakBrowser = browser;
    const QString html = errorPageHtml(url, errorText, errorCode);
    cef::postTask(cef::ThreadId::UI, [weakSelf, weakBrowser, serial, html, failedUrl] {
        const auto self = weakSelf.lock();
        const BrowserPtr target = weakBrowser.lock();
        if (!self || !target || !self->m_errorPagePending || serial != self->m_errorPageSerial)
            return;
        self->m_errorPagePending = false;
        cef::Frame *frame = target->mainFrame();
        if (!frame)
            return;
        // Set just before loadString so the error page's load events stay hidden.
        // onLoadingStateChange clears it when that load ends, and navigationRequested clears it on
        // a navigation.
        self->m_errorPageLoading = true;
        frame->loadString(html, failedUrl);
    });
    // The view counts as showing a page (the error page, under the failed
    // address) from here on.
    setMainFrameUrl(failedUrl);
    // The signal carries the failed address as text, the same text the error page shows.
    if (m_hostWindow)
        emit m_hostWindow->loadError(errorCode, errorText, url);
}

void QCefViewBrowserHandler::navigationRequested()
{
    m_errorPagePending = false;
    m_errorPageLoading = false;
}

QString QCefViewBrowserHandler::errorPageHtml(const QString &failedUrl, const QString &errorText, int errorCode)
{
    // The address and the error text are HTML-escaped before they enter the markup; the code goes
    // in as a plain number.
    return QStringLiteral("<html><body bgcolor=\"white\"><h2>Failed to load URL: %1 </h2><h2>Error: %2(%3)</h2>"
                          "</body></html>")
        .arg(failedUrl.toHtmlEscaped(), errorText.toHtmlEscaped(), QString::number(errorCode));
}

bool QCefViewBrowserHandler::onProcessMessageReceived(const BrowserPtr &browser, const ProcessMessage &message)
{
    return OnProcessMessageReceived(browser, message);
}

bool QCefViewBrowserHandler::OnProcessMessageReceived(const BrowserPtr &browser, const ProcessMessage &message)
{
    checkUiThread();
    // The router gets first pick, and only messages it does not take are tried as invokeMethod
    // calls.
    if (m_messageRouter && m_messageRouter->onProcessMessageReceived(browser, message))
        return true;
    return DispatchInvokeMethodNotify(browser, message);
}

bool QCefViewBrowserHandler::DispatchInvokeMethodNotify(const BrowserPtr &browser, const ProcessMessage &message)
{
    using cef::ValueType;
    if (!m_hostWindow || !browser)
        return false;
    const QVector<cef::ListEntry> &entries = message.arguments;
    // A valid call has at least an int frame id followed by the string invokeMethod; anything else
    // returns false, unhandled.
    if (message.name != QLatin1String(cef::kInvokeMethodMessage) || entries.size() < 2
        || entries.at(0).type != ValueType::Int || entries.at(1).type != ValueType::String
        || entries.at(1).value.toString() != QLatin1String("invokeMethod"))
        return false;

    const int frameId = entries.at(0).value.toInt();
    int next = 2;
    QString method;
    // The method name is optional. If the third entry is a string it is the name and arguments
    // start at index 3; otherwise the name stays empty and arguments start at 2. For example, [7,
    // "invokeMethod", "save", true, 1.5] gives frame 7, method save and arguments true, 1.5.
    if (entries.size() > 2 && entries.at(2).type == ValueType::String) {
        method = entries.at(2).value.toString();
        next = 3;
    }
    QVariantList arguments;
    for (int i = next; i < entries.size(); ++i) {
        const cef::ListEntry &entry = entries.at(i);
        switch (entry.type) {
        case ValueType::Null:
            arguments << QVariant();
            break;
        case ValueType::Bool:
            arguments << QVariant(entry.value.toBool());
            break;
        case ValueType::Int:
            arguments << QVariant(entry.value.toInt());
            break;
        case ValueType::Double:
            arguments << QVariant(entry.value.toDouble());
            break;
        case ValueType::String:
            arguments << QVariant(entry.value.toString());
            break;
        // Binary, dictionary and list entries are skipped rather than passed as null, so the
        // arguments after them move down one place.
        case ValueType::Binary:
        case ValueType::Dictionary:
        case ValueType::List:
            break;
        }
    }
    // Returns true once the signal has gone out, whatever its receivers do.
    emit m_hostWindow->invokeMethodNotify(browser->identifier(), frameId, method, arguments);
    return true;
}

void QCefViewBrowserHandler::onRenderProcessTerminated(const BrowserPtr &browser, int status)
{
    checkUiThread();
    ZLOG << "renderer of browser " << browser->identifier() << " ended, status " << status;
    cef::Frame *frame = browser->mainFrame();
    // Death times older than the window are dropped first. With fewer than kMaxRendererReloads
    // left, this death is recorded and the page reloads. For example, with deaths at 0 s, 20 s and
    // 40 s, a death at 50 s finds three recent ones and shows the error page. A death at 70 s
    // instead finds two (0 s has aged out) and reloads.
    if (frame && isMain(browser)) {
        const QUrl url = frame->url();
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        QVector<qint64> recent;
        for (qint64 death : qAsConst(m_rendererDeaths)) {
            if (now - death < kRendererReloadWindowMs)
                recent << death;
        }
        m_rendererDeaths = recent;
        if (m_rendererDeaths.size() < kMaxRendererReloads) {
            m_rendererDeaths << now;
            // The engine is still tearing the old renderer down while it reports
            // its end: the page loads again once that is over.
            std::weak_ptr<Browser> weak = browser;
            cef::postTask(cef::ThreadId::UI, [weak, url] {
                const BrowserPtr target = weak.lock();
                if (cef::Frame *reloaded = target ? target->mainFrame() : nullptr)
                    reloaded->loadUrl(url);
            });
        } else {
            // A page that takes its renderer down again and again is not loaded
            // once more: it would do so without end.
            m_rendererDeaths.clear();
            // The record was cleared, so the next death after the error page starts a fresh count;
            // the frame's last address serves as the failed URL.
            showErrorPage(browser, Browser::kLoadFailedErrorCode, QString(), url);
        }
    } else if (frame) {
        // Pop-ups and other browsers reload their address at once, with no limit and no delay.
        frame->loadUrl(frame->url());
    }
    // The router is told of the ended renderer after the reload or error page is arranged.
    if (m_messageRouter)
        m_messageRouter->onRenderProcessTerminated(browser);
}

bool QCefViewBrowserHandler::onProtocolExecution(const BrowserPtr &, const QUrl &url)
{
    ZLOG << "not handing to the desktop: " << url.scheme();
    // Every external protocol is refused, and only its scheme is logged.
    return false;
}

QMenu *QCefViewBrowserHandler::OnBeforeContextMenu(const BrowserPtr &browser)
{
    checkUiThread();
    QWebEnginePage *page = browser ? browser->page() : nullptr;
    if (!page)
        return nullptr;
    QMenu *menu = page->createStandardContextMenu();
    const QList<QWebEnginePage::WebAction> removed = {
        QWebEnginePage::Back,          QWebEnginePage::Forward,  QWebEnginePage::Reload,
        QWebEnginePage::ReloadAndBypassCache, QWebEnginePage::ViewSource, QWebEnginePage::SavePage,
    };
    // removeAction on an action the menu does not hold leaves the menu unchanged.
    for (QWebEnginePage::WebAction action : removed)
        menu->removeAction(page->action(action));
    // The engine has no print item in its menu; one added under that name goes too.
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions) {
        // Ampersands are stripped first, so a mnemonic such as &Print still matches.
        if (action->text().remove(QLatin1Char('&')).startsWith(QLatin1String("Print")))
            menu->removeAction(action);
    }
    tidySeparators(menu);
    // The separator is added only when items remain, so an emptied menu holds DevTools alone.
    if (!menu->actions().isEmpty())
        menu->addSeparator();
    QAction *devTools = menu->addAction(QStringLiteral("DevTools"));
    devTools->setData(kDevToolsCommandId);
    std::weak_ptr<QCefViewBrowserHandler> weakSelf = shared_from_this();
    std::weak_ptr<Browser> weakBrowser = browser;
    // The connection is tied to the menu and ends when the menu deletes itself. A browser gone by
    // then reaches OnContextMenuCommand as null and is refused.
    QObject::connect(devTools, &QAction::triggered, menu, [weakSelf, weakBrowser] {
        const auto self = weakSelf.lock();
        if (self)
            self->OnContextMenuCommand(weakBrowser.lock(), kDevToolsCommandId);
    });
    return menu;
}

bool QCefViewBrowserHandler::OnContextMenuCommand(const BrowserPtr &browser, int commandId)
{
    checkUiThread();
    if (commandId != kDevToolsCommandId || !browser)
        return false;
    showDevTools(browser);
    return true;
}

void QCefViewBrowserHandler::showDevTools(const BrowserPtr &browser)
{
    browser->showDevTools();
    QWidget *window = browser->devToolsWindow();
    // With no developer-tools window, nothing is listed or focused.
    if (!window)
        return;
    bool listed = false;
    // Each window is listed once, so repeated DevTools clicks do not grow the list.
    for (const QPointer<QWidget> &popup : qAsConst(m_popupWindows))
        listed = listed || popup == window;
    if (!listed)
        m_popupWindows.append(window);
    window->activateWindow();
    window->setFocus();
}
