#pragma once

#include "cefview/qcefquery.h"

#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QWidget>
#include <memory>

class CCefWindow;
class QCefViewBrowserHandler;
class QWindow;

// The widget that shows one Chromium browser. The browser's events arrive on
// the host window's signals and reach the seven slots below; users act on the
// page through the implementation object.
class QCefView : public QWidget
{
    Q_OBJECT
public:
    // The page operations of one view. Each returns at once; all may be
    // called from any thread (the work moves to the runtime's thread).
    class Implementation
    {
    public:
        Implementation(const QString &url, QCefView *view, QWindow *parentWindow);
        ~Implementation();
        Implementation(const Implementation &) = delete;
        Implementation &operator=(const Implementation &) = delete;

        // Loads the address, read as a user would type it (a local path
        // becomes a file URL); works from construction on.
        void navigateToUrl(const QString &url);
        void reloadPage();
        void stopLoading();
        void runJavaScript(const QString &code);
        // Sets a cookie in the runtime's shared store; needs no page.
        void setCookie(const QString &url, const QString &name, const QString &value);
        // The main frame's source arrives later as ServerContext::HtmlTextGot.
        void requestSource();
        // True once the main frame shows a page with an address (the error
        // page of a failed load counts).
        bool hasLoadedPage() const;

        CCefWindow *hostWindow() const;
        std::shared_ptr<QCefViewBrowserHandler> browserHandler() const { return m_handler; }
        // The engine's widget that shows the page; none once closed.
        QWidget *browserWidget() const;

    private:
        QPointer<CCefWindow> m_hostWindow;
        std::shared_ptr<QCefViewBrowserHandler> m_handler;
        QPointer<QWidget> m_browserWidget;
    };

    explicit QCefView(const QString &url, QWidget *parent = nullptr);
    ~QCefView() override;

    // None only if the view could not be set up; test before use.
    Implementation *implementation() const { return m_impl.get(); }

protected slots:
    virtual void onLoadingStateChanged(bool isLoading, bool canGoBack, bool canGoForward);
    virtual void onLoadStart();
    virtual void onLoadEnd(int httpStatusCode);
    virtual void onLoadError(int errorCode, QString errorMsg, QString failedUrl);
    virtual void onQCefUrlRequest(QString url);
    virtual void onQCefQueryRequest(QCefQuery query);
    virtual void onInvokeMethodNotify(int browserId, int frameId, QString method, QVariantList arguments);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    std::unique_ptr<Implementation> m_impl;
};
