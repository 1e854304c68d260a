// The live lesson's heartbeat on the real road: the test build of the client
// (kavolo_testable, library engine) on the X display against the local school
// server. A new pupil logs in, the course page asks for a live lesson, the
// HTTP-FLV clip plays and the frame posts its heartbeat every 15 s; once the
// server answers a heartbeat with 401, playback stops, the lesson window goes
// and the home window comes back, and the pupil quits.
#include "clientroad.h"
#include "schoolserver/schoolcoursepages.h"
#include "schoolserver/schoollivelesson.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

using namespace kavolo::test;

namespace {

constexpr int kRunTimeoutMs = 150000;
const QString kHeartbeatPath = QStringLiteral("/api/video/heartbeat");

QJsonObject heartbeatReply(int status)
{
    return QJsonObject{{QStringLiteral("status_code"), status},
                       {QStringLiteral("message"), QStringLiteral("ok")},
                       {QStringLiteral("data"), QJsonObject()}};
}

} // namespace

class TestLiveHeartbeatRoad : public QObject
{
    Q_OBJECT

private slots:
    void heartbeatUntilLoginExpires();
};

void TestLiveHeartbeatRoad::heartbeatUntilLoginExpires()
{
    ClientRoad road(kRunTimeoutMs);
    SchoolServer &server = road.server;
    const ProgramFolder &folder = road.folder;
    QVERIFY(road.prepare());
    QVERIFY(road.serveLiveLesson());
    server.setRoute(SchoolRoute::json(kHeartbeatPath, heartbeatReply(200)));
    const QJsonArray steps = probe::login() + QJsonArray{
        probe::waitWindow(probe::kHomeWindow),                    // 5
        probe::waitWindow(QStringLiteral("zorv::QVideDlg")),
        probe::pause(6000),
        probe::screenshot(QStringLiteral("livereport-road-a")),
        probe::pause(2000),
        probe::screenshot(QStringLiteral("livereport-road-b")),                   // 10
        // The expired login brings the home window back; the pupil quits.
        probe::waitWindow(probe::kHomeWindow, 120000),            // 11
        probe::pause(1000),
        probe::trigger(QStringLiteral("退出")),
    };
    QVERIFY(road.start(steps));

    // Once the home window is up, the pupil picks the live lesson on the
    // course page.
    QVERIFY(road.stepDone(5));
    road.sendToCoursePage(
        QStringLiteral(R"({"oper":"tolive","lesson_id":"123","student_course_id":"5","teach_type":"1"})"));

    // The clip plays: two pictures two seconds apart differ.
    QVERIFY(road.stepDone(10));
    QVERIFY2(road.failedStep().isEmpty(), qPrintable(road.failedStep()));
    QVERIFY(!server.requests(QLatin1Char('/') + SchoolLiveLesson::hdPath()).isEmpty());
    const QImage first = road.shots.image(QStringLiteral("livereport-road-a"));
    const QImage second = road.shots.image(QStringLiteral("livereport-road-b"));
    QVERIFY(!first.isNull() && !second.isNull());
    QVERIFY(first != second);

    // Heartbeats every 15 s while it plays.
    QVERIFY(server.waitFor([&] { return server.requests(kHeartbeatPath).size() >= 2; }, 60000));
    const auto beats = server.requests(kHeartbeatPath);
    const qint64 gap = beats.at(0).time.msecsTo(beats.at(1).time);
    QVERIFY2(gap >= 13000 && gap <= 20000, qPrintable(QString::number(gap)));
    for (const SchoolRequest &beat : beats) {
        QCOMPARE(beat.method, QByteArray("POST"));
        QCOMPARE(beat.header("Authorization"), QByteArray("TOK"));
        QCOMPARE(beat.bodyJson().value(QStringLiteral("lesson_id")).toString(), QStringLiteral("123"));
    }
    QCOMPARE(road.stepsDone(), 11);

    // The login expires: the next heartbeat's answer ends the lesson.
    // Only heartbeats after the last one counted get the 401: that one may
    // still be waiting for its answer when the route changes.
    const QVector<SchoolRequest> counted = server.requests(kHeartbeatPath);
    const int beforeExpiry = counted.size();
    const QDateTime lastCounted = counted.constLast().time;
    server.setRoute(SchoolRoute::custom(kHeartbeatPath, [lastCounted](const SchoolRequest &request) {
        return SchoolReply::json(heartbeatReply(request.time > lastCounted ? 401 : 200));
    }));
    QVERIFY(road.client.waitForFinished(kRunTimeoutMs));
    QCOMPARE(road.client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(road.client.exitCode(), 0);
    QCOMPARE(road.stepsDone(), steps.size());
    QVERIFY2(road.failedStep().isEmpty(), qPrintable(road.failedStep()));
    // One heartbeat got the 401; none followed it.
    QCOMPARE(server.requests(kHeartbeatPath).size(), beforeExpiry + 1);

    // The lesson window went before the home window came back, and the
    // player was stopped after the 401.
    QString lastLesson;
    bool homeAfterLesson = false;
    for (const QJsonObject &event : folder.probeEvents()) {
        const QString className = event.value(QStringLiteral("class")).toString();
        const QString kind = event.value(QStringLiteral("event")).toString();
        if (className == QLatin1String("zorv::QVideDlg"))
            lastLesson = kind;
        if (className == probe::kHomeWindow && kind == QLatin1String("shown")
            && lastLesson == QLatin1String("hidden"))
            homeAfterLesson = true;
    }
    QCOMPARE(lastLesson, QStringLiteral("hidden"));
    QVERIFY(homeAfterLesson);
    QFile log(folder.filePath(QStringLiteral("log.txt")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    const int lastBeat = text.lastIndexOf(" 进入 handleHeartbeat。");
    QVERIFY(lastBeat >= 0);
    QVERIFY(text.indexOf("IN Stop player", lastBeat) > lastBeat);
}

QTEST_GUILESS_MAIN(TestLiveHeartbeatRoad)
#include "tst_liveheartbeatroad.moc"
