// Replays on the real road: the test build of the client (kavolo_testable) on
// the X display against the local school server. A new pupil logs in and the
// course page sends "toreplay"; then
// - the pupil switches the replay to SD: the SD clip plays on from about where
//   the HD one was, and the choice is kept in kavolo.ini;
// - an effect on the time line at 3 s shows over the video, which goes on;
// - the whole replay: the red packet at 4 s is opened and the video resumed,
//   the answer sheet at 9 s is answered and closed, heartbeats go out while
//   the video plays, and going back brings the home window.
#include "clientroad.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolcoursepages.h"
#include "schoolserver/schoolpagebridge.h"
#include "schoolserver/schoolrecordedlesson.h"
#include "schoolserver/schoolreplaylesson.h"
#include "schoolserver/schoolreplayroutes.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

#include <functional>

using namespace kavolo::test;
using namespace kavolo::test::probe;

namespace {

constexpr int kRunTimeoutMs = 240000;
// The media clock may run a little ahead of the clip's first request.
constexpr qint64 kClockSlackMs = 1000;
const QString kLessonId = QStringLiteral("12");
const QString kCourseId = QStringLiteral("7");
// The pupil of SchoolLogin's replies.
const QString kUserId = QStringLiteral("10086");
const QString kHeartbeatPath = QStringLiteral("/api/video/heartbeat");
const QString kRoadClip = QStringLiteral("/recorded/road.mp4");

QJsonObject playTime()
{
    return probe::op(QStringLiteral("text"), {{QStringLiteral("object"), QStringLiteral("timeLabel")}});
}

// Until the play time shown moves on from what it showed at this step.
QJsonObject playTimeMoves()
{
    return probe::op(QStringLiteral("waitText"), {{QStringLiteral("object"), QStringLiteral("timeLabel")},
                                                  {QStringLiteral("changed"), true},
                                                  {QStringLiteral("timeoutMs"), probe::kStepTimeoutMs}});
}

// "01:05" or "00:01:05" as seconds; -1 for anything else.
int secondsOf(const QString &shown)
{
    const QStringList parts = shown.trimmed().split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.size() > 3)
        return -1;
    int seconds = 0;
    for (const QString &part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok)
            return -1;
        seconds = seconds * 60 + value;
    }
    return seconds;
}

// One client run against a replay lesson (lesson 12 of course 7) on the
// school server; the course page asks for it as soon as it has loaded.
struct ReplayRoad : ClientRoad
{
    ReplayRoad()
        : ClientRoad(kRunTimeoutMs)
    {
    }

    bool prepare(const SchoolReplayLesson::Options &options)
    {
        SchoolRecordedLesson lesson(media.path());
        QString error;
        if (!lesson.makeMedia(&error) || !lesson.makeRoadClip(&error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        if (!ClientRoad::prepare())
            return false;
        server.setStaticDir(media.path());
        // The effect resources the frame stores at its start (as <uuid>.<ext>).
        server.setRoute(SchoolRecordedLesson::effects(server.baseUrl(), {QStringLiteral("good_answer")}));
        server.setRoute(SchoolReplayLesson::forumPage());
        server.setRoute(SchoolReplayLesson::lessonInfo(server.baseUrl(), kLessonId, kCourseId, options));
        server.setRoute(SchoolReplayRoutes::timeLine({}));
        server.setRoute(SchoolRoute::json(SchoolConf::path(QStringLiteral("checkIsShowComment")),
                                          QJsonObject{{QStringLiteral("status_code"), 200},
                                                      {QStringLiteral("message"), QStringLiteral("ok")},
                                                      {QStringLiteral("data"),
                                                       QJsonObject{{QStringLiteral("is_show"), QStringLiteral("0")}}}}));
        sendToCoursePage(QStringLiteral(R"({"oper":"getcookie"})"));
        sendToCoursePage(QStringLiteral(R"({"oper":"toreplay","lesson_id":"%1","student_course_id":"%2","teach_type":"%3"})")
                             .arg(kLessonId, kCourseId, options.teachType));
        return true;
    }

    // Starts the client with these steps; true once every step ran and
    // succeeded and no box told of a failure, else what went wrong.
    // `meanwhile` runs once the client has started (it opens the steps'
    // gates) and tells what it waited for in vain, if anything.
    bool run(const QJsonArray &steps, QString *failed, const std::function<QString()> &meanwhile = {})
    {
        if (!start(steps)) {
            *failed = QStringLiteral("the client did not start");
            return false;
        }
        if (meanwhile) {
            *failed = meanwhile();
            if (!failed->isEmpty())
                return false;
        }
        if (!allStepsOk(steps, failed))
            return false;
        *failed = failureShown();
        return failed->isEmpty();
    }

    // The play time the lesson window showed at a "text" step, in seconds.
    int shownSeconds(int index) const
    {
        return secondsOf(stepEvent(index).value(QStringLiteral("text")).toString());
    }

    // The boxes the probe answered: none may tell of a failure.
    QString failureShown() const
    {
        for (const QJsonObject &modal : folder.probeEvents(QStringLiteral("modal"))) {
            const QString shown = QString::fromUtf8(QJsonDocument(modal).toJson(QJsonDocument::Compact));
            for (const char *failure : {"网络异常", "失败", "没有播放数据"}) {
                if (shown.contains(QString::fromUtf8(failure)))
                    return shown;
            }
        }
        return {};
    }

    QString logText() const
    {
        QFile log(folder.filePath(QStringLiteral("log.txt")));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

    // The first request of the clip marks the start of play.
    std::optional<SchoolRequest> clipStart(const QString &path) const
    {
        const QVector<SchoolRequest> clip = server.requests(path);
        if (clip.isEmpty())
            return std::nullopt;
        return clip.first();
    }

    bool keptPicture(const QString &name) const
    {
        return QFile::exists(shots.filePath(name));
    }
};

qint64 msAfter(const SchoolRequest &start, const SchoolRequest &later)
{
    return start.time.msecsTo(later.time);
}

} // namespace

class TestReplayRoad : public QObject
{
    Q_OBJECT

private slots:
    void switchToStandardDefinition();
    void effectOverPlayingReplay();
    void wholeReplay();
};

void TestReplayRoad::switchToStandardDefinition()
{
    ReplayRoad road;
    QVERIFY(road.prepare(SchoolReplayLesson::Options()));
    // The last choice was HD.
    QVERIFY(road.folder.writeSettings({{QStringLiteral("config/rate"), QStringLiteral("2")}}));
    const QJsonArray steps = probe::login() + QJsonArray{
        waitWindow(QStringLiteral("zorv::QVideDlg")),                 // 5
        // A while into the HD clip: its time shows 6 s or more.
        probe::op(QStringLiteral("waitText"), {{QStringLiteral("object"), QStringLiteral("timeLabel")},
                                               {QStringLiteral("matches"), QStringLiteral("^(00:)?00:(0[6-9]|[1-5][0-9])$")},
                                               {QStringLiteral("timeoutMs"), 120000}}),
        playTime(),                                                // 7: on HD
        // The pointer over the video brings the control bar.
        hover(QStringLiteral("playerdialog")),
        pause(500),
        click(QStringLiteral("streamControlBtn")),
        pause(800),
        screenshot(QStringLiteral("replay-road-quality")),
        click(QStringLiteral("sdBtn")),                            // 13
        pause(4000),
        playTime(),                                                // 15: on SD
        screenshot(QStringLiteral("replay-road-sd")),
    };
    QString failed;
    QVERIFY2(road.run(steps, &failed), qPrintable(failed));

    const QString hdPath = QLatin1Char('/') + SchoolRecordedLesson::hdPath();
    const QString sdPath = QLatin1Char('/') + SchoolRecordedLesson::sdPath();
    const std::optional<SchoolRequest> hd = road.clipStart(hdPath);
    const std::optional<SchoolRequest> sd = road.clipStart(sdPath);
    QVERIFY(hd);
    QVERIFY(sd);
    // SD only once it was chosen, after the HD clip had played what it showed.
    const int before = road.shownSeconds(7);
    const int after = road.shownSeconds(15);
    QVERIFY2(before >= 6, qPrintable(road.stepEvent(7).value(QStringLiteral("text")).toString()));
    QVERIFY2(msAfter(*hd, *sd) >= before * 1000 - kClockSlackMs, qPrintable(QString::number(msAfter(*hd, *sd))));

    // The SD clip went on from about where HD was: the frame asked for the
    // position 2 s before the switch, and the time shown since is close to it.
    QVERIFY2(after >= before - 3 && after <= before + 8,
             qPrintable(QStringLiteral("%1 then %2").arg(before).arg(after)));
    const QRegularExpression seek(QStringLiteral("SeekPosPlay-+ ?(\\d+)"));
    qint64 seekMs = -1;
    for (auto it = seek.globalMatch(road.logText()); it.hasNext();)
        seekMs = it.next().captured(1).toLongLong();
    QVERIFY2(seekMs >= (before - 2) * 1000 - 1000 && seekMs <= (before + 3) * 1000,
             qPrintable(QStringLiteral("%1 at %2 s").arg(seekMs).arg(before)));
    // The SD clip was read from about that position on: a byte range that
    // starts where that share of the clip lies (its bit rate is even; the
    // index at its end and its start do not count).
    const double clipBytes = QFileInfo(QDir(road.media.path()).filePath(SchoolRecordedLesson::sdPath())).size();
    const double share = double(seekMs) / (SchoolRecordedLesson::kClipSeconds * 1000);
    bool readFromThere = false;
    QStringList ranges;
    for (const SchoolRequest &request : road.server.requests(sdPath)) {
        const QByteArray range = request.header("Range");
        ranges << QString::fromLatin1(range);
        if (range.startsWith("bytes="))
            readFromThere = readFromThere || qAbs(range.mid(6).split('-').first().toDouble() / clipBytes - share) < 0.04;
    }
    QVERIFY2(readFromThere, qPrintable(ranges.join(QStringLiteral(", "))));

    // The choice is kept for the next replay.
    QSettings settings(road.folder.filePath(QStringLiteral("kavolo.ini")), QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("config/rate")).toString(), QStringLiteral("1"));
    QVERIFY(road.keptPicture(QStringLiteral("replay-road-quality")));
    QVERIFY(road.keptPicture(QStringLiteral("replay-road-sd")));
}

void TestReplayRoad::effectOverPlayingReplay()
{
    ReplayRoad road;
    SchoolReplayLesson::Options options;
    options.roadClip = true;
    QVERIFY(road.prepare(options));
    road.server.setRoute(SchoolReplayRoutes::timeLine({SchoolReplayRoutes::item(4, QStringLiteral("3000"), QStringLiteral("501"))}));
    const QString sound = SchoolRecordedLesson::url(road.server.baseUrl(), SchoolRecordedLesson::effectPaths().at(1));
    const QString picture = SchoolRecordedLesson::url(road.server.baseUrl(), SchoolRecordedLesson::effectPaths().at(0));
    road.server.setRoute(SchoolReplayRoutes::eventData(
        {{4, SchoolReply::json(SchoolReplayRoutes::effectBody(QStringLiteral("good_answer"), picture, sound, kUserId))}}));
    const QJsonArray steps = probe::login() + QJsonArray{
        waitWindow(QStringLiteral("zorv::QVideDlg")),                 // 5
        waitWidget(QStringLiteral("zorv::SEffectDialog")),         // 6
        pause(300),
        screenshot(QStringLiteral("replay-road-effect")),
        playTime(),                                                // 9
        playTimeMoves(),
        playTime(),                                                // 11
        waitWidget(QStringLiteral("zorv::SEffectDialog"), false),  // 12: it goes by itself
    };
    QString failed;
    QVERIFY2(road.run(steps, &failed), qPrintable(failed));

    // The effect's record was asked for at its time.
    const std::optional<SchoolRequest> start = road.clipStart(kRoadClip);
    QVERIFY(start);
    const QVector<SchoolRequest> events = road.server.requests(SchoolReplayRoutes::eventDataPath());
    QCOMPARE(events.size(), 1);
    const QUrlQuery query = events.first().urlQuery();
    QCOMPARE(query.queryItemValue(QStringLiteral("event_type")), QStringLiteral("4"));
    QCOMPARE(query.queryItemValue(QStringLiteral("event_object_id")), QStringLiteral("501"));
    QVERIFY2(msAfter(*start, events.first()) >= 3000 - kClockSlackMs,
             qPrintable(QString::number(msAfter(*start, events.first()))));
    // The overlay shows the picture stored for that effect, over the video.
    QVERIFY(QFile::exists(road.folder.filePath(QStringLiteral("Effects/good_answer.gif"))));
    QVERIFY(road.logText().contains(road.folder.filePath(QStringLiteral("Effects/good_answer.gif"))));
    const QJsonArray geometry = road.folder.probeEvents(QStringLiteral("widget")).first().value(QStringLiteral("geometry")).toArray();
    QVERIFY2(geometry.at(2).toInt() > 0 && geometry.at(2).toInt() == geometry.at(3).toInt(),
             QJsonDocument(geometry).toJson(QJsonDocument::Compact).constData());
    // The video went on under it.
    const int first = road.shownSeconds(9);
    const int second = road.shownSeconds(11);
    QVERIFY2(first >= 3 && second >= first + 1, qPrintable(QStringLiteral("%1 then %2").arg(first).arg(second)));
    QVERIFY(road.keptPicture(QStringLiteral("replay-road-effect")));
}

void TestReplayRoad::wholeReplay()
{
    ReplayRoad road;
    SchoolReplayLesson::Options options;
    options.roadClip = true;
    QVERIFY(road.prepare(options));
    road.server.setRoute(SchoolReplayRoutes::timeLine({SchoolReplayRoutes::item(1, QStringLiteral("4000"), QStringLiteral("301")),
                                                       SchoolReplayRoutes::item(2, QStringLiteral("9000"), QStringLiteral("77"))}));
    road.server.setRoute(SchoolReplayRoutes::eventData(
        {{1, SchoolReply::json(SchoolReplayRoutes::redPacketBody(QStringLiteral("301")))},
         {2, SchoolReply::json(SchoolReplayRoutes::answerSheetBody(QStringLiteral("77")))}}));
    road.server.setRoute(SchoolReplayRoutes::openRedPacket(5));
    road.server.setRoute(SchoolReplayRoutes::answerSheet(3));
    const QString packet = QStringLiteral("zorv::RedPacketDialog");
    const QString sheet = QStringLiteral("zorv::QuestionFrame");
    const QJsonArray steps = probe::login() + QJsonArray{
        waitWindow(QStringLiteral("zorv::QVideDlg")),                 // 5
        waitWidget(packet),                                        // 6: at 4 s
        // The forum page is up (its script runs before its heading shows):
        // what the packet tells the page once opened would not reach a page
        // still loading, as it may be on a busy machine.
        probe::op(QStringLiteral("clickPage"), {{QStringLiteral("selector"), QStringLiteral("h3")},
                                                {QStringLiteral("click"), false},
                                                {QStringLiteral("timeoutMs"), probe::kStepTimeoutMs}}),
        pause(500),
        screenshot(QStringLiteral("replay-road-redpacket")),
        click(QStringLiteral("btnOpen"), packet),                  // 10
        pause(1500),
        screenshot(QStringLiteral("replay-road-redpacket-opened")),
        waitWidget(packet, false),                                 // 13: it closes by itself
        playTime(),                                                // 14: paused at the packet
        // The pointer over the video brings the control bar.
        hover(QStringLiteral("playerdialog")),
        pause(500),
        click(QStringLiteral("playAndPauseBtn")),                  // 17
        waitWidget(sheet),                                         // 18: at 9 s
        pause(500),
        screenshot(QStringLiteral("replay-road-sheet")),
        click(QStringLiteral("selectionA"), sheet),
        click(QStringLiteral("answerPushBtn"), sheet),             // 22: the effect runs, then ends
        pause(500),
        screenshot(QStringLiteral("replay-road-answered")),
        click(QStringLiteral("closeBtn"), sheet),                  // 25
        playTime(),                                                // 26: as it closed
        screenshot(QStringLiteral("replay-road-playing")),
        playTimeMoves(),
        playTime(),                                                // 29
        // Until the heartbeats have told of the video going on, and the forum
        // page has passed on both points.
        road.gate(QStringLiteral("beat")),
        click(QStringLiteral("gobackBtn")),
        waitWindow(probe::kHomeWindow),               // 32
        pause(1000),
    };
    // The time watched that each heartbeat told of, in order.
    const auto watched = [&] {
        QList<int> seconds;
        for (const SchoolRequest &heartbeat : road.server.requests(kHeartbeatPath)) {
            if (heartbeat.method == "POST")
                seconds << heartbeat.bodyJson().value(QStringLiteral("video_second")).toInt();
        }
        return seconds;
    };
    // The points the forum page heard of, in order.
    const auto pagePoints = [&] {
        QStringList points;
        for (const QString &text : SchoolPageBridge::received(road.server, QStringLiteral("default"))) {
            const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
            if (message.value(QStringLiteral("oper")) == QLatin1String("lesson-asset"))
                points << message.value(QStringLiteral("integral_num")).toString();
        }
        return points;
    };
    QString failed;
    QVERIFY2(road.run(steps, &failed,
                      [&]() -> QString {
                          // The lesson (and its forum page) stays until the
                          // page has passed on what it heard. Heartbeats go
                          // out only while the video plays: the first as it
                          // starts, the next ones every 15 s.
                          const auto risen = [&] {
                              const QList<int> seconds = watched();
                              return seconds.size() >= 2 && seconds.last() > seconds.first();
                          };
                          if (road.waitDuringRun([&] { return risen() && pagePoints().size() >= 2; }, kRunTimeoutMs)) {
                              road.openGate(QStringLiteral("beat"));
                              return {};
                          }
                          // A failed step is the run's failure.
                          if (!road.failedStep().isEmpty())
                              return {};
                          QStringList told;
                          for (int second : watched())
                              told << QString::number(second);
                          return QStringLiteral("heartbeats at %1 s, the forum page heard of %2; %3")
                              .arg(told.join(QStringLiteral(", ")), pagePoints().join(QStringLiteral(", ")),
                                   road.runStopped().isEmpty() ? QStringLiteral("no more in time") : road.runStopped());
                      }),
             qPrintable(failed));

    const std::optional<SchoolRequest> start = road.clipStart(kRoadClip);
    QVERIFY(start);
    // The two events, each asked for once at its time.
    const QVector<SchoolRequest> events = road.server.requests(SchoolReplayRoutes::eventDataPath());
    QCOMPARE(events.size(), 2);
    QCOMPARE(events.at(0).urlQuery().queryItemValue(QStringLiteral("event_type")), QStringLiteral("1"));
    QCOMPARE(events.at(1).urlQuery().queryItemValue(QStringLiteral("event_type")), QStringLiteral("2"));
    QVERIFY(msAfter(*start, events.at(0)) >= 4000 - kClockSlackMs);
    QVERIFY(msAfter(events.at(0), events.at(1)) >= 5000 - kClockSlackMs);

    // The red packet opened for this lesson.
    const QVector<SchoolRequest> opened = road.server.requests(SchoolConf::path(QStringLiteral("RecOpenRedPacket")));
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.first().method, QByteArray("POST"));
    QCOMPARE(opened.first().bodyJson(), (QJsonObject{{QStringLiteral("lesson_id"), kLessonId},
                                                     {QStringLiteral("red_packet_id"), QStringLiteral("301")},
                                                     {QStringLiteral("student_course_id"), kCourseId},
                                                     {QStringLiteral("student_lesson_token"), QStringLiteral("lesson-token-12")}}));
    // The forum page heard of the points: the packet's 5, then the sheet's 3.
    QCOMPARE(pagePoints(), (QStringList{QStringLiteral("5"), QStringLiteral("3")}));

    // The answer went to the replay's own address, and its effect ran.
    const QVector<SchoolRequest> answered = road.server.requests(SchoolConf::path(QStringLiteral("ReplayAnswerSheet")));
    QCOMPARE(answered.size(), 1);
    QCOMPARE(answered.first().bodyJson().value(QStringLiteral("answer_sheet_id")).toString(), QStringLiteral("77"));
    QCOMPARE(answered.first().bodyJson().value(QStringLiteral("answer")).toString(), QStringLiteral("[\"A\"]"));
    bool effectSeen = false;
    for (const QJsonObject &modal : road.folder.probeEvents(QStringLiteral("modal")))
        effectSeen = effectSeen || modal.value(QStringLiteral("class")).toString() == QLatin1String("zorv::QEffectAnswerDlg");
    QVERIFY(effectSeen);

    // The video went on after the sheet was closed.
    const int atPacket = road.shownSeconds(14);
    const int first = road.shownSeconds(26);
    const int second = road.shownSeconds(29);
    QVERIFY2(atPacket >= 3 && atPacket <= 6, qPrintable(QString::number(atPacket)));
    QVERIFY2(first >= 9 && second >= first + 1, qPrintable(QStringLiteral("%1 then %2").arg(first).arg(second)));

    // Heartbeats with the time watched, rising.
    const QList<int> told = watched();
    QVERIFY2(told.size() >= 2, qPrintable(QString::number(told.size())));
    QVERIFY2(told.last() > told.first(), qPrintable(QString::number(told.last())));

    for (const char *name : {"replay-road-redpacket", "replay-road-sheet", "replay-road-playing"})
        QVERIFY2(road.keptPicture(QString::fromLatin1(name)), name);

    // Going back: the home window after the lesson window's last picture.
    bool homeAfter = false;
    int shots = 0;
    for (const QJsonObject &event : road.folder.probeEvents()) {
        if (event.value(QStringLiteral("event")) == QLatin1String("step")
            && event.value(QStringLiteral("op")) == QLatin1String("screenshot"))
            ++shots;
        if (shots == 5 && event.value(QStringLiteral("event")) == QLatin1String("shown")
            && event.value(QStringLiteral("class")) == probe::kHomeWindow)
            homeAfter = true;
    }
    QVERIFY(homeAfter);
}

QTEST_GUILESS_MAIN(TestReplayRoad)
#include "tst_replayroad.moc"
