/*
 * Qt Test cases for the red packet records and the vote records. For red packets, they cover the
 * teacher's event message, the open request body and the open reply; for votes, the vote message
 * and the answer body. Most cases seed a record with earlier values, read a reply, and check which
 * fields are replaced, emptied or kept. They also check which values must arrive as text and which
 * as numbers. `emptyObjectChangesOnlyKeptObject` also reads the log after an offset to show that
 * empty input writes nothing under the readers' names.
 */
#include "entity2testutil.h"

#include "entity/qredpacketeventdata.h"
#include "entity/qvotedata.h"

#include <QtTest>

using namespace zorv;
using entity2test::object;

class TestRedPacketVote : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initLogging(); }

    void redPacketEvent_data();
    void redPacketEvent();
    void emptyObjectChangesOnlyKeptObject();
    void openBody();
    void openReply_data();
    void openReply();

    void vote_data();
    void vote();
    void voteAnswerBody_data();
    void voteAnswerBody();
};

void TestRedPacketVote::redPacketEvent_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("isEmpty");
    QTest::addColumn<QString>("packetId");
    QTest::addColumn<QString>("teacher");

    // A full `data` object fills the packet id and the teacher's name, and `is_empty` stays false.
    QTest::newRow("data") << R"({"status_code":200,"data":{"red_packet_id":"rp1","teacher_name":"王老师","teacher_avatar":"a.png"}})"
                          << 200 << false << "rp1" << "王老师";
    // A `data` object with no keys sets `is_empty` and empties the fields seeded with "old".
    QTest::newRow("empty data: opened already") << R"({"status_code":200,"data":{}})" << 200 << true << "" << "";
    // The status code given as text "200" still reads as 200. A `data` array is treated like empty
    // data.
    QTest::newRow("data not an object") << R"({"status_code":"200","data":[1]})" << 200 << true << "" << "";
    // A numeric `red_packet_id` reads as "", while the teacher's name is still taken.
    QTest::newRow("id as number") << R"({"status_code":200,"data":{"red_packet_id":99,"teacher_name":"t"}})"
                                  << 200 << false << "" << "t";
}

void TestRedPacketVote::redPacketEvent()
{
    QFETCH(QString, reply);
    QRedPacketEventData event;
    // Seeds every field with "old" so each row can show what the second read replaces.
    event.AnalyzeJosnToEntity(object(R"({"status_code":200,"data":{"red_packet_id":"old","teacher_name":"old"}})"));
    // `reply` is text here, so the text overload parses it. The check below shows that the parsed
    // object is kept.
    event.AnalyzeJosnToEntity(reply);
    QTEST(event.status_code, "status");
    QTEST(event.is_empty, "isEmpty");
    QTEST(event.red_packet_id, "packetId");
    QTEST(event.teacher_name, "teacher");
    QCOMPARE(event.json, object(reply));
}

void TestRedPacketVote::emptyObjectChangesOnlyKeptObject()
{
    const qint64 offset = entity2test::logSize();

    QRedPacketEventData event;
    // `AnalyzeData` reads the inner data object directly, with no status head around it.
    event.AnalyzeData(object(R"({"red_packet_id":"rp1","teacher_name":"t","teacher_avatar":"a"})"));
    QVERIFY(!event.is_empty); // the data reader leaves the flag alone
    // Fills the kept object so the empty read below can be seen to clear it.
    event.json = object(R"({"a":1})");
    // An empty object sets `is_empty` and clears `json`, but keeps `red_packet_id` "rp1" and
    // leaves `status_code` at 0.
    event.AnalyzeJosnToEntity(QJsonObject());
    QVERIFY(event.is_empty);
    QVERIFY(event.json.isEmpty());
    QCOMPARE(event.red_packet_id, QStringLiteral("rp1"));
    QCOMPARE(event.status_code, 0);
    // Empty text also ends with `is_empty` set.
    event.AnalyzeJosnToEntity(QString());
    QVERIFY(event.is_empty);

    QRecordOpenRedPacket open;
    // A JSON array body also sets `is_empty` without reading a status code.
    open.AnalyzeJosnToEntity(QByteArray("[1,2]"));
    QVERIFY(open.is_empty);
    QCOMPARE(open.status_code, 0);

    const QStringList lines = entity2test::logLinesSince(offset);
    // None of these empty or non-object inputs writes a line under either reader's name.
    QVERIFY(entity2test::loggedItems(lines, "zorv::QRedPacketEventData::AnalyzeJosnToEntity").isEmpty());
    QVERIFY(entity2test::loggedItems(lines, "zorv::QRecordOpenRedPacket::AnalyzeJosnToEntity").isEmpty());
}

void TestRedPacketVote::openBody()
{
    QRedPacketEventData event;
    event.AnalyzeData(object(R"({"red_packet_id":"rp1","teacher_name":"t","teacher_avatar":"a"})"));
    event.lesson_id = 1234;
    event.student_course_id = QStringLiteral("sc5");
    event.student_lesson_token = QStringLiteral("tok");
    // The open request sends `lesson_id` 1234 as the text "1234", along with the packet id, course
    // id and token. The teacher's name and avatar are not part of it.
    QCOMPARE(event.ToOpenJson(),
             object(R"({"lesson_id":"1234","red_packet_id":"rp1","student_course_id":"sc5","student_lesson_token":"tok"})"));
    // `ToJson` gives back only the three data fields, and none of the request keys.
    QCOMPARE(event.ToJson(), object(R"({"red_packet_id":"rp1","teacher_name":"t","teacher_avatar":"a"})"));
}

void TestRedPacketVote::openReply_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("isEmpty");
    QTest::addColumn<QString>("packetType");
    QTest::addColumn<QString>("num");

    QTest::newRow("points") << QByteArray(R"({"status_code":200,"data":{"packet_type":"1","num":"5","teacher_name":"t"}})")
                            << 200 << false << "1" << "5";
    // Numeric `packet_type` 2 and `num` 5 read as "", so both are taken only as text.
    QTest::newRow("numbers are not text") << QByteArray(R"({"status_code":200,"data":{"packet_type":2,"num":5}})")
                                          << 200 << false << "" << "";
    // Without data the earlier values stay.
    QTest::newRow("empty data") << QByteArray(R"({"status_code":500,"message":"红包打开失败","data":{}})")
                                << 500 << true << "2" << "9";
    // An empty body leaves the preset status 7 and the values "2" and "9", and sets `is_empty`.
    QTest::newRow("empty body") << QByteArray() << 7 << true << "2" << "9";
}

void TestRedPacketVote::openReply()
{
    QFETCH(QByteArray, body);
    QRecordOpenRedPacket open;
    // Presets that the "empty data" and "empty body" rows expect to survive.
    open.status_code = 7;
    open.packet_type = QStringLiteral("2");
    open.num = QStringLiteral("9");
    open.AnalyzeJosnToEntity(body);
    QTEST(open.status_code, "status");
    QTEST(open.is_empty, "isEmpty");
    QTEST(open.packet_type, "packetType");
    QTEST(open.num, "num");
}

void TestRedPacketVote::vote_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("voteId");
    QTest::addColumn<QStringList>("options");

    // `vote_id` "12" as text reads as 12, and `option_id` reads from text "1" or the number 2.
    // "ab" gives 0, and the numeric name 7 gives "".
    QTest::newRow("ids as text") << R"({"teacher_user_id":"3","teacher_type":"1","vote_id":"12",
        "content":[{"option_id":"1","option_name":"同意"},{"option_id":2,"option_name":"反对"},{"option_id":"ab","option_name":7}]})"
        << 12 << QStringList{"1:同意", "2:反对", "0:"};
    // The bare 5 in `content` becomes an option with id 0 and an empty name.
    QTest::newRow("ids as numbers") << R"({"teacher_user_id":3,"teacher_type":1,"vote_id":12,"content":[{"option_id":1,"option_name":"A"}, 5]})"
        << 12 << QStringList{"1:A", "0:"};
    // A `content` object gives an empty list, and a `vote_id` of "x" gives 0.
    QTest::newRow("content an object") << R"({"vote_id":"x","content":{"option_id":1}})" << 0 << QStringList{};
}

void TestRedPacketVote::vote()
{
    QFETCH(QString, message);
    QVoteData vote;
    // No row expects this option, which shows the list is cleared on every read, even when
    // `content` is not an array.
    vote.content.append(QVoteOption{9, QStringLiteral("earlier")});
    vote.AnalyzeJosnToEntity(object(message));
    QTEST(vote.vote_id, "voteId");
    QStringList options;
    for (const QVoteOption &o : vote.getContent())
        options << QStringLiteral("%1:%2").arg(o.option_id).arg(o.option_name);
    QTEST(options, "options");
}

void TestRedPacketVote::voteAnswerBody_data()
{
    QTest::addColumn<int>("voteValue");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("expected");
    // An untouched answer writes zeros and an empty token, but still writes every key.
    QTest::newRow("new record") << 0 << QString()
        << R"({"teacher_vote_id":0,"vote_value":0,"lesson_id":0,"student_lesson_token":"","student_course_id":0})";
    QTest::newRow("answered") << 2 << "tok"
        << R"({"teacher_vote_id":12,"vote_value":2,"lesson_id":305,"student_lesson_token":"tok","student_course_id":77})";
}

void TestRedPacketVote::voteAnswerBody()
{
    QFETCH(int, voteValue);
    QFETCH(QString, token);
    QVoteData event;
    // `vote_id` arrives as the text "12" and is read as 12. That value becomes `teacher_vote_id`
    // in the "answered" row.
    event.AnalyzeJosnToEntity(object(R"({"teacher_user_id":3,"vote_id":"12","content":[{"option_id":2,"option_name":"A"}]})"));

    QVoteAnswer answer;
    // A `voteValue` of zero leaves the answer at its defaults, which is the "new record" row.
    if (voteValue) {
        answer.teacher_vote_id = event.vote_id;
        answer.vote_value = voteValue;
        answer.lesson_id = 305;
        answer.student_course_id = 77;
        answer.student_lesson_token = token;
    }
    const QJsonObject body = answer.ToJson();
    QFETCH(QString, expected);
    QCOMPARE(body, object(expected)); // JSON equality tells numbers from text
    // The vote id goes out as a JSON number and the token as a string. None of the vote message's
    // own keys appear.
    QVERIFY(body.value("teacher_vote_id").isDouble());
    QVERIFY(body.value("student_lesson_token").isString());
    QVERIFY(!body.contains("content") && !body.contains("vote_id"));
}

QTEST_GUILESS_MAIN(TestRedPacketVote)
#include "tst_redpacketvote.moc"
