// A live lesson's interactions on the real road: the test build of the client
// (kavolo_testable) on the X display against the local school server. The
// pupil logs in as a new user would and the course page opens the live
// lesson, whose stream plays from the served HTTP-FLV clip. The lesson's chat
// page then relays, one at a time, a roll call, a red packet, a vote and an
// answer sheet; the pupil answers each (the probe clicks as a pupil would) and
// the server records the answers. The tutor ends the live without a review:
// the end dialog shows, the pupil goes back home and quits.
#include "schoolconf.h"
#include "schoolcoursepages.h"
#include "schoollivelesson.h"
#include "schoollogin.h"
#include "schoolrecordedlesson.h"
#include "schoolserver.h"
#include "startupfixture.h"
#include "testsupport.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace kavolo::test;

namespace {

// The bound for each stepDone() wait.
constexpr int kRunTimeoutMs = 240000;
// Put into each wait step the client runs; a class not seen within a minute fails that step.
constexpr int kStepTimeoutMs = 60000;

// One step of the client's script: the given fields plus an op key naming the action, which
// replaces any op already in fields.
QJsonObject op(const QString &name, const QJsonObject &fields = {})
{
    QJsonObject step = fields;
    step.insert(QStringLiteral("op"), name);
    return step;
}

// A step that waits up to kStepTimeoutMs for the named class; waitWidget() below builds the
// waitWidget op the same way.
QJsonObject waitWindow(const QString &className)
{
    return op(QStringLiteral("wait"), {{"class", className}, {"timeoutMs", kStepTimeoutMs}});
}

QJsonObject waitWidget(const QString &className)
{
    return op(QStringLiteral("waitWidget"), {{"class", className}, {"timeoutMs", kStepTimeoutMs}});
}

QJsonObject click(const QString &object)
{
    return op(QStringLiteral("click"), {{"object", object}});
}

QJsonObject pause(int ms)
{
    return op(QStringLiteral("pause"), {{"ms", ms}});
}

QJsonObject screenshot(const QString &name)
{
    return op(QStringLiteral("screenshot"), {{"name", name}});
}

// SchoolConf's conf is built with a host and no port, and only the path of the URL under key is
// kept, so it matches requests to the live server whatever port it listens on.
QString apiPath(const QString &key)
{
    return QUrl(SchoolConf::json(QStringLiteral("http://127.0.0.1")).value(key).toString()).path();
}

// A success reply in the shape the conf's API routes use: status_code 200, a message and the given
// data.
SchoolRoute okRoute(const QString &key, const QJsonObject &data)
{
    return SchoolRoute::json(apiPath(key), QJsonObject{{QStringLiteral("status_code"), 200},
                                                       {QStringLiteral("message"), QStringLiteral("成功")},
                                                       {QStringLiteral("data"), data}});
}

// The chat page's room message, queued the way the page's own controls do:
// POST /__page/commands.
bool relay(const SchoolServer &server, const QString &action, const QJsonObject &data)
{
    // The manager lives only for this call; the reply is deleted before it goes out of scope.
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(server.url(QStringLiteral("/__page/commands"))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const QJsonObject body{{QStringLiteral("page"), SchoolLiveLesson::forumName()},
                           {QStringLiteral("messages"), QJsonArray{SchoolLiveLesson::roomMessage(action, data)}}};
    QNetworkReply *reply = network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // A local loop waits for the reply; the 10 s single shot quits it if the reply never finishes.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    // Queued only if the reply finished rather than being cut off by the timer, had no network
    // error, and the server's answer says queued is 1.
    const bool queued = reply->isFinished() && reply->error() == QNetworkReply::NoError
                        && QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("queued")).toInt() == 1;
    delete reply;
    return queued;
}

} // namespace

class TestLiveLessonRoad : public QObject
{
    Q_OBJECT

private slots:
    void interactionsThenTutorEnds();
};

void TestLiveLessonRoad::interactionsThenTutorEnds()
{
    // Holds the served media: makeMedia() writes the stream's clip here, and the server serves the
    // directory as static files.
    QTemporaryDir media;
    QString error;
    QVERIFY2(SchoolLiveLesson(media.path()).makeMedia(&error), qPrintable(error));
    SchoolServer server;
    QVERIFY(server.listen());
    // Default, login and course page routes come first; the lesson's own routes follow.
    for (const SchoolRoute &route : SchoolConf::defaultRoutes())
        server.setRoute(route);
    for (const SchoolRoute &route : SchoolLogin::routes(QStringLiteral("TOK")))
        server.setRoute(route);
    for (const SchoolRoute &route : SchoolCoursePages::routes())
        server.setRoute(route);
    server.setStaticDir(media.path());
    server.setRoute(SchoolRecordedLesson::effects(server.baseUrl()));
    // The lesson info and chat page are built from the server's base URL, so the lesson's links
    // point back at this server.
    server.setRoute(SchoolLiveLesson::lessonInfo(server.baseUrl(), SchoolLiveLesson::Options()));
    server.setRoute(SchoolLiveLesson::forumPage());
    server.setRoute(SchoolRoute::json(QStringLiteral("/sa"), QJsonObject{{QStringLiteral("code"), 0}}));
    // Each interaction's endpoint gets a success reply, so the client's requests are recorded and
    // checked near the end with posted().
    server.setRoute(okRoute(QStringLiteral("Sign"), {{QStringLiteral("integral_num"), QStringLiteral("5")}}));
    server.setRoute(okRoute(QStringLiteral("RedPacket"),
                            {{QStringLiteral("packet_type"), QStringLiteral("1")}, {QStringLiteral("num"), QStringLiteral("8")}}));
    server.setRoute(okRoute(QStringLiteral("AddVote"), {}));
    server.setRoute(okRoute(QStringLiteral("AnswerSheet"), {{QStringLiteral("integral_num"), QStringLiteral("10")}}));
    // No review for this lesson: the tutor's end shows the end dialog at once.
    server.setRoute(okRoute(QStringLiteral("checkIsShowComment"), {{QStringLiteral("is_show"), QStringLiteral("0")}}));
    // The teacher's avatar on the red packet, a static file of the server.
    const QString avatarPath = QStringLiteral("/avatars/a.png");
    // A plain orange square saved under the served media, so server.url(avatarPath) finds it when
    // the red packet's avatar is fetched.
    QImage avatar(64, 64, QImage::Format_ARGB32);
    avatar.fill(QColor(240, 160, 40));
    QDir(media.path()).mkpath(QStringLiteral("avatars"));
    QVERIFY(avatar.save(media.path() + avatarPath));

    // The testable client's folder, where its conf.json, settings and effect files are written
    // before it starts.
    ProgramFolder folder(QStringLiteral("kavolo_testable"));
    QVERIFY(folder.isValid());
    QVERIFY(server.writeConf(folder.filePath(QStringLiteral("conf.json"))));
    QVERIFY(folder.writeSettings({{QStringLiteral("config/player"), QStringLiteral("1")}}));
    // The answer effect's pictures and sounds, as the installed client has them.
    for (const char *name : {"Congratulations.gif", "regret.gif", "get_award.wav", "countdown.wav", "wrong_answer.wav"}) {
        const QString file = QStringLiteral("Effects/") + QString::fromLatin1(name);
        QVERIFY2(writeFile(folder.filePath(file), readFile(QDir(binDir()).filePath(file))), name);
    }

    // Queued before the client starts; the tolive message names lesson 123 and course 5, the ids
    // the answer bodies are checked against.
    server.queuePageMessages(SchoolCoursePages::kCoursePage,
                             {QStringLiteral(R"({"oper":"tolive","lesson_id":"123","student_course_id":"5","teach_type":"1"})")});

    // The script the client runs in order. The index comments mark the steps after which the test
    // sends its next room message.
    const QJsonArray steps{
        waitWindow(QStringLiteral("zorv::QtLoginForm")),
        op(QStringLiteral("waitText"), {{"object", "LoginBtn"}, {"text", "立即登录"}, {"timeoutMs", kStepTimeoutMs}}),
        op(QStringLiteral("type"), {{"object", "phoneNumberEdit"}, {"text", "13800000000"}}),
        op(QStringLiteral("type"), {{"object", "PasswordEdit"}, {"text", "pw"}}),
        op(QStringLiteral("key"), {{"key", "Return"}}),
        waitWindow(QStringLiteral("zorv::QVideDlg")),      // 5
        pause(6000),
        screenshot(QStringLiteral("livelesson-road-playing")), // 7: the roll call is sent
        waitWidget(QStringLiteral("zorv::SignDialog")),
        pause(500),
        screenshot(QStringLiteral("livelesson-road-sign")),
        click(QStringLiteral("btnSign")),
        pause(1500),
        screenshot(QStringLiteral("livelesson-road-signed")), // 13: the red packet is sent
        waitWidget(QStringLiteral("zorv::RedPacketDialog")),
        pause(500),
        screenshot(QStringLiteral("livelesson-road-redpacket")),
        click(QStringLiteral("btnOpen")),
        pause(1500),
        screenshot(QStringLiteral("livelesson-road-redpacket-opened")), // 19: the vote is sent
        waitWidget(QStringLiteral("zorv::VoteDialog")),
        pause(500),
        op(QStringLiteral("clickText"), {{"text", "乙"}}),
        screenshot(QStringLiteral("livelesson-road-vote")),
        click(QStringLiteral("sendBtn")),
        waitWindow(QStringLiteral("VoteResultWnd")),  // 25
        screenshot(QStringLiteral("livelesson-road-voted")),
        waitWindow(QStringLiteral("zorv::QVideDlg")),      // 27: the answer sheet is sent
        waitWidget(QStringLiteral("zorv::QuestionFrame")),
        pause(500),
        click(QStringLiteral("selectionA")),
        screenshot(QStringLiteral("livelesson-road-answersheet")),
        click(QStringLiteral("answerPushBtn")),
        pause(1200),
        screenshot(QStringLiteral("livelesson-road-answered")), // 34: the tutor ends the live
        waitWindow(QStringLiteral("zorv::LiveEndDialog")),
        pause(500),
        screenshot(QStringLiteral("livelesson-road-ended")),
        waitWindow(QStringLiteral("zorv::QVideDlg")),
        click(QStringLiteral("gobackBtn")),
        waitWindow(QStringLiteral("zorv::HomeWidget")),    // 40
        pause(1000),
        op(QStringLiteral("trigger"), {{"text", "退出"}}),
    };
    // Indices into steps, counted from 0 at the login window wait: steps[7] is the playing
    // screenshot, after which the roll call is relayed.
    const int playingStep = 7;
    const int signedStep = 13;
    const int openedStep = 19;
    // This is the second wait for the lesson window, after the vote result window, not the voted
    // screenshot, so the answer sheet is relayed only once the lesson window is found again.
    const int votedStep = 27;
    const int answeredStep = 34;

    QTemporaryDir runtime;
    QProcessEnvironment env = clientEnvironment(runtime.path(), folder.probeFile());
    // xcb puts the client on the X display rather than offscreen.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // A bus path that cannot exist, so the client finds no D-Bus session.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/kavolo-no-bus"));
    // The script goes to the client as compact JSON in the environment.
    env.insert(QStringLiteral("KAVOLO_TEST_STEPS"), QString::fromUtf8(QJsonDocument(steps).toJson(QJsonDocument::Compact)));
    QProcess client;
    client.setProcessEnvironment(env);
    client.setWorkingDirectory(folder.path());
    // The client's own output shows in the test's output.
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    client.start(folder.program(), {});
    QVERIFY(client.waitForStarted(10000));
    // However the test leaves, a client still running is asked to terminate, then killed if it has
    // not finished within 5 s.
    auto stop = qScopeGuard([&] {
        if (client.state() == QProcess::NotRunning)
            return;
        client.terminate();
        if (!client.waitForFinished(5000)) {
            client.kill();
            client.waitForFinished(5000);
        }
    });
    // Indices already reported as failed, so repeated stepDone() calls warn once per step.
    QSet<int> told;
    // Waits until the probe has logged more than index step events, so for index 7 it waits for
    // eight, then prints any failed steps. It returns only whether the wait was met; success is
    // checked after the run.
    const auto stepDone = [&](int index) {
        const bool done = server.waitFor([&] { return folder.probeEvents(QStringLiteral("step")).size() > index; },
                                         kRunTimeoutMs);
        for (const QJsonObject &step : folder.probeEvents(QStringLiteral("step"))) {
            const int at = step.value(QStringLiteral("index")).toInt();
            if (!step.value(QStringLiteral("ok")).toBool() && !told.contains(at)) {
                told.insert(at);
                qWarning() << "step failed:" << QJsonDocument(step).toJson(QJsonDocument::Compact);
            }
        }
        return done;
    };
    // Requests recorded on the path the conf gives for key.
    const auto posted = [&](const QString &key) { return server.requests(apiPath(key)); };

    // The lesson plays the served clip.
    QVERIFY(stepDone(playingStep));
    // The stream's clip must actually be fetched, not only the lesson window shown.
    QVERIFY(server.waitFor([&] { return !server.requests(QLatin1Char('/') + SchoolLiveLesson::hdPath()).isEmpty(); },
                           30000));

    // The first heartbeat (15 s into the lesson) before the first answer.
    QVERIFY(server.waitFor([&] { return !posted(QStringLiteral("Heartbeat")).isEmpty(); }, 30000));
    // Each relay waits for the step before it, so only one interaction is open at a time; sign_id
    // s1 is checked in the Sign body below.
    QVERIFY(relay(server, QStringLiteral("sign"), {{QStringLiteral("sign_id"), QStringLiteral("s1")}}));
    QVERIFY(stepDone(signedStep));
    // The avatar URL points at the square saved earlier, so the dialog's avatar fetch is served by
    // this server.
    QVERIFY(relay(server, QStringLiteral("red_packets"),
                  {{QStringLiteral("red_packet_id"), QStringLiteral("rp1")},
                   {QStringLiteral("teacher_name"), QStringLiteral("王老师")},
                   {QStringLiteral("teacher_avatar"), server.url(avatarPath)}}));
    QVERIFY(stepDone(openedStep));
    // Option 2 carries the text the clickText step clicks, so the vote body must carry vote_value
    // 2.
    QVERIFY(relay(server, QStringLiteral("vote"),
                  {{QStringLiteral("vote_id"), 9},
                   {QStringLiteral("content"),
                    QJsonArray{QJsonObject{{QStringLiteral("option_id"), 1}, {QStringLiteral("option_name"), QStringLiteral("甲")}},
                               QJsonObject{{QStringLiteral("option_id"), 2}, {QStringLiteral("option_name"), QStringLiteral("乙")}}}}}));
    QVERIFY(stepDone(votedStep));
    // Option A is marked as the answer and is the one the script selects; it comes back as the
    // string ["A"].
    QVERIFY(relay(server, QStringLiteral("answer_sheet"),
                  {{QStringLiteral("question_type"), QStringLiteral("1")},
                   {QStringLiteral("answer_sheet_id"), QStringLiteral("5")},
                   {QStringLiteral("answer_time"), QStringLiteral("30")},
                   {QStringLiteral("options"),
                    QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("A")},
                                           {QStringLiteral("value"), QStringLiteral("A")},
                                           {QStringLiteral("is_answer"), QStringLiteral("1")}},
                               QJsonObject{{QStringLiteral("name"), QStringLiteral("B")},
                                           {QStringLiteral("value"), QStringLiteral("B")},
                                           {QStringLiteral("is_answer"), QStringLiteral("0")}}}}}));
    QVERIFY(stepDone(answeredStep));
    // A heartbeat after the last answer: they go on throughout the lesson.
    const int heartbeatsBeforeEnd = posted(QStringLiteral("Heartbeat")).size();
    // Waits up to 20 s for one more heartbeat than the count taken after the answer, so at least
    // one comes after the answer sheet.
    QVERIFY(server.waitFor([&] { return posted(QStringLiteral("Heartbeat")).size() > heartbeatsBeforeEnd; }, 20000));
    // The end goes last; the script's remaining steps cover the end dialog, going home and
    // quitting.
    QVERIFY(relay(server, QStringLiteral("live_end"), {{QStringLiteral("teacher_type"), 2}}));

    // The last step's report, then a normal exit with code 0 within a minute, shows that the quit
    // step closed the client.
    QVERIFY(stepDone(steps.size() - 1));
    QVERIFY(client.waitForFinished(60000));
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), 0);
    // stepDone() only waited for reports; here every reported step must have succeeded, and a
    // failure message carries the step's JSON.
    for (const QJsonObject &done : folder.probeEvents(QStringLiteral("step")))
        QVERIFY2(done.value(QStringLiteral("ok")).toBool(), QJsonDocument(done).toJson().constData());

    // One answer each, with the lesson's identity.
    const QVector<SchoolRequest> signs = posted(QStringLiteral("Sign"));
    // Exactly one request per interaction: a second click or a repeated dialog would post again.
    QCOMPARE(signs.size(), 1);
    QCOMPARE(signs.first().method, QByteArray("POST"));
    // The roll call's ids are strings, and the token SLT comes from the lesson the server served.
    QCOMPARE(signs.first().bodyJson(), (QJsonObject{{"lesson_id", "123"},
                                                   {"sign_id", "s1"},
                                                   {"student_lesson_token", "SLT"},
                                                   {"student_course_id", "5"}}));
    const QVector<SchoolRequest> packets = posted(QStringLiteral("RedPacket"));
    QCOMPARE(packets.size(), 1);
    QCOMPARE(packets.first().bodyJson(), (QJsonObject{{"lesson_id", "123"},
                                                     {"red_packet_id", "rp1"},
                                                     {"student_course_id", "5"},
                                                     {"student_lesson_token", "SLT"}}));
    const QVector<SchoolRequest> votes = posted(QStringLiteral("AddVote"));
    QCOMPARE(votes.size(), 1);
    // Unlike the other bodies, the vote carries its ids as numbers; QJsonObject comparison tells
    // 123 from "123", so the types must match.
    QCOMPARE(votes.first().bodyJson(), (QJsonObject{{"teacher_vote_id", 9},
                                                   {"vote_value", 2},
                                                   {"lesson_id", 123},
                                                   {"student_course_id", 5},
                                                   {"student_lesson_token", "SLT"}}));
    const QVector<SchoolRequest> sheets = posted(QStringLiteral("AnswerSheet"));
    QCOMPARE(sheets.size(), 1);
    // answer is a string holding a JSON array, not a JSON array itself.
    QCOMPARE(sheets.first().bodyJson(), (QJsonObject{{"lesson_id", "123"},
                                                    {"answer_sheet_id", "5"},
                                                    {"student_course_id", "5"},
                                                    {"answer", "[\"A\"]"},
                                                    {"student_lesson_token", "SLT"}}));
    // Every answer carries the login token TOK, set up with the login routes, as its Authorization
    // header.
    for (const QVector<SchoolRequest> &answers : {signs, packets, votes, sheets})
        QCOMPARE(answers.first().header("Authorization"), QByteArray("TOK"));

    // Heartbeats before the first answer and after the last one.
    const QVector<SchoolRequest> beats = posted(QStringLiteral("Heartbeat"));
    // With at least two beats, the first must come before the roll call's answer and the last
    // after the answer sheet.
    QVERIFY(beats.size() >= 2);
    QVERIFY(beats.first().time < signs.first().time);
    QVERIFY(beats.last().time > sheets.first().time);

    // Every screenshot step must have left its PNG in the artifacts directory.
    for (const char *name : {"livelesson-road-playing", "livelesson-road-sign", "livelesson-road-signed",
                             "livelesson-road-redpacket", "livelesson-road-redpacket-opened", "livelesson-road-vote",
                             "livelesson-road-voted", "livelesson-road-answersheet", "livelesson-road-answered",
                             "livelesson-road-ended"})
        QVERIFY2(QFile::exists(QDir(artifactsDir()).filePath(QString::fromLatin1(name) + QStringLiteral(".png"))), name);
}

QTEST_GUILESS_MAIN(TestLiveLessonRoad)
#include "tst_livelessonroad.moc"
