#pragma once

#include "cefview/qcefwebview.h"
#include "entity/qh5data.h"

#include <QDialog>
#include <QJsonObject>
#include <QPointer>
#include <QString>

class QGridLayout;
class QPushButton;

namespace zorv {

class JsMessageListenerImpl;
class QMsgInfoDlg;
class ServerContext;

// The frameless window that shows one school page over the lesson: the quiz
// page of a live question (load), the learning report of a lesson
// (loadReport), or an H5 courseware page (handleLoad). It
// creates its page view on the first page and reuses it for every later one;
// it passes question and courseware messages to the page and answers the
// page's "get-h5-course" itself. The page commands "close", "H5-Close" and
// "get-h5-course" reach every quiz window, whichever page sent them.
// While a courseware page is shown, the pupil leaves it only after confirming
// in the window's quit dialog: the close button over the page, Escape and a
// close request of the window all ask first. The question is centred over the
// window on the screen, also while the window sits inside the lesson view, and
// goes, quitting nothing, when the window is hidden or its courseware closed.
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
    // Shows the URL in the window's view, creating the view on first use
    // (or taking the one made ahead by standBy).
    void CreateCefView(const QString &url);

    // Makes the window's page view ahead of need and lets it come up once,
    // at `size`, beneath its siblings and on a transparent blank page: the
    // first show of a page view costs its owner a few hundred milliseconds
    // on the GUI thread, which the first courseware or quiz would otherwise
    // wait for. The window then hides again and stays on standby: no view
    // (webView() is null), deaf to the page commands, until its first page
    // takes the view (leaving standby). Only for a window made in place
    // (its parent is where it will be shown).
    void standBy(const QSize &size);
    bool isStandingBy() const { return !m_readyView.isNull(); }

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
    // The confirmation asked before the courseware page is left.
    QMsgInfoDlg *quitDialog() const { return m_quitDialog; }
    // The close button over a courseware page; hidden for the other pages.
    QPushButton *coursewareCloseButton() const { return m_closeButton; }

    // Written by the lesson view, read by load (is_answered, byButton).
    bool m_isAnswered = false;
    bool m_byButton = false;

signals:
    void signalWebClose();

protected:
    // Escape and a close request: on a courseware page they ask first.
    void reject() override;
    void resizeEvent(QResizeEvent *event) override;
    // Whoever hides the courseware closes an open quit question with it.
    void hideEvent(QHideEvent *event) override;

private:
    void sendMessage(const QString &oper, const QJsonValue &data);
    // Shows or hides the close button with the kind of page being opened.
    void setCoursewareShown(bool shown);
    void placeCloseButton();
    // Runs the quit dialog over the window; "退出" quits the courseware.
    void askQuitCourseware();
    // The pupil confirmed: blank the page, hide the window, tell the owner.
    void quitCourseware();

    QPointer<QCefWebView> m_webView;
    // The view made ahead by standBy, until the first page takes it: the
    // window is on standby while it is there.
    QPointer<QCefWebView> m_readyView;
    ServerContext *m_context = nullptr;
    QGridLayout *m_layout = nullptr;
    JsMessageListenerImpl *m_listener = nullptr;
    QH5Data m_h5Data;
    QMsgInfoDlg *m_quitDialog = nullptr;
    QPushButton *m_closeButton = nullptr;
    bool m_coursewareShown = false;
};

} // namespace zorv
