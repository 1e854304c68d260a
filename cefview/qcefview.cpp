/*
 * Hosts one web-engine browser inside a widget. Implementation creates a frameless host window
 * that holds a runtime reference, a browser handler that adopts the main browser, and the
 * browser's view widget, which QCefView places in a layout with no margins. Each page operation
 * posts a lambda to the runtime's UI thread, holding only a weak handler pointer, so a task that
 * runs after teardown finds nothing and does nothing. The host window's signals reach virtual
 * slots that only log here. Move and resize events of the top-level window are forwarded to the
 * browser, and the event filter follows the widget when its parent changes.
 */
#include "cefview/qcefview.h"

#include "cefview/ccefmanager.h"
#include "cefview/ccefwindow.h"
#include "cefview/cefviewbrowserapp/qcefviewbrowserhandler.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "platform/cef/cefbrowser.h"
#include "platform/cef/cefruntime.h"

#include <QDir>
#include <QEvent>
#include <QGridLayout>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace cef = zorv::platform::cef;

namespace {

// The runtime's error page address; never reported as a loaded page.
const char kEngineErrorPageUrl[] = "chrome-error://chromewebdata/";

// Runs the call on the runtime's thread: at once when already there.
void onRuntimeThread(std::function<void()> call)
{
    if (cef::currentlyOn(cef::ThreadId::UI))
        call();
    else
        cef::postTask(cef::ThreadId::UI, std::move(call));
}

} // namespace

QCefView::Implementation::Implementation(const QString &url, QCefView *view, QWindow *parentWindow)
{
    auto *hostWindow = new CCefWindow(parentWindow);
    hostWindow->setFlags(Qt::FramelessWindowHint);
    m_hostWindow = hostWindow;
    // The reference taken here is given back when the destructor deletes this window.
    hostWindow->holdRuntime();

    m_handler = std::make_shared<QCefViewBrowserHandler>(hostWindow);
    // The browser starts empty: its first load is the one below or whatever
    // the view is told to load first.
    const std::shared_ptr<cef::Browser> browser = cef::Browser::create(m_handler, QUrl(), view);
    // Every page operation below looks the browser up through the handler's GetMainBrowser, so the
    // handler gets it here, before the first navigateToUrl.
    m_handler->adoptMainBrowser(browser);
    m_browserWidget = browser->view();
    // The page may be absent; then the engine's default settings stay. Otherwise plugins are
    // turned off and local storage is turned on.
    if (QWebEnginePage *page = browser->page()) {
        page->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        page->settings()->setAttribute(QWebEngineSettings::LocalStorageEnabled, true);
    }
    // With an empty url nothing loads, and hasLoadedPage stays false until some later load gives
    // the main frame an address.
    if (!url.isEmpty())
        navigateToUrl(url);
}

QCefView::Implementation::~Implementation()
{
    // Browsers are closed and the handler released before the host window goes. Tasks still queued
    // hold only weak pointers, so once no other owner keeps the handler they find nothing.
    if (m_handler)
        m_handler->CloseBrowsers(true);
    m_handler.reset();
    // Gives back the view's runtime reference.
    delete m_hostWindow.data();
}

CCefWindow *QCefView::Implementation::hostWindow() const
{
    return m_hostWindow.data();
}

QWidget *QCefView::Implementation::browserWidget() const
{
    return m_browserWidget.data();
}

void QCefView::Implementation::navigateToUrl(const QString &url)
{
    if (!m_handler)
        return;
    // Relative input is resolved against the working directory: "docs/a.html" becomes a file URL
    // under it when that file exists, and "example.com" becomes an http address.
    const QUrl target = QUrl::fromUserInput(url, QDir::currentPath());
    std::weak_ptr<QCefViewBrowserHandler> weak = m_handler;
    onRuntimeThread([weak, target] {
        const auto handler = weak.lock();
        const std::shared_ptr<cef::Browser> browser = handler ? handler->GetMainBrowser() : nullptr;
        cef::Frame *frame = browser ? browser->mainFrame() : nullptr;
        if (!frame)
            return;
        ZLOG_AS("QCefView::Implementation::navigateToUrl")
            << "browser " << browser.get() << " frame " << frame << " " << target.toString();
        // The handler gets this notice before the load starts; reloadPage sends the same notice,
        // but stopLoading does not.
        handler->navigationRequested();
        frame->loadUrl(target);
    });
}

void QCefView::Implementation::reloadPage()
{
    std::weak_ptr<QCefViewBrowserHandler> weak = m_handler;
    onRuntimeThread([weak] {
        const auto handler = weak.lock();
        if (const std::shared_ptr<cef::Browser> browser = handler ? handler->GetMainBrowser() : nullptr) {
            handler->navigationRequested();
            browser->reload();
        }
    });
}

void QCefView::Implementation::stopLoading()
{
    std::weak_ptr<QCefViewBrowserHandler> weak = m_handler;
    onRuntimeThread([weak] {
        const auto handler = weak.lock();
        if (const std::shared_ptr<cef::Browser> browser = handler ? handler->GetMainBrowser() : nullptr)
            browser->stopLoad();
    });
}

void QCefView::Implementation::runJavaScript(const QString &code)
{
    std::weak_ptr<QCefViewBrowserHandler> weak = m_handler;
    onRuntimeThread([weak, code] {
        const auto handler = weak.lock();
        const std::shared_ptr<cef::Browser> browser = handler ? handler->GetMainBrowser() : nullptr;
        if (!browser)
            return;
        if (cef::Frame *frame = browser->mainFrame())
            frame->executeJavaScript(code);
        else
            ZLOG_AS("QCefView::Implementation::runJavaScript") << "frame 为空 :" << static_cast<void *>(frame);
    });
}

void QCefView::Implementation::setCookie(const QString &url, const QString &name, const QString &value)
{
    // Captures no handler, so the cookie is set even when the view has no browser.
    onRuntimeThread([url, name, value] { CCefManager::setCookie(url, name, value); });
}

void QCefView::Implementation::requestSource()
{
    std::weak_ptr<QCefViewBrowserHandler> weak = m_handler;
    onRuntimeThread([weak] {
        const auto handler = weak.lock();
        const std::shared_ptr<cef::Browser> browser = handler ? handler->GetMainBrowser() : nullptr;
        if (cef::Frame *frame = browser ? browser->mainFrame() : nullptr) {
            // The callback emits on the shared ServerContext, and the text names no view. Every
            // listener of HtmlTextGot therefore sees the source of each view that asked.
            frame->getSource([](const QString &text) { emit zorv::ServerContext::instance()->HtmlTextGot(text); });
        }
    });
}

bool QCefView::Implementation::hasLoadedPage() const
{
    if (!m_handler)
        return false;
    const QString url = m_handler->mainFrameUrl().toString();
    // The engine's error page is excluded, so a failed load counts as not loaded. An empty
    // address, as before the first load, also gives false.
    return !url.isEmpty() && url != QLatin1String(kEngineErrorPageUrl);
}

QCefView::QCefView(const QString &url, QWidget *parent)
    : QWidget(parent)
{
    // windowHandle() is null until this widget has a native window, so the host window may start
    // with no parent.
    m_impl = std::make_unique<Implementation>(url, this, windowHandle());
    auto *layout = new QGridLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (QWidget *browserWidget = m_impl->browserWidget())
        layout->addWidget(browserWidget);
    setLayout(layout);

    CCefWindow *host = m_impl->hostWindow();
    connect(host, &CCefWindow::loadingStateChanged, this, &QCefView::onLoadingStateChanged);
    connect(host, &CCefWindow::loadStart, this, &QCefView::onLoadStart);
    connect(host, &CCefWindow::loadEnd, this, &QCefView::onLoadEnd);
    connect(host, &CCefWindow::loadError, this, &QCefView::onLoadError);
    connect(host, &CCefWindow::processUrlRequest, this, &QCefView::onQCefUrlRequest);
    connect(host, &CCefWindow::processQueryRequest, this, &QCefView::onQCefQueryRequest);
    connect(host, &CCefWindow::invokeMethodNotify, this, &QCefView::onInvokeMethodNotify);
    // Without a parent, window() is this widget itself; changeEvent moves the filter when the
    // top-level window changes.
    if (QWidget *top = window())
        top->installEventFilter(this);
}

QCefView::~QCefView()
{
    // Connections are cut before the implementation is reset, so signals that the host window
    // emits while browsers close do not reach this partly destroyed view.
    disconnect(this, nullptr, nullptr, nullptr);
    if (m_impl && m_impl->hostWindow())
        m_impl->hostWindow()->disconnect(this);
    m_impl.reset();
}

void QCefView::onLoadingStateChanged(bool, bool, bool) {}

void QCefView::onLoadStart() {}

void QCefView::onLoadEnd(int) {}

void QCefView::onLoadError(int errorCode, QString errorMsg, QString failedUrl)
{
    ZLOG_AS("QCefView::onLoadError") << errorCode << " " << errorMsg << " " << failedUrl;
}

void QCefView::onQCefUrlRequest(QString url)
{
    ZLOG_AS("QCefView::onQCefUrlRequest") << url;
}

void QCefView::onQCefQueryRequest(QCefQuery query)
{
    ZLOG_AS("QCefView::onQCefQueryRequest") << query.id() << " " << query.request();
}

void QCefView::onInvokeMethodNotify(int browserId, int frameId, QString method, QVariantList arguments)
{
    ZLOG_AS("QCefView::onInvokeMethodNotify")
        << browserId << " " << frameId << " " << method << " " << arguments.size() << " arguments";
}

bool QCefView::eventFilter(QObject *watched, QEvent *event)
{
    // Only Move and Resize events of the current top-level window are passed on; events of other
    // watched objects are ignored.
    if (m_impl && watched == window() && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        const std::shared_ptr<QCefViewBrowserHandler> handler = m_impl->browserHandler();
        if (const std::shared_ptr<cef::Browser> browser = handler ? handler->GetMainBrowser() : nullptr)
            browser->notifyMoveOrResizeStarted();
    }
    return QWidget::eventFilter(watched, event);
}

void QCefView::changeEvent(QEvent *event)
{
    // Before the change, window() is still the old top-level window, so the filter is removed from
    // it; after ParentChange the filter is installed on the new one.
    if (event->type() == QEvent::ParentAboutToChange) {
        if (QWidget *top = window())
            top->removeEventFilter(this);
    } else if (event->type() == QEvent::ParentChange) {
        if (QWidget *top = window())
            top->installEventFilter(this);
    }
    QWidget::changeEvent(event);
}
