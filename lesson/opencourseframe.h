#pragma once

#include "lesson/frame/qpublicplayer.h"

#include <QFrame>
#include <QJsonObject>
#include <QNetworkCookie>
#include <QPoint>
#include <QString>
#include <QUrl>

class QMouseEvent;
class QTimer;

namespace Ui {
class OpenCourseFrame;
}

namespace zorv {

class JsMessageListenerImpl;
class QHttpClient;
class ServerContext;
class WebView;

// The window of a public course: a frameless top-level window with its own
// title bar (back, title, eye-care tint, minimise, maximise, close) over the
// school's open-course page in the WebEngine view. The home window makes it
// for "topublive", "topubreplay" and "topubrecord", hands it the command
// (sendJsonValue) and shows it; going back shows the home window again, which
// then deletes this window. A page that stays empty is replaced by the local
// "404.html". GUI thread only.
class OpenCourseFrame : public QFrame
{
    Q_OBJECT
public:
    // The parent is not used: the window is always a top-level window.
    explicit OpenCourseFrame(QWidget *parent = nullptr);
    ~OpenCourseFrame() override;

    // Loads the open-course page of the command (oper, lesson_id,
    // student_course_id), starts the empty-page check and sets the login cookies.
    void sendJsonValue(QJsonObject value);
    void loadToken();
    // One empty-page check.
    void handleHtmlContext();

    void handleFullScreen(QString text);
    void handleGoBack();
    void handleSetTitle(QString text);
    void handleOpenDetails(QString path);
    void handleOpenOver();
    void handleMin();
    void handleMax();
    void handleGamma();
    void handleLessonInfo(QByteArray body);

    // The empty-page check runs every `intervalMs` and gives up on the page
    // once it has been empty for `emptyAfterSecs` (5000 ms and 20 s normally).
    void setEmptyPageCheck(int intervalMs, int emptyAfterSecs);

    // True when `url` is an http(s) address on the host (and port) of the
    // school's web address `webHost`; what pages may have the desktop open.
    static bool isOnWebHost(const QUrl &url, const QString &webHost);

    WebView *webView() const { return m_webView; }
    bool gammaOn() const { return m_gammaOn; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void checkHtml(const QString &html);

    Ui::OpenCourseFrame *ui = nullptr;
    WebView *m_webView = nullptr;
    QString m_oper;
    ServerContext *m_context = nullptr;
    JsMessageListenerImpl *m_dispatcher = nullptr;
    QPoint m_pressPos;
    QPoint m_windowPos;
    QHttpClient *m_requestClient = nullptr;
    QNetworkCookie m_userCookie;
    QNetworkCookie m_tokenCookie;
    QTimer *m_checkTimer = nullptr;
    qint64 m_loadStart = 0;
    int m_emptyAfterSecs = 20;
    QPublicPlayer m_publicPlayer;
    bool m_gammaOn = false;
    bool m_closing = false;
};

} // namespace zorv
