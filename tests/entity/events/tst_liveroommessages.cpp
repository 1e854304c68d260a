/*
 * Qt Test cases for the live-room messages (lesson start, speaking invitation, removal from the
 * room, status report, raised hand). Each case feeds JSON to a record's reader or builds a
 * record's request body, then checks which fields are filled, which are emptied and which keep an
 * earlier value. Data-driven slots pair a `_data` table with the slot of the same name; `QTEST`
 * compares a value with the table column it names. The log checks take the log size before a call,
 * then keep only the lines written after it that carry the reader's qualified name. `initTestCase`
 * must set up logging before any of these checks run.
 */
#include "entity2testutil.h"

#include "entity/qinvitespeakdata.h"
#include "entity/qlivestartdata.h"
#include "entity/qoutsidedata.h"
#include "entity/qraisehand.h"
#include "entity/qreportstatus.h"

#include <QtTest>

using namespace zorv;
using entity2test::object;

class TestLiveRoomMessages : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before every other slot, so the log file that `logSize` and `logLinesSince` read
    // is already set up.
    void initTestCase() { initLogging(); }

    void liveStart_data();
    void liveStart();
    void inviteSpeak();
    void inviteSpeakLogMasksSignature();
    void outSide_data();
    void outSide();
    void reportStatusReply_data();
    void reportStatusReply();
    void reportStatusBody();
    void raiseHandBody_data();
    void raiseHandBody();
};

void TestLiveRoomMessages::liveStart_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("teacherType");
    QTest::addColumn<QString>("flowers");
    QTest::addColumn<bool>("hasPullInfo");

    // The id arrives as text "12" and is expected as 0, so the id is only taken from a JSON
    // number. `teacher_type` "2" as text still reads as 2, and `flower_num` "5" stays the text
    // "5".
    QTest::newRow("id as text, type as text") << R"({"id":"12","teacher_type":"2","flower_num":"5",
        "pull_info":{"flv":[{"play_url":"live/a.flv"}]},"teacher_user_id":"t1"})" << 0 << 2 << "5" << true;
    // Here the flower count is a JSON number 5 and reads as "", so it is only taken from text.
    // `pull_info` is an array rather than an object, so no pull info is read.
    QTest::newRow("id as number") << R"({"id":12,"teacher_type":1,"flower_num":5,"pull_info":[1]})" << 12 << 1 << "" << false;
}

void TestLiveRoomMessages::liveStart()
{
    QFETCH(QString, message);
    QFETCH(bool, hasPullInfo);
    QLiveStartData start;
    start.AnalyzeJosnToEntity(object(message));
    QTEST(start.id, "id");
    QTEST(start.teacher_type, "teacherType");
    QTEST(start.flower_num, "flowers");
    QCOMPARE(!start.pull_info.isEmpty(), hasPullInfo);
    // The reader keeps the whole message it was given, not just the fields it parsed.
    QCOMPARE(start.json, object(message));

    // The kept copy follows the empty object, but the parsed fields stay as the row set them.
    start.AnalyzeJosnToEntity(QJsonObject());
    QVERIFY(start.json.isEmpty());
    QTEST(start.teacher_type, "teacherType"); // an empty message reads nothing
}

void TestLiveRoomMessages::inviteSpeak()
{
    QInviteSpeakData invite;
    // A full invitation: the teacher's name is Chinese text, and `room_id` and `sdk_app_id` arrive
    // as text inside the nested `web_rtc` object.
    invite.AnalyzeJosnToEntity(object(R"({"teacher_user_id":"t1","teacher_type":"1","teacher_name":"李老师",
        "invite_id":"i1","teacher_rtc_user_id":"rt1",
        "web_rtc":{"rtc_user_id":"s1","room_id":"1001","user_sign":"sig","sdk_app_id":"1400"}})"));
    QCOMPARE(invite.teacher_name, QStringLiteral("李老师"));
    QCOMPARE(invite.web_rtc.room_id, QStringLiteral("1001"));
    QCOMPARE(invite.web_rtc.sdk_app_id, QStringLiteral("1400"));

    // A later invitation without room data keeps the earlier one.
    invite.AnalyzeJosnToEntity(object(R"({"invite_id":"i2","teacher_type":2})"));
    // The top-level fields are replaced on every read. `teacher_type` sent as the number 2 becomes
    // "", and the missing `teacher_name` becomes "".
    QCOMPARE(invite.invite_id, QStringLiteral("i2"));
    QCOMPARE(invite.teacher_type, QString());
    QCOMPARE(invite.teacher_name, QString());
    // With no `web_rtc` key, the room record from the first read stays whole, signature included.
    QCOMPARE(invite.web_rtc.room_id, QStringLiteral("1001"));
    QCOMPARE(invite.web_rtc.user_sign, QStringLiteral("sig"));

    // Room numbers must come as text.
    invite.AnalyzeJosnToEntity(object(R"({"invite_id":"i3","web_rtc":{"rtc_user_id":"s1","room_id":1001,"sdk_app_id":1400}})"));
    // Once `web_rtc` is present, the nested record is read again from scratch. Numeric `room_id`
    // and `sdk_app_id` become "", and the absent `user_sign` is emptied as well.
    QCOMPARE(invite.web_rtc.room_id, QString());
    QCOMPARE(invite.web_rtc.sdk_app_id, QString());
    QCOMPARE(invite.web_rtc.user_sign, QString());

    invite.AnalyzeJosnToEntity(QJsonObject());
    // An empty object changes nothing, so the id from the previous read, "i3", remains.
    QCOMPARE(invite.invite_id, QStringLiteral("i3"));
}

void TestLiveRoomMessages::inviteSpeakLogMasksSignature()
{
    // Taking the offset first limits the check to the lines this read writes.
    const qint64 offset = entity2test::logSize();
    QInviteSpeakData invite;
    invite.AnalyzeJosnToEntity(object(R"({"invite_id":"i1","web_rtc":{"room_id":"1","user_sign":"SIG-abc-123"}})"));
    QCOMPARE(invite.web_rtc.user_sign, QStringLiteral("SIG-abc-123"));
    const QStringList items = entity2test::loggedItems(entity2test::logLinesSince(offset),
                                                       "zorv::QInviteSpeakData::AnalyzeJosnToEntity");
    // Only one item is logged under the reader's name. It is the object dump: it shows
    // `invite_id`, and the stored signature value is not in it.
    QCOMPARE(items.size(), 1);
    QVERIFY(items[0].startsWith("QJsonObject:"));
    QVERIFY(items[0].contains("\"invite_id\":\"i1\""));
    QVERIFY(!items[0].contains("SIG-abc-123"));
}

void TestLiveRoomMessages::outSide_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("hasData");
    QTest::addColumn<QString>("reason");
    // A full removal notice with Chinese text. The reason is read into the record's own `message`
    // field.
    QTest::newRow("removed") << R"({"teacher_user_id":"t1","teacher_name":"张老师","message":"你已被移出教室","current_time":"10:00"})"
                             << true << "你已被移出教室";
    // A numeric reason still counts as data, but the reason text is "".
    QTest::newRow("reason not text") << R"({"message":5})" << true << "";
    // "{}" sets `has_data` to false and leaves the preset reason "earlier" in place.
    QTest::newRow("empty") << "{}" << false << "earlier";
}

void TestLiveRoomMessages::outSide()
{
    QFETCH(QString, message);
    QOutSideData out;
    // These presets let the "empty" row show what the reader leaves alone, and let the other rows
    // show that `has_data` is set again rather than left over.
    out.message = QStringLiteral("earlier");
    out.has_data = true;
    out.AnalyzeJosnToEntity(object(message));
    QTEST(out.has_data, "hasData");
    QTEST(out.message, "reason");
    QCOMPARE(out.QBaseEntity::message, QString()); // the head is not read
}

void TestLiveRoomMessages::reportStatusReply_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("hasData");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("state");
    // Counts the items under the reader's name.
    QTest::addColumn<int>("lines"); // lines logged under the reader's name

    // `status` is read only as text: "1" gives "1". In the "server error" row, the number 2 gives
    // "", with status code 500.
    QTest::newRow("status") << QByteArray(R"({"status_code":200,"data":{"status":"1"}})") << true << 200 << "1" << 2;
    QTest::newRow("no data") << QByteArray(R"({"status_code":200,"message":"ok"})") << true << 200 << "" << 2;
    QTest::newRow("server error") << QByteArray(R"({"status_code":500,"data":{"status":2}})") << true << 500 << "" << 2;
    // A body that is not JSON clears `has_data`, leaves `status` at "old" and logs two items.
    QTest::newRow("not json") << QByteArray("<html>") << false << 0 << "old" << 2;
    // An empty body also clears `has_data` and keeps "old", but logs only one item, so the reader
    // stops sooner than for text that fails to parse.
    QTest::newRow("empty body") << QByteArray() << false << 0 << "old" << 1;
}

void TestLiveRoomMessages::reportStatusReply()
{
    QFETCH(QByteArray, body);
    QFETCH(int, lines);
    QReportStatus report;
    report.status = QStringLiteral("old");
    report.has_data = true;
    const qint64 offset = entity2test::logSize();
    report.AnalyzeJosnToEntity(body);
    QTEST(report.has_data, "hasData");
    QTEST(report.status_code, "status");
    QTEST(report.status, "state");
    const QStringList items = entity2test::loggedItems(entity2test::logLinesSince(offset),
                                                       "zorv::QReportStatus::AnalyzeJosnToEntity");
    QCOMPARE(items.size(), lines);
    // In every row the first logged item is the raw body, so the body is logged before it is
    // parsed.
    QCOMPARE(items[0], QString::fromUtf8(body));
}

void TestLiveRoomMessages::reportStatusBody()
{
    QReportStatus report;
    // `lesson_id` 305 is set as an integer and goes into the body as the text "305".
    report.lesson_id = 305;
    report.student_course_id = QStringLiteral("sc1");
    // The base-class copy "head" is not what the body sends: the record's own `student_course_id`
    // "sc1" is.
    report.QBaseEntity::student_course_id = QStringLiteral("head");
    // The token is set, yet the expected body has only two keys, so this writer leaves it out.
    report.student_lesson_token = QStringLiteral("tok");
    QCOMPARE(report.ToJson(), object(R"({"lesson_id":"305","student_course_id":"sc1"})"));
}

void TestLiveRoomMessages::raiseHandBody_data()
{
    QTest::addColumn<QString>("handUpId");
    QTest::addColumn<int>("expected");
    // `hand_up_id` is held as text and sent as a number. "17" gives 17, while "abc" and "" fail
    // `toInt` and give 0.
    QTest::newRow("numeric text") << "17" << 17;
    QTest::newRow("not a number") << "abc" << 0;
    QTest::newRow("empty") << "" << 0;
}

void TestLiveRoomMessages::raiseHandBody()
{
    QFETCH(QString, handUpId);
    QFETCH(int, expected);
    QRaiseHand hand;
    // `toInt` on "305" gives 305. Unlike the status report, this body does include the lesson
    // token.
    hand.lesson_id = QStringLiteral("305").toInt();
    hand.student_course_id = QStringLiteral("sc1");
    hand.student_lesson_token = QStringLiteral("tok");
    hand.hand_up_id = handUpId;
    QJsonObject body = object(R"({"lesson_id":"305","student_course_id":"sc1","student_lesson_token":"tok"})");
    // Inserting an int stores a JSON number, so the comparison also checks that `hand_up_id` is
    // not sent as text.
    body.insert("hand_up_id", expected);
    QCOMPARE(hand.ToJson(), body);
}

QTEST_GUILESS_MAIN(TestLiveRoomMessages)
#include "tst_liveroommessages.moc"
