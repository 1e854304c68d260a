#pragma once

#include "common/framelesswindow.h"
#include "common/qmsgdlg.h"
#include "context/servercontext.h"
#include "entity/qloginresult.h"
#include "home/downloadinfo.h"
#include "home/primaryclass/cppsocketserver.h"
#include "home/primaryclass/zorvmsg.h"
#include "home/qzorvmenuex.h"

#include <QBoxLayout>
#include <QByteArray>
#include <QMutex>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVector>

#include <atomic>
#include <memory>

class QCefWebView;
namespace zorv::platform::cef {
class Browser;
}
class QLabel;
class QMenu;
class QPushButton;
class QAction;
class QToolButton;

namespace zorv {

class AboutUsForm;
class CloseMsgForm;
class DownloadServer;
class NoteDialog;
class QConfirmPwdDlg;
class QHttpClient;
class QPingServer;
class QtLoginForm;
class ServerContext;

// The client's main window after login: the school's course page in a
// Chromium view under a white top bar (logo, back, forward, refresh, app
// download, minimise, maximise, close) and beside a dark left menu (photo,
// name, my courses, my open courses, device check, account). It receives the
// course page's commands from the page dispatcher and owns the services those
// commands use: its request client, the material download queue, the
// classroom link and process, the ping thread and the menus.
//
// One window per login: the context makes it through getHomeWidget(); the next
// login deletes it. GUI thread only, except handleSocketCallback (classroom
// link thread), which only emits SigClientCmd.
class HomeWidget : public FramelessWindow
{
    Q_OBJECT
public:
    // The parent is not used: the home window is always a top-level window.
    explicit HomeWidget(QWidget *parent = nullptr);
    ~HomeWidget() override;

    // The window being built or alive, for the classroom link's callback; null
    // once it is destroyed.
    static HomeWidget *current();
    // The classroom link's receive callback (classroom link thread): hands a
    // copy of the record to the GUI thread through SigClientCmd.
    static void handleSocketCallback(ZORVMSG *msg);

    // A second start of the client: closes the open lesson window (and frees
    // the screen it held) before the application raises this window.
    void handleDeletePlayer();

signals:
    void SigUnlock();
    void SigHandleGoback();
    void SigDeleteOpenCourse();
    void SigClientCmd(ZORVMSG msg);
    void SigStartThridAppFinish(bool bStartRes);

public slots:
    void ConnectHttpClient();
    void SetBtnStyleSheet(QPushButton *btn, QString szImgName);
    bool IsNumber(QString &qstrSrc);
    void handleUnlock();
    void HomeUnlock();

    void handleCurriculum();
    void handlePublicCurriculum();
    void handleWebType(QString value);
    void handleBack();
    void handleForward();
    void handleRefresh();
    void handleMin();
    void handleMax();

    void handleAccountAndSetting();
    void handleGetPublicCourseList(QByteArray byNetRes, int isErr, int index);

    // Lesson materials (homewidget_download.cpp): the course page's download
    // commands and the queue's answers to the page.
    void handleDownloadFile(QString value);
    void handleOpenDownloadFIle(QString value);
    void handleDownloadList(QString value);
    void handleAbortDownload(QString value);
    void handleUpdateDownloadStatus(QString value);
    void handleUpdateDownloadList(QVector<DownloadInfo> infos);

    // The pupil's corner (homewidget_menu.cpp): account menu entries, device
    // check, close prompt, tray and exit, app-download pop-up, name and photo.
    void handleALiveCheck();
    void handleApp();
    void handleClose();
    void SltCloseRes(int iRes);
    void handleSystemSetting();
    void handleShiftAccount();
    void handleHelpCenter();
    void handleFeedback();
    void handleAboutUs();
    void handleAppImg(QByteArray byNetRes, int iErr, int iIdx);
    void handleAppUrl(QByteArray byNetRes, int iErr, int iIdx);
    void createActions();
    void createMenu();
    void on_showMainAction();
    void on_exitAppAction();
    void on_activatedSysTrayIcon(QSystemTrayIcon::ActivationReason reason);
    void SltHeardPhoto(QByteArray byPhoto);
    void handleLoginWin();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void initLayout();
    void initCoursePage();
    void initMenu();
    void getPublicCourseList();
    void handleCourseLoadError();
    // The course view's browser, if it has one.
    std::shared_ptr<zorv::platform::cef::Browser> courseBrowser() const;
    // Look of the two page buttons: which of the two pages the course page shows.
    void selectPageButton(bool myOpenCourses);
    // Loads the course page again (back from a lesson or an open course, the
    // refresh button); nothing while the view has no browser yet.
    void reloadCoursePage();

    // Lesson materials (homewidget_download.cpp): table A's rows of the
    // dispatcher's download commands and of the queue.
    void connectDownloadPage();

    // The pupil's corner (homewidget_menu.cpp).
    void connectMenuRequests();
    void connectAccountPanel();
    void createTrayIcon();
    // The close prompt and the about window, which have no parent.
    void releaseMenuWindows();
    void initAppWindow();
    void requestAppUrl();
    void initUserInfo();
    void getConfirmPwd();
    void handlePwdConfirm(QByteArray byNetRes, int isErr, int index);
    void pollPwdConfirm();

public:
    // Set while a lesson is being opened; getHomeWidget() clears it.
    bool m_lessonOpening = false;

    // The app-download pop-up (a shaped window).
    QWidget *m_appQrWnd = nullptr;
    QLabel *m_appImgLabel = nullptr;

    QVBoxLayout m_mainLayout;
    QVBoxLayout m_leftLayout;
    QHBoxLayout m_bodyLayout;
    QHBoxLayout m_topLayout;
    QHBoxLayout m_pageLayout;

    QLabel *profileImg = nullptr;
    QLabel *username = nullptr;
    QToolButton *curriculum = nullptr;
    QToolButton *publiccurriculum = nullptr;
    QToolButton *alivecheck = nullptr;
    QToolButton *accountsetting = nullptr;

    QCefWebView *m_courseView = nullptr;

    // Held while a lesson is being opened; released through SigUnlock.
    QMutex m_lessonLock;
    // The open lesson window (deleted elsewhere: kept as a guarded pointer).
    QPointer<QWidget> m_lessonWindow;
    bool m_lessonLockTaken = false;
    bool m_loggedOut = false;
    QPointer<NoteDialog> m_toast;
    QtLoginForm *m_loginForm = nullptr;
    // The context goes before this window at the exit: guarded.
    QPointer<ServerContext> m_context;
    CloseMsgForm *m_closeForm = nullptr;
    QSystemTrayIcon *m_trayIcon = nullptr;
    QMenu *m_trayMenu = nullptr;
    QAction *m_showMainAction = nullptr;
    QAction *m_exitAppAction = nullptr;
    AboutUsForm *m_aboutForm = nullptr;
    QPingServer *m_pingServer = nullptr;
    QHttpClient *m_requestClient = nullptr;
    DownloadServer *m_downloadServer = nullptr;
    QZorvMenuEx m_menuEx;
    QMenu *m_accountMenu = nullptr;
    CppSocketServer m_socketServer;
    QOperMessage m_operMessage;
    QProcess m_process;
    QMsgDlg m_msgDlg;
    QPwdConfirm m_pwdConfirm;
    QConfirmPwdDlg *m_confirmPwdDlg = nullptr;
    bool m_pwdReplied = false;
    QTimer m_pwdTimer;

private:
    static std::atomic<HomeWidget *> s_current;

    // ---- Lesson opening, the classroom program and the open-course window
    // (homewidget_lesson.cpp, homewidget_primary.cpp).
public:
    // The open-course window leaves: its deletion is queued to the GUI thread,
    // after the window's own handler has returned.
    void deleteOpenCourse();
    // What the lesson windows below tell the context about coming back and
    // ending (ServerContext's homeGoBack, lessonWindowEnded, openCourseWentBack).
    void connectLessonWindows();
    // The removed-from-class notice with the reason; returns once the pupil
    // confirmed it.
    static void showOutSideDialog(QString reason);

    // Intervals of the lesson opening and the classroom program; tests shorten them.
    struct LessonTimings
    {
        // One tick of the toast, which closes after three.
        int toastTickMs = 1000;
        // The entering box stays at least this long.
        int startPauseMs = 1000;
        // After the pause, how long the classroom program may take to run.
        int startLimitMs = 30000;
        // How long the classroom program gets to end before it is killed.
        int killWaitMs = 5000;
    };
    LessonTimings m_lessonTimings;

public slots:
    bool onMessage(QString json);
    void handleToLive(QByteArray byInfo);
    void SltHandleGoBcak();
    void handleSensorsStudentVideo(QByteArray byNetRes, int iErr, int iIdx);
    void handleDeleteOpenCourse();
    void handleTost(QString msg);
    void handleopenurl(QString value);
    void handleOpenAbsPathUrl(QString value);
    void handleToLogin();

    void handlePrimaryClass(QString value);
    void handleStartThridApp(QString szThridAppPath);
    void handleThridAppFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void handleProcessChangeState(QProcess::ProcessState state);
    void handleClientCmd(ZORVMSG msg);
    void handleToCloseWnd();

private:
    // The connections of the page commands, the lesson-info and viewing-event
    // replies, the return signal, the classroom link and its process.
    void connectLessonOpening();
    // Starts the classroom link's server unless it already serves.
    void startClassLink();
    void handleStartResult(bool started);
    // Where the classroom program lies (<program folder>/quenbrix/quenbrix).
    static QString classroomProgramPath();
};

} // namespace zorv
