/*
 * Qt Test cases for the lesson records read from timeline-related replies: the event timeline, the
 * important-tag page, and the chat image messages. They also cover the URL queries the event and
 * chat records build. Two `describe` overloads turn each list into "a|b|c" strings, so a table row
 * can state the expected list as a `QStringList`. Several cases read a good reply, then a failing
 * one, to show which of the earlier head fields, lists and pagination are kept. The log checks
 * read only the lines written after an offset, filtered by the reader's qualified name.
 */
#include "entity2testutil.h"

#include "entity/importanttagsentity.h"
#include "entity/qchatimglist.h"
#include "entity/qtimelinedata.h"

#include <QUrlQuery>
#include <QtTest>

using namespace zorv;
using entity2test::object;

namespace {

// "type|ms|id" per event, so a table row can say what the list holds.
QStringList describe(const QVector<QEventItem> &events)
{
    // `video_millisecond` and `event_object_id` are text, filled by one two-argument `arg`.
    // `event_type` is numeric and reads 0 when it was not set.
    QStringList out;
    for (const QEventItem &e : events)
        out << QStringLiteral("%1|%2|%3").arg(e.event_type).arg(e.video_millisecond, e.event_object_id);
    return out;
}

QStringList describe(const QVector<ImportantTagItem> &tags)
{
    QStringList out;
    // `video_duration` is numeric, so a duration that could not be read prints as 0.
    for (const ImportantTagItem &t : tags)
        out << QStringLiteral("%1|%2|%3").arg(t.video_img_url).arg(t.video_duration).arg(t.content);
    return out;
}

// Four elements: one mixing numbers and text, one with a numeric object id, one bare number and
// one empty object.
const char kMixedTimeLine[] = R"({"status_code":200,"message":"ok","data":[
    {"event_type":1,"video_millisecond":"1000","event_object_id":"5"},
    {"event_type":"3","video_millisecond":"61000","event_object_id":7},
    5, {}]})";

} // namespace

class TestTimeLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initLogging(); }

    void timeLineReply_data();
    void timeLineReply();
    void timeLineDataNotArrayKeepsEvents();
    void timeLineTextIsLogged();
    void eventQuery();

    void tags_data();
    void tags();
    void tagsKeepPaginationOnFailure();
    void tagsStatus400IsLogged();

    void chatMessage_data();
    void chatMessage();
    void chatList();
    void chatQuery();
};

void TestTimeLine::timeLineReply_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("isEmpty");
    QTest::addColumn<QStringList>("events");

    // `event_type` reads from a number or from text ("3" gives 3), while `event_object_id` reads
    // only from text, so 7 gives "". The bare 5 and the `{}` each still add an event, "0||".
    QTest::newRow("mixed elements and value types") << QString(kMixedTimeLine) << 200 << false
        << QStringList{"1|1000|5", "3|61000|", "0||", "0||"};
    // The status code as text "200" reads as 200 for this reader.
    QTest::newRow("status as text") << QString(R"({"status_code":"200","data":[{"event_type":5,"video_millisecond":"9","event_object_id":"2"}]})")
        << 200 << false << QStringList{"5|9|2"};
    // An empty `data` array is still data: `is_empty` turns false and the list is empty.
    QTest::newRow("empty data array") << QString(R"({"status_code":200,"data":[]})") << 200 << false << QStringList{};
    // Text that is not JSON, and a JSON array, leave status 0 and `is_empty` true.
    QTest::newRow("not json: the thread's error text") << QStringLiteral("Error") << 0 << true << QStringList{};
    QTest::newRow("json array") << QStringLiteral("[1,2]") << 0 << true << QStringList{};
    // The status code is read even when `data` is missing, and the record still counts as empty.
    QTest::newRow("data missing") << QString(R"({"status_code":500,"message":"x"})") << 500 << true << QStringList{};
}

void TestTimeLine::timeLineReply()
{
    QFETCH(QString, text);
    QTimeLineData line;
    QVERIFY(line.is_empty); // nothing read yet
    line.AnalyzeJosnToEntity(text);
    QTEST(line.status_code, "status");
    QTEST(line.is_empty, "isEmpty");
    QTEST(describe(line.getEventList()), "events");
}

void TestTimeLine::timeLineDataNotArrayKeepsEvents()
{
    QTimeLineData line;
    line.AnalyzeJosnToEntity(object(kMixedTimeLine));
    QCOMPARE(line.getEventList().size(), 4);

    // A `data` value that is not an array sets `is_empty` but leaves the four earlier events in
    // place.
    line.AnalyzeJosnToEntity(object(R"({"status_code":401,"message":"m","data":{"a":1}})"));
    QCOMPARE(line.status_code, 401);
    QVERIFY(line.is_empty);
    QCOMPARE(line.getEventList().size(), 4);

    line.AnalyzeJosnToEntity(QJsonObject());
    QCOMPARE(line.status_code, 401); // an empty object does not touch the head
    QVERIFY(line.is_empty);
    QCOMPARE(line.getEventList().size(), 4);

    // A `data` array replaces the list even when it has no elements.
    line.AnalyzeJosnToEntity(object(R"({"status_code":200,"data":[]})"));
    QVERIFY(!line.is_empty);
    QVERIFY(line.getEventList().isEmpty());

    // A copy of the list is handed out: changing it leaves the record alone.
    line.AnalyzeJosnToEntity(object(kMixedTimeLine));
    QVector<QEventItem> copy = line.getEventList();
    copy.clear();
    QCOMPARE(line.getEventList().size(), 4);
}

void TestTimeLine::timeLineTextIsLogged()
{
    const qint64 offset = entity2test::logSize();
    QTimeLineData line;
    // Each text call logs the text it was given as one item, in call order: the empty text and the
    // non-JSON text alike.
    line.AnalyzeJosnToEntity(QString());
    line.AnalyzeJosnToEntity(QStringLiteral("Error"));
    const QStringList items = entity2test::loggedItems(entity2test::logLinesSince(offset),
                                                       QStringLiteral("zorv::QTimeLineData::AnalyzeJosnToEntity"));
    QCOMPARE(items, (QStringList{QString(), QStringLiteral("Error")}));
}

void TestTimeLine::eventQuery()
{
    QTimeLineData line;
    line.AnalyzeJosnToEntity(object(kMixedTimeLine));
    // The first event of `kMixedTimeLine`, whose `event_object_id` is "5".
    QEventItem item = line.getEventList().at(0);
    item.QBaseEntity::lesson_id = 41;
    item.QBaseEntity::student_course_id = QStringLiteral("head-course"); // not the query's
    item.student_course_id = QStringLiteral("sc9");
    item.student_lesson_token = QStringLiteral("tok");
    // The query uses the current `event_type`, so 2 overrides the 1 that was read.
    item.event_type = 2;

    const QList<QPair<QString, QString>> expected{
        {"lesson_id", "41"},
        {"student_course_id", "sc9"},
        {"event_type", "2"},
        {"event_object_id", "5"},
        {"student_lesson_token", "tok"},
    };
    // The items come out in the order the record adds them. `lesson_id` comes from the base class,
    // and `student_course_id` comes from the item's own field.
    QCOMPARE(item.ToUrlQuery().queryItems(), expected);
}

void TestTimeLine::tags_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QList<int>>("pagination"); // total, count, per_page, current_page, total_pages, last_page
    QTest::addColumn<QStringList>("tags");

    // Every pagination value is text and reads as an int. The numeric `video_duration` 95 gives 0,
    // the numeric content 3 gives "", and the bare 7 gives an empty tag.
    QTest::newRow("status 200, numbers as text") << QString(R"({"status_code":200,"message":"","data":{
        "meta":{"pagination":{"count":"2","total":"12","per_page":"20","current_page":"1","total_pages":"1","last_page":"1"}},
        "data":[{"video_img_url":"img/1.png","video_duration":"95","content":"重点一"},
                {"video_img_url":"img/2.png","video_duration":95,"content":3}, 7]}})")
        << QList<int>{12, 2, 20, 1, 1, 1}
        << QStringList{"img/1.png|95|重点一", "img/2.png|0|", "|0|"};
    // Pagination is read only from text. The numbers 2, 12 and 20, the word "x" and `null` all
    // give 0; only `total_pages` "1" gives 1.
    QTest::newRow("pagination as JSON numbers") << QString(R"({"status_code":200,"data":{
        "meta":{"pagination":{"count":2,"total":12,"per_page":20,"current_page":"x","total_pages":"1","last_page":null}},"data":[]}})")
        << QList<int>{0, 0, 0, 0, 1, 0} << QStringList{};
    // Unlike the timeline reader, this reader does not accept the status code as text "200", so
    // neither pagination nor tags are read.
    QTest::newRow("status as text is not 200") << QString(R"({"status_code":"200","data":{
        "meta":{"pagination":{"total":"12"}},"data":[{"video_img_url":"u","video_duration":"1","content":"c"}]}})")
        << QList<int>{0, 0, 0, 0, 0, 0} << QStringList{};
    QTest::newRow("data not an object") << QString(R"({"status_code":200,"data":[1]})")
        << QList<int>{0, 0, 0, 0, 0, 0} << QStringList{};
}

void TestTimeLine::tags()
{
    QFETCH(QString, reply);
    const qint64 offset = entity2test::logSize();
    ImportantTagsEntity tags;
    tags.AnalyzeJosnToEntity(object(reply));
    const QList<int> pagination{tags.total, tags.count, tags.per_page, tags.current_page, tags.total_pages, tags.last_page};
    QTEST(pagination, "pagination");
    QTEST(describe(tags.getTagList()), "tags");
    // None of these rows logs under the reader's name, not even the status given as text.
    QVERIFY(entity2test::loggedItems(entity2test::logLinesSince(offset),
                                     QStringLiteral("zorv::ImportantTagsEntity::AnalyzeJosnToEntity")).isEmpty());
}

void TestTimeLine::tagsKeepPaginationOnFailure()
{
    ImportantTagsEntity tags;
    tags.AnalyzeJosnToEntity(object(R"({"status_code":200,"data":{"meta":{"pagination":{"total":"3","per_page":"200"}},
        "data":[{"video_img_url":"u","video_duration":"1","content":"c"}]}})"));
    QCOMPARE(tags.getTagList().size(), 1);

    // A status 500 with no data empties the tag list but keeps `total` 3 and `per_page` 200 from
    // the earlier page.
    tags.AnalyzeJosnToEntity(object(R"({"status_code":500,"message":"x"})"));
    QVERIFY(tags.getTagList().isEmpty());
    QCOMPARE(tags.total, 3);
    QCOMPARE(tags.per_page, 200);

    // A copy carries the kept pagination with it.
    const ImportantTagsEntity copy = tags;
    QCOMPARE(copy.total, 3);
}

void TestTimeLine::tagsStatus400IsLogged()
{
    const qint64 offset = entity2test::logSize();
    ImportantTagsEntity tags;
    tags.AnalyzeJosnToEntity(object(R"({"status_code":400,"message":"网络异常","data":"timeout"})"));
    QVERIFY(tags.getTagList().isEmpty());
    const QStringList items = entity2test::loggedItems(entity2test::logLinesSince(offset),
                                                       QStringLiteral("zorv::ImportantTagsEntity::AnalyzeJosnToEntity"));
    // The status and the message are joined with no space between "400" and "error".
    QCOMPARE(items, QStringList{QStringLiteral("status code:400error message:网络异常")});
}

void TestTimeLine::chatMessage_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("messageType");
    QTest::addColumn<QString>("videoLiveTime");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("text");

    // `message_type` and `video_live_time` sent as numbers become the text "2" and "31".
    QTest::newRow("picture, numbers") << QString(R"({"message_type":2,"video_live_time":31,"user_id":"u1","message":"img/1.png"})")
        << "2" << "31" << "u1" << "img/1.png";
    // The same fields as text are kept as text, and the missing `user_id` reads as "".
    QTest::newRow("picture, numeric text") << QString(R"({"message_type":"2","video_live_time":"31","message":"img/2.png"})")
        << "2" << "31" << "" << "img/2.png";
    // A boolean `message_type` and a missing `video_live_time` both come out "0". The numeric
    // `user_id` and numeric message come out "".
    QTest::newRow("wrong types") << QString(R"({"message_type":true,"user_id":12345,"message":7})")
        << "0" << "0" << "" << "";
}

void TestTimeLine::chatMessage()
{
    QFETCH(QString, message);
    QChatImgRes res;
    res.AnalyzeJosnToEntity(object(message));
    QTEST(res.message_type, "messageType");
    QTEST(res.video_live_time, "videoLiveTime");
    QTEST(res.user_id, "userId");
    QTEST(res.message, "text");
    QCOMPARE(res.json, object(message));
    QCOMPARE(res.QBaseEntity::message, QString()); // the head is never read
}

void TestTimeLine::chatList()
{
    QChatImgList list;
    list.AnalyzeJosnToEntity(object(R"({"status_code":200,"message":"ok","data":[
        {"message_type":1,"message":"你好"},{"message_type":"2","message":"img/a.png"},"stray"]})"));
    QCOMPARE(list.status_code, 200);
    QVector<QChatImgRes> messages = list.getImgList();
    // The stray element still takes a place in the list, so the count is 3 and not 2.
    QCOMPARE(messages.size(), 3);
    QCOMPARE(messages[0].message, QStringLiteral("你好"));
    QCOMPARE(messages[1].message_type, QStringLiteral("2"));
    // A stray element reads as an empty message, whose reader stops at once.
    QCOMPARE(messages[2].message_type, QString());

    // `data` as an object: head and list stay, the reply is still kept.
    const QJsonObject objectData = object(R"({"status_code":500,"message":"bad","data":{"message":"x"}})");
    list.AnalyzeJosnToEntity(objectData);
    // The status 500 and the message "bad" in this reply are not read, so the earlier 200 and "ok"
    // stay.
    QCOMPARE(list.status_code, 200);
    QCOMPARE(list.message, QStringLiteral("ok"));
    QCOMPARE(list.getImgList().size(), 3);
    QCOMPARE(list.json, objectData);
}

void TestTimeLine::chatQuery()
{
    QChatImgList list;
    list.lesson_id = 88;
    list.student_course_id = QStringLiteral("sc1");
    list.student_lesson_token = QStringLiteral("own-token");
    // The base-class token "head-token" is ignored. The query sends the record's own token, and
    // its key order is lesson, token, course.
    list.QBaseEntity::student_lesson_token = QStringLiteral("head-token");
    const QList<QPair<QString, QString>> expected{
        {"lesson_id", "88"}, {"student_lesson_token", "own-token"}, {"student_course_id", "sc1"}};
    QCOMPARE(list.ToUrlQuery().queryItems(), expected);
}

QTEST_GUILESS_MAIN(TestTimeLine)
#include "tst_timeline.moc"
