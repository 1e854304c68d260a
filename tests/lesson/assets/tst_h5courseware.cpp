// H5 courseware in the lesson window on a real display against the school
// server's stand-in courseware page: the page's address, the quiz window and
// the lesson window covering the screen, the record the page asks for, the
// teacher's close, the page's own close, replayed courseware, a screenshot of
// the courseware in full screen, the quit question over the courseware
// in the lesson view: where it stands and what hiding the courseware does to it,
// and the quiz window made ahead: what it serves, and that it goes with its lesson.
#include "cefview/qcefwebview.h"
#include "classroom/questionframe.h"
#include "common/qmsginfodlg.h"
#include "common/layoutwidget.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "core/schoolhosts.h"
#include "entity/qlessoninfoent.h"
#include "lesson/qvidedlg.h"
#include "lesson/videoform.h"
#include "live/liveplayerframe.h"
#include "live/livequiz.h"
#include "pageviewmain.h"
#include "platform/av/backendwarmup.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoollivecontest.h"
#include "schoolserver/schoolpagebridge.h"
#include "schoolserver/schoolserver.h"
#include "testsupport.h"
#include "timescale.h"
#include "webbridge/jsmessagelistenerimpl.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

using kavolo::test::EventCounter;
using kavolo::test::SchoolLiveContest;
using kavolo::test::SchoolPageBridge;
using kavolo::test::SchoolServer;
using zorv::JsMessageListenerImpl;
using zorv::LiveQuiz;
using zorv::QVideDlg;
using zorv::ServerContext;
using zorv::VideoForm;

namespace {

// The test's waits on a page (the school server's own waits stretch on a slow
// build by themselves).
const int kPageWaitMs = kavolo::test::scaledMs(30000);

ServerContext *ctx()
{
    return ServerContext::instance();
}

// The quiz window in use; one made ahead and still on standby is none.
LiveQuiz *quizOf(VideoForm *view)
{
    auto windows = view->layoutWidget()->findChildren<LiveQuiz *>();
    windows.erase(std::remove_if(windows.begin(), windows.end(), [](LiveQuiz *quiz) { return quiz->isStandingBy(); }),
                  windows.end());
    return windows.size() == 1 ? windows.first() : nullptr;
}

// The page's received messages with the given oper, as objects.
QList<QJsonObject> pageMessages(const SchoolServer &server, const QString &oper)
{
    QList<QJsonObject> found;
    for (const QString &text : SchoolPageBridge::received(server, SchoolLiveContest::kCoursewarePage)) {
        const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
        if (message.value(QStringLiteral("oper")).toString() == oper)
            found.append(message);
    }
    return found;
}

// The quiz windows alive anywhere in the application.
QList<LiveQuiz *> allQuizWindows()
{
    QList<LiveQuiz *> found;
    for (QWidget *widget : QApplication::allWidgets()) {
        if (auto *quiz = qobject_cast<LiveQuiz *>(widget))
            found.append(quiz);
    }
    return found;
}

// Ends the lesson as the home window does when the pupil goes back: the
// players go, the window hides and is deleted once the event loop gets there,
// and the screen state is normal again. The window, to wait for its end.
QPointer<QVideDlg> endLesson(std::unique_ptr<QVideDlg> dlg)
{
    QPointer<QVideDlg> window = dlg.release();
    window->DeletePlayer();
    window->hide();
    window->deleteLater();
    ctx()->m_screenState = zorv::ScreenNormal;
    return window;
}

QString logText()
{
    el::Loggers::flushAll();
    return QString::fromUtf8(kavolo::test::readFile(QStringLiteral("log.txt")));
}

} // namespace

class TstH5Courseware : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void publishAndPageRecord();
    void ignoredEvents();
    void teacherCloseAndPageClose();
    void closeWithoutWindow();
    void replayedCourseware_data();
    void replayedCourseware();
    void quitQuestionInLessonView_data();
    void quitQuestionInLessonView();
    void windowMadeAheadServesEachPage();
    void windowMadeAheadWithoutItsView_data();
    void windowMadeAheadWithoutItsView();
    void windowMadeAheadGoesWithItsLesson_data();
    void windowMadeAheadGoesWithItsLesson();
    void twoLessonsInTurn();

private:
    std::unique_ptr<QVideDlg> openLessonWindow();
    // A courseware published to the lesson view, its page up (its bridge has
    // answered); the quiz window that shows it, or null.
    LiveQuiz *openCourseware(VideoForm *view);
    void publish(const QJsonValue &value) { emit JsMessageListenerImpl::instance()->signalH5Courseware(value); }
    // A second courseware ("second", id 34) published: the window shows the courseware
    // page, and the page is handed that record, once.
    void showsSecondCourseware(VideoForm *view, LiveQuiz *window);

    SchoolServer m_server;
};

void TstH5Courseware::showsSecondCourseware(VideoForm *view, LiveQuiz *window)
{
    publish(QJsonObject{{QStringLiteral("h5_publish_id"), QStringLiteral("second")}, {QStringLiteral("id"), 34}});
    QCOMPARE(quizOf(view), window);
    QVERIFY(window->isVisible());
    QVERIFY(m_server.waitForRequest(SchoolLiveContest::coursewarePath()));
    QTRY_COMPARE_WITH_TIMEOUT(window->webView()->pageUrl().path(), SchoolLiveContest::coursewarePath(), kPageWaitMs);
    m_server.queuePageMessages(SchoolLiveContest::kCoursewarePage, {QStringLiteral(R"({"oper":"get-h5-course"})")});
    QTRY_COMPARE_WITH_TIMEOUT(pageMessages(m_server, QStringLiteral("h5-course")).size(), 1, kPageWaitMs);
    const QJsonObject record = pageMessages(m_server, QStringLiteral("h5-course")).first().value(QStringLiteral("data")).toObject();
    QCOMPARE(record.value(QStringLiteral("h5_publish_id")).toString(), QStringLiteral("second"));
    QCOMPARE(record.value(QStringLiteral("id")), QJsonValue(34));
}

void TstH5Courseware::initTestCase()
{
    // Players made outside the client's main: the same process set-up as there, so that
    // making one does not probe video sinks the client never uses.
    QtAV::warmUpMediaBackend();
    zorv::initLogging();
    QVERIFY(m_server.listen());
    // The client's own start-up: conf.json, and page commands reaching the dispatcher.
    QVERIFY(m_server.writeConf());
    ServerContext *context = ctx();
    QVERIFY(context->initOnLineEnv());
    context->m_loginStorage.user.user_access_token = QStringLiteral("TOK-login");
    zorv::QLessonInfoEnt *lesson = context->m_lessonInfo;
    lesson->lesson_id = QStringLiteral("9");
    lesson->course_id = QStringLiteral("7");
    lesson->student_lesson_token = QStringLiteral("SLT");
    lesson->course_mode = 1;
    QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), QSize(1920, 1080));
}

void TstH5Courseware::init()
{
    m_server.reset();
    for (const auto &route : kavolo::test::SchoolConf::defaultRoutes())
        m_server.setRoute(route);
    m_server.setRoute(SchoolLiveContest::coursewarePage());
    ctx()->m_screenState = zorv::ScreenNormal;
}

void TstH5Courseware::cleanup()
{
    QTest::qWait(0);
}

std::unique_ptr<QVideDlg> TstH5Courseware::openLessonWindow()
{
    auto dlg = std::make_unique<QVideDlg>();
    dlg->show();
    if (!QTest::qWaitForWindowExposed(dlg.get()))
        return nullptr;
    return dlg;
}

LiveQuiz *TstH5Courseware::openCourseware(VideoForm *view)
{
    publish(QJsonObject{{QStringLiteral("h5_publish_id"), QStringLiteral("h1")}, {QStringLiteral("id"), 12}});
    LiveQuiz *quiz = quizOf(view);
    if (!quiz)
        return nullptr;
    m_server.queuePageMessages(SchoolLiveContest::kCoursewarePage, {QStringLiteral(R"({"oper":"get-h5-course"})")});
    const bool up = QTest::qWaitFor([&] { return !pageMessages(m_server, QStringLiteral("h5-course")).isEmpty(); },
                                    kPageWaitMs);
    return up ? quiz : nullptr;
}

void TstH5Courseware::publishAndPageRecord()
{
    auto dlg = openLessonWindow();
    QVERIFY(dlg);
    VideoForm *view = dlg->videoForm();
    QVERIFY(!view->IsInLiveQuiz());
    // An answer sheet on show gives way to the courseware.
    view->handleAnswerSheet(QJsonObject{{QStringLiteral("id"), 3},
                                        {QStringLiteral("question_type"), QStringLiteral("1")},
                                        {QStringLiteral("answer_time"), QStringLiteral("30")}});
    QPointer<zorv::QuestionFrame> sheet = view->layoutWidget()->findChild<zorv::QuestionFrame *>();
    QVERIFY(sheet);

    publish(QJsonObject{{QStringLiteral("h5_publish_id"), QStringLiteral("h1")}, {QStringLiteral("id"), QStringLiteral("12")}});
    const auto page = m_server.waitForRequest(SchoolLiveContest::coursewarePath());
    QVERIFY(page);
    QVERIFY(page->query.isEmpty());
    LiveQuiz *quiz = quizOf(view);
    QVERIFY(quiz);
    QVERIFY(quiz->isVisible());
    QCOMPARE(quiz->size(), QSize(1920, 1079));
    QCOMPARE(ctx()->m_screenState, int(zorv::ScreenFull));
    QCOMPARE(dlg->geometry(), QRect(0, 0, 1920, 1079));
    QVERIFY(view->IsInLiveQuiz());
    QTRY_VERIFY(!sheet);

    // The page asks for the courseware record and gets it.
    m_server.queuePageMessages(SchoolLiveContest::kCoursewarePage, {QStringLiteral(R"({"oper":"get-h5-course"})")});
    QTRY_VERIFY_WITH_TIMEOUT(!pageMessages(m_server, QStringLiteral("h5-course")).isEmpty(), kPageWaitMs);
    const QJsonObject record = pageMessages(m_server, QStringLiteral("h5-course")).first().value(QStringLiteral("data")).toObject();
    QCOMPARE(record.value(QStringLiteral("h5_publish_id")).toString(), QStringLiteral("h1"));
    QCOMPARE(record.value(QStringLiteral("id")), QJsonValue(12));
    QVERIFY(kavolo::test::flushPostedEvents());
    QVERIFY(kavolo::test::saveScreenshot(dlg.get(), QStringLiteral("h5-courseware-full-screen")));

    // A second event reuses the window and loads the page again.
    m_server.clearRequests();
    publish(QJsonObject{{QStringLiteral("h5_publish_id"), QStringLiteral("h2")}, {QStringLiteral("id"), 13}});
    QVERIFY(m_server.waitForRequest(SchoolLiveContest::coursewarePath()));
    QCOMPARE(quizOf(view), quiz);
    QCOMPARE(quiz->h5Data().h5_publish_id, QStringLiteral("h2"));
    QCOMPARE(quiz->h5Data().id, 13);
    QVERIFY(view->IsInLiveQuiz());
}

void TstH5Courseware::ignoredEvents()
{
    auto dlg = openLessonWindow();
    QVERIFY(dlg);
    VideoForm *view = dlg->videoForm();
    QSignalSpy fullScreen(view, &VideoForm::SigAllFullScreen);

    publish(QJsonValue(QJsonValue::Null));
    auto *frame = qobject_cast<zorv::LivePlayerFrame *>(view->frame());
    QVERIFY(frame);
    frame->m_bLeaving = true;
    publish(QJsonObject{{QStringLiteral("h5_publish_id"), QStringLiteral("h1")}});
    // Both events were handled inside the emits (a quiz window would be made
    // there); whatever they posted is handled too.
    QVERIFY(kavolo::test::flushPostedEvents());
    QVERIFY(!quizOf(view));
    QVERIFY(!view->IsInLiveQuiz());
    QCOMPARE(fullScreen.count(), 0);
    QVERIFY(m_server.requests(SchoolLiveContest::coursewarePath()).isEmpty());
    QCOMPARE(ctx()->m_screenState, int(zorv::ScreenNormal));
}

void TstH5Courseware::teacherCloseAndPageClose()
{
    auto dlg = openLessonWindow();
    QVERIFY(dlg);
    VideoForm *view = dlg->videoForm();
    LiveQuiz *quiz = openCourseware(view);
    QVERIFY(quiz);

    // The teacher closes it: the page gets the record; the window stays.
    emit JsMessageListenerImpl::instance()->signalCloseH5Courseware(
        QJsonObject{{QStringLiteral("h5_publish_id"), QStringLiteral("h2")}});
    QTRY_VERIFY_WITH_TIMEOUT(!pageMessages(m_server, QStringLiteral("h5-course-end")).isEmpty(), kPageWaitMs);
    const QJsonObject end = pageMessages(m_server, QStringLiteral("h5-course-end")).first();
    QCOMPARE(end.value(QStringLiteral("data")).toObject().value(QStringLiteral("h5_publish_id")).toString(),
             QStringLiteral("h2"));
    QVERIFY(!view->IsInLiveQuiz());
    QVERIFY(quiz->isVisible());

    // The page closes itself: blank page, hidden window, playback resumed.
    // The close comes from the newly loaded page, not from the one it replaces.
    QSignalSpy loaded(quiz->webView(), &QCefWebView::loadFinished);
    publish(QJsonObject{{QStringLiteral("h5_publish_id"), QStringLiteral("h3")}});
    QVERIFY(view->IsInLiveQuiz());
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), kPageWaitMs);
    const int before = logText().count(QStringLiteral("进入 handleWebClose."));
    m_server.queuePageMessages(SchoolLiveContest::kCoursewarePage, {QStringLiteral(R"({"oper":"H5-Close"})")});
    QTRY_VERIFY_WITH_TIMEOUT(!quiz->isVisible(), kPageWaitMs);
    QVERIFY(!view->IsInLiveQuiz());
    QVERIFY(logText().count(QStringLiteral("进入 handleWebClose.")) > before);
    QTRY_VERIFY_WITH_TIMEOUT(quiz->webView()->pageUrl().toString().startsWith(QStringLiteral("about:blank")), 10000);
}

void TstH5Courseware::closeWithoutWindow()
{
    auto dlg = openLessonWindow();
    QVERIFY(dlg);
    VideoForm *view = dlg->videoForm();
    const int before = logText().count(QStringLiteral("H5课件为空考虑是否存在野指针情况"));
    emit JsMessageListenerImpl::instance()->signalCloseH5Courseware(
        QJsonObject{{QStringLiteral("h5_publish_id"), QStringLiteral("h2")}});
    QCOMPARE(logText().count(QStringLiteral("H5课件为空考虑是否存在野指针情况")), before + 1);
    QVERIFY(!quizOf(view));
    QVERIFY(!view->IsInLiveQuiz());
}

void TstH5Courseware::replayedCourseware_data()
{
    QTest::addColumn<QJsonObject>("event");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("lessonId");
    QTest::newRow("numeric texts")
        << QJsonObject{{"id", "12"}, {"lesson_id", "9"}, {"mode_url", "m"}, {"h5_publish_id", "r1"}} << true << 12 << 9;
    QTest::newRow("id not a number") << QJsonObject{{"id", "x"}, {"lesson_id", "9x"}, {"mode_url", "m"}} << true << 0 << 0;
    QTest::newRow("empty event") << QJsonObject{} << false << 0 << 0;
}

void TstH5Courseware::replayedCourseware()
{
    QFETCH(QJsonObject, event);
    QFETCH(bool, shown);
    QFETCH(int, id);
    QFETCH(int, lessonId);
    auto dlg = openLessonWindow();
    QVERIFY(dlg);
    VideoForm *view = dlg->videoForm();
    QSignalSpy fullScreen(view, &VideoForm::SigAllFullScreen);

    view->handleH5CourseRecEvent(event);
    QCOMPARE(fullScreen.count(), shown ? 1 : 0);
    QCOMPARE(view->IsInLiveQuiz(), shown);
    LiveQuiz *quiz = quizOf(view);
    QCOMPARE(quiz != nullptr, shown);
    if (!shown)
        return;
    QVERIFY(quiz->isVisible());
    QCOMPARE(quiz->size(), QSize(1920, 1079));
    QCOMPARE(dlg->geometry(), QRect(0, 0, 1920, 1079));
    const zorv::QH5Data &record = quiz->h5Data();
    QCOMPARE(record.id, id);
    QCOMPARE(record.lesson_id, lessonId);
    QCOMPARE(record.mode_url, QStringLiteral("m"));
    QCOMPARE(record.h5_publish_id, event.value(QStringLiteral("h5_publish_id")).toString());
    QVERIFY(record.teacher_user_id.isEmpty());
    QVERIFY(record.teacher_type.isEmpty());
    QVERIFY(record.msg_current_timestamp.isEmpty());
    const auto page = m_server.waitForRequest(SchoolLiveContest::coursewarePath());
    QVERIFY(page);
    QVERIFY(page->query.isEmpty());
}

void TstH5Courseware::quitQuestionInLessonView_data()
{
    // How the courseware is hidden while the pupil is asked whether to quit it.
    QTest::addColumn<QString>("hiding");
    QTest::newRow("an answer sheet comes") << "answer sheet";
    QTest::newRow("the class test closes") << "class test";
    QTest::newRow("a page sends close") << "page close";
}

void TstH5Courseware::quitQuestionInLessonView()
{
    QFETCH(QString, hiding);
    auto dlg = openLessonWindow();
    QVERIFY(dlg);
    VideoForm *view = dlg->videoForm();
    LiveQuiz *quiz = openCourseware(view);
    QVERIFY(quiz);
    const QString coursewarePath = quiz->webView()->pageUrl().path();
    QCOMPARE(coursewarePath, SchoolLiveContest::coursewarePath());

    // The lesson window away from the desktop's origin (as on a second
    // screen), so the quiz window's place in its parent is not its place on
    // the screen; the close button at its top right stays on the screen.
    const QPoint away(-240, 0);
    dlg->move(away);
    QTRY_COMPARE(dlg->geometry().topLeft(), away);
    const QRect onScreen(quiz->mapToGlobal(QPoint(0, 0)), quiz->size());
    QVERIFY(onScreen.center() != quiz->frameGeometry().center());

    QPushButton *close = quiz->coursewareCloseButton();
    const QPoint closeCentre = close->mapToGlobal(close->rect().center());
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::widgetAt(closeCentre), static_cast<QWidget *>(close), 5000);

    zorv::QMsgInfoDlg *box = quiz->quitDialog();
    QSignalSpy quit(box, &zorv::QMsgInfoDlg::SigQuit);
    QSignalSpy finished(box, &QDialog::finished);
    QSignalSpy webClosed(quiz, &LiveQuiz::signalWebClose);
    QRect boxRect;
    bool asked = false;
    bool openAfterHiding = true;
    kavolo::test::answerNextModal([&](QWidget *modal) {
        asked = modal == box;
        boxRect = modal->geometry();
        if (hiding == QLatin1String("answer sheet")) {
            view->handleAnswerSheet(QJsonObject{{QStringLiteral("id"), 3},
                                                {QStringLiteral("question_type"), QStringLiteral("1")},
                                                {QStringLiteral("answer_time"), QStringLiteral("30")}});
        } else if (hiding == QLatin1String("class test")) {
            view->handleCloseClassTest();
        } else {
            emit JsMessageListenerImpl::instance()->signalClose();
        }
        openAfterHiding = modal->isVisible();
        // A box left open would hold the click below for ever.
        if (openAfterHiding)
            box->reject();
    }, kPageWaitMs);
    // The pupil's click at the close button's screen point; it returns once the box has gone.
    QTest::mouseClick(dlg->windowHandle(), Qt::LeftButton, Qt::NoModifier, dlg->mapFromGlobal(closeCentre));
    kavolo::test::stopModalAnswers();

    QVERIFY(asked);
    // Centred over the quiz window where it is on the screen.
    QVERIFY2((boxRect.center() - onScreen.center()).manhattanLength() <= 2,
             qPrintable(QStringLiteral("box %1,%2 %3x%4, quiz window centre %5,%6")
                            .arg(boxRect.x()).arg(boxRect.y()).arg(boxRect.width()).arg(boxRect.height())
                            .arg(onScreen.center().x()).arg(onScreen.center().y())));
    // The hiding ran, and took the box with it.
    QVERIFY(quiz->isHidden());
    QVERIFY(!openAfterHiding);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
    // Nothing was quit: no "退出", no close of the courseware, its page still loaded.
    QVERIFY(kavolo::test::flushPostedEvents());
    QCOMPARE(quit.count(), 0);
    QCOMPARE(webClosed.count(), 0);
    QCOMPARE(quiz->webView()->pageUrl().path(), coursewarePath);
}

void TstH5Courseware::windowMadeAheadServesEachPage()
{
    auto dlg = openLessonWindow();
    QVERIFY(dlg);
    VideoForm *view = dlg->videoForm();
    // Made once the lesson window is up; its view came up once and it went again.
    LiveQuiz *ready = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((ready = view->layoutWidget()->findChild<LiveQuiz *>()) != nullptr, kPageWaitMs);
    QVERIFY(ready->isStandingBy());
    QTRY_VERIFY_WITH_TIMEOUT(ready->isHidden(), kPageWaitMs);
    QVERIFY(ready->webView() == nullptr);
    QVERIFY(!view->IsInLiveQuiz());

    // The first courseware takes it, on the courseware's own page and record.
    publish(QJsonObject{{QStringLiteral("h5_publish_id"), QStringLiteral("first")}, {QStringLiteral("id"), 21}});
    QCOMPARE(quizOf(view), ready);
    QVERIFY(!ready->isStandingBy());
    QVERIFY(ready->isVisible());
    QVERIFY(ready->coursewareCloseButton()->isVisible());
    QVERIFY(m_server.waitForRequest(SchoolLiveContest::coursewarePath()));
    QTRY_COMPARE_WITH_TIMEOUT(ready->webView()->pageUrl().path(), SchoolLiveContest::coursewarePath(), kPageWaitMs);
    m_server.queuePageMessages(SchoolLiveContest::kCoursewarePage, {QStringLiteral(R"({"oper":"get-h5-course"})")});
    QTRY_COMPARE_WITH_TIMEOUT(pageMessages(m_server, QStringLiteral("h5-course")).size(), 1, kPageWaitMs);

    // The page closes it: blank and hidden.
    m_server.queuePageMessages(SchoolLiveContest::kCoursewarePage, {QStringLiteral(R"({"oper":"H5-Close"})")});
    QTRY_VERIFY_WITH_TIMEOUT(ready->isHidden(), kPageWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(ready->webView()->pageUrl().toString().startsWith(QStringLiteral("about:blank")), kPageWaitMs);

    // The second courseware: the same window, the courseware page again, and
    // the page is handed the second record, not the first.
    m_server.clearRequests();
    showsSecondCourseware(view, ready);
    if (QTest::currentTestFailed())
        return;

    // A class test after it: the same window on the quiz page, without the
    // courseware's close button or a quit question.
    view->handleQuestion(QJsonObject{{QStringLiteral("exercise"), QJsonObject{{QStringLiteral("exercise_id"), QStringLiteral("8")}}}});
    QCOMPARE(quizOf(view), ready);
    QVERIFY(ready->isVisible());
    QVERIFY(!ready->coursewareCloseButton()->isVisible());
    QVERIFY(!ready->quitDialog()->isVisible());
    const QString quizPath = QUrl(ctx()->confValue(QStringLiteral("RemoteHost")) + ctx()->confValue(QStringLiteral("Quiz"))).path();
    QTRY_COMPARE_WITH_TIMEOUT(ready->webView()->pageUrl().path(), quizPath, kPageWaitMs);
    QVERIFY(view->layoutWidget()->findChildren<LiveQuiz *>().size() == 1);
}

void TstH5Courseware::windowMadeAheadWithoutItsView_data()
{
    QTest::addColumn<bool>("courseware");
    QTest::newRow("courseware") << true;
    QTest::newRow("class test") << false;
}

// A window made ahead that lost its view is of no use: the first page gets
// a new window, and the old one goes rather than staying in the lesson view.
void TstH5Courseware::windowMadeAheadWithoutItsView()
{
    QFETCH(bool, courseware);
    auto dlg = openLessonWindow();
    QVERIFY(dlg);
    VideoForm *view = dlg->videoForm();
    QPointer<LiveQuiz> ready;
    QTRY_VERIFY_WITH_TIMEOUT(!(ready = view->layoutWidget()->findChild<LiveQuiz *>()).isNull(), kPageWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(ready->isHidden(), kPageWaitMs);
    delete ready->findChild<QCefWebView *>();
    QVERIFY(!ready->isStandingBy());

    if (courseware)
        publish(QJsonObject{{QStringLiteral("h5_publish_id"), QStringLiteral("lost")}, {QStringLiteral("id"), 55}});
    else
        view->handleQuestion(QJsonObject{{QStringLiteral("exercise"), QJsonObject{{QStringLiteral("exercise_id"), QStringLiteral("6")}}}});
    QVERIFY2(ready.isNull(), "the window that lost its view is still there");
    QCOMPARE(allQuizWindows().size(), 1);
    LiveQuiz *quiz = quizOf(view);
    QVERIFY(quiz);
    QVERIFY(quiz->isVisible());
    QVERIFY(quiz->webView());
}

void TstH5Courseware::windowMadeAheadGoesWithItsLesson_data()
{
    QTest::addColumn<int>("endAfter");
    // 0: before the window is made; 1: as soon as it is there (its view
    // most likely still coming up); 2: with it back on standby.
    QTest::newRow("before it is made") << 0;
    QTest::newRow("as soon as it is made") << 1;
    QTest::newRow("with it on standby") << 2;
}

// A lesson that ends before its window made ahead was used takes the window
// and its view with it: nothing left behind, nothing shown, no page command
// or courseware afterwards finds or makes a window.
void TstH5Courseware::windowMadeAheadGoesWithItsLesson()
{
    QFETCH(int, endAfter);
    QPointer<LiveQuiz> ready;
    QPointer<QCefWebView> readyView;
    std::unique_ptr<EventCounter> shows;
    auto dlg = std::make_unique<QVideDlg>();
    dlg->show();
    if (endAfter > 0) {
        QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
        QTRY_VERIFY_WITH_TIMEOUT(!(ready = dlg->videoForm()->layoutWidget()->findChild<LiveQuiz *>()).isNull(),
                                 kPageWaitMs);
        readyView = ready->findChild<QCefWebView *>();
        QVERIFY(readyView);
        if (endAfter > 1)
            QTRY_VERIFY_WITH_TIMEOUT(ready->isHidden(), kPageWaitMs);
        shows = std::make_unique<EventCounter>(ready, QEvent::Show);
    }
    const QPointer<QVideDlg> lesson = endLesson(std::move(dlg));
    QTRY_VERIFY_WITH_TIMEOUT(lesson.isNull(), kPageWaitMs);
    QVERIFY(kavolo::test::flushPostedEvents());
    QVERIFY(ready.isNull());
    QVERIFY(readyView.isNull());
    if (shows)
        QCOMPARE(shows->count, 0);
    QVERIFY(allQuizWindows().isEmpty());

    publish(QJsonObject{{QStringLiteral("h5_publish_id"), QStringLiteral("late")}, {QStringLiteral("id"), 77}});
    emit JsMessageListenerImpl::instance()->signalCloseH5Courseware(
        QJsonObject{{QStringLiteral("h5_publish_id"), QStringLiteral("late")}});
    QVERIFY(kavolo::test::flushPostedEvents());
    QVERIFY(allQuizWindows().isEmpty());
    QVERIFY(m_server.requests(SchoolLiveContest::coursewarePath()).isEmpty());
}

// Two lessons one after the other, the first ending with its courseware on
// show: the second lesson's window is its own, comes up on a blank page, and
// its page is handed the second lesson's record alone.
void TstH5Courseware::twoLessonsInTurn()
{
    auto first = openLessonWindow();
    QVERIFY(first);
    const QPointer<LiveQuiz> firstQuiz = openCourseware(first->videoForm());
    QVERIFY(firstQuiz);
    QVERIFY(firstQuiz->isVisible());
    const QPointer<QCefWebView> firstView = firstQuiz->webView();
    const QPointer<QVideDlg> firstLesson = endLesson(std::move(first));
    QTRY_VERIFY_WITH_TIMEOUT(firstLesson.isNull(), kPageWaitMs);
    QVERIFY(firstQuiz.isNull());
    QVERIFY(firstView.isNull());

    m_server.clearRequests();
    auto second = openLessonWindow();
    QVERIFY(second);
    VideoForm *view = second->videoForm();
    LiveQuiz *ready = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((ready = view->layoutWidget()->findChild<LiveQuiz *>()) != nullptr, kPageWaitMs);
    QCOMPARE(allQuizWindows(), QList<LiveQuiz *>{ready});
    QVERIFY(ready->isStandingBy());
    QTRY_VERIFY_WITH_TIMEOUT(ready->isHidden(), kPageWaitMs);
    QCOMPARE(ready->findChild<QCefWebView *>()->pageUrl().toString(), QStringLiteral("about:blank"));
    QVERIFY(m_server.requests(SchoolLiveContest::coursewarePath()).isEmpty());
    QVERIFY(!view->IsInLiveQuiz());

    showsSecondCourseware(view, ready);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(allQuizWindows(), QList<LiveQuiz *>{ready});
}

KAVOLO_PAGE_VIEW_TEST_MAIN(TstH5Courseware)
#include "tst_h5courseware.moc"
