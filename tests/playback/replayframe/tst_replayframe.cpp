// The replay frames against the local school server: the variant and its
// construction requests, the effect resources, the start from the lesson
// record and the play records, a lesson without video, the teacher-video
// menu, deletion while replies are outstanding, and a screenshot over a
// playing clip.
#include "cefview/qcefwebview.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "core/schoolhosts.h"
#include "entity/qlessoninfoent.h"
#include "fakeengine.h"
#include "include/proinclude/player/player.h"
#include "lessoncontext.h"
#include "pageviewmain.h"
#include "playback/liverecplayerframe.h"
#include "playback/liverecprimaryclass.h"
#include "playback/replaylogic.h"
#include "replaystage.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolpagebridge.h"
#include "schoolserver/schoolrecordedlesson.h"
#include "schoolserver/schoolreplaylesson.h"
#include "schoolserver/schoolreplayroutes.h"
#include "schoolserver/schoolserver.h"
#include "screenshots.h"
#include "testsupport.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <memory>

using kavolo::test::logSize;
using kavolo::test::SchoolConf;
using kavolo::test::SchoolRecordedLesson;
using kavolo::test::SchoolReplayLesson;
using kavolo::test::SchoolReplayRoutes;
using kavolo::test::SchoolReply;
using kavolo::test::SchoolRoute;
using kavolo::test::SchoolServer;
using zorv::LiveRecPlayerFrame;
using zorv::LiveRecPrimaryClass;
using zorv::ReplayFrameBase;
using zorv::ServerContext;

namespace shot = kavolo::test::shot;

namespace {

// Sent as the login token when the lesson context starts; constructionRequests expects these exact
// bytes as the Authorization header of the effects request.
const QString kToken = QStringLiteral("login-token-replay");
// Lesson 12 goes out as the string "12" in query strings and as the JSON number 12 in the
// comment-check body; resumeFromRecord uses 13 to stand for a record of some other lesson.
const QString kLessonId = QStringLiteral("12");
const QString kCourseId = QStringLiteral("7");
// Expected in every lesson query and, unchanged, inside the form-encoded chat body as
// "student_course_id=5".
const QString kStudentCourseId = QStringLiteral("5");
// Stage list with all three teacher videos, so every entry of the teacher menu has a video behind
// it.
const QStringList kThreeStages{QStringLiteral("major_first"), QStringLiteral("assistant_first"),
                               QStringLiteral("assistant_second")};

// The log from `from` (a size of log.txt taken before) on.
QString logText(qint64 from = 0)
{
    // Flushed first, so lines the logger still buffers are in log.txt before it is read; a line
    // written just now could otherwise be missed.
    el::Loggers::flushAll();
    QFile file(QStringLiteral("log.txt"));
    // A missing or unreadable log yields an empty string, so callers' contains() checks fail
    // instead of crashing.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // qMin keeps the seek inside the file if it is shorter than the size taken earlier; e.g. from
    // 5000 on a 3000-byte file reads from 3000, which gives nothing.
    file.seek(qMin(from, file.size()));
    return QString::fromUtf8(file.readAll());
}

} // namespace

// QtTest runs these slots in declaration order; init runs before each one and reinstalls the
// default routes and lesson, so a test only sees another lesson or route if it sets one itself.
// Each xxx_data slot adds rows, and its test runs once per row.
class TstReplayFrame : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void variants_data();
    void variants();
    void constructionRequests();
    void effectResources_data();
    void effectResources();
    void startWithoutRecord_data();
    void startWithoutRecord();
    void qualityFallback();
    void resumeFromRecord_data();
    void resumeFromRecord();
    void lessonWithoutVideo();
    void teacherMenuEntries();
    void switchTeacherVideo();
    void deleteWhileWaiting();
    void screenshotOverClip();

private:
    // Replaces the lesson in the shared context with one built from options; tests call it after
    // init to change the teach type, stages or quality.
    void loadLesson(const SchoolReplayLesson::Options &options);
    void loadLessonWithoutVideo();

    // One server for the whole run, started in initTestCase; its request log is cleared in init
    // and inside some tests so that waitForRequest matches only later requests.
    SchoolServer m_server;
    // Used to find the static folder, the x.gif that must never appear, and, as a fallback,
    // kavolo.ini.
    QString m_programDir;
};

// Runs once before all tests; if either QVERIFY fails here, QtTest runs none of the test
// functions.
void TstReplayFrame::initTestCase()
{
    m_programDir = QCoreApplication::applicationDirPath();
    QVERIFY(kavolo::test::startLessonContext(m_server, kToken));
    QString error;
    // serveLessonMedia fills error when it fails, and QVERIFY2 prints it.
    QVERIFY2(kavolo::test::serveLessonMedia(m_server, kavolo::test::RecordedMedia, &error), qPrintable(error));
}

void TstReplayFrame::init()
{
    // Requests from the previous test are dropped, so a wait cannot be satisfied by an old
    // request.
    m_server.clearRequests();
    // Defaults go in first; routes set afterwards, here and inside tests such as effectResources
    // and deleteWhileWaiting, give this test's answers for their paths.
    for (const auto &route : kavolo::test::SchoolConf::defaultRoutes())
        m_server.setRoute(route);
    m_server.setRoute(SchoolRecordedLesson::effects(m_server.baseUrl()));
    m_server.setRoute(SchoolReplayLesson::forumPage());
    m_server.setRoute(SchoolReplayRoutes::timeLine({}));
    // The context is reset before the default lesson is loaded, so every test starts from default
    // Options.
    kavolo::test::resetLessonContext();
    loadLesson(SchoolReplayLesson::Options());
}

void TstReplayFrame::loadLesson(const SchoolReplayLesson::Options &options)
{
    // The course page hands the class kind over with its replay request.
    loadReplayLesson(m_server, options);
}

void TstReplayFrame::loadLessonWithoutVideo()
{
    // An empty stage list, then video_data emptied, so the parsed lesson carries no video at all.
    QJsonObject data = SchoolReplayLesson::lessonData(m_server.baseUrl(), kLessonId, kCourseId, {});
    data.insert(QStringLiteral("video_data"), QJsonObject());
    zorv::QLessonInfoEnt *lesson = ServerContext::instance()->m_lessonInfo;
    lesson->AnalyzeJosnToEntity(SchoolRecordedLesson::lessonInfoBody(data));
    // Set after parsing, so it holds kStudentCourseId whatever the body carried.
    lesson->student_course_id = kStudentCourseId;
}

void TstReplayFrame::variants_data()
{
    QTest::addColumn<QString>("teachType");
    QTest::addColumn<bool>("primary");
    // Only the exact string "2" builds the primary frame; "2 " shows no trimming takes place, and
    // "1" or empty build the ordinary frame.
    QTest::newRow("2") << "2" << true;
    QTest::newRow("1") << "1" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("2 and a space") << "2 " << false;
}

void TstReplayFrame::variants()
{
    QFETCH(QString, teachType);
    QFETCH(bool, primary);
    SchoolReplayLesson::Options options;
    options.teachType = teachType;
    loadLesson(options);
    // Log size taken before building, so logText reads only the lines this build wrote.
    const qint64 logStart = logSize();
    FakeEngine engine;
    Stage stage(&engine);
    ReplayFrameBase *frame = stage.build();
    // Exactly one of the two casts succeeds, and which one depends on the row.
    QCOMPARE(qobject_cast<LiveRecPrimaryClass *>(frame) != nullptr, primary);
    QCOMPARE(qobject_cast<LiveRecPlayerFrame *>(frame) != nullptr, !primary);
    QCOMPARE(frame->objectName(), QStringLiteral("playerdialog"));
    QCOMPARE(frame->windowTitle(), QStringLiteral("Vantrel"));
    // The frame deletes itself when it is closed.
    QVERIFY(frame->testAttribute(Qt::WA_DeleteOnClose));
    // The lesson view's parent is not taken.
    QVERIFY(frame->parentWidget() == stage.host.get());
    // The class name that the start and end log lines of construction must contain.
    const QString name = primary ? QStringLiteral("LiveRecPrimaryClass") : QStringLiteral("LiveRecPlayerFrame");
    const QString log = logText(logStart);
    QVERIFY2(log.contains(QStringLiteral("初始化 %1！").arg(name)), qPrintable(log.right(2000)));
    QVERIFY(log.contains(QStringLiteral("初始化 %1 完成！").arg(name)));
    // The replay-type button exists only in the ordinary frame and the speed button only in the
    // primary one.
    QCOMPARE(stage.child<QPushButton>("btnRePlayType") != nullptr, !primary);
    QCOMPARE(stage.child<QPushButton>("speed1_2") != nullptr, primary);
}

void TstReplayFrame::constructionRequests()
{
    FakeEngine engine;
    Stage stage(&engine);
    stage.host->show();
    // Seconds before and after construction bracket the forum timestamp, with 2 seconds of slack
    // each way; e.g. before 1000 and after 1001 accept stamps 998 to 1003.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    stage.build();
    const qint64 after = QDateTime::currentSecsSinceEpoch();

    const QString forumPath = ServerContext::instance()->confValue(QStringLiteral("Forum"));
    // The forum path comes from the server configuration; the 30-second wait allows for the web
    // page to start loading.
    const auto forum = m_server.waitForRequest(forumPath, 30000);
    QVERIFY(forum);
    const qint64 stamp = forum->urlQuery().queryItemValue(QStringLiteral("zotimerv")).toLongLong();
    QVERIFY(stamp >= before - 2 && stamp <= after + 2);

    // Shared by the effects and tags checks; a failing QCOMPARE returns only from this lambda, so
    // the test is marked failed but the lines after the call still run.
    auto checkLessonQuery = [](const QUrlQuery &query) {
        QCOMPARE(query.queryItemValue(QStringLiteral("lesson_id")), kLessonId);
        QCOMPARE(query.queryItemValue(QStringLiteral("student_course_id")), kStudentCourseId);
        QCOMPARE(query.queryItemValue(QStringLiteral("student_lesson_token")), QStringLiteral("lesson-token-12"));
    };
    const auto effects = m_server.waitForRequest(SchoolConf::path(QStringLiteral("Effects")));
    QVERIFY(effects);
    QCOMPARE(effects->header("Authorization"), kToken.toUtf8());
    checkLessonQuery(effects->urlQuery());

    const auto timeLine = m_server.waitForRequest(SchoolReplayRoutes::timeLinePath());
    QVERIFY(timeLine);
    QCOMPARE(timeLine->urlQuery().queryItemValue(QStringLiteral("type")), QStringLiteral("major_first"));
    QCOMPARE(timeLine->urlQuery().queryItemValue(QStringLiteral("teaching_stage")), QStringLiteral("1"));

    const auto tags = m_server.waitForRequest(SchoolConf::path(QStringLiteral("ImportantTags")));
    QVERIFY(tags);
    checkLessonQuery(tags->urlQuery());
    QCOMPARE(tags->urlQuery().queryItemValue(QStringLiteral("type")), QStringLiteral("major_first"));
    QCOMPARE(tags->urlQuery().queryItemValue(QStringLiteral("per_page")), QStringLiteral("200"));

    const auto review = m_server.waitForRequest(SchoolConf::path(QStringLiteral("checkIsShowComment")));
    QVERIFY(review);
    // The comment check is a POST with a JSON body in which lesson_id is a number while
    // student_course_id stays a string.
    QCOMPARE(review->method, QByteArray("POST"));
    const QJsonObject body = review->bodyJson();
    QVERIFY(body.value(QStringLiteral("lesson_id")).isDouble());
    QCOMPARE(body.value(QStringLiteral("lesson_id")).toInt(), 12);
    QCOMPARE(body.value(QStringLiteral("student_course_id")).toString(), kStudentCourseId);

    const auto chat = m_server.waitForRequest(SchoolConf::path(QStringLiteral("getChatImg")));
    QVERIFY(chat);
    QCOMPARE(chat->method, QByteArray("POST"));
    QVERIFY(chat->header("Content-Type").startsWith("application/x-www-form-urlencoded"));
    // Compared byte for byte, so both the field order and the encoding are fixed.
    QCOMPARE(chat->body, QByteArray("lesson_id=12&student_course_id=5&student_lesson_token=lesson-token-12"));

    // Once the page has loaded, the login cookies go with its later requests.
    QCefWebView *view = stage.frame->findChild<QCefWebView *>();
    QVERIFY(view);
    // Requests are cleared only after loadFinished, so the forum request awaited next comes from
    // the reload and not from the first load.
    QSignalSpy loaded(view, &QCefWebView::loadFinished);
    QTRY_VERIFY_WITH_TIMEOUT(loaded.count() > 0, 30000);
    m_server.clearRequests();
    view->implementation()->reloadPage();
    const auto again = m_server.waitForRequest(forumPath, 30000);
    QVERIFY(again);
    const QByteArray cookies = again->header("Cookie");
    QVERIFY2(cookies.contains("zorv_edu_user_storage_user"), cookies.constData());
    QVERIFY2(cookies.contains("zorv_edu_user_storage_token"), cookies.constData());
}

void TstReplayFrame::effectResources_data()
{
    // Per row: the effects reply body and status, the files expected in the effects folder, and
    // the log line that must appear when nothing is stored.
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("logLine");
    const QString base = m_server.baseUrl();
    // Each named resource gives a .gif and a .wav file, so three names give six files.
    QTest::newRow("three") << SchoolRecordedLesson::effectsBody(base, {"sun", "moon", "rain"}) << 200
                           << QStringList{"sun.gif", "sun.wav", "moon.gif", "moon.wav", "rain.gif", "rain.wav"}
                           << QString();
    // "../x" gets no file at all, in the effects folder or in the program folder above it; only
    // cloud's pair is kept.
    QTest::newRow("parent folder") << SchoolRecordedLesson::effectsBody(base, {"../x", "cloud"}) << 200
                                   << QStringList{"cloud.gif", "cloud.wav"} << QString();
    // Addresses that are not web addresses point into the program's static folder; only sun's pair
    // is expected to be stored.
    QTest::newRow("file: and ftp: addresses")
        << SchoolRecordedLesson::nonWebEffectsBody(base, QDir(m_programDir).filePath(QStringLiteral("static"))) << 200
        << QStringList{"sun.gif", "sun.wav"} << QString();
    // Error rows expect an empty folder and the given log line instead.
    QTest::newRow("status 500") << QJsonObject{{"status_code", 500}, {"message", "boom"}} << 500 << QStringList{}
                                << QStringLiteral("远程资源下载失败！ ");
    QTest::newRow("data not an array") << QJsonObject{{"status_code", 200}, {"data", QJsonObject{{"a", 1}}}} << 200
                                       << QStringList{} << QStringLiteral("远程资源信息解析失败！ ");
}

void TstReplayFrame::effectResources()
{
    QFETCH(QJsonObject, body);
    QFETCH(int, status);
    QFETCH(QStringList, stored);
    QFETCH(QString, logLine);
    ServerContext *context = ServerContext::instance();
    QDir effectsDir(context->m_effectsDir);
    // The effects folder is emptied and recreated, so only files from this row's download count.
    effectsDir.removeRecursively();
    QDir().mkpath(context->m_effectsDir);
    // Removed first, so the final check sees only a file this row might have written.
    QFile::remove(QDir(m_programDir).filePath(QStringLiteral("x.gif")));
    const qint64 logStart = logSize();
    // Overrides the default effects route with this row's body and status.
    m_server.setRoute(SchoolRoute::json(SchoolConf::path(QStringLiteral("Effects")), body, status));

    FakeEngine engine;
    Stage stage(&engine);
    stage.build();
    QVERIFY(m_server.waitForRequest(SchoolConf::path(QStringLiteral("Effects"))));

    const QStringList files = SchoolRecordedLesson::effectPaths();
    // With nothing to store there is no file to wait for, so the test waits for the log line.
    if (stored.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(logText(logStart).contains(logLine), 10000);
        // The reply was handled; guards against a file written after it.
        QTest::qWait(300);
    } else {
        // Each expected file must appear within 20 seconds.
        for (const QString &name : stored)
            QTRY_VERIFY2_WITH_TIMEOUT(effectsDir.exists(name), qPrintable(name), 20000);
        // Every resource: its picture first, then its sound.
        QStringList order;
        // Only .gif and .wav requests count; every other request to the server is skipped.
        for (const auto &request : m_server.requests()) {
            if (request.path.endsWith(QLatin1String(".gif")))
                order << QStringLiteral("gif");
            else if (request.path.endsWith(QLatin1String(".wav")))
                order << QStringLiteral("wav");
        }
        QStringList expected;
        // One gif–wav pair for every two stored files; e.g. six files expect gif, wav, gif, wav,
        // gif, wav.
        for (int i = 0; i < stored.size() / 2; ++i)
            expected << QStringLiteral("gif") << QStringLiteral("wav");
        QCOMPARE(order, expected);
    }
    QStringList present = effectsDir.entryList(QDir::Files);
    // Both lists are sorted, so any extra or missing file fails regardless of order.
    present.sort();
    stored.sort();
    QCOMPARE(present, stored);
    QVERIFY(!QFile::exists(QDir(m_programDir).filePath(QStringLiteral("x.gif"))));
    Q_UNUSED(files)
}

void TstReplayFrame::startWithoutRecord_data()
{
    QTest::addColumn<QString>("teachType");
    QTest::newRow("ordinary") << "1";
    QTest::newRow("primary") << "2";
}

void TstReplayFrame::startWithoutRecord()
{
    QFETCH(QString, teachType);
    SchoolReplayLesson::Options options;
    options.teachType = teachType;
    options.stages = kThreeStages;
    loadLesson(options);
    FakeEngine engine;
    Stage stage(&engine);
    stage.build();
    QVERIFY(!engine.opens.isEmpty());
    // config/rate 2: the lecture's HD stream, from its start.
    QCOMPARE(engine.opens.last(), SchoolReplayLesson::streamUrl(m_server.baseUrl(), "major_first", "HD"));
    // Every start position must be 0, not only the last one.
    for (qint64 start : qAsConst(engine.startPositions))
        QCOMPARE(start, qint64(0));
    QCOMPARE(stage.child<QSlider>("volumSlider")->value(), 40);
    QCOMPARE(stage.child<QPushButton>("streamControlBtn")->text(), QStringLiteral("高清"));
}

void TstReplayFrame::qualityFallback()
{
    SchoolReplayLesson::Options options;
    options.sdOnly = true;
    loadLesson(options);
    // Rate 3 is asked for while the lesson has only an SD stream.
    ServerContext::instance()->setRate(3);
    FakeEngine engine;
    Stage stage(&engine);
    stage.build();
    const QString sd = SchoolReplayLesson::streamUrl(m_server.baseUrl(), "major_first", "SD");
    QCOMPARE(stage.child<QPushButton>("sdBtn")->property("play_url").toString(), sd);
    // The SD stream is opened once and no other stream is tried first.
    QCOMPARE(engine.opens, QStringList{sd});
    // The rate falls back to 1 and is written to the ini file too.
    QCOMPARE(ServerContext::instance()->getRate(), 1);
    // The ini lives in the context's program folder, or in the test binary's folder when that is
    // empty.
    QSettings ini(QDir(ServerContext::programDir().isEmpty() ? m_programDir : ServerContext::programDir())
                      .filePath(QStringLiteral("kavolo.ini")),
                  QSettings::IniFormat);
    QCOMPARE(ini.value(QStringLiteral("config/rate")).toString(), QStringLiteral("1"));
}

void TstReplayFrame::resumeFromRecord_data()
{
    QTest::addColumn<QString>("teachType");
    QTest::addColumn<int>("lessonId");
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<bool>("secondRecord");
    QTest::addColumn<qint64>("start");
    // Worked rows: a record at 61000 resumes at 59000, two seconds back; 1500, 119000, a kind-1
    // record, a primary lesson and lesson 13 all start at 0; of two matching records the first
    // one, at 61000, wins over the second one at 30000.
    QTest::newRow("ordinary resumes") << "1" << 12 << 0 << qint64(61000) << false << qint64(59000);
    QTest::newRow("too early to resume") << "1" << 12 << 0 << qint64(1500) << false << qint64(0);
    QTest::newRow("in the last second") << "1" << 12 << 0 << qint64(119000) << false << qint64(0);
    QTest::newRow("tutoring record") << "1" << 12 << 1 << qint64(61000) << false << qint64(0);
    QTest::newRow("primary starts over") << "2" << 12 << 0 << qint64(61000) << false << qint64(0);
    QTest::newRow("another lesson") << "1" << 13 << 0 << qint64(61000) << false << qint64(0);
    QTest::newRow("first of two wins") << "1" << 12 << 0 << qint64(61000) << true << qint64(59000);
}

void TstReplayFrame::resumeFromRecord()
{
    QFETCH(QString, teachType);
    QFETCH(int, lessonId);
    QFETCH(int, kind);
    QFETCH(qint64, position);
    QFETCH(bool, secondRecord);
    QFETCH(qint64, start);
    SchoolReplayLesson::Options options;
    options.teachType = teachType;
    options.stages = kThreeStages;
    loadLesson(options);
    zorv::LastPlayInfoSt record;
    record.courseId = 7;
    record.lessonId = lessonId;
    record.videoKind = kind;
    record.rateIndex = 2;
    // Each entry carries kind i; only the entry matching the record's kind has a nonzero position.
    for (int i = 0; i < 3; ++i)
        record.replayPositions[i] = zorv::ReplayPositionSt{i == kind ? position : 0, i};
    ServerContext *context = ServerContext::instance();
    context->m_playRecords.append(record);
    if (secondRecord) {
        // The second record differs only in its position and is appended after the first.
        record.replayPositions[kind].position = 30000;
        context->m_playRecords.append(record);
    }

    FakeEngine engine;
    Stage stage(&engine);
    stage.build();
    QVERIFY(!engine.opens.isEmpty());
    // Playback always begins on major_first, even when the record is of kind 1.
    QVERIFY(engine.opens.last().contains(QStringLiteral("stage=major_first")));
    QCOMPARE(engine.startPositions.last(), start);
}

void TstReplayFrame::lessonWithoutVideo()
{
    loadLessonWithoutVideo();
    QString shown;
    // Registered before build, since the message box appears while the frame is being built; the
    // callback gathers every label's text and then closes the box.
    kavolo::test::answerNextModal([&shown](QWidget *modal) {
        const auto labels = modal->findChildren<QLabel *>();
        for (QLabel *label : labels)
            shown += label->text();
        modal->close();
    });
    FakeEngine engine;
    Stage stage(&engine);
    stage.build();
    QVERIFY2(shown.contains(QStringLiteral("网络异常，没有重播数据")), qPrintable(shown));
    // Nothing is opened, yet the frame is built and stays visible inside the host.
    QVERIFY(engine.opens.isEmpty());
    QVERIFY(stage.frame);
    QVERIFY(stage.frame->isVisibleTo(stage.host.get()));
}

void TstReplayFrame::teacherMenuEntries()
{
    SchoolReplayLesson::Options options;
    options.stages = kThreeStages;
    loadLesson(options);
    {
        FakeEngine engine;
        Stage stage(&engine);
        stage.build();
        for (const char *name : {"btnMajor", "btnAssistantO", "btnAssistantT"})
            QVERIFY2(!stage.child<QPushButton>(name)->isHidden(), name);
        // With three stages the first assistant entry gets its own label; with two, both assistant
        // entries share one label and the third entry is hidden.
        QCOMPARE(stage.child<QPushButton>("btnAssistantO")->text(), QStringLiteral("辅导上回放"));
        QCOMPARE(stage.child<QPushButton>("btnRePlayType")->text(), QStringLiteral("授课回放"));
    }
    options.stages = QStringList{QStringLiteral("major_first"), QStringLiteral("assistant_first")};
    loadLesson(options);
    FakeEngine engine;
    Stage stage(&engine);
    stage.build();
    QVERIFY(!stage.child<QPushButton>("btnMajor")->isHidden());
    QVERIFY(!stage.child<QPushButton>("btnAssistantO")->isHidden());
    QVERIFY(stage.child<QPushButton>("btnAssistantT")->isHidden());
    QCOMPARE(stage.child<QPushButton>("btnAssistantO")->text(), QStringLiteral("辅导回放"));
    QCOMPARE(stage.child<QPushButton>("btnAssistantT")->text(), QStringLiteral("辅导回放"));
}

void TstReplayFrame::switchTeacherVideo()
{
    SchoolReplayLesson::Options options;
    options.stages = kThreeStages;
    loadLesson(options);
    FakeEngine engine;
    Stage stage(&engine);
    stage.host->show();
    ReplayFrameBase *frame = stage.build();
    QCefWebView *view = frame->findChild<QCefWebView *>();
    QSignalSpy loaded(view, &QCefWebView::loadFinished);
    QTRY_VERIFY_WITH_TIMEOUT(loaded.count() > 0, 30000);
    QVERIFY(m_server.waitForRequest(SchoolReplayRoutes::timeLinePath()));
    QVERIFY(m_server.waitForRequest(SchoolConf::path(QStringLiteral("ImportantTags"))));
    // Requests are cleared only after the page and its first timeline and tag requests, so the
    // waits below see only what the switch sends.
    m_server.clearRequests();

    // The current position is 600000 ms; the switch must store it as a record for kind 0 of lesson
    // 12 before the new stage starts from 0.
    stage.probe->setPosition(600000);
    engine.opens.clear();
    engine.startPositions.clear();
    // The switch must emit HideRightCtrl exactly once.
    QSignalSpy layout(frame, &ReplayFrameBase::HideRightCtrl);
    stage.child<QPushButton>("btnAssistantO")->click();

    const auto records = ServerContext::instance()->m_playRecords;
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().replayPositions[0].position, qint64(600000));
    QCOMPARE(records.first().replayPositions[0].kind, 0);
    QCOMPARE(records.first().lessonId, 12);
    QVERIFY(!engine.opens.isEmpty());
    QVERIFY(engine.opens.last().contains(QStringLiteral("stage=assistant_first")));
    QCOMPARE(engine.startPositions.last(), qint64(0));
    QCOMPARE(stage.child<QPushButton>("btnRePlayType")->text(), QStringLiteral("辅导上回放"));
    QCOMPARE(layout.count(), 1);

    auto timeLine = m_server.waitForRequest(SchoolReplayRoutes::timeLinePath());
    QVERIFY(timeLine);
    QCOMPARE(timeLine->urlQuery().queryItemValue(QStringLiteral("type")), QStringLiteral("assistant_first"));
    QCOMPARE(timeLine->urlQuery().queryItemValue(QStringLiteral("teaching_stage")), QStringLiteral("1"));
    const auto tags = m_server.waitForRequest(SchoolConf::path(QStringLiteral("ImportantTags")));
    QVERIFY(tags);
    QCOMPARE(tags->urlQuery().queryItemValue(QStringLiteral("type")), QStringLiteral("assistant_first"));
    // The page bridge must receive the chat-clearing message on the "default" channel within 10
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(kavolo::test::SchoolPageBridge::received(m_server, QStringLiteral("default")).contains(QStringLiteral("{\"oper\":\"open-clear-chat\",\"switch\":\"1\"}")),
                             10000);

    // The entry already playing does nothing.
    m_server.clearRequests();
    const int opens = engine.opens.size();
    stage.child<QPushButton>("btnAssistantO")->click();
    QCOMPARE(engine.opens.size(), opens);

    // The second assistant entry asks for teaching stage 2, and it sends exactly one timeline
    // request.
    stage.child<QPushButton>("btnAssistantT")->click();
    timeLine = m_server.waitForRequest(SchoolReplayRoutes::timeLinePath());
    QVERIFY(timeLine);
    QCOMPARE(timeLine->urlQuery().queryItemValue(QStringLiteral("type")), QStringLiteral("assistant_second"));
    QCOMPARE(timeLine->urlQuery().queryItemValue(QStringLiteral("teaching_stage")), QStringLiteral("2"));
    QCOMPARE(m_server.requests(SchoolReplayRoutes::timeLinePath()).size(), 1);
}

void TstReplayFrame::deleteWhileWaiting()
{
    // Both replies are held back for 4000 ms, so they are still outstanding when the frame is
    // deleted.
    m_server.setRoute(SchoolReplayRoutes::timeLine({}, 4000));
    SchoolRoute tags = SchoolRoute::json(SchoolConf::path(QStringLiteral("ImportantTags")),
                                         QJsonObject{{"status_code", 200}, {"data", QJsonObject()}});
    tags.reply.delayMs = 4000;
    m_server.setRoute(tags);
    FakeEngine engine;
    Stage stage(&engine);
    stage.build();
    QVERIFY(m_server.waitForRequest(SchoolReplayRoutes::timeLinePath()));
    QVERIFY(m_server.waitForRequest(SchoolConf::path(QStringLiteral("ImportantTags"))));
    QElapsedTimer timer;
    timer.start();
    // The QPointer in the stage turns null, and the deletion must finish within 10 seconds instead
    // of waiting for the replies.
    delete stage.frame.data();
    QVERIFY(!stage.frame);
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
    // The replies still come; nothing may reach the deleted frame. A request
    // of the test's own, sent now to the same slow route, is answered after
    // the frame's were.
    QNetworkAccessManager manager;
    // The unique_ptr is declared after the manager, so the reply is deleted before its manager at
    // the end of the test.
    std::unique_ptr<QNetworkReply> marker(
        manager.get(QNetworkRequest(QUrl(m_server.url(SchoolConf::path(QStringLiteral("ImportantTags")))))));
    QSignalSpy answered(marker.get(), &QNetworkReply::finished);
    // The 30-second wait leaves room for the 4000 ms delay of the frame's replies and this one.
    QVERIFY(answered.wait(30000));
    QCOMPARE(marker->error(), QNetworkReply::NoError);
    // What the frame's threads passed on to this thread has been handled.
    QVERIFY(kavolo::test::flushPostedEvents());
}

void TstReplayFrame::screenshotOverClip()
{
    SchoolReplayLesson::Options options;
    options.stages = kThreeStages;
    loadLesson(options);
    // A Stage without a FakeEngine plays the real clip, so the test waits until the player runs
    // past one second.
    Stage stage;
    stage.host->show();
    stage.build();
    zorv::QPlayerBase *engine = stage.player.m_curPlayer;
    QTRY_VERIFY_WITH_TIMEOUT(engine->isPlaying() && engine->position() > 1000, 60000);
    // The forum page is up and its script answers.
    stage.waitForPage(m_server);
    // The clip moves under the frame: the picture is not of one colour and
    // changes from one grab to a later one.
    QImage first;
    // The comma expression grabs anew on each retry and keeps that grab in first; it passes once
    // more than 5% of the picture varies.
    QTRY_VERIFY_WITH_TIMEOUT((first = stage.host->grab().toImage(), shot::variedShare(first) > 0.05), 30000);
    // Later grabs are compared with first until more than 0.5% of it has changed, which shows the
    // clip is moving under the frame.
    QTRY_VERIFY_WITH_TIMEOUT(shot::changedShare(first, stage.host->grab().toImage()) > 0.005, 30000);
    QVERIFY(kavolo::test::saveScreenshot(stage.host.get(), QStringLiteral("replayframe_playing")));
}

// The macro provides main for this test class, and the moc include supplies its meta-object code.
KAVOLO_PAGE_VIEW_TEST_MAIN(TstReplayFrame)
#include "tst_replayframe.moc"
