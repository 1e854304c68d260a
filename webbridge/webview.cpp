/*
 * Gives WebEngine pages a web channel whose "agency" object forwards page messages to the context,
 * but only while the view shows a school page. Each WebView exposes that channel and sits in the
 * dispatcher's WebEngine list for its whole life. The view swallows Escape and logs window
 * requests.
 */
#include "webbridge/webview.h"

#include "context/agency.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "core/schoolhosts.h"
#include "webbridge/jsmessagelistenerimpl.h"

#include <QKeyEvent>
#include <QWebChannel>
#include <QWebEnginePage>

#include <new>

namespace zorv {

WebViewAgency::WebViewAgency(QWebEngineView *view)
    : QObject(view)
    , m_view(view)
{
}

void WebViewAgency::toBrowse(QString msg)
{
    // The channel is reachable from whatever the view shows; only the school's
    // own pages may talk to the client.
    const QUrl url = m_view && m_view->page() ? m_view->page()->url() : QUrl();
    // A view or page that is already gone yields an empty URL, which goes through the same school
    // check.
    if (!isSchoolUrl(url)) {
        ZLOG << "page message from a page outside the school dropped:" << url;
        return;
    }
    ServerContext::instance()->m_agency->toBrowse(msg);
}

WebView::WebView(QWidget *parent)
    : QWebEngineView(nullptr)
{
    // The owner's layout gives the view its parent.
    Q_UNUSED(parent)
    try {
        ZLOG << "初始化 WebView!";
        ZLOG << "----- WebView:" << QString::asprintf("%p", static_cast<void *>(this));
        if (QWebEnginePage *page = this->page()) {
            m_channel = new QWebChannel(this);
            m_channel->registerObject(QStringLiteral("agency"), new WebViewAgency(this));
            page->setWebChannel(m_channel);
            // Registration happens only once the page and channel exist; this list is touched on
            // the GUI thread without the dispatcher's mutex.
            JsMessageListenerImpl::instance()->m_webViews.append(this);
            setContextMenuPolicy(Qt::NoContextMenu);
            setAttribute(Qt::WA_InputMethodEnabled);
            ZLOG << "初始化 WebView完成-----------------------------------!";
        }
    } catch (const std::bad_alloc &error) {
        // After a failed allocation the view still exists, but it has no channel and is never
        // registered.
        qDebug() << "Error:" << error.what();
    }
}

WebView::~WebView()
{
    // If the constructor never registered this view, removeOne finds nothing and changes nothing.
    JsMessageListenerImpl::instance()->m_webViews.removeOne(this);
}

void WebView::keyPressEvent(QKeyEvent *event)
{
    ZLOG << "keyPressEvent------------------------------" << int(event->type()) << "-----------------------------";
    if (event->key() == Qt::Key_Escape) {
        ZLOG << "------------------------------Key_Escape-----------------------------";
        // Accepting the event keeps Escape from the page and from the parent widget.
        event->accept();
        return;
    }
    QWebEngineView::keyPressEvent(event);
}

QWebEngineView *WebView::createWindow(QWebEnginePage::WebWindowType type)
{
    ZLOG << "createWindow type:" << int(type);
    return QWebEngineView::createWindow(type);
}

} // namespace zorv
