// Lesson opening from the course page on a real X display with the local
// school server: the lesson command and its lesson-information request, the
// reply table with its dialogs and the lesson guard, the return from a lesson
// with the viewing event, the second start, the command record, the toast, the
// two open-URL commands, the return to the login window, the
// removed-from-class notice and a teardown without a home window.
#include "cefview/qcefwebview.h"
#include "common/notedialog.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "entity/qlessoninfoent.h"
#include "home/homewidget.h"
#include "home/qtloginform.h"
#include "lesson/opencourseframe.h"
#include "lesson/qvidedlg.h"
#include "live/liveerrordialog.h"
#include "openingfixture.h"
#include "pageviewmain.h"
#include "schoolserver/schoolcoursepages.h"
#include "testsupport.h"
#include "timescale.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QDialog>

using namespace kavolo::test;
using zorv::HomeWidget;
using zorv::QVideDlg;

// Registers QJsonObject with the meta-type system so that replyTable_data can declare it as a data
// column and replyTable can QFETCH it.
Q_DECLARE_METATYPE(QJsonObject)

namespace {

// Only waits for an event, longer on a slower build (timescale.h). Not for the school
// server's waiters: they scale their own (default) time.
const int kWaitMs = kavolo::test::scaledMs(30000);
// The recorded-lesson command for lesson 12, course 5, teach type 1. openRecorded sends it, and so
// do most replyTable rows. commandRecord expects its ids, lesson_id=12&student_course_id=5, to
// come back when a command is repeated.
const QString kRecord = QStringLiteral(R"({"oper":"torecord","lesson_id":"12","student_course_id":"5","teach_type":"1"})");

// Wraps a lesson object in a status 200 envelope. The replyTable rows vary this shape by changing
// status_code, data and message.
QJsonObject okReply(const QJsonObject &data)
{
    return {{QStringLiteral("status_code"), 200}, {QStringLiteral("data"), data}};
}

// Tries a loopback TCP connection and waits at most 2 s. backToLogin uses it twice: to see the
// classroom link start serving and to see it stop.
bool portAccepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    const bool connected = socket.waitForConnected(2000);
    // abort() drops the connection at once, without a graceful close. The probe only needs to know
    // whether the connect succeeded.
    socket.abort();
    return connected;
}

} // namespace

// One QObject holds all the test functions, and they share one fixture. init puts the config,
// token, reply and request log back before each function, so one function's changes do not leak
// into the next.
class TestLessonOpening : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void recordedLessonOpensAndReturns_data();
    void recordedLessonOpensAndReturns();
    void secondStartClosesLesson();
    void replyTable_data();
    void replyTable();
    void publicCourseOverOpenLesson();
    void commandRecord();
    void toast();
    void openUrls_data();
    void openUrls();
    void backToLogin();
    void backToLoginOnlyOnce();
    void outSideNotice();
    void teardownBuildsNoHomeWindow();

private:
    // This is the lesson information that commands and replies write into. Tests read course_mode,
    // ids and the lesson token from it.
    zorv::QLessonInfoEnt *lesson() const { return m_fx.context()->m_lessonInfo; }
    // Sends "torecord" for lesson 12 and waits for the lesson window.
    QVideDlg *openRecorded(HomeWidget *home);

    OpeningFixture m_fx;
    // A snapshot of the config taken once the fixture has started. init copies it back because
    // some tests insert keys, such as sensorsStudentVideo or WebHost.
    QJsonObject m_conf;
    // This reply opens a recorded lesson: course_mode 2, video status "1" and token "SLT". init
    // installs it by default, and replyTable reinstalls it before opening the next lesson.
    QJsonObject m_goodReply;
};

void TestLessonOpening::initTestCase()
{
    // A failed QVERIFY in initTestCase stops Qt Test from running any test function of this class.
    QVERIFY(m_fx.start(true));
    m_conf = m_fx.context()->m_confJson;
    m_goodReply = okReply(m_fx.recordedLesson({{QStringLiteral("course_mode"), 2},
                                               {QStringLiteral("lesson_video_status"), QStringLiteral("1")},
                                               {QStringLiteral("student_lesson_token"), QStringLiteral("SLT")}}));
    // The course view is expected to land on this local page after the return to the login window
    // (see backToLogin), so the page must sit beside the test binary.
    QVERIFY(QFile::exists(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("aboutblank.html"))));
}

void TestLessonOpening::init()
{
    m_fx.context()->m_confJson = m_conf;
    // The Authorization header checks compare against "TOK". They rely on the fixture token set
    // here.
    m_fx.context()->m_loginStorage.user.user_access_token = OpeningFixture::kToken;
    m_fx.replyLessonInfo(m_goodReply);
    // The request log starts empty for each test, so waitForRequest only sees requests made by the
    // test that is running.
    m_fx.server().clearRequests();
    OpeningFixture::clearOpenedUrls();
    // The request carries the lesson token stored here. Clearing it makes the first
    // lesson-information query end in "student_lesson_token=" with an empty value.
    lesson()->student_lesson_token.clear();
}

void TestLessonOpening::cleanup()
{
    // Waiting until no modal widget remains keeps a notice opened by one test from catching the
    // next test's modal hook.
    m_fx.closeHome();
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), kWaitMs);
}

QVideDlg *TestLessonOpening::openRecorded(HomeWidget *home)
{
    OpeningFixture::dispatch(kRecord);
    // Returns nullptr if no visible lesson window appears within kWaitMs. The qobject_cast also
    // gives nullptr when the window is some other kind, such as an OpenCourseFrame.
    if (!QTest::qWaitFor([home] { return home->m_lessonWindow && home->m_lessonWindow->isVisible(); }, kWaitMs))
        return nullptr;
    return qobject_cast<QVideDlg *>(home->m_lessonWindow.data());
}

void TestLessonOpening::recordedLessonOpensAndReturns_data()
{
    // Rows: with the viewing-event key from the config, and with that key set to an empty string.
    QTest::addColumn<bool>("viewingEvent");
    QTest::newRow("with the viewing event") << true;
    QTest::newRow("viewing event key empty") << false;
}

void TestLessonOpening::recordedLessonOpensAndReturns()
{
    QFETCH(bool, viewingEvent);
    // Only this row blanks the key. init restores the full config before the next row.
    if (!viewingEvent)
        m_fx.context()->m_confJson.insert(QStringLiteral("sensorsStudentVideo"), QString());
    HomeWidget *home = m_fx.openHome();
    // Waits until the course page has asked for its course list before sending the lesson command.
    QVERIFY(QTest::qWaitFor([&] { return !m_fx.server().requests(SchoolCoursePages::kCourseList).isEmpty(); }, kWaitMs));

    OpeningFixture::dispatch(kRecord);
    const std::optional<SchoolRequest> request = m_fx.server().waitForRequest(OpeningFixture::kLessonInfoPath);
    QVERIFY(request);
    QCOMPARE(request->method, QByteArray("GET"));
    // The query parameters appear in a fixed order. The token is empty because init cleared the
    // stored one.
    QCOMPARE(request->query,
             QStringLiteral("device_type=desktop&lesson_id=12&student_course_id=5&student_lesson_token="));
    QCOMPARE(request->header("Authorization"), QByteArray("TOK"));

    QTRY_VERIFY_WITH_TIMEOUT(home->m_lessonWindow && home->m_lessonWindow->isVisible(), kWaitMs);
    const QPointer<QVideDlg> window = qobject_cast<QVideDlg *>(home->m_lessonWindow.data());
    QVERIFY(window);
    QCOMPARE(window->objectName(), QStringLiteral("videoform"));
    QVERIFY(home->isHidden());
    // course_mode 2 and token "SLT" are copied from m_goodReply into the lesson information.
    QCOMPARE(lesson()->course_mode, 2);
    QCOMPARE(lesson()->student_lesson_token, QStringLiteral("SLT"));
    // The opening flag is cleared once the window is up, while the lesson guard stays held. So
    // tryLock must fail, as the trailing comment says.
    QVERIFY(!home->m_lessonOpening);
    QVERIFY(!home->m_lessonLock.tryLock()); // held while the lesson is open

    // A second reply while the lesson is open only reaches the log.
    home->handleToLive(QJsonDocument(m_goodReply).toJson());
    // Comparing raw pointers shows that the extra reply neither replaced nor reopened the lesson
    // window.
    QCOMPARE(home->m_lessonWindow.data(), window.data());
    QVERIFY(window->isVisible());

    // The token never reaches the log in the request's own line.
    const QStringList tokenLines = OpeningFixture::logLines(QStringLiteral("GetToken : "));
    // There must be at least one such line, so that the loop below checks something rather than
    // passing on an empty list.
    QVERIFY(!tokenLines.isEmpty());
    for (const QString &line : tokenLines)
        QVERIFY2(line.endsWith(QStringLiteral("GetToken : ***")), qPrintable(line));

    // Clearing the log here means the course-list and viewing-event requests checked below can
    // only come from the return.
    m_fx.server().clearRequests();
    // The screen state is set to full on purpose: the return must put it back to ScreenNormal, as
    // checked below.
    m_fx.context()->m_screenState = zorv::ScreenFull;
    emit home->SigHandleGoback();
    // A QPointer becomes null only when the window is deleted. This waits for the window's
    // destruction, not just for it to hide.
    QTRY_VERIFY_WITH_TIMEOUT(!window, kWaitMs);
    QVERIFY(!home->m_lessonWindow);
    QVERIFY(home->isVisible());
    QCOMPARE(m_fx.context()->m_screenState, int(zorv::ScreenNormal));
    // The guard is free again after the return. The test's own successful tryLock is released at
    // once, or the next lesson could not take it.
    QVERIFY(home->m_lessonLock.tryLock());
    home->m_lessonLock.unlock();
    // The course page is loaded again.
    QVERIFY(m_fx.server().waitForRequest(SchoolCoursePages::kCourseList));

    if (viewingEvent) {
        const std::optional<SchoolRequest> event = m_fx.server().waitForRequest(OpeningFixture::kSensorsPath);
        QVERIFY(event);
        QCOMPARE(event->method, QByteArray("POST"));
        QCOMPARE(event->header("Authorization"), QByteArray("TOK"));
        // The event body carries the command's ids and the token "SLT" that came from the reply.
        QCOMPARE(event->bodyJson(), (QJsonObject{{QStringLiteral("lesson_id"), QStringLiteral("12")},
                                                 {QStringLiteral("student_course_id"), QStringLiteral("5")},
                                                 {QStringLiteral("student_lesson_token"), QStringLiteral("SLT")},
                                                 {QStringLiteral("event_type"), QStringLiteral("watch_video")}}));
    } else {
        // After the proof (the return ran: the window went, the course page
        // was asked for): an event it decided on would be sent in this time.
        QTest::qWait(1000);
        // Checked after a one-second wait that follows proof the return has run. An event sent on
        // return would have arrived by then.
        QVERIFY(m_fx.server().requests(OpeningFixture::kSensorsPath).isEmpty());
    }
}

// handleDeletePlayer closes the lesson window and frees the guard. The home window stays hidden
// while a lesson is open, so it is shown again before the second lesson is opened.
void TestLessonOpening::secondStartClosesLesson()
{
    HomeWidget *home = m_fx.openHome();
    const QPointer<QVideDlg> window = openRecorded(home);
    QVERIFY(window);
    home->handleDeletePlayer();
    QTRY_VERIFY_WITH_TIMEOUT(!window, kWaitMs);
    QVERIFY(!home->m_lessonWindow);
    QVERIFY(home->m_lessonLock.tryLock());
    home->m_lessonLock.unlock();
    // The next lesson opens.
    home->show();
    QVERIFY(openRecorded(home));
}

void TestLessonOpening::replyTable_data()
{
    // Columns: the command text, the lesson-information reply, the expected dialog class (empty
    // means no dialog), a text the dialog must show, the button to press ("reject" closes the
    // dialog through QDialog::reject), the course_mode the lesson opens as (0 means nothing opens)
    // and whether the login window replaces home.
    QTest::addColumn<QString>("oper");
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("modalClass");
    QTest::addColumn<QString>("modalText");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("opensAs");
    QTest::addColumn<bool>("toLogin");

    const QString msgDlg = QStringLiteral("zorv::QMsgDlg");
    // An empty string marks the dialog columns of rows that show no dialog.
    const QString none;
    QTest::newRow("3: not started") << kRecord
                                    << okReply(m_fx.recordedLesson({{QStringLiteral("lesson_video_status"), QStringLiteral("3")}}))
                                    << msgDlg << QStringLiteral("直播还未开始,不能进入直播间") << "BtnOk" << 0 << false;
    QTest::newRow("7: no replay yet") << kRecord
                                      << okReply(m_fx.recordedLesson({{QStringLiteral("lesson_video_status"), "7"}}))
                                      << msgDlg << QStringLiteral("直播结束,但还未转重播") << "BtnOk" << 0 << false;
    // A finished live lesson sent as "tolive" with status "2" opens with course_mode 3, although
    // the reply says 1.
    QTest::newRow("2: finished live lesson plays as a replay")
        << QStringLiteral(R"({"oper":"tolive","lesson_id":"12","student_course_id":"5","teach_type":"1"})")
        << okReply(m_fx.recordedLesson({{QStringLiteral("lesson_video_status"), QStringLiteral("2")},
                                         {QStringLiteral("course_mode"), 1}}))
        << none << none << none << 3 << false;
    // Both out_side values, "1" here and "2" below, bring up the same dialog. The reason follows
    // the fixed prefix, so an empty reason leaves only the prefix.
    QTest::newRow("removed from the class")
        << kRecord
        << okReply(m_fx.recordedLesson({{QStringLiteral("live_data"),
                                         QJsonObject{{QStringLiteral("out_side"), QStringLiteral("1")},
                                                     {QStringLiteral("out_side_reason"), QStringLiteral("R")}}}}))
        << QStringLiteral("zorv::LiveErrorDialog") << QStringLiteral("踢出原因：R") << "btnOk" << 0 << false;
    QTest::newRow("removed, notice closed without its button")
        << kRecord
        << okReply(m_fx.recordedLesson({{QStringLiteral("live_data"),
                                         QJsonObject{{QStringLiteral("out_side"), QStringLiteral("2")},
                                                     {QStringLiteral("out_side_reason"), QString()}}}}))
        << QStringLiteral("zorv::LiveErrorDialog") << QStringLiteral("踢出原因：") << "reject" << 0 << false;
    // A data field that is not an object opens nothing and shows no dialog.
    QTest::newRow("data not an object") << kRecord
                                        << QJsonObject{{QStringLiteral("status_code"), 200},
                                                       {QStringLiteral("data"), QJsonArray{1}}}
                                        << none << none << none << 0 << false;
    // With status 500 the dialog shows the reply's message if there is one; otherwise it shows a
    // fixed text.
    QTest::newRow("failure with message")
        << kRecord << QJsonObject{{QStringLiteral("status_code"), 500}, {QStringLiteral("message"), QStringLiteral("M")}}
        << msgDlg << QStringLiteral("M") << "BtnOk" << 0 << false;
    QTest::newRow("failure without message") << kRecord << QJsonObject{{QStringLiteral("status_code"), 500}}
                                             << msgDlg << QStringLiteral("获取课程信息失败") << "BtnOk" << 0 << false;
    // Only the 401 row ends on the login window; every other row returns to the home window.
    QTest::newRow("401: forced off line") << kRecord << QJsonObject{{QStringLiteral("status_code"), 401}}
                                          << QStringLiteral("zorv::QOffLineForm")
                                          << QStringLiteral("你已被迫下线，请重新登录") << "BtnKnow" << 0 << true;
}

void TestLessonOpening::replyTable()
{
    QFETCH(QString, oper);
    QFETCH(QJsonObject, reply);
    QFETCH(QString, modalClass);
    QFETCH(QString, modalText);
    QFETCH(QString, button);
    QFETCH(int, opensAs);
    QFETCH(bool, toLogin);

    HomeWidget *home = m_fx.openHome();
    // Held as a QPointer so the test can see that the old login widget is destroyed when a new one
    // is built for the 401 row.
    const QPointer<zorv::QtLoginForm> loginBefore = m_fx.context()->m_loginWidget;
    m_fx.replyLessonInfo(reply);

    OpeningFixture::Modal seen;
    bool droppedDuringDialog = false;
    if (!modalClass.isEmpty()) {
        // The hook runs while the dialog is up. A good reply fed in at that point must leave no
        // window and leave the opening flag set, which is what droppedDuringDialog records.
        OpeningFixture::expectModal(&seen, [&](QWidget *modal) {
            // A reply that arrives while the dialog is up is dropped.
            home->handleToLive(QJsonDocument(m_goodReply).toJson());
            droppedDuringDialog = !home->m_lessonWindow && home->m_lessonOpening;
            // reject() is deferred with a zero timer so that it runs inside the dialog's own event
            // loop, after the hook has returned.
            if (button == QLatin1String("reject"))
                QTimer::singleShot(0, modal, [modal] { static_cast<QDialog *>(modal)->reject(); });
            else
                OpeningFixture::clickButton(modal, button);
        });
    }
    // The number of handler log lines before dispatch. The no-dialog branch waits for this count
    // to grow, which proves the reply was handled.
    const int handledBefore = OpeningFixture::logLines(QStringLiteral("进入了handleToLive")).size();
    OpeningFixture::dispatch(oper);
    QVERIFY(m_fx.server().waitForRequest(OpeningFixture::kLessonInfoPath));

    if (opensAs) {
        QTRY_VERIFY_WITH_TIMEOUT(home->m_lessonWindow && home->m_lessonWindow->isVisible(), kWaitMs);
        // Checks the mode the lesson opened as, then goes back so the end-of-row checks start from
        // the home window.
        QCOMPARE(lesson()->course_mode, opensAs);
        emit home->SigHandleGoback();
        QTRY_VERIFY_WITH_TIMEOUT(!home->m_lessonWindow, kWaitMs);
    } else if (modalClass.isEmpty()) {
        // The reply was handled (on this thread, so to its end unless a
        // dialog is up).
        QTRY_VERIFY_WITH_TIMEOUT(OpeningFixture::logLines(QStringLiteral("进入了handleToLive")).size() > handledBefore,
                                 kWaitMs);
        // Events posted by the handler are drained before the checks below, so a dialog or window
        // they would create is seen.
        QVERIFY(flushPostedEvents());
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(!home->m_lessonWindow);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(seen.className, modalClass, kWaitMs);
        QVERIFY2(seen.texts.contains(modalText), qPrintable(seen.texts.join(QLatin1Char('|'))));
        QVERIFY(droppedDuringDialog);
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), kWaitMs);
        QVERIFY(!home->m_lessonWindow);
    }
    // Every row ends with the opening flag cleared and the guard free, whether a window opened, a
    // dialog showed or nothing happened.
    QTRY_VERIFY_WITH_TIMEOUT(!home->m_lessonOpening, kWaitMs);
    QVERIFY(home->m_lessonLock.tryLock());
    home->m_lessonLock.unlock();

    if (toLogin) {
        // After a 401, home is hidden and a new visible login window exists. It is hidden and home
        // shown again so the next-lesson check below can run.
        QVERIFY(home->isHidden());
        QVERIFY(!loginBefore);
        QVERIFY(m_fx.context()->m_loginWidget);
        QVERIFY(m_fx.context()->m_loginWidget->isVisible());
        m_fx.context()->m_loginWidget->hide();
        home->show();
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(home->isVisible(), kWaitMs);
    }

    // The home window can open the next lesson.
    m_fx.replyLessonInfo(m_goodReply);
    m_fx.server().clearRequests();
    // Every row ends by proving that a good reply still opens a recorded lesson.
    QVERIFY(openRecorded(home));
}

// The public-course command replaces the open video window during the dispatch itself: the
// QPointer is checked with no wait. The mode becomes 4 and the guard is free while the frame is
// open.
void TestLessonOpening::publicCourseOverOpenLesson()
{
    HomeWidget *home = m_fx.openHome();
    const QPointer<QVideDlg> lessonWindow = openRecorded(home);
    QVERIFY(lessonWindow);
    OpeningFixture::dispatch(QStringLiteral(R"({"oper":"topubreplay","lesson_id":"123","student_course_id":"9"})"));
    QVERIFY(!lessonWindow);
    const QPointer<zorv::OpenCourseFrame> frame = qobject_cast<zorv::OpenCourseFrame *>(home->m_lessonWindow.data());
    QVERIFY(frame);
    QCOMPARE(lesson()->course_mode, 4);
    // The lesson window took its guard with it: after the public course the
    // next lesson opens.
    QVERIFY(home->m_lessonLock.tryLock());
    home->m_lessonLock.unlock();
    OpeningFixture::dispatch(QStringLiteral(R"({"oper":"goback"})"));
    QTRY_VERIFY_WITH_TIMEOUT(!frame, kWaitMs);
    QVERIFY(openRecorded(home));
}

void TestLessonOpening::commandRecord()
{
    // A status 200 reply whose data is an empty string opens nothing. The test only counts the
    // lesson-information requests.
    HomeWidget *home = m_fx.openHome();
    // Replies that open nothing: only the requests matter here.
    m_fx.replyLessonInfo({{QStringLiteral("status_code"), 200}, {QStringLiteral("data"), QString()}});
    lesson()->lesson_id = QStringLiteral("3");
    lesson()->teach_type = QStringLiteral("1");

    // An unknown command changes only the class kind.
    QVERIFY(!home->onMessage(QStringLiteral(R"({"oper":"tosomething","lesson_id":"77","teach_type":"9"})")));
    QCOMPARE(lesson()->teach_type, QStringLiteral("9"));
    QCOMPARE(lesson()->lesson_id, QStringLiteral("3"));

    // A primary class's recorded lesson goes the normal way and keeps its kind.
    OpeningFixture::dispatch(
        QStringLiteral(R"({"oper":"torecord","lesson_id":"12","student_course_id":"5","teach_type":"2"})"));
    QVERIFY(m_fx.server().waitFor([&] { return m_fx.server().requests(OpeningFixture::kLessonInfoPath).size() == 1; }));
    QCOMPARE(lesson()->teach_type, QStringLiteral("2"));
    // course_mode 2 is set by the command even though this reply opens no window.
    QCOMPARE(lesson()->course_mode, 2);

    // Empty text, text that is no JSON object: the previous command again.
    int expected = 1;
    // Each of these four texts, "{}" included, makes onMessage return true and repeat the last
    // command. The request count goes 2, 3, 4, 5. lesson_id is cleared before each text, so seeing
    // "12" again shows it was refilled from that command.
    for (const QString &text : {QString(), QStringLiteral("no json"), QStringLiteral("[1,2]"), QStringLiteral("{}")}) {
        lesson()->lesson_id.clear();
        QVERIFY(home->onMessage(text));
        ++expected;
        QVERIFY(m_fx.server().waitFor(
            [&] { return m_fx.server().requests(OpeningFixture::kLessonInfoPath).size() == expected; }));
        const SchoolRequest last = m_fx.server().requests(OpeningFixture::kLessonInfoPath).constLast();
        QVERIFY2(last.query.contains(QStringLiteral("lesson_id=12&student_course_id=5")), qPrintable(last.query));
        QCOMPARE(lesson()->lesson_id, QStringLiteral("12"));
    }
}

void TestLessonOpening::toast()
{
    HomeWidget *home = m_fx.openHome();
    // A short tick keeps this test fast. The elapsed-time check below is tied to it.
    home->m_lessonTimings.toastTickMs = 200;
    QElapsedTimer clock;
    clock.start();
    OpeningFixture::dispatch(QStringLiteral(R"({"oper":"toast","data":"hi"})"));
    const QPointer<zorv::NoteDialog> toast = home->m_toast.data();
    QVERIFY(toast);
    QVERIFY(toast->isVisible());
    // The toast's first QLabel holds the text it shows.
    QCOMPARE(toast->findChild<QLabel *>()->text(), QStringLiteral("hi"));

    // A toast during the first one reuses it with the new text.
    OpeningFixture::dispatch(QStringLiteral(R"({"oper":"toast","data":"again"})"));
    // The same dialog object stays, carrying the new text.
    QCOMPARE(home->m_toast.data(), toast.data());
    QCOMPARE(toast->findChild<QLabel *>()->text(), QStringLiteral("again"));

    QTRY_VERIFY_WITH_TIMEOUT(!toast, kavolo::test::scaledMs(5000));
    QVERIFY(!home->m_toast);
    // The toast lived at least two ticks: 2 × 200 = 400 ms from the first dispatch.
    QVERIFY2(clock.elapsed() >= 2 * 200, qPrintable(QString::number(clock.elapsed())));
}

void TestLessonOpening::openUrls_data()
{
    QTest::addColumn<QString>("oper");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("opened");
    const QString refused;
    QTest::newRow("https address") << "open-url-abspath" << "https://x.example/" << "https://x.example/";
    QTest::newRow("http address") << "open-url-abspath" << "http://x.example/a?b=1" << "http://x.example/a?b=1";
    QTest::newRow("local file URL") << "open-url-abspath" << "file:///etc/passwd" << refused;
    QTest::newRow("local path") << "open-url-abspath" << "/etc/passwd" << refused;
    QTest::newRow("script") << "open-url-abspath" << "javascript:alert(1)" << refused;
    QTest::newRow("other scheme") << "open-url-abspath" << "smb://host/share" << refused;
    QTest::newRow("school path") << "open-resubmit" << "/help/1" << "<web>/help/1";
    QTest::newRow("another host through user info") << "open-resubmit" << "@evil.example/x" << refused;
    QTest::newRow("another host through the port") << "open-resubmit" << ".evil.example/x" << refused;
}

void TestLessonOpening::openUrls()
{
    QFETCH(QString, oper);
    QFETCH(QString, data);
    QFETCH(QString, opened);
    m_fx.openHome();
    OpeningFixture::dispatch(OpeningFixture::command({{QStringLiteral("oper"), oper}, {QStringLiteral("data"), data}}));
    // The fixture records opened addresses instead of launching them. An empty expected value
    // means nothing may be recorded.
    const QVector<QUrl> urls = OpeningFixture::openedUrls();
    if (opened.isEmpty()) {
        QVERIFY2(urls.isEmpty(), qPrintable(urls.value(0).toString()));
    } else {
        // The placeholder is swapped for the running server's base address, which has no trailing
        // slash.
        opened.replace(QStringLiteral("<web>"), m_fx.server().baseUrl());
        QCOMPARE(urls.size(), 1);
        QCOMPARE(urls.first(), QUrl(opened));
    }
}

void TestLessonOpening::backToLogin()
{
    HomeWidget *home = m_fx.openHome();
    // The course view must have a loaded page so the later navigation to the local blank page can
    // be observed.
    QVERIFY(QTest::qWaitFor([&] { return home->m_courseView->hasLoadedPage(); }, kWaitMs));
    // The classroom link serves on the port of the settings.
    const quint16 linkPort = kavolo::test::freeLoopbackPort();
    // The port is read from the config/pt setting. A free loopback port is chosen so the link does
    // not clash with anything else on the machine.
    m_fx.setSetting(QStringLiteral("config/pt"), QString::number(linkPort));
    OpeningFixture::dispatch(QStringLiteral(R"({"oper":"open-primary-class"})"));
    // Polls until the link accepts connections. Each poll may block for up to 2 s inside
    // portAccepts.
    QTRY_VERIFY_WITH_TIMEOUT(portAccepts(linkPort), kavolo::test::scaledMs(10000));
    const QPointer<zorv::QtLoginForm> loginBefore = m_fx.context()->m_loginWidget;

    OpeningFixture::Modal seen;
    bool homeShownDuringNotice = false;
    OpeningFixture::expectModal(&seen, [&](QWidget *modal) {
        homeShownDuringNotice = home->isVisible();
        OpeningFixture::clickButton(modal, QStringLiteral("BtnKnow"));
    });
    OpeningFixture::dispatch(QStringLiteral(R"({"oper":"tologin"})"));
    // Checked with no wait: the notice is shown and answered within the dispatch call.
    QCOMPARE(seen.className, QStringLiteral("zorv::QOffLineForm"));
    QVERIFY(seen.texts.contains(QStringLiteral("你已被迫下线，请重新登录")));
    // The notice appears while home is still visible. Home is hidden only after the button is
    // pressed.
    QVERIFY(homeShownDuringNotice);

    QVERIFY(home->isHidden());
    // Going back to login also shuts down the classroom link.
    QVERIFY(!portAccepts(linkPort));
    QVERIFY(!loginBefore);
    QVERIFY(m_fx.context()->m_loginWidget);
    QVERIFY(m_fx.context()->m_loginWidget->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(home->m_courseView->pageUrl().toString().endsWith(QStringLiteral("/aboutblank.html")),
                             kWaitMs);
    // Hidden so the login window does not remain visible into the next test.
    m_fx.context()->m_loginWidget->hide();
}

void TestLessonOpening::backToLoginOnlyOnce()
{
    HomeWidget *home = m_fx.openHome();
    OpeningFixture::Modal seen;
    // Lambdas without captures suffice here: only the class name is checked afterwards.
    OpeningFixture::expectModal(&seen, [](QWidget *modal) { OpeningFixture::clickButton(modal, "BtnKnow"); });
    OpeningFixture::dispatch(QStringLiteral(R"({"oper":"tologin"})"));
    QCOMPARE(seen.className, QStringLiteral("zorv::QOffLineForm"));
    m_fx.context()->m_loginWidget->hide();

    // Shown again, the window runs the return no second time; hidden, not at all.
    home->show();
    OpeningFixture::Modal second;
    OpeningFixture::expectModal(&second, [](QWidget *modal) { OpeningFixture::clickButton(modal, "BtnKnow"); }, 1000);
    OpeningFixture::dispatch(QStringLiteral(R"({"oper":"tologin"})"));
    // The command is handled inside the dispatch: its notice would have been
    // answered there. Whatever it posted is handled too.
    QVERIFY(flushPostedEvents());
    // Ends the modal hook so it cannot answer a dialog from later code in this test.
    stopModalAnswers();
    QVERIFY(second.className.isEmpty());

    // A new home window is opened and then hidden. With home hidden, "tologin" shows no notice and
    // leaves m_loggedOut false.
    m_fx.closeHome();
    home = m_fx.openHome();
    home->hide();
    OpeningFixture::Modal hidden;
    OpeningFixture::expectModal(&hidden, [](QWidget *modal) { OpeningFixture::clickButton(modal, "BtnKnow"); }, 1000);
    OpeningFixture::dispatch(QStringLiteral(R"({"oper":"tologin"})"));
    // The command is handled inside the dispatch: its notice would have been
    // answered there. Whatever it posted is handled too.
    QVERIFY(flushPostedEvents());
    stopModalAnswers();
    QVERIFY(hidden.className.isEmpty());
    QVERIFY(!home->m_loggedOut);
}

void TestLessonOpening::outSideNotice()
{
    OpeningFixture::Modal seen;
    OpeningFixture::expectModal(&seen, [](QWidget *modal) { OpeningFixture::clickButton(modal, "ok"); });
    // Called as a static method, so no home window is needed. Pressing "ok" must close the notice
    // and leave no modal widget behind.
    HomeWidget::showOutSideDialog(QStringLiteral("R"));
    QCOMPARE(seen.className, QStringLiteral("OutSideDialog"));
    QVERIFY(seen.texts.contains(QStringLiteral("踢出原因：R")));
    QVERIFY(!QApplication::activeModalWidget());
}

void TestLessonOpening::teardownBuildsNoHomeWindow()
{
    // Home is closed first. Building and tearing down lesson windows must not create a home
    // window, which the checks of m_homeWidget and HomeWidget::current() confirm.
    m_fx.closeHome();
    QVERIFY(!m_fx.context()->m_homeWidget);
    // Mode 2 is set so that the dialog is built as a recorded lesson.
    lesson()->course_mode = 2;
    // Constructs the dialog and destroys it at once, running its constructor and destructor with
    // no home window present.
    delete new QVideDlg;
    QVERIFY(!m_fx.context()->m_homeWidget);

    const QPointer<zorv::OpenCourseFrame> frame = new zorv::OpenCourseFrame;
    frame->handleGoBack();
    // The frame deletes itself after handleGoBack, so the QPointer becomes null without an
    // explicit delete.
    QTRY_VERIFY_WITH_TIMEOUT(!frame, kWaitMs);
    QVERIFY(!m_fx.context()->m_homeWidget);
    QVERIFY(!HomeWidget::current());
}

KAVOLO_PAGE_VIEW_TEST_MAIN(TestLessonOpening)
#include "tst_lessonopening.moc"
