#pragma once

#include "cefview/qcefwebview.h"
#include "entity/qh5data.h"

#include <QDialog>
#include <QJsonObject>
#include <QPointer>
#include <QString>

class QGridLayout;

namespace zorv {

class JsMessageListenerImpl;
class ServerContext;

// The frameless window that shows one school page over the lesson: the quiz
// page of a live question (load), the learning report of a lesson
// (loadReport), or an H5 courseware page (handleLoad). It
// creates its page view on the first page and reuses it for every later one;
// it passes question and courseware messages to the page and answers the
// page's "get-h5-course" itself. The page commands "close", "H5-Close" and
// "get-h5-course" reach every quiz window, whichever page sent them.
// Made without a parent (1280 x 720 at start); GUI thread only.
class LiveQuiz : public QDialog
{
    Q_OBJECT
public:
    // The parent is ignored: the window is always top-level.
    explicit LiveQuiz(QWidget *parent = nullptr);
    ~LiveQuiz() override;

    // The quiz page: RemoteHost + Quiz, the time parameter, then the two
    // flags. The text is only logged.
    void load(const QString &text);
    // The lesson-report page: RemoteHost + lessonReport + the suffix (the
    // lesson id), then the time parameter. The window becomes an ordinary
    // framed one for good, so that the caller's title shows.
    void loadReport(const QString &suffix);
    // The H5 courseware page: host + the h5course path (no time, no flags).
    void handleLoad(const QString &szUrl);
    // Shows the URL in the window's view, creating the view on first use.
    void CreateCefView(const QString &url);

    // Messages to the page; each is dropped while there is no view.
    void sendJson(const QString &text);
    void handleSendMsgToWeb(const QString &key, const QJsonObject &value);
    void handleQuestionAnswer();
    // Every message has the form {"oper":..,"data":..}, compact.
    void handleGetH5Coures();
    void sendCloseData(const QH5Data &data);
    void handleSetH5Data(const QH5Data &data);

    // Non-zero: 1280 x 720; 0: the size of the window's screen less one
    // pixel in height, and the lesson window state becomes full screen.
    void handleResize(int iFlag);
    // Blanks the page and hides the window; nothing without a view.
    void closeWeb();
    void webCallClose();
    void handleH5Close(const QString &text);

    QCefWebView *webView() const { return m_webView; }
    const QH5Data &h5Data() const { return m_h5Data; }

    // Written by the lesson view, read by load (is_answered, byButton).
    bool m_isAnswered = false;
    bool m_byButton = false;

signals:
    void signalWebClose();

private:
    void sendMessage(const QString &oper, const QJsonValue &data);

    QPointer<QCefWebView> m_webView;
    ServerContext *m_context = nullptr;
    QGridLayout *m_layout = nullptr;
    JsMessageListenerImpl *m_listener = nullptr;
    QH5Data m_h5Data;
};

} // namespace zorv
