// A live lesson on the real road: the test build of the client
// (kavolo_testable) on the X display against the local school server. The
// pupil logs in as a new user would and opens the live lesson from the course
// page; the lesson's chat page relays the main teacher's live end, then the
// pupil's removal from the class. The probe answers the removal notice; the
// home window comes back and the lesson window goes.
#include "clientroad.h"
#include "schoolserver/schoolpagebridge.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

using namespace kavolo::test;

namespace {

constexpr int kRunTimeoutMs = 150000;
const QString kForumPage = QStringLiteral("forum");

} // namespace

class TestLiveRoomRoad : public QObject
{
    Q_OBJECT

private slots:
    void liveEndThenRemovedFromClass();
};

void TestLiveRoomRoad::liveEndThenRemovedFromClass()
{
    ClientRoad road(kRunTimeoutMs);
    SchoolServer &server = road.server;
    const ProgramFolder &folder = road.folder;
    QVERIFY(road.prepare());
    // The chat page is named so that the test can send it room messages.
    QVERIFY(road.serveLiveLesson(kForumPage));

    // The course page opens the live lesson; its chat page then tells that the
    // main teacher ended the live.
    road.sendToCoursePage(QStringLiteral(R"({"oper":"tolive","lesson_id":"123","student_course_id":"5","teach_type":"1"})"));
    server.queuePageMessages(kForumPage, {SchoolPageBridge::roomMessage(
                                             QStringLiteral("live_end"), QJsonObject{{QStringLiteral("teacher_type"), 1}})});

    const QJsonArray steps = probe::login() + QJsonArray{
        probe::waitWindow(QStringLiteral("zorv::QVideDlg")),                   // 5
        road.gate(QStringLiteral("ended")),                                    // once the end is handled
        probe::screenshot(QStringLiteral("liveroom-road-ended")),              // 7
        probe::waitWindow(probe::kHomeWindow),                 // 8: after the removal
        probe::pause(2000),
        probe::screenshot(QStringLiteral("liveroom-road-home")),
    };
    QVERIFY(road.start(steps));

    // The lesson window shows the ended live; then the teacher removes the pupil.
    QVERIFY(road.logShows(QStringLiteral("进入 handleLiveEnd")));
    road.openGate(QStringLiteral("ended"));
    QVERIFY(road.stepDone(7));
    server.queuePageMessages(kForumPage,
                             {SchoolPageBridge::roomMessage(QStringLiteral("out_side"),
                                                            QJsonObject{{QStringLiteral("message"), QStringLiteral("扰乱课堂")}})});
    QString failed;
    QVERIFY2(road.allStepsOk(steps, &failed), qPrintable(failed));

    // The live end reached the frame before the removal.
    QFile log(folder.filePath(QStringLiteral("log.txt")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(log.readAll());
    const int ended = written.indexOf(QStringLiteral("进入 handleLiveEnd"));
    const int removed = written.indexOf(QStringLiteral("进入 handleOutSide"));
    QVERIFY(ended >= 0);
    QVERIFY(removed > ended);

    // The notice with the reason, answered; then the home window, and the
    // lesson window gone for good.
    int noticeAt = -1;
    int homeAt = -1;
    QString lastLessonEvent;
    const QList<QJsonObject> events = folder.probeEvents();
    for (int i = 0; i < events.size(); ++i) {
        const QJsonObject &event = events.at(i);
        const QString kind = event.value(QStringLiteral("event")).toString();
        const QString className = event.value(QStringLiteral("class")).toString();
        if (kind == QLatin1String("modal")
            && event.value(QStringLiteral("texts")).toArray().contains(QStringLiteral("踢出原因：扰乱课堂"))) {
            QVERIFY(!event.value(QStringLiteral("answered")).toString().isEmpty());
            noticeAt = i;
        }
        if (noticeAt >= 0 && kind == QLatin1String("shown") && className == probe::kHomeWindow)
            homeAt = i;
        if (className == QLatin1String("zorv::QVideDlg"))
            lastLessonEvent = kind;
    }
    QVERIFY(noticeAt >= 0);
    QVERIFY(homeAt > noticeAt);
    QCOMPARE(lastLessonEvent, QStringLiteral("hidden"));
    const QImage endedShot = road.shots.image(QStringLiteral("liveroom-road-ended"));
    const QImage homeShot = road.shots.image(QStringLiteral("liveroom-road-home"));
    // The lesson window, playing or with the ended live's picture (the end
    // may reach it before or after the picture).
    QVERIFY2(roadshot::showsLessonWindow(endedShot), shot::describe(endedShot).constData());
    QVERIFY2(roadshot::showsHomeWindow(homeShot), shot::describe(homeShot).constData());

    // The client is still running and answers a normal end.
    QCOMPARE(road.client.state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestLiveRoomRoad)
#include "tst_liveroomroad.moc"
