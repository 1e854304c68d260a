/*
 * Checks the live-room records: QLiveData with its stream address map and websocket part, and the
 * class contest record QPKInfomation with its teams. The two describe helpers flatten a map or a
 * team list into one string, so a table row can state its expected result in a single column.
 * Tests feed JSON through AnalyzeJosnToEntity or AnalyzePlayInfo, often twice on one object. This
 * pins which values a later read replaces, clears or keeps, and then what ToJson writes back.
 */
#include "tst_liveroom.h"

#include "entitytestjson.h"

#include "entity/qlivedata.h"
#include "entity/qpkinfomation.h"
#include "entity/qplayurl.h"

#include <QtTest>

using namespace zorv;

namespace {

// "0:a,b;3:c": protocol numbers with their addresses in order.
QString describe(const QPlayUrlMap &urls)
{
    QStringList parts;
    // Keys come out in ascending order, so the string lists protocols by number whatever order the
    // reply used, as the all-four row shows.
    for (auto it = urls.cbegin(); it != urls.cend(); ++it) {
        QStringList addresses;
        for (const QPlayUrl &url : it.value())
            addresses << url.play_url;
        parts << QString::number(it.key()) + QLatin1Char(':') + addresses.join(QLatin1Char(','));
    }
    return parts.join(QLatin1Char(';'));
}

QString describe(const QPKInfomation &pk)
{
    QStringList teams;
    for (const QPKTeamInfo &team : pk.teams)
        teams << QStringLiteral("%1/%2/%3/%4").arg(team.team_id).arg(team.team_name, team.team_image).arg(team.integral_num);
    return teams.join(QLatin1Char(' '));
}

} // namespace

void TestLiveRoom::playInfo_data()
{
    QTest::addColumn<QByteArray>("playInfo");
    QTest::addColumn<QString>("expected");

    // Protocols map to the numbers rtmp 0, flv 1, mp4 2 and m3u8 3, and two rtmp addresses stay in
    // reply order.
    QTest::newRow("two rtmp one m3u8")
        << QByteArray(R"({"rtmp":[{"play_url":"r1"},{"play_url":"r2"}],"m3u8":[{"play_url":"h1"}]})") << "0:r1,r2;3:h1";
    QTest::newRow("all four")
        << QByteArray(R"({"m3u8":[{"play_url":"h"}],"mp4":[{"play_url":"m"}],"flv":[{"play_url":"f"}],"rtmp":[{"play_url":"r"}]})")
        << "0:r;1:f;2:m;3:h";
    // An empty array adds no key at all rather than an empty list.
    QTest::newRow("empty arrays have no entry") << QByteArray(R"({"rtmp":[],"flv":[{"play_url":"f"}],"mp4":[]})") << "1:f";
    // A string or an object where an array belongs adds no entry, so only m3u8 survives.
    QTest::newRow("not an array counts as empty")
        << QByteArray(R"({"rtmp":"r","flv":{"play_url":"f"},"m3u8":[{"play_url":"h"}]})") << "3:h";
    QTest::newRow("unknown protocols ignored") << QByteArray(R"({"webrtc":[{"play_url":"w"}]})") << "";
    QTest::newRow("empty object") << QByteArray("{}") << "";
}

void TestLiveRoom::playInfo()
{
    QFETCH(QByteArray, playInfo);
    QFETCH(QString, expected);

    QLiveData live;
    live.AnalyzePlayInfo(jsonObject(playInfo));
    QCOMPARE(describe(live.play_urls), expected);

    // The lesson's reader goes the same way through `play_info`.
    QLiveData read;
    // The same object is wrapped under play_info to show the full reader gives the identical map.
    read.AnalyzeJosnToEntity(jsonObject(R"({"play_info":)" + playInfo + "}"));
    QCOMPARE(describe(read.play_urls), expected);
}

void TestLiveRoom::playInfoReplacesEarlierAddresses()
{
    QLiveData live;
    live.AnalyzePlayInfo(jsonObject(R"({"rtmp":[{"play_url":"old"}],"flv":[{"play_url":"old-flv"}]})"));
    // Each call clears the map first, so the old rtmp and flv entries vanish and an empty object
    // leaves none.
    live.AnalyzePlayInfo(jsonObject(R"({"m3u8":[{"play_url":"new"}]})"));
    QCOMPARE(describe(live.play_urls), QStringLiteral("3:new"));
    live.AnalyzePlayInfo(QJsonObject());
    QVERIFY(live.play_urls.isEmpty());
}

void TestLiveRoom::playUrlFields()
{
    QLiveData live;
    live.AnalyzePlayInfo(jsonObject(
        R"({"flv":[{"play_url":"http://127.0.0.1/x.flv","definition":"高清","duration":"60","format":"flv"},{"play_url":5}]})"));
    // PlayProtocolFlv is the key 1 seen in the describe strings.
    const QList<QPlayUrl> urls = live.play_urls.value(PlayProtocolFlv);
    QCOMPARE(urls.size(), 2);
    QCOMPARE(urls.at(0).play_url, QStringLiteral("http://127.0.0.1/x.flv"));
    QCOMPARE(urls.at(0).definition, QStringLiteral("高清"));
    QCOMPARE(urls.at(0).duration, QStringLiteral("60"));
    QCOMPARE(urls.at(0).format, QStringLiteral("flv"));
    // A numeric play_url still keeps its element, with empty text, so the list counts 2.
    QVERIFY(urls.at(1).play_url.isEmpty());
}

void TestLiveRoom::liveDataReader()
{
    QLiveData live;
    live.AnalyzeJosnToEntity(jsonObject(QString(R"({
        "websocket": {"ws_url": "ws://127.0.0.1/ws", "socket_token": "st", "channels": ["a", "b"]},
        "is_shut_up": "1", "is_class_shut_up": "0", "is_all_shut_up": 1, "is_hand_up": "0", "hand_up_id": "h",
        "out_side": "0", "out_side_reason": "原因", "has_speak": "1", "speak_student_name": "小明",
        "speak_student_avatar": "av", "group_online_num": "30", "group_online_teacher_num": "2",
        "teacher_type": "4", "flower_num": "8", "teaching_stage": "assistant_first",
        "team_pk": {"pk_id": 3, "student_team_id": "2"}
    })").toUtf8()));

    QVERIFY(!live.empty);
    QCOMPARE(live.websocket.ws_url, QStringLiteral("ws://127.0.0.1/ws"));
    QCOMPARE(live.websocket.socket_token, QStringLiteral("st"));
    QCOMPARE(live.is_shut_up, QStringLiteral("1"));
    QVERIFY(live.is_all_shut_up.isEmpty()); // a number is not text
    QCOMPARE(live.out_side_reason, QStringLiteral("原因"));
    QCOMPARE(live.speak_student_name, QStringLiteral("小明"));
    QCOMPARE(live.group_online_teacher_num, QStringLiteral("2"));
    // teacher_type read from the text "4" becomes the int 4.
    QCOMPARE(live.teacher_type, 4);
    QCOMPARE(live.flower_num, QStringLiteral("8"));
    QCOMPARE(live.teaching_stage, QStringLiteral("assistant_first"));
    // In the contest part, both the number pk_id 3 and the text student_team_id "2" read as ints.
    QCOMPARE(live.team_pk.pk_id, 3);
    QCOMPARE(live.team_pk.student_team_id, 2);
}

void TestLiveRoom::emptyLiveDataKeepsValues()
{
    QLiveData live;
    live.AnalyzeJosnToEntity(jsonObject(R"({"is_shut_up":"1","teacher_type":2,"play_info":{"rtmp":[{"play_url":"r"}]}})"));
    // An empty object only sets the empty flag, keeping texts, numbers and addresses.
    live.AnalyzeJosnToEntity(QJsonObject());
    QVERIFY(live.empty);
    QCOMPARE(live.is_shut_up, QStringLiteral("1"));
    QCOMPARE(live.teacher_type, 2);
    QCOMPARE(describe(live.play_urls), QStringLiteral("0:r"));

    // A non-empty object rereads every field, so the absent is_shut_up becomes empty and play_urls
    // is cleared because play_info is missing.
    live.AnalyzeJosnToEntity(jsonObject(R"({"has_speak":"0"})"));
    QVERIFY(!live.empty);
    QVERIFY(live.is_shut_up.isEmpty());
    QVERIFY(live.play_urls.isEmpty());
}

void TestLiveRoom::liveDataWriter()
{
    QLiveData live;
    live.AnalyzeJosnToEntity(jsonObject(R"({"is_shut_up":"1","teacher_type":"2","flower_num":"3",
        "websocket":{"ws_url":"u","socket_token":"t","channels":["c"]},
        "play_info":{"rtmp":[{"play_url":"r"}]},"teaching_stage":"s"})"));
    const QJsonObject out = live.ToJson();
    // The writer sets play_info to null and writes teacher_type, read from the text "2", as the
    // JSON number 2.
    QVERIFY(out.value("play_info").isNull());
    QCOMPARE(out.value("teacher_type"), QJsonValue(2));
    QCOMPARE(out.value("is_shut_up"), QJsonValue(QStringLiteral("1")));
    QCOMPARE(out.value("flower_num"), QJsonValue(QStringLiteral("3")));
    QCOMPARE(out.value("teaching_stage"), QJsonValue(QStringLiteral("s")));
    QCOMPARE(compact(out.value("websocket")), QByteArray(R"({"channels":["c"],"socket_token":"t","ws_url":"u"})"));
    QVERIFY(out.value("team_pk").isObject());
    QVERIFY(!out.contains("empty"));
    QVERIFY(!out.contains("play_urls"));
    // Eighteen keys in all; neither the empty flag nor the address map is among them.
    QCOMPARE(out.size(), 18);
}

void TestLiveRoom::websocketChannels()
{
    QWebsocket socket;
    socket.AnalyzeJosnToEntity(jsonObject(R"({"ws_url":"u","channels":[1,"room-1"]})"));
    // A non-string channel keeps its place as an empty string, so 1 becomes QString() at index 0.
    QCOMPARE(socket.channels, (QStringList{QString(), QStringLiteral("room-1")}));

    // Every read starts the channel list afresh; an empty object keeps the texts.
    socket.AnalyzeJosnToEntity(QJsonObject());
    QVERIFY(socket.channels.isEmpty());
    QCOMPARE(socket.ws_url, QStringLiteral("u"));
    QVERIFY(socket.json.isEmpty());
}

void TestLiveRoom::studentTeamId_data()
{
    QTest::addColumn<QByteArray>("contest");
    QTest::addColumn<int>("expected");

    // An empty object leaves the -1 default. A non-empty one always sets the id: a missing key,
    // null or a word gives 0, while a number or numeric string gives its value.
    QTest::newRow("empty object keeps -1") << QByteArray("{}") << -1;
    QTest::newRow("missing key gives 0") << QByteArray(R"({"pk_id":1})") << 0;
    QTest::newRow("number") << QByteArray(R"({"student_team_id":12})") << 12;
    QTest::newRow("numeric string") << QByteArray(R"({"student_team_id":"12"})") << 12;
    QTest::newRow("word") << QByteArray(R"({"student_team_id":"red"})") << 0;
    QTest::newRow("null") << QByteArray(R"({"student_team_id":null})") << 0;
}

void TestLiveRoom::studentTeamId()
{
    QFETCH(QByteArray, contest);
    QFETCH(int, expected);

    QPKInfomation pk;
    QCOMPARE(pk.student_team_id, -1);
    pk.AnalyzeJosnToEntity(jsonObject(contest));
    QCOMPARE(pk.student_team_id, expected);
    // The object read is stored in json as given.
    QCOMPARE(compact(pk.json), compact(jsonObject(contest)));
}

void TestLiveRoom::teams_data()
{
    QTest::addColumn<QByteArray>("teams");
    QTest::addColumn<QString>("expected");

    // The teams read first in teams(), which rows that keep the earlier list expect unchanged.
    const QString before = QStringLiteral("1/红队/r.png/10 2/蓝队/b.png/20");
    // In these rows only a two-element array replaces the earlier teams. One, three or zero
    // elements, or a non-array, leave them.
    QTest::newRow("one element") << QByteArray(R"([{"team_id":9}])") << before;
    QTest::newRow("three elements") << QByteArray(R"([{"team_id":7},{"team_id":8},{"team_id":9}])") << before;
    QTest::newRow("none") << QByteArray("[]") << before;
    QTest::newRow("not an array") << QByteArray(R"({"team_id":7})") << before;
    // A numeric team_name, a missing image and the fractional 60.5 read as empty, empty and 0,
    // giving "6///0", while the text "5" reads as 5.
    QTest::newRow("two elements")
        << QByteArray(R"([{"team_id":"5","team_name":"A","team_image":"a","integral_num":"50"},{"team_id":6,"team_name":3,"integral_num":60.5}])")
        << QStringLiteral("5/A/a/50 6///0");
    // A non-object element yields a team with every field at its default, "0///0".
    QTest::newRow("two, one not an object") << QByteArray(R"([7,{"team_id":8}])") << QStringLiteral("0///0 8///0");
}

void TestLiveRoom::teams()
{
    QFETCH(QByteArray, teams);
    QFETCH(QString, expected);

    QPKInfomation pk;
    pk.AnalyzeJosnToEntity(jsonObject(QString(R"({"teams":[{"team_id":1,"team_name":"红队","team_image":"r.png","integral_num":10},
                                                  {"team_id":2,"team_name":"蓝队","team_image":"b.png","integral_num":20}]})").toUtf8()));
    // pk_id 4 is read whatever happens to the teams.
    pk.AnalyzeJosnToEntity(jsonObject(R"({"pk_id":4,"teams":)" + teams + "}"));
    QCOMPARE(pk.pk_id, 4);
    QCOMPARE(describe(pk), expected);
}

void TestLiveRoom::contestReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("pkId");
    QTest::addColumn<int>("teamId");

    QTest::newRow("contest in data")
        << QByteArray(R"({"status_code":200,"message":"ok","pk_id":1,"data":{"pk_id":2,"student_team_id":3}})") << 200 << 2 << 3;
    QTest::newRow("empty data reads the top level")
        << QByteArray(R"({"status_code":"200","pk_id":5,"student_team_id":6,"data":{}})") << 200 << 5 << 6;
    // A failure reply sets the team id to 0 rather than keeping -1.
    QTest::newRow("failure reply") << QByteArray(R"({"status_code":400,"message":"失败","data":"网络异常"})") << 400 << 0 << 0;
    // Unparsable bytes or a top-level array leave every value at its default, with the team id
    // still -1.
    QTest::newRow("broken bytes") << QByteArray("{oops") << 0 << 0 << -1;
    QTest::newRow("array") << QByteArray("[1]") << 0 << 0 << -1;
}

void TestLiveRoom::contestReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, status);
    QFETCH(int, pkId);
    QFETCH(int, teamId);

    QPKInfomation pk;
    // This is the byte overload, which parses the reply itself.
    pk.AnalyzeJosnToEntity(reply);
    QCOMPARE(pk.status_code, status);
    QCOMPARE(pk.pk_id, pkId);
    QCOMPARE(pk.student_team_id, teamId);
}

void TestLiveRoom::contestWriter()
{
    QPKInfomation pk;
    pk.AnalyzeJosnToEntity(QByteArray(R"({"status_code":200,"message":"ok","data":{"pk_id":"7","msg_current_timestamp":100,
        "student_integral_num":3,"reward_integral_num":4,"student_team_id":1,"my_team_id":"1",
        "teams":[{"team_id":1,"team_name":"A","team_image":"a","integral_num":10},{"team_id":2,"team_name":"B","team_image":"b","integral_num":20}]}})"));
    QCOMPARE(pk.message, QStringLiteral("ok"));
    // The output omits status and message, writes pk_id read from "7" as the number 7, keeps
    // my_team_id as text and writes four keys per team.
    QCOMPARE(compact(pk.ToJson()),
             QByteArray(R"({"msg_current_timestamp":100,"my_team_id":"1","pk_id":7,"reward_integral_num":4,"student_integral_num":3,"student_team_id":1,)"
                        R"("teams":[{"integral_num":10,"team_id":1,"team_image":"a","team_name":"A"},{"integral_num":20,"team_id":2,"team_image":"b","team_name":"B"}]})"));

    // Empty bytes change nothing.
    pk.AnalyzeJosnToEntity(QByteArray());
    QCOMPARE(pk.pk_id, 7);
    QCOMPARE(pk.status_code, 200);
}

// Runs the tests with a core application only, so no GUI is needed.
QTEST_GUILESS_MAIN(TestLiveRoom)
