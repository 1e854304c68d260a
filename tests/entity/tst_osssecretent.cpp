/*
 * Checks how QOssSecretEnt reads a credential reply and keeps its fields when copied. Each data
 * row pairs a JSON body with the status, message and nine text fields it should leave behind. The
 * reply test parses the bytes through jsonObjectFromBytes and compares the fields in the fixed
 * order that the fields helper builds. The copy test also fills fields that no reply sets.
 */
#include "tst_osssecretent.h"

#include "entitytestjson.h"

#include "entity/qosssecretent.h"

#include <QtTest>

using namespace zorv;

namespace {

// A fragment, not JSON on its own: each row puts a status head in front of it and closes the brace
// after it.
const char kCredentials[] = R"("data":{"endpoint":"oss.example.test","bucket":"snap","path":"2024/01",
    "Credentials":{"AccessKeySecret":"sec","AccessKeyId":"kid","Expiration":"2024-01-01T00:00:00Z","SecurityToken":"stok"}})";

// The order here is the order of every expected list. localPath and objectKey come last, and no
// reply fills them.
QStringList fields(const QOssSecretEnt &e)
{
    return {e.endpoint, e.bucket, e.AccessKeySecret, e.AccessKeyId, e.Expiration, e.SecurityToken, e.path,
            e.localPath, e.objectKey};
}

} // namespace

void TestOssSecretEnt::reply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("expected");

    // Nine null strings are what the entity holds when a reply is rejected. The 401 and 500 rows
    // expect these even though their data is complete, so the data block is read only under status
    // 200.
    QStringList none;
    for (int i = 0; i < 9; ++i)
        none << QString();
    // The last two entries are empty because a reply never sets localPath or objectKey. A null
    // QString compares equal to an empty one.
    const QStringList all{"oss.example.test", "snap", "sec", "kid", "2024-01-01T00:00:00Z", "stok", "2024/01", "", ""};

    QTest::newRow("200") << QByteArray(R"({"status_code":200,"message":"ok",)") + kCredentials + "}" << 200 << "ok" << all;
    // A status given as the text "200" still reads as 200. The missing message reads as empty.
    QTest::newRow("200 as text") << QByteArray(R"({"status_code":"200",)") + kCredentials + "}" << 200 << "" << all;
    QTest::newRow("401 with data") << QByteArray(R"({"status_code":401,"message":"未登录",)") + kCredentials + "}" << 401
                                   << QStringLiteral("未登录") << none;
    QTest::newRow("500 with data") << QByteArray(R"({"status_code":500,)") + kCredentials + "}" << 500 << "" << none;
    // With no status_code, the status reads as 0 and the data is left unread.
    QTest::newRow("no status") << QByteArray("{") + kCredentials + "}" << 0 << "" << none;
    // A non-object Credentials skips only the key fields. endpoint, bucket and path are still read
    // from data.
    QTest::newRow("credentials not an object")
        << QByteArray(R"({"status_code":200,"data":{"endpoint":"e","bucket":"b","path":"p","Credentials":"x"}})") << 200 << ""
        << QStringList{"e", "b", "", "", "", "", "p", "", ""};
    // Numbers are not turned into text, so endpoint 1 and AccessKeyId 2 leave those fields null.
    QTest::newRow("numbers are not text")
        << QByteArray(R"({"status_code":200,"data":{"endpoint":1,"Credentials":{"AccessKeyId":2}}})") << 200 << "" << none;
    QTest::newRow("data not an object") << QByteArray(R"({"status_code":200,"data":"x"})") << 200 << "" << none;
}

void TestOssSecretEnt::reply()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QStringList, expected);

    QOssSecretEnt secret;
    secret.AnalyzeJosnToEntity(jsonObjectFromBytes(reply));
    QCOMPARE(secret.status_code, status);
    QCOMPARE(secret.message, message);
    QCOMPARE(fields(secret), expected);
}

void TestOssSecretEnt::copyKeepsEveryField()
{
    QOssSecretEnt secret;
    secret.AnalyzeJosnToEntity(jsonObjectFromBytes(QByteArray(R"({"status_code":200,)") + kCredentials + "}"));
    secret.localPath = QStringLiteral("/tmp/a.png");
    secret.objectKey = QStringLiteral("2024/01/{k}snapshot.png");
    // reserved is set by hand because no reply carries it, so this shows the copy takes the field
    // over.
    secret.reserved = 77;

    const QOssSecretEnt copy = secret;
    QCOMPARE(fields(copy), fields(secret));
    QCOMPARE(copy.status_code, 200);
    QCOMPARE(copy.reserved, Q_INT64_C(77));
}

QTEST_GUILESS_MAIN(TestOssSecretEnt)
