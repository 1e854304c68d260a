#pragma once

#include "cefview/qcefquery.h"

#include <QString>
#include <QVariantList>
#include <QWindow>

// The host window of one Chromium view. The browser's handlers raise these
// signals; the view connects them to its slots. The handlers hold the window
// through a guarded pointer and raise nothing once it is gone. The engine's
// view is a widget of its own here, so the window has nothing to fit: it only
// carries the signals and the view's runtime reference.
class CCefWindow : public QWindow
{
    Q_OBJECT
public:
    explicit CCefWindow(QWindow *parent = nullptr);
    ~CCefWindow() override;

    // Takes one runtime reference, given back when the window goes.
    void holdRuntime();
    bool holdsRuntime() const { return m_holdsRuntime; }

signals:
    void loadingStateChanged(bool isLoading, bool canGoBack, bool canGoForward);
    void loadStart();
    void loadEnd(int httpStatusCode);
    void loadError(int errorCode, QString errorMsg, QString failedUrl);
    void processUrlRequest(QString url);
    void processQueryRequest(QCefQuery query);
    void invokeMethodNotify(int browserId, int frameId, QString method, QVariantList arguments);

protected:
    void exposeEvent(QExposeEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool m_holdsRuntime = false;
};
