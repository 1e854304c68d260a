#pragma once

#include "qcefquery.h"

#include <QString>
#include <QVariantList>
#include <QWindow>

// The host window of one Chromium view. The browser's handlers raise these
// signals; the view connects them to its slots. The handlers hold the window
// through a guarded pointer and raise nothing once it is gone.
class CCefWindow : public QWindow
{
    Q_OBJECT
public:
    explicit CCefWindow(QWindow *parent = nullptr);
    ~CCefWindow() override;

signals:
    void loadingStateChanged(bool isLoading, bool canGoBack, bool canGoForward);
    void loadStart();
    void loadEnd(int httpStatusCode);
    void loadError(int errorCode, QString errorMsg, QString failedUrl);
    void processUrlRequest(QString url);
    void processQueryRequest(QCefQuery query);
    void invokeMethodNotify(int browserId, int frameId, QString method, QVariantList arguments);
};
