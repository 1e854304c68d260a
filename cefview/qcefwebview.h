#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

class QWebEngineView;

namespace zorv {
class Agency;
}

// A view of one of the school's pages. The engine view behind it is made on
// first real use, so hidden helper views cost nothing.
class QCefWebView : public QWidget
{
    Q_OBJECT
public:
    explicit QCefWebView(const QString &url, QWidget *parent = nullptr);
    ~QCefWebView() override;

    void loadUrl(const QString &url);
    QString url() const { return m_url; }
    // Sets the two login cookies on the school's RemoteHost address.
    void loadToken();
    // The engine view, made when first asked for.
    QWebEngineView *engineView();

    // The web-channel object that receives every page message of every view
    // built after this call (the context sets it at start).
    static void setMessageSink(zorv::Agency *agency);

signals:
    void SigRecviceWebMsg(const QString &json);
    void loadStart();
    void loadFinished(bool ok);
    void loadError(int errorCode, const QString &errorText, const QString &failedUrl);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString m_url;
    QWebEngineView *m_view = nullptr;
};
