// Hand-up and the lesson review on the real road: the test build of the client
// (kavolo_testable) on the X display against the local school server. The
// pupil logs in and opens the live lesson from the course page; the chat page
// opens hand-up and the probe raises the hand; then the tutor ends the live
// while the server offers the review. The probe rates both teachers and sends
// the review; the live-ended dialog follows and the report poll begins.
#include "clientroad.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoollivelesson.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTest>

using namespace kavolo::test;

namespace {

constexpr int kRunTimeoutMs = 200000;

} // namespace

class TestLiveReviewRoad : public QObject
{
    Q_OBJECT

private slots:
    void handUpThenReviewAtTheEnd();
};

void TestLiveReviewRoad::handUpThenReviewAtTheEnd()
{
    ClientRoad road(kRunTimeoutMs);
    SchoolServer &server = road.server;
    const ProgramFolder &folder = road.folder;
    QVERIFY(road.prepare());
    QVERIFY(road.serveLiveLesson(SchoolLiveLesson::forumName()));
    server.setRoute(SchoolRoute::json(SchoolConf::path(QStringLiteral("checkIsShowComment")),
                                      QJsonObject{{QStringLiteral("status_code"), 200},
                                                  {QStringLiteral("data"),
                                                   QJsonObject{{QStringLiteral("is_show"), QStringLiteral("1")}}}}));

    // The course page opens the live lesson; its chat page opens hand-up.
    road.sendToCoursePage(QStringLiteral(R"({"oper":"tolive","lesson_id":"123","student_course_id":"5","teach_type":"1"})"));
    server.queuePageMessages(SchoolLiveLesson::forumName(),
                             {SchoolLiveLesson::roomMessage(QStringLiteral("open_hand_up"),
                                       QJsonObject{{QStringLiteral("hand_up_id"), QStringLiteral("77")}})});

    const QJsonArray steps = probe::login() + QJsonArray{
        probe::waitWindow(QStringLiteral("zorv::QVideDlg")),                                // 5
        road.gate(QStringLiteral("handUpOpen")),                                            // hand-up opened
        // The raise button shows while the pointer is over the lesson.
        probe::hover(QStringLiteral("hand")),
        probe::pause(300),
        probe::click(QStringLiteral("hand")),                                               // 9
        probe::pause(2000),
        probe::screenshot(QStringLiteral("livereview-road-hand")),                          // 11
        probe::waitWindow(QStringLiteral("zorv::Review")),                                  // 12: after live_end
        probe::pause(1500),
        probe::click(QStringLiteral("start5Btn")),
        probe::click(QStringLiteral("start5Btn_2")),
        probe::screenshot(QStringLiteral("livereview-road-review")),
        probe::click(QStringLiteral("sendMsgBtn")),
        probe::waitWindow(QStringLiteral("zorv::LiveEndDialog")),
        probe::pause(5000),
        probe::screenshot(QStringLiteral("livereview-road-ended")),
    };
    // The review is the pupil's to answer, not the probe's.
    QProcessEnvironment leave;
    leave.insert(QStringLiteral("KAVOLO_TEST_LEAVE"), QStringLiteral("zorv::Review"));
    QVERIFY(road.start(steps, leave));

    // The raised hand reaches the server.
    QVERIFY(road.logShows(QStringLiteral("进入 handleOpenHandUp")));
    road.openGate(QStringLiteral("handUpOpen"));
    QVERIFY(road.stepDone(11));
    const auto handUp = server.waitForRequest(SchoolConf::path(QStringLiteral("HandUp")), 10000);
    QVERIFY(handUp);
    QCOMPARE(handUp->bodyJson(), (QJsonObject{{QStringLiteral("lesson_id"), QStringLiteral("123")},
                                              {QStringLiteral("hand_up_id"), 77},
                                              {QStringLiteral("student_course_id"), QStringLiteral("5")},
                                              {QStringLiteral("student_lesson_token"), QStringLiteral("SLT")}}));

    // The tutor ends the live: the review, then the end dialog and the poll.
    server.clearRequests();
    server.queuePageMessages(SchoolLiveLesson::forumName(),
                             {SchoolLiveLesson::roomMessage(QStringLiteral("live_end"),
                                       QJsonObject{{QStringLiteral("teacher_type"), QStringLiteral("2")}})});
    QString failed;
    QVERIFY2(road.allStepsOk(steps, &failed), qPrintable(failed));

    const auto comment = server.waitForRequest(SchoolConf::path(QStringLiteral("AddLessonComment")), 10000);
    QVERIFY(comment);
    const QJsonObject body = comment->bodyJson();
    QCOMPARE(body.value(QStringLiteral("major_teacher_star")).toInt(), 5);
    QCOMPARE(body.value(QStringLiteral("assistant_teacher_star")).toInt(), 5);
    QCOMPARE(body.value(QStringLiteral("lesson_id")).toInt(), 123);
    const QString reportPath = SchoolConf::path(QStringLiteral("ReportStatus"));
    QVERIFY(server.waitFor([&] { return server.requests(reportPath).size() >= 2; }, 10000));
    // The poll began only after the review was sent.
    QVERIFY(server.requests(reportPath).first().time >= comment->time);

    // The review was left to the steps; the end dialog came after it.
    int reviewAt = -1;
    int endAt = -1;
    const QList<QJsonObject> events = folder.probeEvents();
    for (int i = 0; i < events.size(); ++i) {
        const QJsonObject &event = events.at(i);
        const QString className = event.value(QStringLiteral("class")).toString();
        if (event.value(QStringLiteral("event")).toString() != QLatin1String("shown"))
            continue;
        if (className == QLatin1String("zorv::Review") && reviewAt < 0)
            reviewAt = i;
        if (className == QLatin1String("zorv::LiveEndDialog") && endAt < 0)
            endAt = i;
    }
    QVERIFY(reviewAt >= 0);
    QVERIFY(endAt > reviewAt);
    for (const QString &name : {QStringLiteral("livereview-road-hand"), QStringLiteral("livereview-road-review"),
                                QStringLiteral("livereview-road-ended")})
        QVERIFY(QFile::exists(road.shots.filePath(name)));
    QCOMPARE(road.client.state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestLiveReviewRoad)
#include "tst_livereviewroad.moc"
