/*
 * Pins down the shared reading rules of the entity layer. jsonValueToInt and jsonValueToString
 * convert single JSON values, jsonObjectFromBytes turns a reply body into an object, and
 * QBaseEntity reads the status and message head and writes the lesson body. The data-driven slots
 * list accepted and rejected inputs one per row. The remaining slots check that either text
 * encoding keeps Chinese, that copying keeps every head field, and which keys BaseToJson emits.
 */
#include "tst_recordrules.h"

#include "entitytestjson.h"

#include "entity/qbaseentity.h"

#include <QtTest>

using namespace zorv;

void TestRecordRules::numericRule_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<int>("expected");

    // Only whole numbers that fit an int, given as JSON numbers or as strings, are read; every
    // other value becomes 0.
    QTest::newRow("number") << QJsonValue(200) << 200;
    QTest::newRow("negative number") << QJsonValue(-7) << -7;
    QTest::newRow("whole double") << QJsonValue(200.0) << 200;
    // A fraction is rejected outright rather than cut down, so 200.5 gives 0, not 200.
    QTest::newRow("fraction") << QJsonValue(200.5) << 0;
    // 3e10 is above the int maximum of 2147483647, so it gives 0 instead of a wrapped value.
    QTest::newRow("beyond int") << QJsonValue(3e10) << 0;
    QTest::newRow("numeric string") << QJsonValue(QStringLiteral("200")) << 200;
    QTest::newRow("negative string") << QJsonValue(QStringLiteral("-12")) << -12;
    QTest::newRow("fraction string") << QJsonValue(QStringLiteral("2.5")) << 0;
    QTest::newRow("word") << QJsonValue(QStringLiteral("abc")) << 0;
    // The whole string must be a number; a leading run of digits such as "12" in "12abc" is not
    // taken.
    QTest::newRow("digits then word") << QJsonValue(QStringLiteral("12abc")) << 0;
    QTest::newRow("empty string") << QJsonValue(QString()) << 0;
    // 99999999999 is beyond int even when it arrives as text, so it is rejected like the 3e10 row.
    QTest::newRow("string beyond int") << QJsonValue(QStringLiteral("99999999999")) << 0;
    // Booleans are not read as 1 or 0.
    QTest::newRow("true") << QJsonValue(true) << 0;
    QTest::newRow("false") << QJsonValue(false) << 0;
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << 0;
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 0;
    // Containers never count, even when they hold a single number.
    QTest::newRow("array") << QJsonValue(QJsonArray{200}) << 0;
    QTest::newRow("object") << QJsonValue(QJsonObject{{"status_code", 200}}) << 0;
}

void TestRecordRules::numericRule()
{
    QFETCH(QJsonValue, value);
    QFETCH(int, expected);
    QCOMPARE(jsonValueToInt(value), expected);
}

void TestRecordRules::textRule_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("string") << QJsonValue(QStringLiteral("ok")) << QStringLiteral("ok");
    QTest::newRow("chinese") << QJsonValue(QStringLiteral("登录成功")) << QStringLiteral("登录成功");
    QTest::newRow("digits stay text") << QJsonValue(QStringLiteral("12")) << QStringLiteral("12");
    // Only JSON strings pass the text rule. The number 12 becomes an empty string rather than
    // "12".
    QTest::newRow("number is not text") << QJsonValue(12) << QString();
    QTest::newRow("true") << QJsonValue(true) << QString();
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << QString();
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << QString();
    QTest::newRow("object") << QJsonValue(QJsonObject{{"a", "b"}}) << QString();
    QTest::newRow("array") << QJsonValue(QJsonArray{"a"}) << QString();
}

void TestRecordRules::textRule()
{
    QFETCH(QJsonValue, value);
    QFETCH(QString, expected);
    QCOMPARE(jsonValueToString(value), expected);
}

void TestRecordRules::responseHead_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    QTest::newRow("numbers") << QByteArray(R"({"status_code":200,"message":"ok"})") << 200 << "ok";
    QTest::newRow("status as string") << QByteArray(R"({"status_code":"200","message":"ok"})") << 200 << "ok";
    // status_code goes through the numeric rule above, so 200.0 is accepted and 200.5 is not.
    QTest::newRow("status as 200.0") << QByteArray(R"({"status_code":200.0})") << 200 << "";
    QTest::newRow("status as 200.5") << QByteArray(R"({"status_code":200.5})") << 0 << "";
    QTest::newRow("status true") << QByteArray(R"({"status_code":true})") << 0 << "";
    QTest::newRow("status null") << QByteArray(R"({"status_code":null})") << 0 << "";
    QTest::newRow("status abc") << QByteArray(R"({"status_code":"abc"})") << 0 << "";
    // The status and the message are read independently. A missing status still lets the message
    // through.
    QTest::newRow("status missing") << QByteArray(R"({"message":"x"})") << 0 << "x";
    // The message follows the text rule, so a numeric or object message leaves it empty while the
    // status is still read.
    QTest::newRow("message as number") << QByteArray(R"({"status_code":401,"message":12})") << 401 << "";
    QTest::newRow("message as object") << QByteArray(R"({"status_code":500,"message":{"t":"x"}})") << 500 << "";
    QTest::newRow("chinese message") << QByteArray(R"({"status_code":400,"message":"网络异常"})") << 400
                                     << QStringLiteral("网络异常");
    // The body that the request layer makes for a failed request.
    QTest::newRow("synthetic failure") << QByteArray(R"({"status_code": 400,"message": "失败","data" : "网络异常"})")
                                       << 400 << QStringLiteral("失败");
}

void TestRecordRules::responseHead()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, status);
    QFETCH(QString, message);

    QBaseEntity head;
    // These are set before reading so that the checks below can show the head reader left them
    // alone.
    head.lesson_id = 5;
    head.student_lesson_token = QStringLiteral("kept");
    head.AnalyzeResponseHead(jsonObjectFromBytes(reply));
    QCOMPARE(head.status_code, status);
    QCOMPARE(head.message, message);
    // The head reader touches nothing but the status and the message.
    QCOMPARE(head.lesson_id, 5);
    QCOMPARE(head.student_lesson_token, QStringLiteral("kept"));
}

void TestRecordRules::bytesToObject_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("expected");

    // Every body that is not a JSON object, whether empty, an array, a scalar, a truncated object
    // or an HTML page, becomes the empty object. Callers therefore always get an object to read.
    QTest::newRow("empty") << QByteArray() << QByteArray("{}");
    QTest::newRow("array") << QByteArray("[1,2]") << QByteArray("{}");
    QTest::newRow("empty array") << QByteArray("[]") << QByteArray("{}");
    QTest::newRow("null") << QByteArray("null") << QByteArray("{}");
    QTest::newRow("number") << QByteArray("42") << QByteArray("{}");
    QTest::newRow("string") << QByteArray("\"text\"") << QByteArray("{}");
    QTest::newRow("broken") << QByteArray(R"({"status_code":200,)") << QByteArray("{}");
    QTest::newRow("html error page") << QByteArray("<html>502</html>") << QByteArray("{}");
    QTest::newRow("object") << QByteArray(R"({"status_code":200})") << QByteArray(R"({"status_code":200})");
    // The UTF-8 bytes come back byte for byte, which shows that compact writes UTF-8 and keeps the
    // Chinese characters.
    QTest::newRow("utf-8 text") << QString(R"({"message":"老师好"})").toUtf8()
                                << QString(R"({"message":"老师好"})").toUtf8();
}

void TestRecordRules::bytesToObject()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, expected);
    QCOMPARE(compact(jsonObjectFromBytes(bytes)), expected);
}

void TestRecordRules::textOverloadsKeepChinese_data()
{
    QTest::addColumn<int>("encoding");
    // The encoding is carried as an int because the column is typed int; it is cast back to
    // TextEncoding below.
    QTest::newRow("utf-8") << int(TextEncoding::Utf8);
    QTest::newRow("local 8-bit") << int(TextEncoding::Local8Bit);
}

void TestRecordRules::textOverloadsKeepChinese()
{
    QFETCH(int, encoding);
    // A room message as the chat page hands it over, whatever the process locale is.
    const QString text = QStringLiteral(R"({"status_code":200,"message":"同学们好","data":{"name":"红包"}})");
    QBaseEntity head;
    // The bytes made with the chosen encoding are parsed back, and the message and a nested string
    // are compared with the original text.
    const QJsonObject object = jsonObjectFromBytes(textToBytes(text, static_cast<TextEncoding>(encoding)));
    head.AnalyzeResponseHead(object);
    QCOMPARE(head.message, QStringLiteral("同学们好"));
    QCOMPARE(object.value("data").toObject().value("name").toString(), QStringLiteral("红包"));
}

void TestRecordRules::headCopyKeepsEveryField()
{
    QBaseEntity head;
    head.status_code = 200;
    head.message = QStringLiteral("m");
    // 0x123456789A is 78187493530, more than 32 bits can hold, so this checks that reserved is
    // copied as a 64-bit value.
    head.reserved = Q_INT64_C(0x123456789A);
    head.lesson_id = 9;
    head.student_lesson_token = QStringLiteral("t");
    head.student_course_id = QStringLiteral("c");

    QBaseEntity copy(head);
    QBaseEntity assigned;
    assigned = head;
    // Both the copy constructor and copy assignment are checked, through the same list of
    // expectations.
    for (const QBaseEntity &h : {copy, assigned}) {
        QCOMPARE(h.status_code, 200);
        QCOMPARE(h.message, QStringLiteral("m"));
        QCOMPARE(h.reserved, Q_INT64_C(0x123456789A));
        QCOMPARE(h.lesson_id, 9);
        QCOMPARE(h.student_lesson_token, QStringLiteral("t"));
        QCOMPARE(h.student_course_id, QStringLiteral("c"));
    }
}

void TestRecordRules::baseToJson()
{
    QBaseEntity head;
    head.lesson_id = 123;
    head.student_lesson_token = QStringLiteral("tok");
    const QJsonObject body = head.BaseToJson();
    // Exactly two keys are written: lesson_id as a JSON number, and the token. The status,
    // message, reserved and student_course_id are left out.
    QCOMPARE(body.size(), 2);
    QVERIFY(body.value("lesson_id").isDouble());
    QCOMPARE(body.value("lesson_id").toInt(), 123);
    QCOMPARE(body.value("student_lesson_token").toString(), QStringLiteral("tok"));
}

QTEST_GUILESS_MAIN(TestRecordRules)
