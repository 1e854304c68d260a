/*
 * Tests the answer-sheet entities QAnswerData, QRecordAnswerData and QRePlayAnswer. It covers how
 * they read a server reply of status_code, message and data, and how they handle odd field types.
 * It also covers how ToJson writes them back and what they log. Replies are written as JSON text
 * and parsed with entity2test::object, which aborts on a typo. Logging checks note the log size
 * before a call and read only the lines written after it, picking them out by method name, so
 * initLogging must run first.
 */
#include "entity2testutil.h"

#include "entity/qanswerdata.h"
#include "entity/qreplayanswer.h"

#include <QJsonArray>
#include <QtTest>

using namespace zorv;
using entity2test::object;

namespace {

// The keys ToJson writes as text; options and option_list are the two array keys on top of these,
// hence size + 2 below.
const QStringList kSheetKeys{
    "analysis", "answer_count", "answer_right_count", "answer_sheet_id", "answer_time", "course_id",
    "course_live_id", "created_at", "deleted_at", "id", "lesson_id", "question_body", "question_title",
    "question_type", "teacher_id", "teacher_user_id", "updated_at", "video_live_time", "video_millisecond"};

// options holds two option objects and a bare number; answer_count is a number although the entity
// reads text.
const char kSheetReply[] = R"({"status_code":200,"message":"ok","data":{
    "id":57,"answer_sheet_id":"9","answer_time":"30","question_type":"1","question_title":"一加一等于几",
    "teacher_id":"t7","lesson_id":"305","answer_count":3,"is_answered":"0",
    "options":[{"name":"A","value":"1","is_answer":"0","id":"1","_id":"a","option_title":"t","option_name":"n"},
               {"name":"B","value":"2","is_answer":"1"}, 4],
    "option_list":[{"name":"X"}]}})";

// Chooses which entity a failingReply row drives.
enum Reader { AnswerData, RecordAnswerData, RePlayAnswer };

// Joins option names with commas so a whole list compares as one string.
QString optionNames(const QVector<QSheetOption> &options)
{
    QStringList names;
    for (const QSheetOption &o : options)
        names << o.name;
    return names.join(QLatin1Char(','));
}

} // namespace

class TestAnswerSheet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initLogging(); }

    void sheetId_data();
    void sheetId();
    void optionsWithStrayElements();
    void optionsNotAnArrayEmptyTheList_data();
    void optionsNotAnArrayEmptyTheList();
    void newSheetToJson();
    void readSheetToJson();
    void dataTextOverload();
    void failingReply_data();
    void failingReply();
    void answerResult();
};

void TestAnswerSheet::sheetId_data()
{
    QTest::addColumn<QString>("idJson");
    QTest::addColumn<QString>("id");
    // id is taken as a whole number or numeric text; text, a fraction or null give "0", e.g. 5.5
    // reads as "0".
    QTest::newRow("number") << "57" << "57";
    QTest::newRow("numeric text") << "\"57\"" << "57";
    QTest::newRow("text") << "\"x\"" << "0";
    QTest::newRow("fraction") << "5.5" << "0";
    QTest::newRow("null") << "null" << "0";
}

void TestAnswerSheet::sheetId()
{
    QFETCH(QString, idJson);
    QFETCH(QString, id);
    const QJsonObject reply = object(QStringLiteral(R"({"status_code":200,"data":{"id":%1}})").arg(idJson));

    QAnswerData live;
    live.AnalyzeJosnToEntity(reply);
    QCOMPARE(live.id, id);
    // Both entities write id back as text, so a number 57 comes out as "57".
    QCOMPARE(live.ToJson().value("id"), QJsonValue(id)); // written back as text

    QRecordAnswerData recorded;
    recorded.AnalyzeJosnToEntity(reply);
    QCOMPARE(recorded.id, id);
    QCOMPARE(recorded.ToJson().value("id"), QJsonValue(id));
}

void TestAnswerSheet::optionsWithStrayElements()
{
    QAnswerData sheet;
    sheet.AnalyzeJosnToEntity(object(kSheetReply));
    QVERIFY(sheet.has_data);
    // The bare 4 still yields an entry, with every field empty.
    QCOMPARE(sheet.options.size(), 3);
    QCOMPARE(sheet.options[0].option_title, QStringLiteral("t"));
    QCOMPARE(sheet.options[0]._id, QStringLiteral("a"));
    QCOMPARE(sheet.options[1].is_answer, QStringLiteral("1"));
    const QSheetOption stray = sheet.options[2];
    for (const QString &text : {stray.name, stray.value, stray.is_answer, stray.id, stray._id, stray.option_title, stray.option_name})
        QVERIFY(text.isEmpty());
    // option_list is read on its own, separate from options.
    QCOMPARE(optionNames(sheet.option_list), QStringLiteral("X"));
}

void TestAnswerSheet::optionsNotAnArrayEmptyTheList_data()
{
    QTest::addColumn<QString>("options");
    QTest::newRow("object") << R"({"name":"A"})";
    QTest::newRow("null") << "null";
    QTest::newRow("text") << "\"A,B\"";
}

void TestAnswerSheet::optionsNotAnArrayEmptyTheList()
{
    QFETCH(QString, options);
    QAnswerData sheet;
    sheet.AnalyzeJosnToEntity(object(kSheetReply));
    QCOMPARE(sheet.options.size(), 3);
    // Reading data whose option field is not an array empties both lists, not just the one named.
    sheet.AnalyzeData(object(QStringLiteral(R"({"options":%1})").arg(options)));
    QVERIFY(sheet.options.isEmpty());
    QVERIFY(sheet.option_list.isEmpty());

    QRecordAnswerData recorded;
    recorded.AnalyzeJosnToEntity(object(kSheetReply));
    recorded.AnalyzeData(object(QStringLiteral(R"({"option_list":%1})").arg(options)));
    QVERIFY(recorded.options.isEmpty());
    QVERIFY(recorded.option_list.isEmpty());
}

void TestAnswerSheet::newSheetToJson()
{
    QJsonObject expected;
    for (const QString &key : kSheetKeys)
        expected.insert(key, QString());
    expected.insert("options", QJsonArray());
    expected.insert("option_list", QJsonArray());

    // A new entity writes every key as empty text and both lists as empty arrays; is_answered is
    // not among the written keys.
    QCOMPARE(QAnswerData().ToJson(), expected);        // no is_answered
    QCOMPARE(QRecordAnswerData().ToJson(), expected);
}

void TestAnswerSheet::readSheetToJson()
{
    QAnswerData sheet;
    sheet.AnalyzeJosnToEntity(object(kSheetReply));
    QCOMPARE(sheet.is_answered, QStringLiteral("0"));
    // answer_count came as the number 3, so it reads as empty text.
    QCOMPARE(sheet.answer_count, QString()); // a number is not text

    const QJsonObject written = sheet.ToJson();
    QCOMPARE(written.size(), kSheetKeys.size() + 2);
    QCOMPARE(written.value("id"), QJsonValue("57"));
    QCOMPARE(written.value("teacher_id"), QJsonValue("t7"));
    QCOMPARE(written.value("question_title"), QJsonValue("一加一等于几"));
    QCOMPARE(written.value("options").toArray().size(), 3);
    // Each option writes all seven of its fields, absent ones as "".
    QCOMPARE(written.value("options").toArray().at(1).toObject(),
             object(R"({"name":"B","value":"2","is_answer":"1","id":"","_id":"","option_title":"","option_name":""})"));
    QCOMPARE(written.value("option_list").toArray().size(), 1);

    // What a frame writes, the sheet window reads back unchanged.
    QAnswerData window;
    // The text overload parses the JSON, and writing the result gives back the same object.
    window.AnalyzeData(QString::fromUtf8(QJsonDocument(written).toJson()));
    QVERIFY(window.has_data);
    QCOMPARE(window.ToJson(), written);

    QRecordAnswerData recorded;
    recorded.AnalyzeJosnToEntity(object(kSheetReply));
    QJsonObject recordedJson = recorded.ToJson();
    // The recorded entity writes the same JSON from the same reply.
    QCOMPARE(recordedJson, written);
}

void TestAnswerSheet::dataTextOverload()
{
    QAnswerData sheet;
    sheet.AnalyzeJosnToEntity(object(kSheetReply));

    // Empty text sets has_data false but keeps every field read before.
    sheet.AnalyzeData(QString());
    QVERIFY(!sheet.has_data);
    QCOMPARE(sheet.id, QStringLiteral("57"));
    QCOMPARE(sheet.options.size(), 3);

    // Text that is no JSON object is read as an empty sheet.
    sheet.AnalyzeData(QStringLiteral("abc"));
    // Text that is no object resets all fields, with id reading "0" as for a missing id.
    QVERIFY(sheet.has_data);
    QCOMPARE(sheet.id, QStringLiteral("0"));
    QCOMPARE(sheet.question_title, QString());
    QCOMPARE(sheet.is_answered, QString());
    QVERIFY(sheet.options.isEmpty());
    QVERIFY(sheet.option_list.isEmpty());
}

void TestAnswerSheet::failingReply_data()
{
    QTest::addColumn<int>("reader");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("kept"); // a data field read before the failure

    const QString serverError = R"({"status_code":500,"message":"x","data":{}})";
    // The body the request layer makes of a transport failure.
    const QString networkError = R"({"status_code":400,"message":"网络异常","data":"Connection refused"})";
    // Each row names the method the failure lines are logged under and the field expected to
    // survive from the earlier good reply.
    QTest::newRow("live sheet, server error") << int(AnswerData) << "zorv::QAnswerData::AnalyzeJosnToEntity" << serverError << 500 << "x" << "q";
    QTest::newRow("live sheet, network failure") << int(AnswerData) << "zorv::QAnswerData::AnalyzeJosnToEntity" << networkError << 400 << "网络异常" << "q";
    QTest::newRow("recorded sheet") << int(RecordAnswerData) << "zorv::QRecordAnswerData::AnalyzeJosnToEntity" << serverError << 500 << "x" << "q";
    QTest::newRow("answer result") << int(RePlayAnswer) << "zorv::QRePlayAnswer::AnalyzeJosnToEntity" << networkError << 400 << "网络异常" << "5";
}

void TestAnswerSheet::failingReply()
{
    QFETCH(int, reader);
    QFETCH(QString, method);
    QFETCH(QString, reply);

    // A good reply is read first, so the test can see which fields a failing one leaves in place.
    const QJsonObject good = object(R"({"status_code":200,"data":{"id":"3","question_title":"q","integral_num":"5"}})");
    const QJsonObject bad = object(reply);
    int status = 0;
    QString message;
    bool hasData = true;
    QString keptField;
    qint64 offset = 0;
    switch (reader) {
    case AnswerData: {
        QAnswerData r;
        r.AnalyzeJosnToEntity(good);
        // The offset is taken after the good read, so only the failing read's lines are counted.
        offset = entity2test::logSize();
        r.AnalyzeJosnToEntity(bad);
        status = r.status_code, message = r.message, hasData = r.has_data, keptField = r.question_title;
        // json keeps the last reply even when it fails.
        QCOMPARE(r.json, bad);
        break;
    }
    case RecordAnswerData: {
        QRecordAnswerData r;
        r.AnalyzeJosnToEntity(good);
        offset = entity2test::logSize();
        r.AnalyzeJosnToEntity(bad);
        status = r.status_code, message = r.message, hasData = r.has_data, keptField = r.question_title;
        break;
    }
    case RePlayAnswer: {
        QRePlayAnswer r;
        r.AnalyzeJosnToEntity(good);
        offset = entity2test::logSize();
        // QRePlayAnswer is given the reply as bytes rather than as an object.
        r.AnalyzeJosnToEntity(reply.toUtf8());
        status = r.status_code, message = r.message, hasData = r.has_data;
        keptField = r.integral_num;
        break;
    }
    }
    // QTEST compares against the named column of the current row.
    QTEST(status, "status");
    QTEST(message, "message");
    QVERIFY(!hasData);
    QTEST(keptField, "kept");

    const QStringList items = entity2test::loggedItems(entity2test::logLinesSince(offset), method);
    // Exactly two items are logged: the reply object and " json data is empty.", leading space
    // included.
    QCOMPARE(items.size(), 2);
    QCOMPARE(items[0], QStringLiteral("QJsonObject:") + entity2test::compact(bad));
    QCOMPARE(items[1], QStringLiteral(" json data is empty."));
}

void TestAnswerSheet::answerResult()
{
    QJsonArray top10;
    for (int i = 0; i < 10; ++i)
        top10.append(QJsonObject{{"student_id", QString::number(i)}, {"student_name", QStringLiteral("学生%1").arg(i)}});
    QJsonObject data = object(R"({"is_answered":"1","integral_num":"20","is_right":"1",
        "question_list":[{"id":"q1","right_answer_name":["A"],"student_answer_name":["B"]}],
        "answer_option_percent":[{"option_value":"A","is_answer":"1","percent":"60"},{"option_value":"B","percent":40}]})");
    data.insert("top10", top10);
    const QJsonObject reply{{"status_code", 200}, {"message", "ok"}, {"data", data}};

    const qint64 offset = entity2test::logSize();
    QRePlayAnswer result;
    // Reading one reply logs once per option percent and per top10 entry, then a closing message.
    result.AnalyzeJosnToEntity(QJsonDocument(reply).toJson());
    QVERIFY(result.has_data);
    QCOMPARE(result.integral_num, QStringLiteral("20"));
    QCOMPARE(result.top10.size(), 10);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(result.top10[i].student_name, QStringLiteral("学生%1").arg(i));
    QCOMPARE(result.answer_option_percent.size(), 2);
    QCOMPARE(result.answer_option_percent[0].percent, QStringLiteral("60"));
    // The percent given as the number 40 reads as empty text.
    QCOMPARE(result.answer_option_percent[1].percent, QString()); // a number is not text
    QCOMPARE(result.question_list.size(), 1);
    QCOMPARE(result.question_list[0].right_answer_name, QStringList{"A"});

    const QStringList lines = entity2test::logLinesSince(offset);
    QCOMPARE(entity2test::loggedItems(lines, "zorv::QAnswerOptionPercent::AnalyzeJosnToEntity").size(), 2);
    QCOMPARE(entity2test::loggedItems(lines, "zorv::QAnswerOptionTop10::AnalyzeJosnToEntity").size(), 10);
    QCOMPARE(entity2test::loggedItems(lines, "zorv::QRePlayAnswer::AnalyzeJosnToEntity").last(),
             QStringLiteral("解析答题卡数据完成."));

    // Read again without top10: the list is rebuilt, not carried over.
    data.remove("top10");
    // With no top10 in the data the list ends empty, so nothing is carried over from the last
    // read.
    result.AnalyzeJosnToEntity(QJsonObject{{"status_code", 200}, {"data", data}});
    QVERIFY(result.top10.isEmpty());

    // A copy keeps the nested lists.
    const QRePlayAnswer copy = result;
    QCOMPARE(copy.answer_option_percent.size(), 2);
}

QTEST_GUILESS_MAIN(TestAnswerSheet)
#include "tst_answersheet.moc"
