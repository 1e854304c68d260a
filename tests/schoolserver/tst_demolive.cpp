// The demo school's live lessons on the school server: the class script's
// reader with its errors, the shipped script's order and spacing, the room
// channel that plays the script on every entry, the school's answers to
// what the pupil sends back (a class test counted once, a raised hand), down
// to the learning report, and the live stream gone once the lesson ended.
#include "schoolserver/demolive.h"
#include "schoolserver/demoschool.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoollivecontest.h"
#include "schoolserver/schoolserver.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <QtTest>

#include <memory>

using namespace kavolo::test;

namespace {

// The fourth field differs between the two lessons: pageMessage() gives teach_type "1" for this
// lesson and "2" for kOther. The pupil's course id used in the requests is "5" followed by the
// lesson id, so 52001 here.
const DemoLiveLesson kLesson{QStringLiteral("2001"), QStringLiteral("第5讲 分数的比较"), QStringLiteral("周老师"), false,
                             QStringLiteral("demo/live-2001.mp4")};
const DemoLiveLesson kOther{QStringLiteral("2002"), QStringLiteral("一年级 认识钟表"), QStringLiteral("吴老师"), true,
                            QStringLiteral("demo/live-2002.m3u8")};

// Every kind once, a few tenths of a second apart.
const QByteArray kShortScript = R"({
  "classSize": 20,
  "events": [
    {"at": 0.1, "kind": "chat", "text": "上课了"},
    {"at": 0.2, "kind": "sign", "points": 7},
    {"at": 0.3, "kind": "red_packet", "coins": 9, "say": "红包来了"},
    {"at": 0.4, "kind": "answer_sheet", "question": "q1", "options": ["x", "y", "z"], "answer": "C", "points": 11},
    {"at": 0.5, "kind": "answer_sheet", "choice": "multiple", "question": "q2", "options": ["x", "y", "z", "w"],
     "answer": ["D", "B"], "seconds": 20, "points": 13},
    {"at": 0.6, "kind": "vote", "title": "v", "options": ["甲", "乙"], "votes": [4, 6]},
    {"at": 0.7, "kind": "contest", "teams": [{"name": "蓝鲸", "points": 30}, {"name": "红日", "points": 31}],
     "team": 1, "gain": [5, 9], "pupilPoints": 3, "reward": 17, "pointsAfter": 1, "resultAfter": 2},
    {"at": 0.8, "kind": "praise", "effect": "good_answer"},
    {"at": 0.9, "kind": "courseware", "title": "课件", "text": "内容", "closeAfter": 0},
    {"at": 1.0, "kind": "class_test", "name": "小测", "question": "q3", "options": ["a", "b"], "answer": "A", "endAfter": 2},
    {"at": 1.1, "kind": "quality_tip", "text": "切换清晰度"},
    {"at": 1.2, "kind": "invite_speak", "closeAfter": 3},
    {"at": 1.3, "kind": "hand_up", "closeAfter": 2},
    {"at": 4.5, "kind": "live_end"}
  ]
})";

// Hand-up alone, open for long enough that a hand raised as soon as it opens
// always finds it open, however slow the machine.
const QByteArray kHandUpScript = R"({
  "classSize": 20,
  "events": [
    {"at": 0.1, "kind": "hand_up", "closeAfter": 6},
    {"at": 6.5, "kind": "live_end"}
  ]
})";

// Input that is not a JSON object, including the empty body of a timed-out exchange, gives an
// empty object, so its fields read as missing (status_code 0).
QJsonObject parse(const QByteArray &bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

// One request to the server, waited for: the reply's body, and its HTTP status in `status`.
QByteArray exchange(const QString &method, const QUrl &url, const QByteArray &body = {},
                    const QByteArray &type = QByteArrayLiteral("application/json"), int *status = nullptr)
{
    // Each call has its own network manager and waits in a local event loop, for the reply's end
    // or at most 20 s. After a timeout the body is whatever arrived and the status reads 0, as the
    // attribute is then unset.
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    // The content type is set only when there is a body; a GET carries neither.
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, type);
    QNetworkReply *reply = method == QLatin1String("POST") ? network.post(request, body) : network.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    if (status)
        *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = reply->readAll();
    delete reply;
    return answer;
}

// The path is looked up from the school's configuration key (such as "Sign" or "HandUp"), and the
// body is sent as compact JSON.
QJsonObject post(const SchoolServer &server, const QString &key, const QJsonObject &body)
{
    return parse(exchange(QStringLiteral("POST"), QUrl(server.url(SchoolConf::path(key))),
                          QJsonDocument(body).toJson(QJsonDocument::Compact)));
}

// The query string is used exactly as given, already percent-encoded by the caller where needed.
QJsonObject get(const SchoolServer &server, const QString &path, const QString &query)
{
    QUrl url(server.url(path));
    url.setQuery(query);
    return parse(exchange(QStringLiteral("GET"), url));
}

// The room channel of one pupil: every message it got, in order.
class Room
{
public:
    Room(const SchoolServer &server, const QString &lessonId)
    {
        // The handler is connected before the socket opens, so no message of the script's start is
        // missed; messages are kept in the order they arrive, each parsed as JSON.
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](const QString &text) { messages.append(parse(text.toUtf8())); });
        socket.open(QUrl(server.webSocketUrl(QStringLiteral("/ws/room?lesson_id=") + lessonId)));
    }
    // The "action" of each message in arrival order; a message without one contributes an empty
    // string.
    QStringList actions() const
    {
        QStringList list;
        for (const QJsonObject &message : messages)
            list.append(message.value(QStringLiteral("action")).toString());
        return list;
    }
    // The "data" of the first message with this action, or an empty object when none came, so a
    // missing message shows as missing fields.
    QJsonObject first(const QString &action) const
    {
        for (const QJsonObject &message : messages) {
            if (message.value(QStringLiteral("action")) == action)
                return message.value(QStringLiteral("data")).toObject();
        }
        return {};
    }
    bool waitFor(const QString &action, int timeoutMs = 20000)
    {
        // Polls every 20 ms with qWait, which runs the event loop so socket messages keep
        // arriving, and checks once more after the deadline.
        QElapsedTimer clock;
        clock.start();
        while (!actions().contains(action) && clock.elapsed() < timeoutMs)
            QTest::qWait(20);
        return actions().contains(action);
    }

    QWebSocket socket;
    QVector<QJsonObject> messages;
};

// The short class on a listening server, for kLesson and kOther.
struct ShortClass
{
    // A listening server with the short script's routes installed for both kLesson and kOther.
    SchoolServer server;
    DemoLive live;

    bool start(const QByteArray &script = kShortScript)
    {
        QString error;
        // On a failed listen the warning carries an empty error, as only the script reader fills
        // it.
        if (!server.listen() || !live.parseScript(script, QStringLiteral("short.json"), &error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        live.install(server, {kLesson, kOther});
        return true;
    }
};

} // namespace

class TestDemoLive : public QObject
{
    Q_OBJECT

private slots:
    void scriptErrors_data();
    void scriptErrors();
    void scriptWithinClips_data();
    void scriptWithinClips();
    void missingFile();
    void shippedScript();
    void roomPlaysScriptOnEveryEntry();
    void answersAsASchool();
    void questionButtonAndNotes();
    void classTestCountsOnce_data();
    void classTestCountsOnce();
    void raisedHand();
    void streamGoneAfterTheEnd_data();
    void streamGoneAfterTheEnd();
    void otherLessonsKeepTheirRoutes();
    void pageMessage();
};

void TestDemoLive::scriptErrors_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("error");

    // Wraps one or more events into a script's "events" array, for the per-event errors below;
    // each expected error is "file: where: what".
    const auto one = [](const QByteArray &event) { return R"({"events": [)" + event + "]}"; };
    // Offset 12 is the end of the 12-character input "{"events": [", where the array is cut off.
    QTest::newRow("not JSON") << QByteArray("{\"events\": [") << "s.json: (file): not JSON: unterminated array at offset 12";
    QTest::newRow("an array") << QByteArray("[]") << "s.json: (file): not a JSON object";
    QTest::newRow("unknown key") << QByteArray(R"({"event": []})") << "s.json: event: unknown key";
    QTest::newRow("no events") << QByteArray("{}") << "s.json: events: missing";
    QTest::newRow("events not a list") << QByteArray(R"({"events": {}})") << "s.json: events: not an array";
    QTest::newRow("no event") << QByteArray(R"({"events": []})") << "s.json: events: empty";
    // classSize must lie within 2..500; 1 is refused.
    QTest::newRow("class too small") << QByteArray(R"({"classSize": 1, "events": [{"at": 1, "kind": "live_end"}]})")
                                     << "s.json: classSize: 1 is not within 2..500";
    QTest::newRow("event not an object") << one("3") << "s.json: events[0]: not an object";
    QTest::newRow("no time") << one(R"({"kind": "sign"})") << "s.json: events[0].at: missing";
    QTest::newRow("time as text") << one(R"({"at": "5", "kind": "sign"})") << "s.json: events[0].at: not a number";
    // Event times lie within 0..86400 s, a day.
    QTest::newRow("negative time") << one(R"({"at": -1, "kind": "sign"})")
                                   << "s.json: events[0].at: -1 is not within 0..86400 s";
    // Times must rise strictly: an event at the same second as the one before is refused.
    QTest::newRow("time not later") << one(R"({"at": 5, "kind": "sign"}, {"at": 5, "kind": "praise"})")
                                    << "s.json: events[1].at: 5 is not later than the event before";
    QTest::newRow("no kind") << one(R"({"at": 1})") << "s.json: events[0].kind: missing";
    QTest::newRow("unknown kind") << one(R"({"at": 1, "kind": "dance"})")
                                  << "s.json: events[0].kind: \"dance\" is none of chat, sign, red_packet, "
                                     "answer_sheet, vote, contest, praise, courseware, class_test, quality_tip, "
                                     "invite_speak, hand_up, live_end";
    QTest::newRow("key of another kind") << one(R"({"at": 1, "kind": "sign", "coins": 3})")
                                         << "s.json: events[0].coins: unknown key for a sign event";
    QTest::newRow("required key missing") << one(R"({"at": 1, "kind": "red_packet"})")
                                          << "s.json: events[0].coins: missing";
    // A packet holds 1..1000 coins, whole numbers only.
    QTest::newRow("no coins in the packet") << one(R"({"at": 1, "kind": "red_packet", "coins": 0})")
                                            << "s.json: events[0].coins: 0 is not within 1..1000";
    QTest::newRow("part of a coin") << one(R"({"at": 1, "kind": "red_packet", "coins": 2.5})")
                                    << "s.json: events[0].coins: not a whole number";
    // Text of spaces only counts as empty.
    QTest::newRow("empty chat") << one(R"({"at": 1, "kind": "chat", "text": " "})") << "s.json: events[0].text: empty";
    QTest::newRow("empty say") << one(R"({"at": 1, "kind": "sign", "say": ""})") << "s.json: events[0].say: empty";
    // An answer sheet takes 2 to 5 options.
    QTest::newRow("one option") << one(R"({"at": 1, "kind": "answer_sheet", "question": "q", "options": ["a"], "answer": "A"})")
                                << "s.json: events[0].options: 1 options; 2 to 5 are allowed";
    QTest::newRow("option not a text")
        << one(R"({"at": 1, "kind": "answer_sheet", "question": "q", "options": ["a", 2], "answer": "A"})")
        << "s.json: events[0].options[1]: not a text";
    // Answers are letters counted from A over the options: three options allow A..C, so "D" is
    // refused.
    QTest::newRow("answer beyond the options")
        << one(R"({"at": 1, "kind": "answer_sheet", "question": "q", "options": ["a", "b", "c"], "answer": "D"})")
        << "s.json: events[0].answer: \"D\" is not one of the options A..C";
    QTest::newRow("two answers to a single choice")
        << one(R"({"at": 1, "kind": "answer_sheet", "question": "q", "options": ["a", "b"], "answer": ["A", "B"]})")
        << "s.json: events[0].answer: 2 letters for a single choice";
    // A multiple choice must not name the same letter twice.
    QTest::newRow("the same answer twice")
        << one(R"({"at": 1, "kind": "answer_sheet", "choice": "multiple", "question": "q", "options": ["a", "b"],
                  "answer": ["B", "B"]})")
        << "s.json: events[0].answer: \"B\" twice";
    QTest::newRow("unknown choice")
        << one(R"({"at": 1, "kind": "answer_sheet", "choice": "many", "question": "q", "options": ["a", "b"], "answer": "A"})")
        << "s.json: events[0].choice: neither \"single\" nor \"multiple\"";
    // The time to answer lies within 5..600 s.
    QTest::newRow("too little time to answer")
        << one(R"({"at": 1, "kind": "answer_sheet", "question": "q", "options": ["a", "b"], "answer": "A", "seconds": 2})")
        << "s.json: events[0].seconds: 2 is not within 5..600";
    QTest::newRow("votes not one per option")
        << one(R"({"at": 1, "kind": "vote", "title": "t", "options": ["a", "b"], "votes": [1]})")
        << "s.json: events[0].votes: not one count per option";
    // Each option's count lies within 0..100000.
    QTest::newRow("negative votes")
        << one(R"({"at": 1, "kind": "vote", "title": "t", "options": ["a", "b"], "votes": [1, -2]})")
        << "s.json: events[0].votes[1]: -2 is not within 0..100000";
    QTest::newRow("one team") << one(R"({"at": 1, "kind": "contest", "teams": [{"name": "a", "points": 1}], "team": 0,
                                         "gain": [1, 2]})")
                              << "s.json: events[0].teams: not a list of two teams";
    QTest::newRow("team without points")
        << one(R"({"at": 1, "kind": "contest", "teams": [{"name": "a", "points": 1}, {"name": "b"}], "team": 0,
                  "gain": [1, 2]})")
        << "s.json: events[0].teams[1].points: not a whole number";
    QTest::newRow("a third team for the pupil")
        << one(R"({"at": 1, "kind": "contest", "teams": [{"name": "a", "points": 1}, {"name": "b", "points": 2}],
                  "team": 2, "gain": [1, 2]})")
        << "s.json: events[0].team: 2 is not within 0..1";
    // The client appends "队" to a team's name, so a name already ending in it is refused.
    QTest::newRow("team named with its 队")
        << one(R"({"at": 1, "kind": "contest", "teams": [{"name": "a", "points": 1}, {"name": "火箭队", "points": 2}],
                  "team": 0, "gain": [1, 2]})")
        << "s.json: events[0].teams[1].name: ends with \"队\", which the client adds";
    // resultAfter must come strictly after pointsAfter; 9 and 9 are refused.
    QTest::newRow("result before the points")
        << one(R"({"at": 1, "kind": "contest", "teams": [{"name": "a", "points": 1}, {"name": "b", "points": 2}],
                  "team": 0, "gain": [1, 2], "pointsAfter": 9, "resultAfter": 9})")
        << "s.json: events[0].resultAfter: not later than pointsAfter";
    QTest::newRow("unknown effect") << one(R"({"at": 1, "kind": "praise", "effect": "hug"})")
                                    << "s.json: events[0].effect: none of praise, awesome, very_impressive, "
                                       "good_answer, send_flower";
    // A class test is single choice only: two letters are refused as for a single-choice sheet.
    QTest::newRow("class test with two answers")
        << one(R"({"at": 1, "kind": "class_test", "name": "n", "question": "q", "options": ["a", "b"],
                  "answer": ["A", "B"]})")
        << "s.json: events[0].answer: 2 letters for a single choice";
    // live_end must be the last event.
    QTest::newRow("after the end") << one(R"({"at": 1, "kind": "live_end"}, {"at": 2, "kind": "praise"})")
                                   << "s.json: events[1]: an event after live_end";
    // A hand-up stays open 1..600 s, while the short script's courseware takes closeAfter 0.
    QTest::newRow("hand-up closed at once") << one(R"({"at": 1, "kind": "hand_up", "closeAfter": 0})")
                                            << "s.json: events[0].closeAfter: 0 is not within 1..600";
    QTest::newRow("hand-up with a question") << one(R"({"at": 1, "kind": "hand_up", "question": "q"})")
                                             << "s.json: events[0].question: unknown key for a hand_up event";
}

// A refused script leaves no timeline behind.
void TestDemoLive::scriptErrors()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, error);
    DemoLive live;
    QString got;
    QVERIFY(!live.parseScript(script, QStringLiteral("s.json"), &got));
    QCOMPARE(got, error);
    QVERIFY(live.timeline().isEmpty());
}

void TestDemoLive::scriptWithinClips_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("error");
    // "%1" is replaced by live_end's time in each row.
    const QByteArray lastAt = R"({"events": [{"at": 5, "kind": "sign"}, {"at": %1, "kind": "live_end"}]})";
    // Clips of 240 s (lesson 4001) and 180 s (lesson 4002).
    QTest::newRow("at the shorter clip's end") << QByteArray(lastAt).replace("%1", "180") << QString();
    // 180 s, the shorter clip's end, still fits; 180.5 is past lesson 4002's clip.
    QTest::newRow("past the shorter clip") << QByteArray(lastAt).replace("%1", "180.5")
                                           << "s.json: events[1].at: 180.5 s (live_end) is after the end of lesson 4002's clip (180 s)";
    // At 315 s both clips are exceeded and the error names lesson 4001 (240 s).
    QTest::newRow("past both clips") << QByteArray(lastAt).replace("%1", "315")
                                     << "s.json: events[1].at: 315 s (live_end) is after the end of lesson 4001's clip (240 s)";
    // Every event is checked against the clips, not only live_end: a sign at 200 s is past the 180
    // s clip.
    QTest::newRow("an event in the middle") << QByteArray(R"({"events": [{"at": 200, "kind": "sign"}, {"at": 210, "kind": "live_end"}]})")
                                            << "s.json: events[0].at: 200 s (sign) is after the end of lesson 4002's clip (180 s)";
}

void TestDemoLive::scriptWithinClips()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, error);
    DemoLive live;
    QString got;
    const QVector<DemoLiveClip> clips{{QStringLiteral("4001"), 240}, {QStringLiteral("4002"), 180}};
    // With clips, the reader succeeds exactly when no error is expected, and the error it gives is
    // the expected one.
    QCOMPARE(live.parseScript(script, QStringLiteral("s.json"), &got, clips), error.isEmpty());
    QCOMPARE(got, error);
    // Without clips the same script is read.
    QVERIFY(live.parseScript(script, QStringLiteral("s.json"), &got));
}

// The error for an unreadable file has the same shape as a script's errors: the path, then
// "(file)".
void TestDemoLive::missingFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("none.json"));
    DemoLive live;
    QString error;
    QVERIFY(!live.loadScript(path, &error));
    QVERIFY2(error.startsWith(path + QStringLiteral(": (file): ")), qPrintable(error));
}

void TestDemoLive::shippedScript()
{
    // The shipped script within the shipped live lessons' clips.
    DemoSchool school;
    // The demo school's folder is read from the source tree; its live lessons give the clips that
    // the shipped script must fit in.
    QString error;
    QVERIFY2(school.load(QStringLiteral(KAVOLO_SOURCE_DIR "/schoolserver/demo"), &error), qPrintable(error));
    QVERIFY(!school.liveClips().isEmpty());
    DemoLive live;
    QVERIFY2(live.loadScript(QStringLiteral(KAVOLO_SOURCE_DIR "/schoolserver/demo/class-script.json"), &error,
                             school.liveClips()),
             qPrintable(error));
    // Each timeline entry is a time in milliseconds and the action the room sends; script kinds
    // appear under these action names (red_packet as red_packets, praise as special_effect,
    // class_test as question, and so on).
    const QVector<QPair<int, QString>> timeline = live.timeline();

    // The interactions come in this order, each once at least.
    const QStringList order{QStringLiteral("sign"), QStringLiteral("red_packets"), QStringLiteral("answer_sheet"),
                            QStringLiteral("vote"), QStringLiteral("start_team_pk"), QStringLiteral("team_pk_event_close"),
                            QStringLiteral("close_team_pk"), QStringLiteral("special_effect"),
                            QStringLiteral("open_hand_up"), QStringLiteral("close_hand_up"),
                            QStringLiteral("publish_h5_courseware"), QStringLiteral("question"),
                            QStringLiteral("invite_speak"), QStringLiteral("live_end")};
    // Each action is searched after the one found before. A missing action leaves found at -1,
    // which is never above at, so the check fails on the action that is out of order or absent.
    int at = -1;
    for (const QString &action : order) {
        int found = -1;
        for (int i = at + 1; i < timeline.size(); ++i) {
            if (timeline.at(i).second == action) {
                found = i;
                break;
            }
        }
        QVERIFY2(found > at, qPrintable(action));
        at = found;
    }
    QCOMPARE(timeline.constLast().second, QStringLiteral("live_end"));
    // Two answer sheets (single and multiple choice) and a quality tip in the chat.
    int sheets = 0;
    for (const auto &entry : timeline)
        sheets += entry.second == QLatin1String("answer_sheet") ? 1 : 0;
    QCOMPARE(sheets, 2);
    // Hand-up stays open long enough for the pupil to find the hand, and no
    // dialog or window comes over it meanwhile (chat lines aside).
    for (int i = 0; i < timeline.size(); ++i) {
        // After each hand-up's opening, the next entry that is not a chat line must be its
        // closing, at least 10000 ms later.
        if (timeline.at(i).second != QLatin1String("open_hand_up"))
            continue;
        int next = i + 1;
        while (next < timeline.size() && timeline.at(next).second == QLatin1String("public_chat"))
            ++next;
        QVERIFY(next < timeline.size());
        QCOMPARE(timeline.at(next).second, QStringLiteral("close_hand_up"));
        QVERIFY(timeline.at(next).first - timeline.at(i).first >= 10000);
    }

    // The roll call within the first 20 s; whatever the pupil answers leaves
    // at least 20 s before the next thing happens.
    for (const auto &entry : timeline) {
        // Every roll call comes within the first 20000 ms.
        if (entry.second == QLatin1String("sign"))
            QVERIFY(entry.first <= 20000);
    }
    const QStringList answered{QStringLiteral("sign"), QStringLiteral("red_packets"), QStringLiteral("answer_sheet"),
                               QStringLiteral("vote"), QStringLiteral("question")};
    // After each action the pupil answers, the next entry that is not a chat line comes at least
    // 20000 ms later; the last entry has no next and is not checked.
    for (int i = 0; i + 1 < timeline.size(); ++i) {
        if (!answered.contains(timeline.at(i).second))
            continue;
        int next = i + 1;
        while (next < timeline.size() && timeline.at(next).second == QLatin1String("public_chat"))
            ++next;
        if (next < timeline.size())
            QVERIFY2(timeline.at(next).first - timeline.at(i).first >= 20000, qPrintable(timeline.at(i).second));
    }
}

void TestDemoLive::roomPlaysScriptOnEveryEntry()
{
    ShortClass school;
    QVERIFY(school.start());
    SchoolServer &server = school.server;
    QStringList expected;
    // The room sends the timeline's actions, in the same order, up to live_end.
    for (const auto &entry : school.live.timeline())
        expected.append(entry.second);

    Room room(server, kLesson.lessonId);
    QVERIFY(room.waitFor(QStringLiteral("live_end")));
    QCOMPARE(room.actions(), expected);

    // What the dialogs read, filled from the script and the lesson.
    QCOMPARE(room.first(QStringLiteral("sign")).value(QStringLiteral("teacher_name")).toString(), kLesson.teacher);
    const QJsonObject packet = room.first(QStringLiteral("red_packets"));
    QCOMPARE(packet.value(QStringLiteral("teacher_name")).toString(), kLesson.teacher);
    QVERIFY(packet.value(QStringLiteral("teacher_avatar")).toString().startsWith(server.baseUrl()));
    const QJsonObject sheet = room.first(QStringLiteral("answer_sheet"));
    // The short script's first sheet gives no seconds, so it takes 30; each option is marked by
    // its letter and is_answer, with C as the answer giving A0 B0 C1.
    QCOMPARE(sheet.value(QStringLiteral("question_type")).toString(), QStringLiteral("1"));
    QCOMPARE(sheet.value(QStringLiteral("answer_time")).toString(), QStringLiteral("30"));
    QStringList marks;
    for (const QJsonValue &option : sheet.value(QStringLiteral("options")).toArray())
        marks.append(option.toObject().value(QStringLiteral("value")).toString()
                     + option.toObject().value(QStringLiteral("is_answer")).toString());
    QCOMPARE(marks, (QStringList{"A0", "B0", "C1"}));
    const QJsonObject vote = room.first(QStringLiteral("vote"));
    QCOMPARE(vote.value(QStringLiteral("content")).toArray().at(1).toObject().value(QStringLiteral("option_name")).toString(),
             QStringLiteral("乙"));
    QCOMPARE(room.first(QStringLiteral("special_effect")).value(QStringLiteral("uuid")).toString(),
             QStringLiteral("good_answer"));
    // The class test reaches the room as a "question" whose exercise carries the test's name.
    const QJsonObject exercise = room.first(QStringLiteral("question")).value(QStringLiteral("exercise")).toObject();
    QCOMPARE(exercise.value(QStringLiteral("name")).toString(), QStringLiteral("小测"));
    QCOMPARE(room.first(QStringLiteral("public_chat")).value(QStringLiteral("message")).toString(), QStringLiteral("上课了"));
    QCOMPARE(room.first(QStringLiteral("live_end")).value(QStringLiteral("teacher_type")).toInt(), 2);
    QCOMPARE(room.first(QStringLiteral("invite_speak")).value(QStringLiteral("teacher_name")).toString(), kLesson.teacher);
    // Hand-up: opened and closed with the same id, a number in text as the hand button keeps it.
    const QJsonValue handUp = room.first(QStringLiteral("open_hand_up")).value(QStringLiteral("hand_up_id"));
    QVERIFY(handUp.isString());
    QVERIFY(handUp.toString().toInt() > 0);
    QCOMPARE(room.first(QStringLiteral("close_hand_up")).value(QStringLiteral("hand_up_id")), handUp);

    // The lesson opened again: the script starts anew on the new connection.
    Room again(server, kLesson.lessonId);
    // The new connection starts the script from its first event (the chat at 0.1 s), while the
    // first room, already at its end, gets nothing more.
    QVERIFY(again.waitFor(QStringLiteral("sign")));
    QCOMPARE(again.actions().first(), QStringLiteral("public_chat"));
    QCOMPARE(room.actions(), expected);

    // Leaving stops the script: after the socket closed nothing more is sent.
    again.socket.close();
    // Once the second socket is closed, only the first room's connection remains on the server.
    QVERIFY(server.waitFor([&] { return server.webSocketClients().size() == 1; }));

    // A room of no demo lesson is closed at once.
    QWebSocket stranger;
    // Lesson 999 is not installed, so its room is closed within 10 s.
    QSignalSpy closed(&stranger, &QWebSocket::disconnected);
    stranger.open(QUrl(server.webSocketUrl(QStringLiteral("/ws/room?lesson_id=999"))));
    QVERIFY(closed.wait(10000));
}

void TestDemoLive::answersAsASchool()
{
    ShortClass school;
    QVERIFY(school.start());
    SchoolServer &server = school.server;

    // The lesson record the client opens.
    const QJsonObject info = get(server, SchoolConf::path(QStringLiteral("LessonInfo")),
                                 QStringLiteral("lesson_id=2002&student_course_id=52002"));
    const QJsonObject record = info.value(QStringLiteral("data")).toObject();
    // The record of lesson 2002 as LessonInfo serves it: course mode 1, video status "6", and its
    // m3u8 stream at the server's clip path.
    QCOMPARE(info.value(QStringLiteral("status_code")).toInt(), 200);
    QCOMPARE(record.value(QStringLiteral("lesson_id")).toString(), kOther.lessonId);
    QCOMPARE(record.value(QStringLiteral("lesson_name")).toString(), kOther.title);
    QCOMPARE(record.value(QStringLiteral("course_mode")).toInt(), 1);
    QCOMPARE(record.value(QStringLiteral("lesson_video_status")).toString(), QStringLiteral("6"));
    QCOMPARE(record.value(QStringLiteral("lesson_major_teacher_info")).toObject().value(QStringLiteral("teacher_name")).toString(),
             kOther.teacher);
    const QJsonObject streams =
        record.value(QStringLiteral("live_data")).toObject().value(QStringLiteral("play_info")).toObject();
    QCOMPARE(streams.value(QStringLiteral("m3u8")).toArray().at(0).toObject().value(QStringLiteral("play_url")).toString(),
             server.url(QStringLiteral("/demo/live-2002.m3u8")));
    // An MP4 clip is offered under "mp4" (the default engine plays it), in two qualities.
    const QJsonObject mp4 = get(server, SchoolConf::path(QStringLiteral("LessonInfo")), QStringLiteral("lesson_id=2001&student_course_id=52001"))
                                .value(QStringLiteral("data")).toObject().value(QStringLiteral("live_data")).toObject()
                                .value(QStringLiteral("play_info")).toObject();
    // Lesson 2001's clip is an MP4, so play_info holds only the "mp4" key; both qualities point at
    // the same clip.
    QCOMPARE(mp4.keys(), QStringList{QStringLiteral("mp4")});
    const QJsonArray qualities = mp4.value(QStringLiteral("mp4")).toArray();
    QCOMPARE(qualities.size(), 2);
    for (const QJsonValue &quality : qualities) {
        QCOMPARE(quality.toObject().value(QStringLiteral("play_url")).toString(), server.url(QLatin1Char('/') + kLesson.clipPath));
        QCOMPARE(quality.toObject().value(QStringLiteral("format")).toString(), QStringLiteral("mp4"));
    }

    // No team before the teacher starts the contest (the view asks as it opens).
    const QString token = QStringLiteral("demo-slt-2001");
    // The contest routes read the pupil's lesson fields from this query; before the contest's
    // start the team route answers 404.
    const QString query = QStringLiteral("lesson_id=2001&student_course_id=72001&student_lesson_token=") + token;
    QCOMPARE(get(server, SchoolLiveContest::teamIdPath(), query).value(QStringLiteral("status_code")).toInt(), 404);

    Room room(server, kLesson.lessonId);
    QVERIFY(room.waitFor(QStringLiteral("sign")));
    // Adds the lesson's fields as text to a body, as the client sends them for sign-in, packets
    // and sheets.
    const auto lessonBody = [&](QJsonObject body) {
        body.insert(QStringLiteral("lesson_id"), kLesson.lessonId);
        body.insert(QStringLiteral("student_course_id"), QStringLiteral("52001"));
        body.insert(QStringLiteral("student_lesson_token"), token);
        return body;
    };
    const auto data = [](const QJsonObject &reply) { return reply.value(QStringLiteral("data")).toObject(); };

    // Sign-in: the script's points, once.
    const QString signId = room.first(QStringLiteral("sign")).value(QStringLiteral("sign_id")).toString();
    // The first sign-in earns the script's 7 points, a repeat earns "0", and an unknown sign id
    // gets 404.
    const QJsonObject signed_ = post(server, QStringLiteral("Sign"), lessonBody({{"sign_id", signId}}));
    QCOMPARE(signed_.value(QStringLiteral("status_code")).toInt(), 200);
    QCOMPARE(data(signed_).value(QStringLiteral("integral_num")).toString(), QStringLiteral("7"));
    QCOMPARE(data(post(server, QStringLiteral("Sign"), lessonBody({{"sign_id", signId}}))).value("integral_num").toString(),
             QStringLiteral("0"));
    QCOMPARE(post(server, QStringLiteral("Sign"), lessonBody({{"sign_id", "sign-99"}})).value("status_code").toInt(), 404);

    // Red packet: coins (packet type 2), the script's amount.
    QVERIFY(room.waitFor(QStringLiteral("red_packets")));
    // Waiting for red_packets first makes sure the room has sent the packet's id; the script's 9
    // coins come back as num "9".
    const QJsonObject packet = data(post(
        server, QStringLiteral("RedPacket"),
        lessonBody({{"red_packet_id", room.first(QStringLiteral("red_packets")).value("red_packet_id").toString()}})));
    QCOMPARE(packet.value(QStringLiteral("packet_type")).toString(), QStringLiteral("2"));
    QCOMPARE(packet.value(QStringLiteral("num")).toString(), QStringLiteral("9"));

    // Answer sheets: right earns the points and a rank, wrong earns nothing;
    // the multiple choice is right in any order of the letters.
    QVERIFY(room.waitFor(QStringLiteral("vote")));
    // Both sheets (at 0.4 s and 0.5 s) come before the vote (0.6 s), so waiting for the vote
    // collects both ids in order.
    QStringList sheetIds;
    for (const QJsonObject &message : room.messages) {
        if (message.value(QStringLiteral("action")) == QLatin1String("answer_sheet"))
            sheetIds.append(message.value(QStringLiteral("data")).toObject().value("answer_sheet_id").toString());
    }
    QCOMPARE(sheetIds.size(), 2);
    // The answer is sent as JSON array text; "A" is wrong for the first sheet, whose right answer
    // "C" comes back with 0 points.
    const QJsonObject wrong =
        data(post(server, QStringLiteral("AnswerSheet"), lessonBody({{"answer_sheet_id", sheetIds.at(0)}, {"answer", "[\"A\"]"}})));
    QCOMPARE(wrong.value(QStringLiteral("is_right")).toString(), QStringLiteral("0"));
    QCOMPARE(wrong.value(QStringLiteral("integral_num")).toString(), QStringLiteral("0"));
    QCOMPARE(wrong.value(QStringLiteral("answer")).toString(), QStringLiteral("C"));
    const QJsonObject right = data(
        post(server, QStringLiteral("AnswerSheet"), lessonBody({{"answer_sheet_id", sheetIds.at(1)}, {"answer", "[\"D\",\"B\"]"}})));
    // ["D","B"] is right for the multiple choice and earns its 13 points, with a rank within the
    // class of 20.
    QCOMPARE(right.value(QStringLiteral("is_right")).toString(), QStringLiteral("1"));
    QCOMPARE(right.value(QStringLiteral("integral_num")).toString(), QStringLiteral("13"));
    QVERIFY(right.value(QStringLiteral("rank")).toInt() >= 1);
    QVERIFY(right.value(QStringLiteral("rank")).toInt() <= 20);
    QCOMPARE(right.value(QStringLiteral("class_size")).toInt(), 20);

    // Vote: the classmates' counts plus the pupil's vote; the client sends numbers.
    const int voteId = room.first(QStringLiteral("vote")).value(QStringLiteral("vote_id")).toInt();
    // Ids here are numbers, as the client sends them; vote_value 1 adds the pupil's vote to the
    // first option, so 甲 goes from 4 to 5 and 乙 stays at 6.
    const QJsonObject voted = post(server, QStringLiteral("AddVote"),
                                   {{"teacher_vote_id", voteId}, {"vote_value", 1}, {"lesson_id", 2001},
                                    {"student_course_id", 52001}, {"student_lesson_token", token}});
    QCOMPARE(voted.value(QStringLiteral("status_code")).toInt(), 200);
    QStringList counts;
    for (const QJsonValue &option : data(voted).value(QStringLiteral("options")).toArray())
        counts.append(option.toObject().value(QStringLiteral("option_name")).toString()
                      + QString::number(option.toObject().value(QStringLiteral("count")).toInt()));
    QCOMPARE(counts, (QStringList{"甲5", "乙6"}));

    // The teacher tells the room how the sheet and the vote went.
    QVERIFY(server.waitFor([&] {
        // The teacher's chat line beginning "投票结果" tells how the vote went.
        for (const QJsonObject &message : room.messages) {
            if (message.value(QStringLiteral("data")).toObject().value("message").toString().startsWith("投票结果"))
                return true;
        }
        return false;
    }, 20000));

    // Contest: the team, the question's points, the final result as a form.
    QVERIFY(room.waitFor(QStringLiteral("start_team_pk")));
    const QJsonObject team = data(get(server, SchoolLiveContest::teamIdPath(), query));
    // The script's team 1 (counted from 0) comes back as team id 2; team 2's points start at 31.
    QCOMPARE(team.value(QStringLiteral("student_team_id")).toInt(), 2);
    QCOMPARE(team.value(QStringLiteral("teams")).toArray().at(1).toObject().value("integral_num").toInt(), 31);
    const QJsonObject points =
        data(get(server, SchoolLiveContest::resultPath(), query + QStringLiteral("&event_type=2&event_object_id=7")));
    // The first team gains 5 and the pupil 3, from the script's gain and pupilPoints.
    QCOMPARE(points.value(QStringLiteral("teams")).toArray().at(0).toObject().value("integral_num").toInt(), 5);
    QCOMPARE(points.value(QStringLiteral("student_integral_num")).toInt(), 3);
    // The end result is posted as a form, with the query as its body, ending in CRLF. The teams
    // end at 30 + 5 = 35 and 31 + 9 = 40, and the reward is the script's 17.
    const QJsonObject result = data(parse(exchange(QStringLiteral("POST"), QUrl(server.url(SchoolLiveContest::endResultPath())),
                                                   (query + QStringLiteral("\r\n")).toUtf8(),
                                                   QByteArrayLiteral("application/x-www-form-urlencoded"))));
    QCOMPARE(result.value(QStringLiteral("teams")).toArray().at(0).toObject().value("integral_num").toInt(), 35);
    QCOMPARE(result.value(QStringLiteral("teams")).toArray().at(1).toObject().value("integral_num").toInt(), 40);
    QCOMPARE(result.value(QStringLiteral("reward_integral_num")).toInt(), 17);

    // The report is ready only once the lesson ended; then it holds what happened.
    const auto reportStatus = [&] {
        return data(post(server, QStringLiteral("ReportStatus"), {{"lesson_id", "2001"}, {"student_course_id", "52001"}}))
            .value(QStringLiteral("status"))
            .toString();
    };
    // live_end comes at 4.5 s and may already have arrived here, so "0" is checked only while it
    // has not.
    if (!room.actions().contains(QStringLiteral("live_end")))
        QCOMPARE(reportStatus(), QStringLiteral("0"));
    QVERIFY(room.waitFor(QStringLiteral("live_end")));
    QCOMPARE(reportStatus(), QStringLiteral("1"));
    QCOMPARE(data(post(server, QStringLiteral("checkIsShowComment"),
                       {{"lesson_id", 2001}, {"student_lesson_token", token}, {"student_course_id", "52001"}}))
                 .value(QStringLiteral("is_show"))
                 .toString(),
             QStringLiteral("0"));
    const QJsonObject report = data(get(server, QStringLiteral("/demo-live/report-data"), QStringLiteral("lesson_id=2001")));
    QCOMPARE(report.value(QStringLiteral("coin_num")).toInt(), 9);
    // 7 for the roll call, 13 for the right sheet, 3 in the contest and the
    // treasure box of 17: the pupil's team (红日队, 31 + 9) won against 30 + 5.
    QCOMPARE(report.value(QStringLiteral("integral_num")).toInt(), 40);
    // One right sheet out of two answered.
    QCOMPARE(report.value(QStringLiteral("right_num")).toInt(), 1);
    QCOMPARE(report.value(QStringLiteral("answer_num")).toInt(), 2);
    QStringList items;
    for (const QJsonValue &line : report.value(QStringLiteral("lines")).toArray())
        items.append(line.toObject().value(QStringLiteral("item")).toString());
    // The report's lines in the order things happened; each sheet is named with its id.
    QCOMPARE(items, (QStringList{"签到", "红包", "答题卡 " + sheetIds.at(0), "答题卡 " + sheetIds.at(1), "投票", "战队PK"}));

    // A new entry starts a new record.
    Room again(server, kLesson.lessonId);
    // Re-entering clears the record: the status goes back to "0" and the report has no lines.
    QVERIFY(again.waitFor(QStringLiteral("sign")));
    QCOMPARE(reportStatus(), QStringLiteral("0"));
    QVERIFY(data(get(server, QStringLiteral("/demo-live/report-data"), QStringLiteral("lesson_id=2001")))
                .value(QStringLiteral("lines"))
                .toArray()
                .isEmpty());
}

void TestDemoLive::questionButtonAndNotes()
{
    ShortClass school;
    QVERIFY(school.start());
    SchoolServer &server = school.server;
    // Asks for a lesson's question with its course id ("5" followed by the lesson id).
    const auto fetch = [&](const QString &lessonId) {
        return get(server, SchoolConf::path(QStringLiteral("getQuestionData")),
                   QStringLiteral("lesson_id=%1&student_course_id=5%1&student_lesson_token=tok").arg(lessonId));
    };

    // In class: the first press gets the class test as the room sends it,
    // not yet answered; the second is refused with the text the toast shows.
    Room room(server, kLesson.lessonId);
    // The question comes at 1.0 s; waiting for it makes the first press find the class test.
    QVERIFY(room.waitFor(QStringLiteral("question")));
    const QJsonObject first = fetch(kLesson.lessonId);
    QCOMPARE(first.value(QStringLiteral("status_code")).toInt(), 200);
    const QJsonObject question = first.value(QStringLiteral("data")).toObject();
    QCOMPARE(question.value(QStringLiteral("type")).toString(), QStringLiteral("classroom_exercise"));
    QCOMPARE(question.value(QStringLiteral("is_answered")), QJsonValue(false));
    const QJsonObject content = question.value(QStringLiteral("content")).toObject();
    QCOMPARE(content, room.first(QStringLiteral("question")));
    const QJsonObject exercise = content.value(QStringLiteral("exercise")).toObject();
    QCOMPARE(exercise.value(QStringLiteral("question")).toString(), QStringLiteral("q3"));
    // object_id is the exercise's id.
    QCOMPARE(question.value(QStringLiteral("object_id")).toString(), exercise.value(QStringLiteral("exercise_id")).toString());
    // The second press in the same class is refused with 404 and the toast's text.
    const QJsonObject second = fetch(kLesson.lessonId);
    QCOMPARE(second.value(QStringLiteral("status_code")).toInt(), 404);
    QCOMPARE(second.value(QStringLiteral("message")).toString(), QStringLiteral("暂无题目"));
    // Another lesson's button is its own.
    QCOMPARE(fetch(kOther.lessonId).value(QStringLiteral("status_code")).toInt(), 200);
    // A new entry is a new class: the question again; answered first, it
    // comes marked so.
    Room again(server, kLesson.lessonId);
    // A new entry starts a new class, and the class test answered through /demo-live/class-test
    // before the press comes back marked answered.
    QVERIFY(again.waitFor(QStringLiteral("sign")));
    const QJsonObject answer = parse(exchange(QStringLiteral("POST"), QUrl(server.url(QStringLiteral("/demo-live/class-test"))),
                                              QJsonDocument(QJsonObject{{"lesson_id", kLesson.lessonId},
                                                                        {"exercise_id", exercise.value(QStringLiteral("exercise_id"))},
                                                                        {"answer", "A"}})
                                                  .toJson(QJsonDocument::Compact)));
    QCOMPARE(answer.value(QStringLiteral("status_code")).toInt(), 200);
    const QJsonObject anew = fetch(kLesson.lessonId);
    QCOMPARE(anew.value(QStringLiteral("status_code")).toInt(), 200);
    QCOMPARE(anew.value(QStringLiteral("data")).toObject().value(QStringLiteral("is_answered")), QJsonValue(true));

    // The notes button's storage: credentials naming a bucket on this server,
    // whose objects a page can read back (none stored yet).
    const QJsonObject secret = get(server, SchoolConf::path(QStringLiteral("OssSecret")), QString());
    // The storage credentials name a bucket on this server as their endpoint; an object not stored
    // there gets a body containing "NoSuchKey".
    QCOMPARE(secret.value(QStringLiteral("status_code")).toInt(), 200);
    const QJsonObject storage = secret.value(QStringLiteral("data")).toObject();
    const QString bucket = storage.value(QStringLiteral("bucket")).toString();
    QVERIFY(!bucket.isEmpty());
    QCOMPARE(storage.value(QStringLiteral("endpoint")).toString(), server.baseUrl());
    QVERIFY(!storage.value(QStringLiteral("Credentials")).toObject().value(QStringLiteral("AccessKeyId")).toString().isEmpty());
    QVERIFY(exchange(QStringLiteral("GET"), QUrl(server.url(QLatin1Char('/') + bucket + QStringLiteral("/snapshot/none.png"))))
                .contains("NoSuchKey"));
}

void TestDemoLive::classTestCountsOnce_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    // The short script's class test gives no points, so a right answer earns the default 10.
    QTest::addColumn<int>("points");   // what the first answer gains
    QTest::addColumn<QString>("result");

    // The short class's test: "A" is right, worth 10 points (the default).
    QTest::newRow("right twice") << "A" << "A" << 10 << "回答正确，获得 10 积分";
    QTest::newRow("right, then wrong") << "A" << "B" << 10 << "回答正确，获得 10 积分";
    // A wrong first answer earns 0, and the later right one counts for nothing: the report's total
    // stays 0.
    QTest::newRow("wrong, then right") << "B" << "A" << 0 << "回答错误（你的答案 B，正确答案 A）";
}

// The class test answered through "?" and again when the teacher publishes
// it: the school counts the first answer; the report lists it once, and its
// total is what its lines gained.
void TestDemoLive::classTestCountsOnce()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(int, points);
    QFETCH(QString, result);

    ShortClass school;
    QVERIFY(school.start());
    SchoolServer &server = school.server;
    Room room(server, kLesson.lessonId);
    QVERIFY(room.waitFor(QStringLiteral("question")));
    const QJsonValue exercise =
        room.first(QStringLiteral("question")).value(QStringLiteral("exercise")).toObject().value(QStringLiteral("exercise_id"));
    const auto answer = [&](const QString &letter) {
        return parse(exchange(QStringLiteral("POST"), QUrl(server.url(QStringLiteral("/demo-live/class-test"))),
                              QJsonDocument(QJsonObject{{"lesson_id", kLesson.lessonId}, {"exercise_id", exercise}, {"answer", letter}})
                                  .toJson(QJsonDocument::Compact)));
    };
    // The first answer is counted: it earns its points and is reported as not yet answered.
    const QJsonObject once = answer(first);
    QCOMPARE(once.value(QStringLiteral("status_code")).toInt(), 200);
    QCOMPARE(once.value(QStringLiteral("data")).toObject().value(QStringLiteral("integral_num")).toInt(), points);
    QCOMPARE(once.value(QStringLiteral("data")).toObject().value(QStringLiteral("is_answered")), QJsonValue(false));
    // The second answer earns 0 and comes back as answered, with the right answer "A", whatever
    // letter it gave.
    const QJsonObject again = answer(second);
    QCOMPARE(again.value(QStringLiteral("status_code")).toInt(), 200);
    const QJsonObject gained = again.value(QStringLiteral("data")).toObject();
    QCOMPARE(gained.value(QStringLiteral("integral_num")).toInt(), 0);
    QCOMPARE(gained.value(QStringLiteral("is_answered")), QJsonValue(true));
    QCOMPARE(gained.value(QStringLiteral("answer")).toString(), QStringLiteral("A"));

    // The report lists the test once, with the first answer's result, and both the demo report and
    // the Report route total the first answer's points.
    const QJsonObject report = get(server, QStringLiteral("/demo-live/report-data"), QStringLiteral("lesson_id=2001"))
                                   .value(QStringLiteral("data"))
                                   .toObject();
    QStringList lines;
    for (const QJsonValue &line : report.value(QStringLiteral("lines")).toArray())
        lines.append(line.toObject().value(QStringLiteral("item")).toString() + QLatin1Char('=')
                     + line.toObject().value(QStringLiteral("result")).toString());
    QCOMPARE(lines, QStringList{QStringLiteral("课堂测验：小测=") + result});
    QCOMPARE(report.value(QStringLiteral("integral_num")).toInt(), points);
    QCOMPARE(get(server, SchoolConf::path(QStringLiteral("Report")), QStringLiteral("lesson_id=2001"))
                 .value(QStringLiteral("data"))
                 .toObject()
                 .value(QStringLiteral("integral_num"))
                 .toInt(),
             points);
}

// The class script opens hand-up: a hand raised while it is open reaches the
// school (the teacher answers in the chat, once), none after it closed.
void TestDemoLive::raisedHand()
{
    ShortClass school;
    // The hand-up script keeps hand-up open 6 s, from 0.1 s, so both raises below fall within it.
    QVERIFY(school.start(kHandUpScript));
    SchoolServer &server = school.server;
    Room room(server, kLesson.lessonId);
    QVERIFY(room.waitFor(QStringLiteral("open_hand_up")));
    const QString id = room.first(QStringLiteral("open_hand_up")).value(QStringLiteral("hand_up_id")).toString();
    // As the client sends it: the lesson's fields as text, the id as a number.
    const auto raise = [&](int handUpId) {
        // The lesson fields go as text and the hand-up id as a number, as the client sends them.
        return post(server, QStringLiteral("HandUp"),
                    {{"lesson_id", kLesson.lessonId}, {"hand_up_id", handUpId}, {"student_course_id", "52001"},
                     {"student_lesson_token", "demo-slt-2001"}});
    };
    // Counts the teacher's chat replies to a raised hand, which begin "看到你举手了".
    const auto answers = [&] {
        int count = 0;
        for (const QJsonObject &message : room.messages) {
            if (message.value(QStringLiteral("data")).toObject().value(QStringLiteral("message")).toString().startsWith(
                    QStringLiteral("看到你举手了")))
                ++count;
        }
        return count;
    };
    // The first raise is taken with "举手成功", and a second one is taken too.
    const QJsonObject raised = raise(id.toInt());
    QCOMPARE(raised.value(QStringLiteral("status_code")).toInt(), 200);
    QCOMPARE(raised.value(QStringLiteral("message")).toString(), QStringLiteral("举手成功"));
    // Raised again: taken, and the teacher has answered already.
    QCOMPARE(raise(id.toInt()).value(QStringLiteral("status_code")).toInt(), 200);
    // Both raised while hand-up was open (looked at before the wait for the
    // teacher's answer, which on a slow machine may outlast the hand-up).
    QVERIFY(!room.actions().contains(QStringLiteral("close_hand_up")));
    // Two raises bring one reply from the teacher.
    QVERIFY(server.waitFor([&] { return answers() == 1; }));
    // An id that was never opened gets 404.
    QCOMPARE(raise(id.toInt() + 40).value(QStringLiteral("status_code")).toInt(), 404);
    QVERIFY(room.waitFor(QStringLiteral("close_hand_up")));
    // After the closing a raise gets 400 with "举手已结束"; by the end there is still one reply.
    const QJsonObject late = raise(id.toInt());
    QCOMPARE(late.value(QStringLiteral("status_code")).toInt(), 400);
    QCOMPARE(late.value(QStringLiteral("message")).toString(), QStringLiteral("举手已结束"));
    QVERIFY(room.waitFor(QStringLiteral("live_end")));
    QCOMPARE(answers(), 1);
}

void TestDemoLive::streamGoneAfterTheEnd_data()
{
    QTest::addColumn<bool>("byRecord");
    // The client asks for the lesson's record first, then its chat page opens the room.
    QTest::newRow("entered: the lesson record") << true;
    // Either way back in: the lesson record alone, or the room.
    QTest::newRow("entered: the room") << false;
}

// A live lesson's stream is there until the lesson ends and gone after it
// (the player's retries find nothing), until the pupil enters the lesson again.
void TestDemoLive::streamGoneAfterTheEnd()
{
    QFETCH(bool, byRecord);
    ShortClass school;
    QVERIFY(school.start());
    SchoolServer &server = school.server;
    // Each lesson's clip is served from a temporary folder with the text "clip of" and its lesson
    // id, so a reply shows which clip it is.
    QTemporaryDir media;
    QVERIFY(QDir().mkpath(media.filePath(QStringLiteral("demo"))));
    for (const DemoLiveLesson &lesson : {kLesson, kOther}) {
        QFile file(media.filePath(lesson.clipPath));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("clip of " + lesson.lessonId.toUtf8());
    }
    server.setStaticDir(media.path());
    // Gives the status and the body as one text, such as "200 clip of 2001", so one comparison
    // checks both.
    const auto clip = [&](const DemoLiveLesson &lesson) {
        int status = 0;
        const QByteArray body =
            exchange(QStringLiteral("GET"), QUrl(server.url(QLatin1Char('/') + lesson.clipPath)), {}, {}, &status);
        return QStringLiteral("%1 %2").arg(status).arg(QString::fromUtf8(body));
    };

    auto room = std::make_unique<Room>(server, kLesson.lessonId);
    QVERIFY(room->waitFor(QStringLiteral("sign")));
    // The clip is there while the lesson runs; after live_end every retry gets 404, while kOther,
    // never ended here, keeps its clip.
    QCOMPARE(clip(kLesson), QStringLiteral("200 clip of 2001"));
    QVERIFY(room->waitFor(QStringLiteral("live_end")));
    // Gone, for every retry.
    for (int retry = 0; retry < 2; ++retry)
        QVERIFY2(clip(kLesson).startsWith(QStringLiteral("404 ")), qPrintable(clip(kLesson)));
    // Another lesson's stream is its own.
    QCOMPARE(clip(kOther), QStringLiteral("200 clip of 2002"));

    // The pupil leaves and comes back.
    room.reset();
    // The old room is gone; entering again by either way brings the clip back.
    if (byRecord) {
        const QJsonObject info = get(server, SchoolConf::path(QStringLiteral("LessonInfo")),
                                     QStringLiteral("lesson_id=2001&student_course_id=52001"));
        QCOMPARE(info.value(QStringLiteral("status_code")).toInt(), 200);
    } else {
        room = std::make_unique<Room>(server, kLesson.lessonId);
        // The chat at 0.1 s shows the new room has started the script.
        QVERIFY(room->waitFor(QStringLiteral("public_chat")));
    }
    QCOMPARE(clip(kLesson), QStringLiteral("200 clip of 2001"));
}

void TestDemoLive::otherLessonsKeepTheirRoutes()
{
    SchoolServer server;
    QVERIFY(server.listen());
    // A recorded lesson of the demo, served before the live side is installed.
    server.setRoute(SchoolRoute::json(SchoolConf::path(QStringLiteral("LessonInfo")),
                                      QJsonObject{{"status_code", 200}, {"data", QJsonObject{{"lesson_id", "3001"}}}}));
    // The recorded lesson's routes are set before the live routes are installed, and still answer
    // for lesson 3001 afterwards, while lesson 2001's record comes from the live side.
    server.setRoute(SchoolRoute::json(SchoolConf::path(QStringLiteral("Report")),
                                      QJsonObject{{"status_code", 200}, {"message", "recorded report"}}));
    SchoolRoute effects = SchoolRoute::json(SchoolLiveContest::effectsPath(),
                                            SchoolLiveContest::effectsBody(QJsonArray{SchoolLiveContest::effect(
                                                "star", server.url("/fx/star.gif"), server.url("/fx/star.wav"))}));
    // The effect list is asked for with GET.
    effects.method = "GET";
    server.setRoute(effects);
    DemoLive live;
    QString error;
    QVERIFY2(live.parseScript(kShortScript, QStringLiteral("short.json"), &error), qPrintable(error));
    live.install(server, {kLesson});

    QCOMPARE(get(server, SchoolConf::path(QStringLiteral("LessonInfo")), QStringLiteral("lesson_id=3001"))
                 .value(QStringLiteral("data"))
                 .toObject()
                 .value(QStringLiteral("lesson_id"))
                 .toString(),
             QStringLiteral("3001"));
    QCOMPARE(get(server, SchoolConf::path(QStringLiteral("Report")), QStringLiteral("lesson_id=3001"))
                 .value(QStringLiteral("message"))
                 .toString(),
             QStringLiteral("recorded report"));
    QCOMPARE(get(server, SchoolConf::path(QStringLiteral("LessonInfo")), QStringLiteral("lesson_id=2001"))
                 .value(QStringLiteral("data"))
                 .toObject()
                 .value(QStringLiteral("lesson_name"))
                 .toString(),
             kLesson.title);
    // The effect list keeps the school's own and adds the praise kinds.
    QStringList uuids;
    // The school's own effect comes first, then the five praise kinds the script reader accepts.
    for (const QJsonValue &effect :
         get(server, SchoolLiveContest::effectsPath(), QString()).value(QStringLiteral("data")).toArray())
        uuids.append(effect.toObject().value(QStringLiteral("uuid")).toString());
    QCOMPARE(uuids, (QStringList{"star", "praise", "awesome", "very_impressive", "good_answer", "send_flower"}));
    // The praise picture is an animated GIF of several frames.
    const QByteArray gif = exchange(QStringLiteral("GET"), QUrl(server.url(QStringLiteral("/demo-live/effects/praise.gif"))));
    // Each frame of an animated GIF89a normally has a graphic control extension, which begins with
    // these three bytes, so more than five of them means several frames; the first frame is 120 by
    // 120.
    QVERIFY(gif.startsWith("GIF89a"));
    QVERIFY(gif.count("\x21\xf9\x04") > 5);
    QImage first;
    QVERIFY(first.loadFromData(gif, "GIF"));
    QCOMPARE(first.size(), QSize(120, 120));
}

void TestDemoLive::pageMessage()
{
    // The message the course page sends to open a live lesson: its id and course id as text, with
    // teach_type "1" for kLesson and "2" for kOther.
    QCOMPARE(DemoLive::pageMessage(kLesson),
             (QJsonObject{{"oper", "tolive"}, {"lesson_id", "2001"}, {"student_course_id", "52001"}, {"teach_type", "1"}}));
    QCOMPARE(DemoLive::pageMessage(kOther).value(QStringLiteral("teach_type")).toString(), QStringLiteral("2"));
}

QTEST_GUILESS_MAIN(TestDemoLive)
#include "tst_demolive.moc"
