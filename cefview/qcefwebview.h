#pragma once

#include "cefview/qcefview.h"

#include <QList>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantList>

// The Chromium view that windows create for the school's pages. Its page
// messages reach the page dispatcher through the web-channel object (only
// while it shows a page of the school's own addresses); it is listed in the
// view registry while it lives, so the dispatcher's replies reach it; it loads
// addresses (waiting for its browser when needed), sets the login cookies,
// hands JSON to its page, can watch its page for an empty load, and turns the
// browser's page events into four signals. GUI thread only.
class QCefWebView : public QCefView
{
    Q_OBJECT
public:
    // How long LoadUrl waits for the browser to show a page, and how often it looks.
    static constexpr int kLoadWaitMs = 15000;
    static constexpr int kLoadPollMs = 20;
    // The load watchdog asks for the page source this often; a source of at
    // most kEmptyPageChars characters counts as an empty load.
    static constexpr int kLoadWatchIntervalMs = 5000;
    static constexpr int kEmptyPageChars = 50;

    QCefWebView(const QString &url, QWidget *parent = nullptr);
    ~QCefWebView() override;

    // Loads the address in the main frame; before the browser shows a page,
    // waits for it (at most kLoadWaitMs) on the GUI thread. Empty: nothing.
    void LoadUrl(const QString &url);
    // Sets the login cookies of the school's pages on the RemoteHost address.
    void loadToken();
    // Calls recvLocalJson of the page with the text (an escaped literal).
    void sendJsonToWeb(const QString &json);
    // Reloads url every kLoadWatchIntervalMs until the page's source is more
    // than kEmptyPageChars characters long.
    void startLoadWatch(const QString &url);
    // Ends the watch for good: the view is sent elsewhere on purpose (the
    // blank page after a forced logout) and must not be reloaded. An address
    // that LoadUrl still waits to load is dropped too.
    void stopLoadWatch();

    // The address the main frame shows; empty while there is no browser.
    QUrl pageUrl() const;
    // True when the browser shows a page (QCefView::Implementation::hasLoadedPage).
    bool hasLoadedPage() const;

signals:
    void SigRecviceWebMsg(QString szWebMsg);
    void loadFinished();
    void loadStart();
    void loadError();

protected slots:
    void onLoadingStateChanged(bool isLoading, bool canGoBack, bool canGoForward) override;
    void onLoadStart() override;
    void onLoadEnd(int httpStatusCode) override;
    void onLoadError(int errorCode, QString errorMsg, QString failedUrl) override;
    void onQCefUrlRequest(QString url) override;
    void onQCefQueryRequest(QCefQuery query) override;
    void onInvokeMethodNotify(int browserId, int frameId, QString method, QVariantList arguments) override;

private:
    void requestSource();

    QTimer *m_loadWatch = nullptr;
    bool m_loadWatchEnded = false;
};

// Every live Chromium view, in the order they were made. Views add and remove
// themselves on the GUI thread and the registry says so at once (direct
// signals); whoever hands texts to the views (the page dispatcher) takes the
// list once and follows the signals.
class QCefWebViewRegistry : public QObject
{
    Q_OBJECT
public:
    static QCefWebViewRegistry *instance();
    QList<QCefWebView *> views() const { return m_views; }

signals:
    void viewAdded(QCefWebView *view);
    void viewRemoved(QCefWebView *view);

private:
    friend class QCefWebView;
    QList<QCefWebView *> m_views;
};
