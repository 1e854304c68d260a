/*
 * Qt Test cases for the account records: the login reply, the login storage message passed to
 * pages and cookies, student info, page operation messages, and three replies read from raw bytes.
 * They also check that logged login data masks the tokens, and the exact form of the ping reader's
 * log lines. The file reads `log.txt` through its own `logSize` and `logLinesSince`. Each flushes
 * the easylogging++ loggers first, so a test can take an offset, make a call, and see only the
 * lines that call wrote. The test class is declared in `tst_accountrecords.h`.
 */
#include "tst_accountrecords.h"

#include "entitytestjson.h"

#include "core/logging.h"
#include "entity/qloginresult.h"
#include "entity/qpingnetaddr.h"
#include "entity/qstudentinfo.h"

#include <QFile>
#include <QtTest>

using namespace zorv;

namespace {

// A reply whose token must never appear in the log. The signature is a number, and `school` is a
// key the student record does not keep.
const QByteArray kLoginReply = QString(R"({"status_code":200,"message":"登录成功","data":{
    "user_access_token":"tok-SECRET-123","user_id":"u1","signature":3,"nickname":"小明","school":"一中"}})").toUtf8();

// The program log's lines written since `offset`.
QStringList logLinesSince(qint64 offset)
{
    // Flushing first puts lines from earlier calls on disk before the file is read.
    el::Loggers::flushAll();
    QFile file(QStringLiteral("log.txt"));
    // A file that is missing or cannot seek to `offset` gives no lines rather than failing.
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return {};
    // `SkipEmptyParts` drops the empty piece after the last newline, so each logged line counts
    // once.
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

qint64 logSize()
{
    el::Loggers::flushAll();
    // The size in bytes is the offset `logLinesSince` later seeks to. A file that does not exist
    // reports 0.
    return QFileInfo(QStringLiteral("log.txt")).size();
}

} // namespace

void TestAccountRecords::initTestCase()
{
    initLogging();
}

void TestAccountRecords::loginReplyToStorage()
{
    QLoginResult result;
    const QJsonObject reply = jsonObject(kLoginReply);
    result.FillFromReply(reply);
    QCOMPARE(result.status_code, 200);
    QCOMPARE(result.message, QStringLiteral("登录成功"));
    QCOMPARE(compact(result.json), compact(reply));

    const QJsonObject message = result.ToLoginJson();
    // `QJsonObject` keys come out sorted, so this checks that there are exactly three keys.
    QCOMPARE(message.keys(), (QStringList{"oper", "zorv_edu_user_storage_token", "zorv_edu_user_storage_user"}));
    QCOMPARE(message.value("oper"), QJsonValue(QStringLiteral("login")));
    QCOMPARE(message.value("zorv_edu_user_storage_token"), QJsonValue(QStringLiteral("tok-SECRET-123")));
    // The user goes to the pages whole, keys the client does not read included.
    QCOMPARE(compact(message.value("zorv_edu_user_storage_user")), compact(reply.value("data")));

    QLoginStorage storage;
    storage.AnalyzeJosnToEntity(message);
    // The storage message gives the same token twice: once at the top level and once as the user's
    // `user_access_token`.
    QCOMPARE(storage.storage_token, QStringLiteral("tok-SECRET-123"));
    QCOMPARE(storage.user.user_id, QStringLiteral("u1"));
    QCOMPARE(storage.user.user_access_token, QStringLiteral("tok-SECRET-123"));
    QCOMPARE(storage.user.nickname, QStringLiteral("小明"));
    // The numeric signature 3 from the reply is kept in the user as the text "3".
    QCOMPARE(storage.user.signature, QStringLiteral("3"));
    QCOMPARE(compact(storage.json), compact(message));
    // The storage reader leaves the head alone.
    QCOMPARE(storage.status_code, 0);

    const QJsonObject cookies = storage.ToJson();
    QCOMPARE(cookies.keys(), (QStringList{"zorv_edu_user_storage_token", "zorv_edu_user_storage_user"}));
    QCOMPARE(cookies.value("zorv_edu_user_storage_token"), QJsonValue(QStringLiteral("tok-SECRET-123")));
    const QJsonObject user = cookies.value("zorv_edu_user_storage_user").toObject();
    // The cookie user has the record's own 16 keys. `school` is dropped, `signature` goes back out
    // as the number 3, and the missing `mobile` is written as "".
    QCOMPARE(user.size(), 16);
    QVERIFY(!user.contains("school"));
    QCOMPARE(user.value("signature"), QJsonValue(3));
    QCOMPARE(user.value("nickname"), QJsonValue(QStringLiteral("小明")));
    QCOMPARE(user.value("mobile"), QJsonValue(QString()));
}

void TestAccountRecords::loginLineMasksToken()
{
    QLoginResult result;
    result.FillFromReply(jsonObject(kLoginReply));
    const qint64 offset = logSize();
    result.ToLoginJson();

    const QStringList lines = logLinesSince(offset);
    // Building the login message writes exactly one log line.
    QCOMPARE(lines.size(), 1);
    const QString &line = lines.first();
    QVERIFY2(line.contains(QStringLiteral(" -- zorv::QLoginResult::ToLoginJson -- obj:QJsonObject:{")), qPrintable(line));
    QVERIFY2(!line.contains(QStringLiteral("tok-SECRET-123")), qPrintable(line));
    // Both places the token appears, the top-level storage token and the user's access token, are
    // logged as "***".
    QVERIFY2(line.contains(QStringLiteral(R"("zorv_edu_user_storage_token":"***")")), qPrintable(line));
    QVERIFY2(line.contains(QStringLiteral(R"("user_access_token":"***")")), qPrintable(line));
    // Chinese text reaches the log as it is.
    QVERIFY2(line.contains(QStringLiteral("小明")), qPrintable(line));
    QVERIFY2(line.endsWith(QLatin1Char('}')), qPrintable(line));
}

void TestAccountRecords::loginWithoutUserData_data()
{
    QTest::addColumn<QByteArray>("reply");

    // These rows have no usable user: `data` is an array, an empty object or missing, or the reply
    // is empty.
    QTest::newRow("data is an array") << QByteArray(R"({"status_code":200,"data":[{"user_id":"u"}]})");
    QTest::newRow("data is empty") << QByteArray(R"({"status_code":200,"data":{}})");
    QTest::newRow("no data") << QByteArray(R"({"status_code":401,"message":"密码错误"})");
    QTest::newRow("empty reply") << QByteArray("{}");
}

void TestAccountRecords::loginWithoutUserData()
{
    QFETCH(QByteArray, reply);

    QLoginResult result;
    result.FillFromReply(jsonObject(reply));
    QVERIFY(result.data.isEmpty());
    const qint64 offset = logSize();
    // With no user data, `ToLoginJson` returns an empty object and logs nothing.
    QVERIFY(result.ToLoginJson().isEmpty());
    QVERIFY(logLinesSince(offset).isEmpty());

    // The context's record read from an empty message keeps its login.
    QLoginStorage storage;
    QLoginResult good;
    good.FillFromReply(jsonObject(kLoginReply));
    storage.AnalyzeJosnToEntity(good.ToLoginJson());
    // Reading the empty message keeps the earlier token and user but clears the kept copy.
    storage.AnalyzeJosnToEntity(result.ToLoginJson());
    QCOMPARE(storage.storage_token, QStringLiteral("tok-SECRET-123"));
    QCOMPARE(storage.user.user_id, QStringLiteral("u1"));
    QVERIFY(storage.json.isEmpty());
}

void TestAccountRecords::tokenNotText()
{
    QLoginResult result;
    result.FillFromReply(jsonObject(R"({"status_code":200,"data":{"user_access_token":12345,"user_id":"u"}})"));
    const QJsonObject message = result.ToLoginJson();
    // A numeric token is written into the login message as "".
    QCOMPARE(message.value("zorv_edu_user_storage_token"), QJsonValue(QString()));
}

void TestAccountRecords::studentNumericAndText_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QString>("signature");
    QTest::addColumn<int>("signatureOut");
    QTest::addColumn<QString>("balance");

    // A numeric signature 3 is held as "3", and the text "12" stays "12". The word "abc", a
    // missing key and the fraction 2.5 all give "0". A numeric balance 100 gives "", so the
    // balance is read only as text.
    QTest::newRow("signature number") << QByteArray(R"({"signature":3,"balance":"1.5"})") << "3" << 3 << "1.5";
    QTest::newRow("signature string") << QByteArray(R"({"signature":"12"})") << "12" << 12 << "";
    QTest::newRow("signature word") << QByteArray(R"({"signature":"abc"})") << "0" << 0 << "";
    QTest::newRow("signature missing") << QByteArray(R"({"user_id":"u"})") << "0" << 0 << "";
    QTest::newRow("signature fraction") << QByteArray(R"({"signature":2.5})") << "0" << 0 << "";
    QTest::newRow("balance number") << QByteArray(R"({"signature":1,"balance":100})") << "1" << 1 << "";
}

void TestAccountRecords::studentNumericAndText()
{
    QFETCH(QByteArray, user);
    QFETCH(QString, signature);
    QFETCH(int, signatureOut);
    QFETCH(QString, balance);

    QStudentInfo info;
    info.mobile = QStringLiteral("old");
    info.AnalyzeJosnToEntity(jsonObject(user));
    QCOMPARE(info.signature, signature);
    QCOMPARE(info.balance, balance);
    // A key that is not there empties its field: no partial updates.
    QVERIFY(info.mobile.isEmpty());

    const QJsonObject out = info.ToJson();
    // The held signature text is written back as an int: "12" gives 12, and "0" gives 0.
    QCOMPARE(out.value("signature"), QJsonValue(signatureOut));
    QCOMPARE(out.value("balance"), QJsonValue(balance));
    // Every key except `signature` is written as a string.
    for (auto it = out.begin(); it != out.end(); ++it) {
        if (it.key() != QLatin1String("signature"))
            QVERIFY2(it.value().isString(), qPrintable(it.key()));
    }
}

void TestAccountRecords::studentEmptyObjectKeepsFields()
{
    QStudentInfo info;
    info.AnalyzeJosnToEntity(jsonObject(R"({"user_id":"u","signature":"4"})"));
    // An empty object keeps every field, unlike a non-empty object that lacks a key.
    info.AnalyzeJosnToEntity(QJsonObject());
    QCOMPARE(info.user_id, QStringLiteral("u"));
    QCOMPARE(info.signature, QStringLiteral("4"));
}

void TestAccountRecords::storageFromPageMessage()
{
    QLoginStorage storage;
    storage.AnalyzeJosnToEntity(jsonObject(R"({"oper":"login","zorv_edu_user_storage_token":"t1",
        "zorv_edu_user_storage_user":{"user_id":"u1","real_name":"r"}})"));
    QCOMPARE(storage.user.real_name, QStringLiteral("r"));

    // A user that is not an object leaves the user as it was.
    const QJsonObject message = jsonObject(R"({"zorv_edu_user_storage_token":"t2","zorv_edu_user_storage_user":"u"})");
    storage.AnalyzeJosnToEntity(message);
    // The token is still replaced, and the kept copy becomes the new message.
    QCOMPARE(storage.storage_token, QStringLiteral("t2"));
    QCOMPARE(storage.user.user_id, QStringLiteral("u1"));
    QCOMPARE(storage.user.real_name, QStringLiteral("r"));
    QCOMPARE(compact(storage.json), compact(message));
}

void TestAccountRecords::operMessage()
{
    QOperMessage oper;
    // `lesson_id` as the number 123 reads as "", so only text is taken.
    oper.AnalyzeJosnToEntity(jsonObject(R"({"oper":"tolive","lesson_id":123,"student_course_id":"9","teach_type":"2"})"));
    QCOMPARE(oper.oper, QStringLiteral("tolive"));
    QVERIFY(oper.lesson_id.isEmpty());
    QCOMPARE(oper.teach_type, QStringLiteral("2"));
    // All four keys are written as text, the unread `lesson_id` included. Sorted keys make the
    // compact form stable.
    QCOMPARE(compact(oper.ToJson()), QByteArray(R"({"lesson_id":"","oper":"tolive","student_course_id":"9","teach_type":"2"})"));

    oper.AnalyzeJosnToEntity(QJsonObject());
    // An empty object leaves `oper` at "tolive".
    QCOMPARE(oper.oper, QStringLiteral("tolive"));
}

void TestAccountRecords::lessonOperMessage()
{
    QLessonOperMessage select;
    const QJsonObject message = jsonObject(R"({"oper":"select-lesson","lesson_id":"5","student_course_id":"6"})");
    select.AnalyzeJosnToEntity(message);
    QCOMPARE(select.oper, QStringLiteral("select-lesson"));
    QCOMPARE(select.lesson_id, QStringLiteral("5"));
    QCOMPARE(select.student_course_id, QStringLiteral("6"));
    QCOMPARE(compact(select.json), compact(message));
}

void TestAccountRecords::byteReplies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("keptEmpty");

    // Each record starts from status 1, message "old", field "old" and a kept object.
    QTest::newRow("empty body changes nothing") << QByteArray() << 1 << "old" << "old" << false;
    // An array and a broken body leave the status, message and field alone but clear the kept
    // object.
    QTest::newRow("array body") << QByteArray("[1]") << 1 << "old" << "old" << true;
    QTest::newRow("broken body") << QByteArray("{x") << 1 << "old" << "old" << true;
    // The field each record reads sits inside `data`.
    QTest::newRow("answer") << QString(R"({"status_code":200,"message":"成功","data":{"is_confirm":"1","value":"1","pull_domain":"1"}})").toUtf8()
                            << 200 << QStringLiteral("成功") << "1" << false;
    // A `data` value that is not an object empties the field. The status code and message are
    // still read.
    QTest::newRow("data not an object") << QByteArray(R"({"status_code":200,"message":"m","data":"1"})") << 200 << "m" << "" << false;
    // The status code "200" as text reads as 200. The top-level keys are ignored, so each field is
    // read only from `data`, and the missing message is emptied.
    QTest::newRow("key at the top level only") << QByteArray(R"({"status_code":"200","is_confirm":"1","value":"1","pull_domain":"1","data":{}})")
                                               << 200 << "" << "" << false;
}

void TestAccountRecords::byteReplies()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QString, field);
    QFETCH(bool, keptEmpty);

    const QJsonObject kept{{"kept", true}};
    QPwdConfirm confirm;
    QAppUrl app;
    QPingNetAddr ping;
    // Chained assignments give all three records the same starting state, which the table's
    // expected values assume.
    confirm.status_code = app.status_code = ping.status_code = 1;
    confirm.message = app.message = ping.message = QStringLiteral("old");
    confirm.is_confirm = app.value = ping.pull_domain = QStringLiteral("old");
    app.json = ping.json = kept;

    confirm.AnalyzeJosnToEntity(body);
    app.AnalyzeJosnToEntity(body);
    ping.AnalyzeJosnToEntity(body);

    QCOMPARE(confirm.status_code, status);
    QCOMPARE(app.status_code, status);
    QCOMPARE(ping.status_code, status);
    QCOMPARE(confirm.message, message);
    QCOMPARE(app.message, message);
    QCOMPARE(ping.message, message);
    QCOMPARE(confirm.is_confirm, field);
    QCOMPARE(app.value, field);
    QCOMPARE(ping.pull_domain, field);
    // An empty body leaves even the kept object as it was.
    if (body.isEmpty()) {
        QCOMPARE(app.json, kept);
        QCOMPARE(ping.json, kept);
    } else {
        QCOMPARE(app.json.isEmpty(), keptEmpty);
        QCOMPARE(ping.json.isEmpty(), keptEmpty);
    }
}

void TestAccountRecords::pingAddressLogLines()
{
    QPingNetAddr ping;
    qint64 offset = logSize();
    ping.AnalyzeJosnToEntity(jsonObject(R"({"status_code":200})"));
    QStringList lines = logLinesSince(offset);
    QCOMPARE(lines.size(), 1);
    // The object overload logs one line: the function name, then "QJsonObject:" and the compact
    // object.
    QVERIFY2(lines.first().endsWith(QStringLiteral(" -- zorv::QPingNetAddr::AnalyzeJosnToEntity -- QJsonObject:{\"status_code\":200}")),
             qPrintable(lines.first()));
    // The line opens with a bracketed prefix followed by "] | ", ahead of the function name.
    QVERIFY2(lines.first().startsWith(QLatin1Char('[')) && lines.first().contains(QStringLiteral("] | ")), qPrintable(lines.first()));

    // The bytes overload logs the body with the separator doubled, then the object.
    offset = logSize();
    ping.AnalyzeJosnToEntity(QByteArray(R"({"status_code":200,"data":{"pull_domain":"h"}})"));
    lines = logLinesSince(offset);
    // One line holds the raw body and the other the parsed object. The field is then read from
    // `data` as "h".
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.at(0).endsWith(QStringLiteral(" -- zorv::QPingNetAddr::AnalyzeJosnToEntity --  -- {\"status_code\":200,\"data\":{\"pull_domain\":\"h\"}}")),
             qPrintable(lines.at(0)));
    QCOMPARE(ping.pull_domain, QStringLiteral("h"));
}

QTEST_GUILESS_MAIN(TestAccountRecords)
