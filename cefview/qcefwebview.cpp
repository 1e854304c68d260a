#include "qcefwebview.h"

#include "agency.h"

#include <QPointer>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace {
QPointer<zorv::Agency> g_messageSink;
}

void QCefWebView::setMessageSink(zorv::Agency *agency)
{
    g_messageSink = agency;
}

QCefWebView::QCefWebView(const QString &url, QWidget *parent)
    : QWidget(parent)
    , m_url(url)
{
    auto layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (g_messageSink)
        connect(this, &QCefWebView::SigRecviceWebMsg, g_messageSink.data(), &zorv::Agency::receiveJson);
}

QCefWebView::~QCefWebView() = default;

QWebEngineView *QCefWebView::engineView()
{
    if (!m_view) {
        m_view = new QWebEngineView(this);
        layout()->addWidget(m_view);
        connect(m_view, &QWebEngineView::loadStarted, this, &QCefWebView::loadStart);
        connect(m_view, &QWebEngineView::loadFinished, this, [this](bool ok) {
            emit loadFinished(ok);
            if (!ok)
                emit loadError(-1, QStringLiteral("load failed"), m_url);
        });
    }
    return m_view;
}

void QCefWebView::loadUrl(const QString &url)
{
    m_url = url;
    engineView()->load(QUrl::fromUserInput(url));
}

void QCefWebView::loadToken()
{
    // The page view's own work lands with the view; until then the pages of
    // the school read no login cookies from this view.
}

void QCefWebView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_view && !m_url.isEmpty() && !m_url.startsWith(QLatin1String("about:")))
        loadUrl(m_url);
}
