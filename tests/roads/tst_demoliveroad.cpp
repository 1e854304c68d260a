// The demo school's live lesson on the real road: the test build of the
// client (kavolo_testable) on the X display against the school server with
// the demo's live side and a class script of this test, a few seconds between
// its events. The pupil logs in and the course card's message opens the live
// lesson; its chat page opens the room channel, which plays the script. The
// pupil signs in and opens the red packet with clicks at the screen points;
// the replies show in both dialogs; the teacher's picture plays around the
// sign-in on the client's default player engine. Every room message reaches
// the client in the script's order; the courseware's window closes at the
// courseware's end (its page's "H5-Close"); the teacher opens hand-up, the
// hand button appears and the pupil's click at it reaches the school; the
// invitation to speak ends in the room-entry failure, and the end of the
// lesson offers the learning report, which opens with the school's data.
// After the end nothing plays: the clip runs out, and the play check's
// retries find the stream gone.
#include "clientroad.h"
#include "schoolserver/demolive.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolmedia.h"
#include "schoolserver/schoolpagebridge.h"
#include "testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

using namespace kavolo::test;

namespace {

constexpr int kRunTimeoutMs = 300000;
const DemoLiveLesson kLesson{QStringLiteral("2001"), QStringLiteral("第5讲 分数的比较"), QStringLiteral("周老师"), false,
                             QStringLiteral("demo/live-2001.mp4")};

// Seconds from the pupil's entry; the sign-in leaves time for the clicks
// before the vote replaces its dialog. The class test comes well after the
// courseware's end, and hand-up after the class test's window folded away.
const QByteArray kScript = R"({
  "classSize": 24,
  "events": [
    {"at": 1, "kind": "chat", "text": "同学们好，准备签到"},
    {"at": 3, "kind": "sign", "points": 6},
    {"at": 12, "kind": "red_packet", "coins": 8},
    {"at": 24, "kind": "answer_sheet", "question": "3/4 与 6/8？", "options": ["大于", "等于", "小于"],
     "answer": "B", "seconds": 6, "points": 10},
    {"at": 34, "kind": "vote", "title": "喜欢哪种方法", "options": ["画图", "折纸"], "votes": [3, 4]},
    {"at": 38, "kind": "contest", "teams": [{"name": "蓝鲸", "points": 36}, {"name": "火箭", "points": 34}],
     "team": 0, "gain": [12, 8], "pointsAfter": 3, "resultAfter": 6},
    {"at": 46, "kind": "praise"},
    {"at": 48, "kind": "courseware", "title": "分数的大小", "text": "先通分，再比较。", "closeAfter": 4},
    {"at": 60, "kind": "class_test", "name": "分数小测", "question": "还剩几分之几？", "options": ["3/8", "5/8"],
     "answer": "B", "seconds": 30, "endAfter": 4},
    {"at": 70, "kind": "hand_up", "say": "有问题的同学请举手", "closeAfter": 14},
    {"at": 85, "kind": "quality_tip", "text": "画面卡顿可切换清晰度"},
    {"at": 87, "kind": "invite_speak", "closeAfter": 4},
    {"at": 94, "kind": "live_end"}
  ]
})";

// The room actions the client got from the chat page, in order, with the
// pages' own commands ("H5-Close") among them when `commands` is set (the
// dispatcher writes every page message to websocktlog.txt).
QStringList pageMessagesReceived(const ProgramFolder &folder, bool commands = true)
{
    QFile file(folder.filePath(QStringLiteral("websocktlog.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList got;
    const QString log = QString::fromUtf8(file.readAll());
    for (const QString &entry : log.split(QStringLiteral("\r\n\r\n"), Qt::SkipEmptyParts)) {
        const int json = entry.indexOf(QLatin1Char('{'));
        const QJsonObject message = QJsonDocument::fromJson(entry.mid(json).toUtf8()).object();
        const QString oper = message.value(QStringLiteral("oper")).toString();
        if (oper == QLatin1String("websocket"))
            got.append(message.value(QStringLiteral("message")).toObject().value(QStringLiteral("action")).toString());
        else if (commands)
            got.append(oper);
    }
    return got;
}

QStringList roomActionsReceived(const ProgramFolder &folder)
{
    return pageMessagesReceived(folder, false);
}

// The client's log from the first line holding `from` on (empty without one).
QString clientLogFrom(const ProgramFolder &folder, const QString &from)
{
    QFile file(folder.filePath(QStringLiteral("log.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString log = QString::fromUtf8(file.readAll());
    const int at = log.indexOf(from);
    return at < 0 ? QString() : log.mid(at);
}

QStringList withoutChat(QStringList actions)
{
    actions.removeAll(QStringLiteral("public_chat"));
    return actions;
}

} // namespace

class TestDemoLiveRoad : public QObject
{
    Q_OBJECT

private slots:
    void classScriptInLiveLesson();
};

void TestDemoLiveRoad::classScriptInLiveLesson()
{
    ClientRoad road(kRunTimeoutMs);
    SchoolServer &server = road.server;
    const ProgramFolder &folder = road.folder;
    QVERIFY(road.prepare());

    // The teacher's picture and sound, in MP4 as the demo school serves it;
    // it runs out a little after the end of the class.
    TestClip clip;
    clip.seconds = 104;
    clip.size = QStringLiteral("320x180");
    clip.band = QStringLiteral("green");
    clip.output = QStringList{QStringLiteral("-movflags"), QStringLiteral("+faststart")};
    QString error;
    QVERIFY2(makeTestClip(QDir(road.media.path()), kLesson.clipPath, clip, &error), qPrintable(error));
    server.setStaticDir(road.media.path());
    server.setRoute(SchoolRoute::json(QStringLiteral("/sa"), QJsonObject{{QStringLiteral("code"), 0}}));
    // The client's default player engine plays it: no "config/player" setting.

    const QString scriptFile = road.media.filePath(QStringLiteral("class-script.json"));
    QVERIFY(writeFile(scriptFile, kScript));
    DemoLive live;
    QVERIFY2(live.loadScript(scriptFile, &error), qPrintable(error));
    live.install(server, {kLesson});
    QStringList expected;
    for (const auto &entry : live.timeline())
        expected.append(entry.second);

    using namespace probe;
    const auto within = [](QJsonObject step, const QString &className) {
        step.insert(QStringLiteral("within"), className);
        return step;
    };
    const QString sign = QStringLiteral("zorv::SignDialog");
    const QString packet = QStringLiteral("zorv::RedPacketDialog");
    const QString quiz = QStringLiteral("zorv::LiveQuiz");
    QJsonArray steps = login() + QJsonArray{
        waitWindow(probe::kHomeWindow),                                     // 5: the card is pressed
        waitWindow(QStringLiteral("zorv::QVideDlg")),
        waitWidget(sign),                                                                   // 7
        pause(500),
        // Once the teacher's picture is up: the sign-in can come before the
        // first picture on a loaded machine.
        op(QStringLiteral("screenshot"),
           {{"name", "demolive-road-sign"},
            {"showing", QJsonArray{QJsonObject{{"colour", "#008000"}, {"tolerance", 45},
                                               {"area", QJsonArray{0, 0, 1, 1}}, {"share", 0.05}}}},
            {"timeoutMs", probe::kStepTimeoutMs}}),
        pause(1000),
        screenshot(QStringLiteral("demolive-road-sign-later")),
        within(op(QStringLiteral("clickAt"), {{"object", "btnSign"}}), sign),               // 12
        within(op(QStringLiteral("waitVisible"), {{"object", "signOk"}}), sign),
        pause(600),
        screenshot(QStringLiteral("demolive-road-signed")),
        waitWidget(packet),
        pause(500),
        within(op(QStringLiteral("clickAt"), {{"object", "btnOpen"}}), packet),             // 18
        within(op(QStringLiteral("waitVisible"), {{"object", "number"}}), packet),
        within(op(QStringLiteral("text"), {{"object", "number"}}), packet),                 // 20
        screenshot(QStringLiteral("demolive-road-redpacket")),
        // The courseware's window, closed at its end; then the class test in
        // the same window, folded away after the test.
        waitWidget(quiz, true, 90000),
        waitWidget(quiz, false, 30000),
        waitWidget(quiz, true, 60000),
        waitWidget(quiz, false, 30000),
        // Hand-up (the script's tenth event): the button takes the hand-up's
        // id, shows with the pointer over the lesson and is clicked at its
        // screen point.
        op(QStringLiteral("waitText"), {{"object", "hand"}, {"property", "hand_up_id"}, {"text", "10"}, {"timeoutMs", 60000}}),
        hover(QStringLiteral("hand")),
        op(QStringLiteral("waitVisible"), {{"object", "hand"}, {"timeoutMs", 10000}}),
    };
    const int handClick = steps.size();
    steps = steps + QJsonArray{
        op(QStringLiteral("clickAt"), {{"object", "hand"}}),
        // The end of the lesson: the end dialog offers the report once it is ready.
        waitWindow(QStringLiteral("zorv::LiveEndDialog"), 180000),
        op(QStringLiteral("waitVisible"), {{"object", "btnLookat"}, {"timeoutMs", 60000}}),
        op(QStringLiteral("clickAt"), {{"object", "btnLookat"}}),
        waitWindow(quiz),
        // The report page with the school's data, once its view has painted it.
    };
    steps = steps + roadshot::learningReportShot(QStringLiteral("demolive-road-report"));
    const int reportLines = steps.size() - 2;
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("KAVOLO_TEST_LEAVE"), QStringLiteral("zorv::LiveEndDialog"));
    QVERIFY(road.start(steps, extra));

    // The pupil presses the course card of the live lesson.
    QVERIFY(road.stepOk(5));
    road.sendToCoursePage(
        QString::fromUtf8(QJsonDocument(DemoLive::pageMessage(kLesson)).toJson(QJsonDocument::Compact)));

    QString failed;
    if (!road.allStepsOk(steps, &failed)) {
        // What the client did last, for the failure's diagnosis.
        const QList<QJsonObject> events = folder.probeEvents();
        for (int i = qMax(0, events.size() - 15); i < events.size(); ++i)
            qWarning("probe: %s", QJsonDocument(events.at(i)).toJson(QJsonDocument::Compact).constData());
        QFile clientLog(folder.filePath(QStringLiteral("log.txt")));
        if (clientLog.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : clientLog.readAll().split('\n')) {
                if (line.contains("Report") || line.contains("report") || line.contains("报告") || line.contains("Hand"))
                    qWarning("log: %s", line.left(300).constData());
            }
        }
        QFAIL(qPrintable(failed));
    }

    // The sign-in answer, with the lesson's identity; its reply showed.
    const auto posted = [&](const QString &key) { return server.requests(SchoolConf::path(key)); };
    const QVector<SchoolRequest> signs = posted(QStringLiteral("Sign"));
    QCOMPARE(signs.size(), 1);
    QCOMPARE(signs.first().header("Authorization"), QByteArray("TOK"));
    QCOMPARE(signs.first().bodyJson(), (QJsonObject{{"lesson_id", "2001"},
                                                   {"sign_id", "sign-2"},
                                                   {"student_lesson_token", "demo-slt-2001"},
                                                   {"student_course_id", "52001"}}));
    // The red packet: opened once, the coins of the script shown.
    const QVector<SchoolRequest> packets = posted(QStringLiteral("RedPacket"));
    QCOMPARE(packets.size(), 1);
    QCOMPARE(packets.first().bodyJson().value(QStringLiteral("red_packet_id")).toString(), QStringLiteral("rp-3"));
    QCOMPARE(road.stepEvent(20).value(QStringLiteral("text")).toString(), QStringLiteral("8"));

    // The teacher's picture around the sign-in dialog: the clip's green band,
    // moving between the two pictures (the default engine played it).
    const QImage signing = road.shots.image(QStringLiteral("demolive-road-sign"));
    const roadshot::VideoAround around = roadshot::videoAround(
        signing, road.shots.image(QStringLiteral("demolive-road-sign-later")), road.widgetGeometry(7), QColor(0, 128, 0));
    QVERIFY2(around.coloured > 0.3, qPrintable(QString::number(around.coloured) + QLatin1Char(' ') + shot::describe(signing)));
    QVERIFY2(around.changed > 0.01, qPrintable(QString::number(around.changed)));
    QVERIFY(!server.requests(QLatin1Char('/') + kLesson.clipPath).isEmpty());

    // Every room message of the script reached the client, in the script's
    // order (the teacher's extra chat lines about answers aside).
    QVERIFY(server.waitFor([&] { return roomActionsReceived(folder).contains(QStringLiteral("live_end")); }, 30000));
    QCOMPARE(withoutChat(roomActionsReceived(folder)), withoutChat(expected));
    QVERIFY(roomActionsReceived(folder).count(QStringLiteral("public_chat")) >= expected.count(QStringLiteral("public_chat")));

    // The courseware's page closed its window at the courseware's end, before the class test.
    const QStringList got = pageMessagesReceived(folder);
    const int coursewareEnd = got.indexOf(QStringLiteral("close_h5_courseware"));
    const int closing = got.indexOf(QStringLiteral("H5-Close"));
    QVERIFY2(coursewareEnd >= 0 && closing > coursewareEnd && closing < got.indexOf(QStringLiteral("question")),
             qPrintable(got.join(QLatin1Char(' '))));

    // The raised hand reached the school with the open hand-up's id (the
    // script's tenth event) and the lesson's identity; its reply showed.
    const QVector<SchoolRequest> hands = posted(QStringLiteral("HandUp"));
    QVERIFY2(!hands.isEmpty(), QJsonDocument(road.stepEvent(handClick)).toJson(QJsonDocument::Compact).constData());
    QCOMPARE(hands.first().header("Authorization"), QByteArray("TOK"));
    QCOMPARE(hands.first().bodyJson(), (QJsonObject{{"lesson_id", "2001"},
                                                   {"hand_up_id", 10},
                                                   {"student_course_id", "52001"},
                                                   {"student_lesson_token", "demo-slt-2001"}}));
    QVERIFY(server.waitFor([&] { return clientLogFrom(folder, QStringLiteral("进入 handleRaiseHand")).contains(QStringLiteral("change ui image")); },
                           30000));

    // The chat page learnt the lesson from the client.
    bool lessonInfo = false;
    for (const QString &text : SchoolPageBridge::received(server, QStringLiteral("forum")))
        lessonInfo = lessonInfo || text.contains(QStringLiteral("\"oper\":\"lessoninfo\""));
    QVERIFY(lessonInfo);

    // The answer sheet ran out of time and was answered as nothing chosen;
    // the contest asked for the team, the points and the result.
    QCOMPARE(posted(QStringLiteral("AnswerSheet")).size(), 1);
    QVERIFY(!posted(QStringLiteral("getPKMyTeamID")).isEmpty());
    QVERIFY(!posted(QStringLiteral("getPKresult")).isEmpty());
    QCOMPARE(posted(QStringLiteral("getPKendresult")).size(), 1);

    // The invitation to speak ended in the room-entry failure.
    QFile log(folder.filePath(QStringLiteral("log.txt")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(log.readAll());
    QVERIFY(written.contains(QRegularExpression(QStringLiteral("进入 handleTXRTCErrorShow:.*进入房间失败"))));

    // The report was asked for once ready, and its page loaded with its data.
    QVERIFY(!posted(QStringLiteral("Report")).isEmpty());
    QVERIFY(server.waitFor([&] { return !server.requests(QStringLiteral("/study-center/lesson-report/2001")).isEmpty(); },
                           30000));
    QVERIFY(server.waitFor([&] { return !server.requests(QStringLiteral("/demo-live/report-data")).isEmpty(); }, 30000));
    const QImage report = road.shots.image(QStringLiteral("demolive-road-report"));
    QVERIFY2(roadshot::showsLearningReport(report, road.pageBox(reportLines)), qPrintable(shot::describe(report)));

    // Nothing plays after the end: the clip runs out, and the play check
    // (every 10 s) asks for the stream again and finds it gone. Two retries:
    // by the second, the first one's answer has come.
    const auto fromFirstRetry = [&] {
        const QString afterEnd = clientLogFrom(folder, QStringLiteral("进入 handleLiveEnd"));
        const int retry = afterEnd.indexOf(QStringLiteral("retry play url"));
        return retry < 0 ? QString() : afterEnd.mid(retry);
    };
    QVERIFY2(road.waitDuringRun([&] { return fromFirstRetry().count(QStringLiteral("retry play url")) >= 2; }, 90000),
             qPrintable(road.runStopped()));
    QVERIFY(!fromFirstRetry().contains(QStringLiteral("进入player start")));
    // The retries asked the school, which ended the stream with the lesson.
    const QDateTime ended = posted(QStringLiteral("checkIsShowComment")).first().time;
    const QVector<SchoolRequest> clipAsked = server.requests(QLatin1Char('/') + kLesson.clipPath);
    const auto askedAfterEnd =
        std::count_if(clipAsked.begin(), clipAsked.end(), [&](const SchoolRequest &request) { return request.time > ended; });
    QVERIFY2(askedAfterEnd >= 1, qPrintable(QStringLiteral("%1 of %2").arg(askedAfterEnd).arg(clipAsked.size())));
    QCOMPARE(road.client.state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestDemoLiveRoad)
#include "tst_demoliveroad.moc"
