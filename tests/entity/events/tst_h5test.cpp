/*
 * Tests readers and writers for H5 courseware events, lesson tests, question events and the live
 * question state. QH5Data, QH5EventData and QH5CoursewareList cover an H5 publish, with kH5Event
 * as the full reply. QLessonTestEventData, QQuestionEvent and QPlayLiveGetEventData cover
 * exercises and their questions, with kLessonTest mixing correctly typed, mistyped and non-object
 * items. Most tests read a full reply and then a poorer one into the same entity to see which
 * fields survive, or compare ToJson output with an expected object. Others scan the log lines
 * written since a recorded offset for what each method logged and must not log.
 */
#include "entity2testutil.h"

#include "entity/qh5data.h"
#include "entity/qh5eventdata.h"
#include "entity/qlessontesteventdata.h"
#include "entity/qplaylivegeteventdata.h"
#include "entity/qquestionevent.h"

#include <QJsonArray>
#include <QtTest>

using namespace zorv;
using entity2test::object;

namespace {

// A full H5 event reply: every id and lesson_id is text, and courseware_list is an object with a
// nested courseware_mode. sign_secret holds the marker that h5EventSecretNotLogged searches the
// log for.
const char kH5Event[] = R"({"status_code":200,"message":"ok","data":{
    "course_id":"c1","courseware_guid":"g1","created_at":"2021-01-01","deleted_at":"","h5_publish_id":"p1",
    "id":"11","lesson_id":"305","mode_url":"h5/page","sign_secret":"s3cr3t-value","updated_at":"u",
    "courseware_list":{"courseware_guid":"g1","courseware_json":"{}","courseware_name":"课件",
        "courseware_mode":{"id":"m1","mode_type":"2","mode_url":"h5/mode"},"id":"41","max_score":"10",
        "courseware_mode_id":"m1","created_at":"c","deleted_at":"","plan_time":"5","updated_at":"u"}}})";

// A lesson test reply built to show how mistyped values are read. total_score, question_score and
// timezone_type are numbers, and created_at is text where a date object is expected. The option
// "x" is not an object, and the answer name 1 is not text.
const char kLessonTest[] = R"({"status_code":200,"message":"ok","data":{
    "exercise":{"id":"e1","name":"小测","lesson_id":"305","total_score":100},
    "paper_info":{"exam_paper_id":"p9","paper_title":"试卷","updated_at":{"date":"2021-01-02","timezone_type":3,"timezone":"PRC"},
        "created_at":"yesterday","question_list":[{"id":"q1"}]},
    "integral_num":"20","is_right":"1",
    "question_list":[{"id":"q1","question_title":"题一","question_score":5,
        "options":[{"id":"o1","option_name":"A","is_answer":"1"}, "x"],
        "student_answer_name":["B",1,"C"],"right_answer_name":["A"]}]}})";

} // namespace

class TestH5AndTests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initLogging(); }

    void h5DataIdForms_data();
    void h5DataIdForms();
    void h5DataEmptyObject();
    void h5Event();
    void h5EventWithoutData_data();
    void h5EventWithoutData();
    void h5CoursewareListNotObject();
    void h5EventSecretNotLogged();
    void h5ItemWithoutModeToJson();

    void newLessonTestToJson();
    void lessonTestRead();
    void lessonTestEmptyInput();
    void lessonTestWithoutData();
    void questionListNotArray_data();
    void questionListNotArray();
    void questionEvent();
    void liveQuestionState_data();
    void liveQuestionState();
};

void TestH5AndTests::h5DataIdForms_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("expected");
    // Only an integral number or numeric text yields an id; text, a fraction and a boolean all
    // leave 0.
    QTest::newRow("number") << "42" << 42;
    QTest::newRow("numeric text") << "\"42\"" << 42;
    QTest::newRow("text") << "\"x\"" << 0;
    QTest::newRow("fraction") << "4.5" << 0;
    QTest::newRow("true") << "true" << 0;
}

void TestH5AndTests::h5DataIdForms()
{
    QFETCH(QString, id);
    QFETCH(int, expected);
    QH5Data h5;
    // h5_publish_id is sent as a number and teacher_type as text, to check that each key takes
    // only its own JSON type.
    h5.AnalyzeJosnToEntity(object(QStringLiteral(R"({"h5_publish_id":7,"mode_url":"h5/m","teacher_type":"1","id":%1})").arg(id)));
    QCOMPARE(h5.id, expected);
    QCOMPARE(h5.h5_publish_id, QString()); // a number is not text
    // ToJson writes every field, empty ones as empty text. id goes out as a number whatever form
    // it was read from, so the numeric text "42" comes out as 42.
    QCOMPARE(h5.ToJson(), object(QStringLiteral(R"({"h5_publish_id":"","mode_url":"h5/m","teacher_user_id":"",
        "teacher_type":"1","msg_current_timestamp":"","id":%1})").arg(expected)));
    QVERIFY(h5.ToJson().value("id").isDouble());
}

void TestH5AndTests::h5DataEmptyObject()
{
    QH5Data h5;
    h5.AnalyzeJosnToEntity(object(R"({"mode_url":"h5/m","id":3})"));
    const qint64 offset = entity2test::logSize();
    // An empty object clears the kept json but no field, and the reader logs nothing for it.
    h5.AnalyzeJosnToEntity(QJsonObject());
    QVERIFY(h5.json.isEmpty());
    QCOMPARE(h5.mode_url, QStringLiteral("h5/m"));
    QCOMPARE(h5.id, 3);
    QVERIFY(entity2test::loggedItems(entity2test::logLinesSince(offset), "zorv::QH5Data::AnalyzeJosnToEntity").isEmpty());
}

void TestH5AndTests::h5Event()
{
    QH5EventData event;
    event.AnalyzeJosnToEntity(QString::fromUtf8(kH5Event));
    QCOMPARE(event.status_code, 200);
    QVERIFY(event.has_data);
    QCOMPARE(event.id, QStringLiteral("11"));
    QCOMPARE(event.lesson_id, QStringLiteral("305"));
    QCOMPARE(event.QBaseEntity::lesson_id, 0); // the head is not the event's lesson
    QCOMPARE(event.sign_secret, QStringLiteral("s3cr3t-value"));
    QCOMPARE(event.courseware_list.courseware_name, QStringLiteral("课件"));
    QVERIFY(event.courseware_list.has_data);
    QCOMPARE(event.courseware_list.courseware_mode.mode_url, QStringLiteral("h5/mode"));

    // What a replay frame hands on is the data object as read.
    QCOMPARE(event.ToJson(), object(kH5Event).value("data").toObject());

    // Ids sent as numbers are not taken: they are text keys here.
    event.AnalyzeData(object(R"({"id":11,"lesson_id":305,"mode_url":"m"})"));
    QCOMPARE(event.id, QString());
    QCOMPARE(event.lesson_id, QString());
}

void TestH5AndTests::h5EventWithoutData_data()
{
    QTest::addColumn<QString>("text");
    // Each row is a reply with no usable data object. has_data is expected to clear while the
    // fields from the full reply stay.
    QTest::newRow("empty data") << R"({"status_code":200,"data":{}})";
    QTest::newRow("data not an object") << R"({"status_code":200,"data":"x"})";
    QTest::newRow("not json") << "<html>";
    QTest::newRow("empty text") << "";
}

void TestH5AndTests::h5EventWithoutData()
{
    QFETCH(QString, text);
    QH5EventData event;
    event.AnalyzeJosnToEntity(QString::fromUtf8(kH5Event));
    event.AnalyzeJosnToEntity(text);
    QVERIFY(!event.has_data);
    QCOMPARE(event.h5_publish_id, QStringLiteral("p1"));
    QCOMPARE(event.courseware_list.id, QStringLiteral("41"));
}

void TestH5AndTests::h5CoursewareListNotObject()
{
    QH5EventData event;
    event.AnalyzeJosnToEntity(QString::fromUtf8(kH5Event));
    const qint64 offset = entity2test::logSize();
    // courseware_list given as an array is not read as an item. AnalyzeCoursewareList logs an
    // empty object and the item reader logs nothing, while the other keys in the same data are
    // still read.
    event.AnalyzeData(object(R"({"h5_publish_id":"p2","courseware_list":[{"id":"99"}]})"));
    QCOMPARE(event.h5_publish_id, QStringLiteral("p2"));
    QCOMPARE(event.courseware_list.id, QStringLiteral("41")); // the item is not read
    const QStringList lines = entity2test::logLinesSince(offset);
    QCOMPARE(entity2test::loggedItems(lines, "zorv::QH5EventData::AnalyzeCoursewareList"), QStringList{"QJsonObject:{}"});
    QVERIFY(entity2test::loggedItems(lines, "zorv::QH5CoursewareList::AnalyzeJosnToEntity").isEmpty());
}

void TestH5AndTests::h5EventSecretNotLogged()
{
    const qint64 offset = entity2test::logSize();
    QH5EventData event;
    event.AnalyzeJosnToEntity(QString::fromUtf8(kH5Event));
    event.ToJson();
    const QStringList lines = entity2test::logLinesSince(offset);
    QVERIFY(!entity2test::loggedItems(lines, "zorv::QH5EventData::AnalyzeJosnToEntity").isEmpty());
    QVERIFY(!entity2test::loggedItems(lines, "zorv::QH5EventData::ToJson").isEmpty());
    // Every line written while reading and writing is checked, not only those of the two methods
    // above, so the marker must be absent from all log output.
    for (const QString &line : lines)
        QVERIFY2(!line.contains("s3cr3t-value"), qPrintable(line));
}

void TestH5AndTests::h5ItemWithoutModeToJson()
{
    QH5CoursewareList item;
    // courseware_mode given as text is not a mode object, so the mode stays without data while the
    // item itself has data.
    item.AnalyzeJosnToEntity(object(R"({"courseware_guid":"g","courseware_mode":"none"})"));
    QVERIFY(item.has_data);
    QVERIFY(!item.courseware_mode.has_data);
    // Even without a mode, ToJson writes the mode as an object of empty fields, and every other
    // field as empty text.
    QCOMPARE(item.ToJson(), object(R"({"courseware_guid":"g","courseware_json":"",
        "courseware_mode":{"id":"","mode_type":"","mode_url":""},"courseware_mode_id":"","courseware_name":"",
        "created_at":"","deleted_at":"","id":"","max_score":"","plan_time":"","updated_at":""})"));
}

void TestH5AndTests::newLessonTestToJson()
{
    // A default entity writes the full shape with nothing left out. Every scalar is empty text,
    // both dates are objects of empty text, and both question lists are empty arrays.
    const QJsonObject expected = object(R"({
        "exercise":{"id":"","task_id":"","course_id":"","lesson_id":"","name":"","desc":"","type":"",
            "exam_paper_id":"","time_limit":"","total_question_num":"","total_score":"","publish_version":"",
            "release_number":"","sort":"","publish_status":"","created_at":"","updated_at":"","deleted_at":"",
            "exercise_release_id":""},
        "paper_info":{"exam_paper_id":"","paper_title":"","paper_total_score":"","admin_id":"",
            "updated_at":{"date":"","timezone_type":"","timezone":""},
            "created_at":{"date":"","timezone_type":"","timezone":""},
            "question_list":[]},
        "integral_num":"","is_right":"","question_list":[]})");
    QCOMPARE(QLessonTestEventData().ToJson(), expected);
}

void TestH5AndTests::lessonTestRead()
{
    QLessonTestEventData test;
    test.AnalyzeJosnToEntity(QByteArray(kLessonTest));
    QCOMPARE(test.status_code, 200);
    QCOMPARE(test.integral_num, QStringLiteral("20"));
    QCOMPARE(test.exercise.name, QStringLiteral("小测"));
    QCOMPARE(test.exercise.total_score, QString()); // a number is not text
    QCOMPARE(test.paper_info.updated_at.date, QStringLiteral("2021-01-02"));
    // The numeric timezone_type reads as empty, like total_score above.
    QCOMPARE(test.paper_info.updated_at.timezone_type, QString());
    QCOMPARE(test.paper_info.updated_at.timezone, QStringLiteral("PRC"));
    // created_at sent as text leaves the date object with no kept json.
    QVERIFY(test.paper_info.created_at.json.isEmpty());
    QCOMPARE(test.paper_info.question_list.size(), 1);

    QCOMPARE(test.question_list.size(), 1);
    const QQuestionList question = test.question_list.first();
    QCOMPARE(question.question_title, QStringLiteral("题一"));
    QCOMPARE(question.question_score, QString());
    // The non-object option "x" still counts, giving two options, and the number 1 among the
    // answer names becomes an empty string in its place.
    QCOMPARE(question.options.size(), 2);
    QCOMPARE(question.options[0].option_name, QStringLiteral("A"));
    QVERIFY(question.options[0].json.isEmpty()); // options keep no copy
    QCOMPARE(question.student_answer_name, (QStringList{"B", "", "C"}));

    // The writer emits the name lists as arrays of text, with the empty answer name kept at its
    // position.
    const QJsonObject written = question.ToJson();
    QCOMPARE(written.value("student_answer_name").toArray(), QJsonArray({"B", "", "C"}));
    QCOMPARE(written.value("right_answer_name").toArray(), QJsonArray({"A"}));
    QCOMPARE(written.value("options").toArray().size(), 2);

    const QJsonObject all = test.ToJson();
    QCOMPARE(all.value("integral_num"), QJsonValue("20"));
    QCOMPARE(all.value("paper_info").toObject().value("updated_at").toObject(),
             object(R"({"date":"2021-01-02","timezone_type":"","timezone":"PRC"})"));
}

void TestH5AndTests::lessonTestEmptyInput()
{
    QLessonTestEventData test;
    test.AnalyzeJosnToEntity(QByteArray(kLessonTest));
    const QJsonObject before = test.json;

    const qint64 offset = entity2test::logSize();
    // Empty text and empty bytes each log one empty item and leave the fields and the kept json
    // unchanged.
    test.AnalyzeJosnToEntity(QString());
    test.AnalyzeJosnToEntity(QByteArray());
    QCOMPARE(test.json, before);
    QCOMPARE(test.integral_num, QStringLiteral("20"));
    QCOMPARE(entity2test::loggedItems(entity2test::logLinesSince(offset), "zorv::QLessonTestEventData::AnalyzeJosnToEntity"),
             (QStringList{QString(), QString()}));

    // Text that is no object is logged, then read as an empty object.
    const qint64 offset2 = entity2test::logSize();
    test.AnalyzeJosnToEntity(QStringLiteral("oops"));
    QVERIFY(test.json.isEmpty());
    QCOMPARE(test.integral_num, QStringLiteral("20"));
    QCOMPARE(entity2test::loggedItems(entity2test::logLinesSince(offset2), "zorv::QLessonTestEventData::AnalyzeJosnToEntity"),
             (QStringList{"oops", "QJsonObject:{}"}));
}

void TestH5AndTests::lessonTestWithoutData()
{
    QLessonTestEventData test;
    test.AnalyzeJosnToEntity(QByteArray(R"({"status_code":400,"message":"网络异常"})"));
    QCOMPARE(test.status_code, 400);
    QCOMPARE(test.message, QStringLiteral("网络异常"));
    // With no data, ToJson must match a default entity's output, so status_code and message are
    // not part of what it writes.
    QCOMPARE(test.ToJson(), QLessonTestEventData().ToJson());
}

void TestH5AndTests::questionListNotArray_data()
{
    QTest::addColumn<QString>("value");
    // Any question_list that is not an array is expected to empty the list instead of keeping the
    // earlier one.
    QTest::newRow("null") << "null";
    QTest::newRow("object") << R"({"id":"q"})";
    QTest::newRow("text") << "\"q\"";
}

void TestH5AndTests::questionListNotArray()
{
    QFETCH(QString, value);
    QLessonTestEventData test;
    test.AnalyzeJosnToEntity(QByteArray(kLessonTest));
    QCOMPARE(test.question_list.size(), 1);
    test.AnalyzeJosnToEntity(object(QStringLiteral(R"({"status_code":200,"data":{"question_list":%1}})").arg(value)));
    QVERIFY(test.question_list.isEmpty());
}

void TestH5AndTests::questionEvent()
{
    // lesson_id outside exercise checks that only the exercise object is read, and the numeric
    // total_score is read as empty.
    const QJsonObject message = object(R"({"exercise":{"exercise_id":"x1","name":"随堂练习","total_score":5},
        "name":"beside","lesson_id":"9"})");
    QQuestionEvent event;
    event.AnalyzeJosnToEntity(message);
    QCOMPARE(event.exercise.exercise_id, QStringLiteral("x1"));
    QCOMPARE(event.exercise.name, QStringLiteral("随堂练习"));
    QCOMPARE(event.exercise.total_score, QString());
    QCOMPARE(event.exercise.lesson_id, QString()); // keys beside `exercise` are not read
    QCOMPARE(event.json, message);

    // Once the event is assigned to a QLessonTest, the exercise still carries its json copy of the
    // exercise object.
    const QLessonTest copy = event;
    QCOMPARE(copy.exercise.json, message.value("exercise").toObject());
}

void TestH5AndTests::liveQuestionState_data()
{
    QTest::addColumn<QString>("answered");
    QTest::addColumn<bool>("expected");
    QTest::newRow("true") << "true" << true;
    QTest::newRow("false") << "false" << false;
    // Only a JSON boolean sets is_answered; the number 1 and the text "1" both read as false.
    QTest::newRow("number 1") << "1" << false;
    QTest::newRow("text 1") << "\"1\"" << false;
}

void TestH5AndTests::liveQuestionState()
{
    QFETCH(QString, answered);
    const QJsonObject reply = object(QStringLiteral(R"({"status_code":200,"message":"ok","data":{
        "type":"classroom_exercise","object_id":"o5","is_answered":%1,"content":{"exercise":{"id":"e"}}}})").arg(answered));
    const qint64 offset = entity2test::logSize();
    QPlayLiveGetEventData state;
    state.AnalyzeJosnToEntity(reply);
    QTEST(state.is_answered, "expected");
    QCOMPARE(state.type, QStringLiteral("classroom_exercise"));
    // content is kept as the raw JSON value, not read into fields.
    QCOMPARE(state.content, QJsonValue(object(R"({"exercise":{"id":"e"}})")));

    const QStringList items = entity2test::loggedItems(entity2test::logLinesSince(offset),
                                                       "zorv::QPlayLiveGetEventData::AnalyzeJosnToEntity");
    // The second logged item pairs the content object with the whole reply, separated by " -- ".
    QCOMPARE(items.size(), 2);
    QCOMPARE(items[1], QStringLiteral(R"(QJsonObject:{"exercise":{"id":"e"}} -- QJsonObject:)") + entity2test::compact(reply));
}

QTEST_GUILESS_MAIN(TestH5AndTests)
#include "tst_h5test.moc"
