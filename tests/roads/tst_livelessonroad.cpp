// A live lesson's interactions on the real road: the test build of the client
// (kavolo_testable) on the X display against the local school server. The
// pupil logs in as a new user would and the course page opens the live
// lesson, whose stream plays from the served HTTP-FLV clip. The lesson's chat
// page then relays, one at a time, a roll call, a red packet, a vote and an
// answer sheet; the pupil answers each (the probe clicks as a pupil would) and
// the server records the answers. The tutor ends the live without a review:
// the end dialog shows, the pupil goes back home and quits.
#include "clientroad.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoollivelesson.h"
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
#include <QTest>
#include <QTimer>

using namespace kavolo::test;

namespace {

constexpr int kRunTimeoutMs = 240000;

SchoolRoute okRoute(const QString &key, const QJsonObject &data)
{
    return SchoolRoute::json(SchoolConf::path(key), QJsonObject{{QStringLiteral("status_code"), 200},
                                                                {QStringLiteral("message"), QStringLiteral("成功")},
                                                                {QStringLiteral("data"), data}});
}

// The chat page's room message, queued the way the page's own controls do:
// POST /__page/commands.
bool relay(const SchoolServer &server, const QString &action, const QJsonObject &data)
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(server.url(QStringLiteral("/__page/commands"))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const QJsonObject body{{QStringLiteral("page"), SchoolLiveLesson::forumName()},
                           {QStringLiteral("messages"), QJsonArray{SchoolLiveLesson::roomMessage(action, data)}}};
    QNetworkReply *reply = network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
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
    ClientRoad road(kRunTimeoutMs);
    SchoolServer &server = road.server;
    const ProgramFolder &folder = road.folder;
    QVERIFY(road.prepare());
    QVERIFY(road.serveLiveLesson(SchoolLiveLesson::forumName()));
    server.setRoute(okRoute(QStringLiteral("Sign"), {{QStringLiteral("integral_num"), QStringLiteral("5")}}));
    server.setRoute(okRoute(QStringLiteral("RedPacket"),
                            {{QStringLiteral("packet_type"), QStringLiteral("1")}, {QStringLiteral("num"), QStringLiteral("8")}}));
    server.setRoute(okRoute(QStringLiteral("AddVote"), {}));
    server.setRoute(okRoute(QStringLiteral("AnswerSheet"), {{QStringLiteral("integral_num"), QStringLiteral("10")}}));
    // No review for this lesson: the tutor's end shows the end dialog at once.
    server.setRoute(okRoute(QStringLiteral("checkIsShowComment"), {{QStringLiteral("is_show"), QStringLiteral("0")}}));
    // The teacher's avatar on the red packet, a static file of the server.
    const QString avatarPath = QStringLiteral("/avatars/a.png");
    QImage avatar(64, 64, QImage::Format_ARGB32);
    avatar.fill(QColor(240, 160, 40));
    QDir(road.media.path()).mkpath(QStringLiteral("avatars"));
    QVERIFY(avatar.save(road.media.path() + avatarPath));

    // The answer effect's pictures and sounds, as the installed client has them.
    for (const char *name : {"Congratulations.gif", "regret.gif", "get_award.wav", "countdown.wav", "wrong_answer.wav"}) {
        const QString file = QStringLiteral("Effects/") + QString::fromLatin1(name);
        QVERIFY2(writeFile(folder.filePath(file), readFile(QDir(binDir()).filePath(file))), name);
    }

    road.sendToCoursePage(QStringLiteral(R"({"oper":"tolive","lesson_id":"123","student_course_id":"5","teach_type":"1"})"));

    using namespace probe;
    const QJsonArray steps = login() + QJsonArray{
        waitWindow(QStringLiteral("zorv::QVideDlg")),      // 5
        roadshot::liveClipScreenshot(QStringLiteral("livelesson-road-playing")), // 6: the roll call is sent
        waitWidget(QStringLiteral("zorv::SignDialog")),
        pause(500),
        screenshot(QStringLiteral("livelesson-road-sign")),
        click(QStringLiteral("btnSign")),
        pause(1500),
        screenshot(QStringLiteral("livelesson-road-signed")), // 12: the red packet is sent
        waitWidget(QStringLiteral("zorv::RedPacketDialog")),
        pause(500),
        screenshot(QStringLiteral("livelesson-road-redpacket")),
        click(QStringLiteral("btnOpen")),
        pause(1500),
        screenshot(QStringLiteral("livelesson-road-redpacket-opened")), // 18: the vote is sent
        waitWidget(QStringLiteral("zorv::VoteDialog")),
        pause(500),
        op(QStringLiteral("clickText"), {{"text", "乙"}}),
        screenshot(QStringLiteral("livelesson-road-vote")),
        click(QStringLiteral("sendBtn")),
        waitWindow(QStringLiteral("VoteResultWnd")),  // 24
        screenshot(QStringLiteral("livelesson-road-voted")),
        waitWindow(QStringLiteral("zorv::QVideDlg")),      // 26: the answer sheet is sent
        waitWidget(QStringLiteral("zorv::QuestionFrame")),
        pause(500),
        click(QStringLiteral("selectionA")),
        screenshot(QStringLiteral("livelesson-road-answersheet")),
        click(QStringLiteral("answerPushBtn")),
        pause(1200),
        screenshot(QStringLiteral("livelesson-road-answered")), // 33: the tutor ends the live
        waitWindow(QStringLiteral("zorv::LiveEndDialog")),
        pause(500),
        screenshot(QStringLiteral("livelesson-road-ended")),
        waitWindow(QStringLiteral("zorv::QVideDlg")),
        click(QStringLiteral("gobackBtn")),
        waitWindow(probe::kHomeWindow),    // 39
        pause(1000),
        trigger(QStringLiteral("退出")),
    };
    const int playingStep = 6;
    const int signedStep = 12;
    const int openedStep = 18;
    const int votedStep = 26;
    const int answeredStep = 33;

    QVERIFY(road.start(steps));
    const auto posted = [&](const QString &key) { return server.requests(SchoolConf::path(key)); };

    // The lesson plays the served clip.
    QVERIFY(road.stepDone(playingStep));
    QVERIFY(server.waitFor([&] { return !server.requests(QLatin1Char('/') + SchoolLiveLesson::hdPath()).isEmpty(); },
                           30000));

    // The first heartbeat (15 s into the lesson) before the first answer.
    QVERIFY(server.waitFor([&] { return !posted(QStringLiteral("Heartbeat")).isEmpty(); }, 30000));
    QVERIFY(relay(server, QStringLiteral("sign"), {{QStringLiteral("sign_id"), QStringLiteral("s1")}}));
    QVERIFY(road.stepDone(signedStep));
    QVERIFY(relay(server, QStringLiteral("red_packets"),
                  {{QStringLiteral("red_packet_id"), QStringLiteral("rp1")},
                   {QStringLiteral("teacher_name"), QStringLiteral("王老师")},
                   {QStringLiteral("teacher_avatar"), server.url(avatarPath)}}));
    QVERIFY(road.stepDone(openedStep));
    QVERIFY(relay(server, QStringLiteral("vote"),
                  {{QStringLiteral("vote_id"), 9},
                   {QStringLiteral("content"),
                    QJsonArray{QJsonObject{{QStringLiteral("option_id"), 1}, {QStringLiteral("option_name"), QStringLiteral("甲")}},
                               QJsonObject{{QStringLiteral("option_id"), 2}, {QStringLiteral("option_name"), QStringLiteral("乙")}}}}}));
    QVERIFY(road.stepDone(votedStep));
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
    QVERIFY(road.stepDone(answeredStep));
    // A heartbeat after the last answer: they go on throughout the lesson.
    const int heartbeatsBeforeEnd = posted(QStringLiteral("Heartbeat")).size();
    QVERIFY(server.waitFor([&] { return posted(QStringLiteral("Heartbeat")).size() > heartbeatsBeforeEnd; }, 20000));
    QVERIFY(relay(server, QStringLiteral("live_end"), {{QStringLiteral("teacher_type"), 2}}));

    QString failed;
    QVERIFY2(road.allStepsOk(steps, &failed), qPrintable(failed));
    QVERIFY(road.client.waitForFinished(60000));
    QCOMPARE(road.client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(road.client.exitCode(), 0);

    // One answer each, with the lesson's identity.
    const QVector<SchoolRequest> signs = posted(QStringLiteral("Sign"));
    QCOMPARE(signs.size(), 1);
    QCOMPARE(signs.first().method, QByteArray("POST"));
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
    QCOMPARE(votes.first().bodyJson(), (QJsonObject{{"teacher_vote_id", 9},
                                                   {"vote_value", 2},
                                                   {"lesson_id", 123},
                                                   {"student_course_id", 5},
                                                   {"student_lesson_token", "SLT"}}));
    const QVector<SchoolRequest> sheets = posted(QStringLiteral("AnswerSheet"));
    QCOMPARE(sheets.size(), 1);
    QCOMPARE(sheets.first().bodyJson(), (QJsonObject{{"lesson_id", "123"},
                                                    {"answer_sheet_id", "5"},
                                                    {"student_course_id", "5"},
                                                    {"answer", "[\"A\"]"},
                                                    {"student_lesson_token", "SLT"}}));
    for (const QVector<SchoolRequest> &answers : {signs, packets, votes, sheets})
        QCOMPARE(answers.first().header("Authorization"), QByteArray("TOK"));

    // Heartbeats before the first answer and after the last one.
    const QVector<SchoolRequest> beats = posted(QStringLiteral("Heartbeat"));
    QVERIFY(beats.size() >= 2);
    QVERIFY(beats.first().time < signs.first().time);
    QVERIFY(beats.last().time > sheets.first().time);

    // The pictures of this run: the clip plays; each dialog in its own
    // colour over the lesson, measured where its picture shows that colour:
    // the sign-in card's orange head, the signed seal, the closed red packet
    // and the opened one's cream body; the others are not blank.
    const QImage playing = road.shots.image(QStringLiteral("livelesson-road-playing"));
    QVERIFY2(roadshot::showsLiveClip(playing), shot::describe(playing).constData());
    const QRectF dialog(0.22, 0.3, 0.25, 0.25);
    const struct
    {
        const char *name;
        QColor colour;
        QRectF area;
    } dialogs[] = {{"livelesson-road-sign", QColor(0xff, 0x9a, 0x3b), dialog},
                   {"livelesson-road-signed", QColor(0xff, 0x8a, 0x2b), QRectF(0.375, 0.447, 0.06, 0.042)},
                   {"livelesson-road-redpacket", QColor(0xd8, 0x32, 0x2a), dialog},
                   {"livelesson-road-redpacket-opened", QColor(0xff, 0xf3, 0xdc), QRectF(0.28, 0.5, 0.08, 0.2)}};
    for (const auto &expected : dialogs) {
        const QImage picture = road.shots.image(QString::fromLatin1(expected.name));
        QVERIFY2(roadshot::coveredBy(picture, expected.colour, expected.area),
                 (QByteArray(expected.name) + ": " + shot::describe(picture)).constData());
    }
    // Opening the red packet changes it.
    QVERIFY(shot::changedShare(road.shots.image(QStringLiteral("livelesson-road-redpacket")),
                               road.shots.image(QStringLiteral("livelesson-road-redpacket-opened")), 60, dialog) > 0.3);
    // The vote's success picture (green; the failure picture is red).
    const QImage voted = road.shots.image(QStringLiteral("livelesson-road-voted"));
    // The success picture's green ballot box, none of the failure picture's grey.
    QVERIFY2(shot::colourShare(voted, QColor(0x08, 0xbc, 0x95), 45, shot::kWhole) > 0.15, shot::describe(voted).constData());
    QVERIFY2(shot::colourShare(voted, QColor(0x7d, 0x87, 0x92), 20, shot::kWhole) < 0.02, shot::describe(voted).constData());
    for (const char *name :
         {"livelesson-road-vote", "livelesson-road-answersheet", "livelesson-road-answered", "livelesson-road-ended"}) {
        const QImage picture = road.shots.image(QString::fromLatin1(name));
        QVERIFY2(shot::variedShare(picture) > 0.02, (QByteArray(name) + ": " + shot::describe(picture)).constData());
    }
}

QTEST_GUILESS_MAIN(TestLiveLessonRoad)
#include "tst_livelessonroad.moc"
