// The home window's page commands that open lessons: the lesson command and
// the lesson-information reply that opens the lesson window, the return from a
// lesson, the open-course window's removal, the toast, the two open-URL
// commands, the return to the login window and the removed-from-class notice.
#include "home/homewidget.h"

#include "cefview/qcefwebview.h"
#include "common/commonhelper.h"
#include "common/notedialog.h"
#include "common/outsidedialog.h"
#include "common/qofflineform.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "entity/qlessoninfoent.h"
#include "entity/qlivedata.h"
#include "home/qtloginform.h"
#include "include/proinclude/nettype.h"
#include "include/proinclude/qhttp.h"
#include "include/proinclude/qhttpclient.h"
#include "lesson/opencourseframe.h"
#include "lesson/qvidedlg.h"
#include "live/liveerrordialog.h"
#include "webbridge/jsmessagelistenerimpl.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QGraphicsDropShadowEffect>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QUrl>

namespace zorv {

namespace {

// Serves both as the live lesson command name and, in onMessage, as the test for a primary-class
// live lesson.
const QString kToLive = QStringLiteral("tolive");
// The teach_type text that marks a primary-class lesson, compared as text and not as a number.
const QString kPrimaryClass = QStringLiteral("2");
// A file in the program folder that handleToLogin loads after about:blank when the pupil is sent
// back to login.
const QString kAboutBlankPage = QStringLiteral("aboutblank.html");
const QString kDialogTitle = QStringLiteral("Vantrel");

// These values are stored in the lesson record's course_mode. The value 0 is kept for an unknown
// command.
enum PlayType { PlayLive = 1, PlayRecorded = 2, PlayReplay = 3, PlayPublic = 4 };

// Maps the command name to a play type. For example, "topubreplay" gives 4, and any name not
// listed gives 0, which onMessage treats as not handled.
int lessonPlayType(const QString &oper)
{
    if (oper == kToLive)
        return PlayLive;
    if (oper == QLatin1String("torecord"))
        return PlayRecorded;
    if (oper == QLatin1String("toreplay"))
        return PlayReplay;
    if (oper == QLatin1String("topublive") || oper == QLatin1String("topubreplay")
        || oper == QLatin1String("topubrecord"))
        return PlayPublic;
    return 0;
}

// Formats a pointer or thread id as text for the log only.
QString pointerText(const void *pointer)
{
    return QString::asprintf("%p", pointer);
}

} // namespace

// All six lesson commands go to onMessage, which reads the command name from the JSON itself, not
// from the signal that carried it.
void HomeWidget::connectLessonOpening()
{
    JsMessageListenerImpl *dispatcher = JsMessageListenerImpl::instance();
    connect(dispatcher, &JsMessageListenerImpl::signalTolive, this, &HomeWidget::onMessage);
    connect(dispatcher, &JsMessageListenerImpl::signalToRecord, this, &HomeWidget::onMessage);
    connect(dispatcher, &JsMessageListenerImpl::signalToReplay, this, &HomeWidget::onMessage);
    connect(dispatcher, &JsMessageListenerImpl::signalToPubLive, this, &HomeWidget::onMessage);
    connect(dispatcher, &JsMessageListenerImpl::signalToPubRePlay, this, &HomeWidget::onMessage);
    connect(dispatcher, &JsMessageListenerImpl::signalToPubRecord, this, &HomeWidget::onMessage);
    connect(dispatcher, &JsMessageListenerImpl::signalToLogin, this, &HomeWidget::handleToLogin);
    connect(dispatcher, &JsMessageListenerImpl::signalOpenUrl, this, &HomeWidget::handleopenurl);
    connect(dispatcher, &JsMessageListenerImpl::signaltost, this, &HomeWidget::handleTost);
    connect(dispatcher, &JsMessageListenerImpl::signalOpenAbsUrl, this, &HomeWidget::handleOpenAbsPathUrl);
    connect(dispatcher, &JsMessageListenerImpl::signalPrimaryClass, this, &HomeWidget::handlePrimaryClass);

    // The reply's error and index arguments are dropped, so handleToLive sees only the body and
    // judges success by the reply's own status code.
    connect(m_requestClient, &QHttpClient::SigLessonInfo, this,
            [this](QByteArray body, int, int) { handleToLive(body); });
    connect(m_requestClient, &QHttpClient::SigPostSensorsStudentVideo, this, &HomeWidget::handleSensorsStudentVideo);

    connect(this, &HomeWidget::SigHandleGoback, this, &HomeWidget::SltHandleGoBcak);
    // Queued: the open-course window is deleted after its own handler returned.
    connect(this, &HomeWidget::SigDeleteOpenCourse, this, &HomeWidget::handleDeleteOpenCourse, Qt::QueuedConnection);

    // Queued so that handleClientCmd always runs on the GUI thread, although handleSocketCallback
    // emits SigClientCmd on the classroom link's thread.
    connect(this, &HomeWidget::SigClientCmd, this, &HomeWidget::handleClientCmd, Qt::QueuedConnection);
    // QOverload picks the two-argument finished signal, since QProcess has more than one signal of
    // that name.
    connect(&m_process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &HomeWidget::handleThridAppFinished);
    connect(&m_process, &QProcess::stateChanged, this, &HomeWidget::handleProcessChangeState);
    connect(this, &HomeWidget::SigStartThridAppFinish, this, [this](bool started) { handleStartResult(started); });
}

// Returns true only when a lesson-info request or the classroom program was started. It returns
// false with no context, for an unknown command, and for an open course, whose window opens at
// once.
bool HomeWidget::onMessage(QString json)
{
    ZLOG << "进入onMessage : " << json;
    if (!m_context)
        return false;
    // An empty json leaves m_operMessage as it was, so the previous command runs again.
    if (!json.isEmpty()) {
        const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
        // Anything but an object reads as an empty one, which changes nothing:
        // the previous command is repeated.
        m_operMessage.AnalyzeJosnToEntity(document.isObject() ? document.object() : QJsonObject());
    }

    // A primary-class live lesson runs in the classroom program; the lesson
    // record stays as it is.
    if (m_operMessage.teach_type == kPrimaryClass && m_operMessage.oper == kToLive) {
        // The link's server is started before the classroom program, and startClassLink leaves an
        // already serving link alone.
        startClassLink();
        handleStartThridApp(classroomProgramPath());
        return true;
    }

    // The lesson record belongs to the context and is shared. teach_type is written before the
    // command check, so even an unknown command changes it.
    QLessonInfoEnt *lesson = m_context->m_lessonInfo;
    lesson->teach_type = m_operMessage.teach_type;
    const int playType = lessonPlayType(m_operMessage.oper);
    if (playType == 0)
        return false;
    lesson->lesson_id = m_operMessage.lesson_id;
    lesson->student_course_id = m_operMessage.student_course_id;
    lesson->course_mode = playType;

    // Open courses need no lesson-info request: the home window hides and any lesson window is
    // swapped for an open-course window that gets the command's JSON.
    if (playType == PlayPublic) {
        hide();
        if (m_lessonWindow) {
            // A lesson window holds the lesson guard; it goes with the window.
            if (qobject_cast<QVideDlg *>(m_lessonWindow.data()))
                handleUnlock();
            delete m_lessonWindow.data();
        }
        // The window has no parent. Only m_lessonWindow tracks it, and deleteOpenCourse or the
        // next command removes it.
        auto frame = new OpenCourseFrame(nullptr);
        m_lessonWindow = frame;
        ZLOG << " livePlayer: " << pointerText(frame);
        frame->sendJsonValue(m_operMessage.ToJson());
        frame->show();
        ZLOG << "onMessage 执行完成: " << m_operMessage.oper;
        return false;
    }

    const QUrlQuery query = lesson->ToLessonInfoQuery();
    // The token itself never reaches the log.
    ZLOG << "GetToken : " << QStringLiteral("***");
    // The reply comes back through SigLessonInfo into handleToLive; the token sent with it is
    // never logged.
    const QString url = m_context->confValue(QStringLiteral("LessonInfo"));
    QHttp *http = m_requestClient->http();
    // The request thread is started before SigGet is emitted on it.
    http->startThread();
    emit http->SigGet(m_context->token(), url, query, LessonInfo);
    ZLOG << "onMessage 执行完成 --- " << url;
    return true;
}

// The lock check does not block. If the lock is held because a lesson window is open, the reply is
// dropped. Every path that opens no lesson window releases the lock through handleUnlock.
void HomeWidget::handleToLive(QByteArray byInfo)
{
    // Reset first, so a failed tryLock never leaves an earlier true value behind.
    m_lessonLockTaken = false;
    m_lessonLockTaken = m_lessonLock.tryLock();
    ZLOG << "进入了handleToLive :" << m_lessonOpening << " ---------------- tryLock:" << m_lessonLockTaken
         << " ----------- ThreadID:" << pointerText(QThread::currentThreadId()) << " --- Rec Data:" << byInfo;
    if (!m_lessonLockTaken)
        return; // a lesson window is open
    // Still set means a modal dialog from an earlier reply is waiting, so the lock just taken is
    // given back and this reply is ignored.
    if (m_lessonOpening) {
        // A dialog of an earlier reply is still up.
        handleUnlock();
        return;
    }
    if (!m_context) {
        handleUnlock();
        return;
    }

    // Set for the whole handling. The finish lambda or the branch's own reset clears it on every
    // way out.
    m_lessonOpening = true;
    const QJsonObject reply = jsonObjectFromBytes(byInfo);
    ZLOG << reply;
    QLessonInfoEnt *lesson = m_context->m_lessonInfo;
    lesson->AnalyzeJosnToEntity(reply);

    auto finish = [this] {
        m_lessonOpening = false;
        ZLOG << "handleToLive 执行完成，即将退出。";
    };

    // Success needs both status 200 and a data object. A 200 without data falls through to the
    // logging branch below.
    if (lesson->status_code == 200 && lesson->has_data) {
        const int videoStatus = lesson->lesson_video_status;
        // Status 3 (not started) and 7 (ended, no replay yet) refuse entry. The lock is released
        // before the message box, so it is not held while the box waits.
        if (videoStatus == 3 || videoStatus == 7) {
            handleUnlock();
            QMsgDlg box;
            box.setMsgText(videoStatus == 3 ? QStringLiteral("直播还未开始,不能进入直播间")
                                            : QStringLiteral("直播结束,但还未转重播"));
            box.exec();
            finish();
            return;
        }
        // Status 2 opens the lesson as a replay even if the command asked for live.
        if (videoStatus == 2)
            lesson->course_mode = PlayReplay; // the finished live lesson plays as a replay

        const QLiveData *live = lesson->live_data;
        // A nonzero out_side means the pupil was removed from this lesson. The notice shows the
        // reason, and its OK button shows the context's current home window again.
        if (live && !live->empty && live->out_side.toInt() != 0) {
            handleUnlock();
            hide();
            LiveErrorDialog notice;
            notice.setWindowTitle(kDialogTitle);
            if (auto reason = notice.findChild<QLabel *>(QStringLiteral("orderLabel")))
                reason->setText(tr("踢出原因：") + live->out_side_reason);
            connect(notice.findChild<QPushButton *>(QStringLiteral("btnOk")), &QPushButton::clicked, &notice, [&notice] {
                ServerContext *context = ServerContext::instance();
                // Only the window that exists: leaving the notice never builds one.
                if (HomeWidget *home = context->m_homeWidget) {
                    home->m_lessonOpening = false;
                    home->show();
                }
                notice.accept();
            });
            notice.exec();
            // Closed some other way (Escape), the notice must not leave the
            // guard in its "showing a notice" state for good.
            m_lessonOpening = false;
            show();
            return;
        }

        // Any earlier window is deleted first. The lock taken above stays held while the new
        // window is open, until SigUnlock releases it on the way back.
        if (m_lessonWindow)
            delete m_lessonWindow.data();
        auto window = new QVideDlg(nullptr);
        window->setObjectName(QStringLiteral("videoform"));
        m_lessonWindow = window;
        hide();
        window->show();
        CommonHelper::moveToScreenCenter(window);
        finish();
        return;
    }

    // Status 200 without a data object: only the data's JSON type is logged before the guard is
    // released.
    if (lesson->status_code == 200) {
        ZLOG << " jinfo.value(\"data\").isObject() 错误。   ---- " << int(reply.value(QStringLiteral("data")).type());
        handleUnlock();
        finish();
        return;
    }

    // Every other status releases the lock before any dialog. For example, 401 goes to
    // handleToLogin, while 500 shows the reply's message or a default text.
    handleUnlock();
    if (lesson->status_code == 401) {
        handleToLogin();
        m_lessonOpening = false;
        return;
    }
    ZLOG << "获取课程信息失败" << byInfo;
    QMsgDlg box;
    box.setMsgText(lesson->message.isEmpty() ? QStringLiteral("获取课程信息失败") : lesson->message);
    box.exec();
    m_lessonOpening = false;
}

// SigUnlock gives back the lesson lock first. The window then goes from minimised to normal and
// the course page reloads.
void HomeWidget::SltHandleGoBcak()
{
    emit SigUnlock();
    setWindowState(Qt::WindowNoState);
    showMinimized();
    showNormal();
    reloadCoursePage();
    if (m_context)
        m_context->m_screenState = ScreenNormal;
    ServerContext::showTaskBar();

    // DeletePlayer runs on a lesson window before it is hidden. Deletion is queued with
    // deleteLater.
    if (m_lessonWindow) {
        if (auto player = qobject_cast<QVideDlg *>(m_lessonWindow.data()))
            player->DeletePlayer();
        // The lesson's frame is still inside its going-back handler (it
        // emitted the return signal): the window goes once that has returned.
        m_lessonWindow->hide();
        m_lessonWindow->deleteLater();
    }

    // The viewing event is posted only with a context and a configured URL; an empty URL skips it.
    if (!m_context)
        return;
    const QString url = m_context->confValue(QStringLiteral("sensorsStudentVideo"));
    if (url.isEmpty())
        return;
    const QLessonInfoEnt *lesson = m_context->m_lessonInfo;
    const QJsonObject body{{QStringLiteral("lesson_id"), lesson->lesson_id},
                           {QStringLiteral("student_course_id"), lesson->student_course_id},
                           {QStringLiteral("student_lesson_token"), lesson->student_lesson_token},
                           {QStringLiteral("event_type"), QStringLiteral("watch_video")}};
    QHttp *http = m_requestClient->http();
    http->startThread();
    emit http->SigPost(m_context->token(), url, body, PostSensorsStudentVideo);
}

// The viewing-event reply is only logged, and errors change nothing.
void HomeWidget::handleSensorsStudentVideo(QByteArray byNetRes, int iErr, int iIdx)
{
    ZLOG << jsonObjectFromBytes(byNetRes) << " -- " << iErr << " -- " << iIdx;
}

// With no lesson window the signal is not emitted, so no deletion is queued.
void HomeWidget::deleteOpenCourse()
{
    if (m_lessonWindow)
        emit SigDeleteOpenCourse();
}

void HomeWidget::handleDeleteOpenCourse()
{
    // Only the open-course window: a lesson window opened meanwhile stays.
    if (qobject_cast<OpenCourseFrame *>(m_lessonWindow.data()))
        delete m_lessonWindow.data();
    ZLOG << " 删除OpenCourseFrame";
}

// One toast is made on first use and then reused. Each new text restarts its tick timer.
void HomeWidget::handleTost(QString msg)
{
    ZLOG << msg;
    if (!m_toast)
        m_toast = new NoteDialog;
    m_toast->setText(msg);
    CommonHelper::moveToScreenCenter(m_toast);
    m_toast->show();
    m_toast->m_timer.start(m_lessonTimings.toastTickMs);
}

void HomeWidget::handleopenurl(QString value)
{
    const QString address = m_context ? m_context->confValue(QStringLiteral("WebHost")) + value : QString();
    ZLOG << "handleopenurl:" << value;
    // The page names a path below the school's web address; whatever it
    // appends must not lead to another host.
    const QUrl url(address);
    if (!m_context || !OpenCourseFrame::isOnWebHost(url, m_context->confValue(QStringLiteral("WebHost")))) {
        ZLOG << "address outside the school's web host refused:" << address;
        return;
    }
    QDesktopServices::openUrl(url);
}

// Anything else, such as a file path, a custom scheme or an http URL without a host, is refused
// and only logged.
void HomeWidget::handleOpenAbsPathUrl(QString value)
{
    ZLOG << "绝对路径：{" << value << "}";
    // Only web addresses: a page must not make the desktop open local files
    // or programs.
    const QUrl url(value);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || url.host().isEmpty()) {
        ZLOG << "not a web address, refused:" << value;
        return;
    }
    QDesktopServices::openUrl(url);
}

// Runs once per window, because m_loggedOut is never cleared, and does nothing while the window is
// hidden.
void HomeWidget::handleToLogin()
{
    if (isHidden() || m_loggedOut)
        return;
    m_loggedOut = true;
    // The course page's load watch would bring the page back over the blank one.
    if (m_courseView)
        m_courseView->stopLoadWatch();
    QCefView::Implementation *impl = m_courseView ? m_courseView->implementation() : nullptr;
    if (impl)
        impl->stopLoading();
    // The lesson player goes before the course page is blanked.
    if (auto player = qobject_cast<QVideDlg *>(m_lessonWindow.data()))
        player->DeletePlayer();
    const QString blank = QDir(QCoreApplication::applicationDirPath()).filePath(kAboutBlankPage);
    ZLOG << "******************************  aboutblank  ********" << blank;
    if (impl) {
        impl->navigateToUrl(QStringLiteral("about:blank"));
        impl->navigateToUrl(blank);
    }

    // Modal: the steps below wait until the pupil closes the offline notice.
    QOffLineForm notice;
    notice.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    notice.setAttribute(Qt::WA_TranslucentBackground);
    notice.setWindowTitle(kDialogTitle);
    notice.exec();

    hide();
    // The classroom link stops before the session is reset and the login window appears. An
    // existing login window is reused.
    m_socketServer.StopThread();
    ServerContext *context = ServerContext::instance();
    context->resetSession();
    if (!context->m_loginWidget)
        context->m_loginWidget = new QtLoginForm;
    context->m_loginWidget->show();
}

// Blocks until the pupil has confirmed the notice.
void HomeWidget::showOutSideDialog(QString reason)
{
    OutSideDialog::showModal(reason);
}

// Needs m_context to be set when called; with a null context none of the three connections is
// made.
void HomeWidget::connectLessonWindows()
{
    // Only the context's home window answers; a window made beside it stays out.
    connect(m_context.data(), &ServerContext::homeGoBack, this, [this] {
        if (m_context->m_homeWidget == this)
            emit SigHandleGoback();
    });
    connect(m_context.data(), &ServerContext::lessonWindowEnded, this, [this](QWidget *window) {
        if (m_context->m_homeWidget != this)
            return;
        // A null window or this window's own lesson window clears the pointer. Any other window
        // leaves it, but the opening flag is cleared either way.
        if (!window || m_lessonWindow == window)
            m_lessonWindow = nullptr;
        m_lessonOpening = false;
    });
    // Shows the home window and reloads the page before the open-course window's removal is
    // queued.
    connect(m_context.data(), &ServerContext::openCourseWentBack, this, [this] {
        if (m_context->m_homeWidget != this)
            return;
        show();
        reloadCoursePage();
        deleteOpenCourse();
    });
}

} // namespace zorv
