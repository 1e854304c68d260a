// Room events on the real road: the test build of the client (kavolo_testable)
// on the X display against the local school server. The pupil logs in and the
// course page opens a recorded lesson; then the course page relays a praise
// effect, a red packet and a question from the class. The lesson window shows
// the overlay and the red packet over the video; the quiz page is fetched and
// answered when it asks for its question, and its class test folds it away.
// A second question after the class test opens the quiz page again in the
// same view, and that page too asks for its question and gets it.
#include "clientroad.h"
#include "schoolserver/schoolcoursepages.h"
#include "schoolserver/schoolpagebridge.h"
#include "schoolserver/schoolquizpage.h"
#include "schoolserver/schoolrecordedlesson.h"
#include "screenshots.h"
#include "testsupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QUrlQuery>

using namespace kavolo::test;

namespace {

constexpr int kRunTimeoutMs = 120000;
const QString kQuizPath = QStringLiteral("/watch-video/question");
using probe::waitWidget;
using probe::waitWindow;

} // namespace

class TestRoomEventsRoad : public QObject
{
    Q_OBJECT

private slots:
    void effectRedPacketAndQuestion();
};

void TestRoomEventsRoad::effectRedPacketAndQuestion()
{
    ClientRoad road(kRunTimeoutMs);
    SchoolServer &server = road.server;
    const ProgramFolder &folder = road.folder;
    QVERIFY(road.prepare());
    QVERIFY(road.serveRecordedLesson());
    server.setRoute(SchoolQuizPage::route());
    QJsonObject lesson = SchoolRecordedLesson::lessonData(server.baseUrl(), QStringLiteral("12"), QStringLiteral("5"));
    lesson.insert(QStringLiteral("course_mode"), 2);
    server.setRoute(SchoolRoute::json(QStringLiteral("/api/video/lessonInfo"), SchoolRecordedLesson::lessonInfoBody(lesson)));
    // The praise picture, as the effect downloads leave it.
    QVERIFY(writeFile(folder.filePath(QStringLiteral("Effects/praise.gif")),
                      readFile(QDir(binDir()).filePath(QStringLiteral("Effects/Congratulations.gif")))));

    const QJsonArray steps = probe::login() + QJsonArray{
        waitWindow(probe::kHomeWindow),          // 5: the lesson is sent
        waitWindow(QStringLiteral("zorv::QVideDlg")),            // 6: the room events are sent
        waitWidget(QStringLiteral("zorv::SEffectDialog")),       // 7
        waitWidget(QStringLiteral("zorv::RedPacketDialog")),     // 8
        probe::pause(400),
        probe::screenshot(QStringLiteral("roomevents-road-effect")),
        waitWidget(QStringLiteral("zorv::LiveQuiz")),            // 11: the quiz page asks
        probe::pause(1500),
        probe::screenshot(QStringLiteral("roomevents-road-quiz")),
        waitWidget(QStringLiteral("zorv::LiveQuiz"), false),     // 14: its class test folds it away
        // The praise overlay has ended its animation and gone: the view no longer changes for it.
        waitWidget(QStringLiteral("zorv::SEffectDialog"), false),
        probe::screenshot(QStringLiteral("roomevents-road-folded")),  // 16
        waitWidget(QStringLiteral("zorv::LiveQuiz")),            // 17: the second question
    };
    QVERIFY(road.start(steps));

    QVERIFY(road.stepDone(5));
    road.sendToCoursePage(QStringLiteral(R"({"oper":"torecord","lesson_id":"12","student_course_id":"5","teach_type":"1"})"));
    QVERIFY(road.stepDone(6));
    const QJsonObject question{{"exercise", QJsonObject{{"exercise_id", "88"}, {"name", "分数"}}}};
    server.queuePageMessages(
        SchoolCoursePages::kCoursePage,
        {SchoolPageBridge::roomMessage(
             QStringLiteral("special_effect"),
             QJsonObject{{"uuid", "praise"}, {"type", 1}, {"gif_url", server.baseUrl() + "/fx/praise.gif"}}),
         SchoolPageBridge::roomMessage(
             QStringLiteral("red_packets"),
             QJsonObject{{"red_packet_id", "rp-1"}, {"teacher_name", "王老师"}, {"teacher_avatar", ""}})});
    // The question once the overlay is on the screenshot (the quiz covers the view).
    QVERIFY(road.stepDone(10));
    road.sendToCoursePage(SchoolPageBridge::roomMessage(QStringLiteral("question"), question));

    // The quiz page is fetched with the time and both flags clear.
    const auto quizGet = server.waitForRequest(kQuizPath, kRunTimeoutMs);
    QVERIFY(quizGet);
    QVERIFY2(quizGet->query.endsWith(QStringLiteral("&is_answered=0&byButton=0")), qPrintable(quizGet->query));

    // The page asks for its question and gets the record of the lesson.
    server.queuePageMessages(SchoolQuizPage::kPageName, {QStringLiteral(R"({"oper":"get-question"})")});
    QVERIFY(server.waitFor([&] { return !SchoolPageBridge::received(server, SchoolQuizPage::kPageName).isEmpty(); },
                           kRunTimeoutMs));
    const QJsonObject record =
        QJsonDocument::fromJson(SchoolPageBridge::received(server, SchoolQuizPage::kPageName).first().toUtf8()).object();
    QCOMPARE(record.value(QStringLiteral("oper")).toString(), QStringLiteral("question"));
    QCOMPARE(record.value(QStringLiteral("lessonId")).toString(), QStringLiteral("12"));
    QCOMPARE(record.value(QStringLiteral("student_course_id")).toString(), QStringLiteral("5"));
    QCOMPARE(record.value(QStringLiteral("live")).toBool(), true);
    QCOMPARE(QUrl::fromPercentEncoding(record.value(QStringLiteral("data")).toString().toLatin1()),
             QString::fromUtf8(QJsonDocument(question).toJson(QJsonDocument::Compact)));

    QVERIFY(road.stepDone(13));
    server.queuePageMessages(SchoolQuizPage::kPageName,
                             {QStringLiteral(R"({"oper":"minTest","countdown":90,"name":"分数"})")});

    // After the class test blanked the quiz view, a second question loads the
    // quiz page into it again; the page asks and gets the second question.
    QVERIFY(road.stepDone(16));
    server.clearRequests();
    const QJsonObject second{{"exercise", QJsonObject{{"exercise_id", "93"}, {"name", "小数"}}}};
    road.sendToCoursePage(SchoolPageBridge::roomMessage(QStringLiteral("question"), second));
    QVERIFY(server.waitForRequest(kQuizPath, kRunTimeoutMs));
    server.queuePageMessages(SchoolQuizPage::kPageName, {QStringLiteral(R"({"oper":"get-question"})")});
    QVERIFY2(server.waitFor([&] { return !SchoolPageBridge::received(server, SchoolQuizPage::kPageName).isEmpty(); },
                            kRunTimeoutMs),
             "the quiz page after the class test did not get its question");
    const QJsonObject secondRecord =
        QJsonDocument::fromJson(SchoolPageBridge::received(server, SchoolQuizPage::kPageName).first().toUtf8()).object();
    QCOMPARE(secondRecord.value(QStringLiteral("oper")).toString(), QStringLiteral("question"));
    QCOMPARE(QUrl::fromPercentEncoding(secondRecord.value(QStringLiteral("data")).toString().toLatin1()),
             QString::fromUtf8(QJsonDocument(second).toJson(QJsonDocument::Compact)));
    QString failed;
    QVERIFY2(road.allStepsOk(steps, &failed), qPrintable(failed));

    // The overlay and the red packet lie over the video (left of the panel).
    const QList<QJsonObject> widgets = folder.probeEvents(QStringLiteral("widget"));
    QCOMPARE(widgets.size(), 4);
    for (int i = 0; i < 2; ++i) {
        const QJsonArray geometry = widgets.at(i).value(QStringLiteral("geometry")).toArray();
        QVERIFY(geometry.at(2).toInt() > 0 && geometry.at(3).toInt() > 0);
        QVERIFY2(geometry.at(0).toInt() + geometry.at(2).toInt() <= 1280 * 1036 / 1280,
                 QJsonDocument(widgets.at(i)).toJson().constData());
    }

    // The pictures of this run: the praise overlay (its orange frame and
    // banner) over the lesson; the quiz page over the whole view; the clip
    // once the quiz folded away, without the overlay.
    const QImage effect = road.shots.image(QStringLiteral("roomevents-road-effect"));
    const QImage quiz = road.shots.image(QStringLiteral("roomevents-road-quiz"));
    const QImage folded = road.shots.image(QStringLiteral("roomevents-road-folded"));
    const QColor frameOrange(237, 165, 10);
    const QColor bannerOrange(255, 89, 54);
    const QColor clipRed(209, 30, 5);
    // The overlay's frame: its top band over the clip's red top bar.
    const QRectF overlay(0.18, 0.14, 0.45, 0.045);
    const QRectF banner(0.2, 0.85, 0.4, 0.05);
    const QRectF clipLeft(0.01, 0.2, 0.12, 0.3);
    const QRectF view(0.02, 0.1, 0.78, 0.8);
    QVERIFY2(shot::colourShare(effect, frameOrange, 60, overlay) > 0.7, shot::describe(effect).constData());
    QVERIFY2(shot::colourShare(effect, bannerOrange, 60, banner) > 0.3, shot::describe(effect).constData());
    QVERIFY2(shot::meanLightness(quiz, view) > 225, shot::describe(quiz).constData());
    QVERIFY2(shot::colourShare(quiz, clipRed, 60, clipLeft) < 0.01, shot::describe(quiz).constData());
    QVERIFY2(shot::colourShare(folded, clipRed, 60, clipLeft) > 0.5, shot::describe(folded).constData());
    QVERIFY2(shot::colourShare(folded, frameOrange, 60, overlay) < 0.3, shot::describe(folded).constData());
    QVERIFY2(shot::colourShare(folded, bannerOrange, 60, banner) < 0.3, shot::describe(folded).constData());
}

QTEST_GUILESS_MAIN(TestRoomEventsRoad)
#include "tst_roomeventsroad.moc"
