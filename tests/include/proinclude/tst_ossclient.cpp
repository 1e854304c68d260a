#include "platform/oss/ossclient.h"
#include "schoolserver/ossstandin.h"
#include "schoolserver/schoolserver.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using kavolo::test::OssStandIn;
using kavolo::test::SchoolReply;
using kavolo::test::SchoolRoute;
using kavolo::test::SchoolServer;

namespace {

const QString kBucket = QStringLiteral("snap-bucket");
const QString kKeyId = QStringLiteral("STS.keyid-4471");
const QString kSecret = QStringLiteral("secret-b8e1f0");
const QString kSecurityToken = QStringLiteral("sectoken-CAIS9q");


} // namespace

class TestOssClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void canonicalString();
    void requestUrl_data();
    void requestUrl();
    void putObject_data();
    void putObject();
    void failsWithoutRequest_data();
    void failsWithoutRequest();
    void hungOrRefusedPutFails();

private:
    SchoolServer m_server;
    QTemporaryDir m_dir;
    QString m_file;
};

void TestOssClient::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_server.listen());
    m_file = m_dir.filePath(QStringLiteral("shot.png"));
    QVERIFY(kavolo::test::writeFile(m_file, QByteArray("\x89PNG\r\n\x1a\n-picture-bytes-", 23)));
}

void TestOssClient::init()
{
    // Clears routes and recorded requests, so failsWithoutRequest sees only requests from its own
    // row.
    m_server.reset();
    zorv::oss::InitializeSdk();
}

void TestOssClient::cleanup()
{
    zorv::oss::ShutdownSdk();
}

void TestOssClient::canonicalString()
{
    const QMap<QByteArray, QByteArray> headers{
        {"X-OSS-Meta-Author", " pupil "},
        {"x-oss-security-token", "tok"},
        {"x-oss-date", "Mon"},
    };
    // As the expected text shows, header names are lowercased and sorted, and values trimmed ("
    // pupil " becomes "pupil"). The resource comes last, braces left unescaped.
    QCOMPARE(zorv::oss::canonicalString("PUT", "bWQ1", "image/png", "Thu, 17 Nov 2005 18:49:58 GMT", headers,
                                        "/bucket/a/{b}snapshot.png"),
             QByteArray("PUT\nbWQ1\nimage/png\nThu, 17 Nov 2005 18:49:58 GMT\n"
                        "x-oss-date:Mon\nx-oss-meta-author:pupil\nx-oss-security-token:tok\n"
                        "/bucket/a/{b}snapshot.png"));
    // RFC 2202 test case 2 (HMAC-SHA1, key "Jefe").
    QCOMPARE(zorv::oss::signature("Jefe", "what do ya want for nothing?"),
             QByteArray::fromHex("effcdf6ae5eb2fa2d27416d5f184df9c259a7c79").toBase64());
}

void TestOssClient::requestUrl_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // A named host puts the bucket in front of it ("snap-bucket.oss-cn-beijing…") and gets https
    // when no scheme is given. An IP address puts the bucket in the path instead.
    QTest::newRow("named endpoint, https by default")
        << QStringLiteral("oss-cn-beijing.example.com") << QStringLiteral("shots/{1a2b}snapshot.png")
        << QStringLiteral("https://snap-bucket.oss-cn-beijing.example.com/shots/%7B1a2b%7Dsnapshot.png");
    QTest::newRow("named endpoint with scheme and port")
        << QStringLiteral("http://storage.example.com:8080") << QStringLiteral("a b")
        << QStringLiteral("http://snap-bucket.storage.example.com:8080/a%20b");
    QTest::newRow("address endpoint, path style")
        << QStringLiteral("http://127.0.0.1:9000") << QStringLiteral("shots/x.png")
        << QStringLiteral("http://127.0.0.1:9000/snap-bucket/shots/x.png");
    // A leading slash in the key is kept, giving "snap-bucket//" and "{u}" encoded as "%7Bu%7D".
    QTest::newRow("key with leading slash")
        << QStringLiteral("http://127.0.0.1:9000") << QStringLiteral("/{u}snapshot.png")
        << QStringLiteral("http://127.0.0.1:9000/snap-bucket//%7Bu%7Dsnapshot.png");
}

void TestOssClient::requestUrl()
{
    QFETCH(QString, endpoint);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    // FullyEncoded is needed for the percent escapes of braces and spaces to appear in the
    // compared string.
    QCOMPARE(zorv::oss::objectRequestUrl(endpoint, kBucket, key).toString(QUrl::FullyEncoded), expected);
}

void TestOssClient::putObject_data()
{
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("securityToken");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("errorCode");

    QTest::newRow("signed") << kSecret << kSecurityToken << QStringLiteral("shots/{9f}snapshot.png") << true << QString();
    QTest::newRow("key with leading slash") << kSecret << kSecurityToken << QStringLiteral("/{9f}snapshot.png") << true
                                            << QString();
    QTest::newRow("wrong secret") << QStringLiteral("not-the-secret") << kSecurityToken << QStringLiteral("k.png")
                                  << false << QStringLiteral("SignatureDoesNotMatch");
    QTest::newRow("wrong security token") << kSecret << QStringLiteral("other-token") << QStringLiteral("k.png") << false
                                          << QStringLiteral("InvalidSecurityToken");
}

void TestOssClient::putObject()
{
    QFETCH(QString, secret);
    QFETCH(QString, securityToken);
    QFETCH(QString, key);
    QFETCH(bool, success);
    QFETCH(QString, errorCode);

    OssStandIn storage(kBucket, kKeyId, kSecret, kSecurityToken);
    m_server.setRoute(storage.route());

    const zorv::oss::OssClient client(m_server.baseUrl(), kKeyId, secret, securityToken, {});
    const zorv::oss::PutObjectOutcome outcome = client.PutObject(kBucket, key, m_file);
    QCOMPARE(outcome.isSuccess(), success);
    if (success) {
        QCOMPARE(storage.objects().size(), 1);
        QCOMPARE(storage.objects().first().key, key);
        QCOMPARE(storage.objects().first().body, kavolo::test::readFile(m_file));
        QCOMPARE(storage.objects().first().contentType, QByteArray("image/png"));
        QVERIFY(!outcome.eTag().isEmpty());
    } else {
        QVERIFY(storage.objects().isEmpty());
        QCOMPARE(outcome.error().Code(), errorCode);
        QCOMPARE(outcome.error().httpStatus, 403);
        QVERIFY(!outcome.error().Message().isEmpty());
        // The error message must not echo the secret the client signed with.
        QVERIFY(!outcome.error().Message().contains(secret));
    }
}

void TestOssClient::failsWithoutRequest_data()
{
    QTest::addColumn<bool>("initialised");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("errorCode");
    QTest::newRow("layer shut down") << false << QStringLiteral("shot.png") << QStringLiteral("SdkNotInitialized");
    QTest::newRow("file missing") << true << QStringLiteral("gone.png") << QStringLiteral("FileNotReadable");
}

void TestOssClient::failsWithoutRequest()
{
    QFETCH(bool, initialised);
    QFETCH(QString, file);
    QFETCH(QString, errorCode);

    OssStandIn storage(kBucket, kKeyId, kSecret, kSecurityToken);
    m_server.setRoute(storage.route());
    // Shuts down the SDK that init started, so PutObject must fail with SdkNotInitialized before
    // touching the network.
    if (!initialised)
        zorv::oss::ShutdownSdk();
    const zorv::oss::OssClient client(m_server.baseUrl(), kKeyId, kSecret, kSecurityToken, {});
    const auto outcome = client.PutObject(kBucket, QStringLiteral("k.png"), m_dir.filePath(file));
    QVERIFY(!outcome.isSuccess());
    QCOMPARE(outcome.error().Code(), errorCode);
    // No recorded request proves that both failures happen before any connection is made.
    QVERIFY(m_server.requests().isEmpty());
}

void TestOssClient::hungOrRefusedPutFails()
{
    // With prefix set, the route matches every path under the bucket. Hang never answers, so only
    // the client's 500 ms request timeout ends the upload.
    SchoolRoute hang = SchoolRoute::json(QLatin1Char('/') + kBucket, QJsonObject());
    hang.prefix = true;
    hang.reply.failure = SchoolReply::Failure::Hang;
    m_server.setRoute(hang);

    zorv::oss::ClientConfiguration configuration;
    configuration.requestTimeoutMs = 500;
    const zorv::oss::OssClient hung(m_server.baseUrl(), kKeyId, kSecret, kSecurityToken, configuration);
    QElapsedTimer clock;
    clock.start();
    auto outcome = hung.PutObject(kBucket, QStringLiteral("k.png"), m_file);
    QVERIFY(!outcome.isSuccess());
    QCOMPARE(outcome.error().Code(), QStringLiteral("RequestTimeout"));
    // The lower bound of 450 ms allows for timer slack; the upper bound shows the timeout, not
    // some longer default, ended the wait.
    QVERIFY(clock.elapsed() >= 450 && clock.elapsed() < 5000);

    // Nothing listens on a free loopback port, so the connection is refused at once and reported
    // as NetworkError rather than a timeout.
    const zorv::oss::OssClient refused(QStringLiteral("http://127.0.0.1:%1").arg(kavolo::test::freeLoopbackPort()), kKeyId, kSecret,
                                       kSecurityToken, configuration);
    outcome = refused.PutObject(kBucket, QStringLiteral("k.png"), m_file);
    QVERIFY(!outcome.isSuccess());
    QCOMPARE(outcome.error().Code(), QStringLiteral("NetworkError"));
}

QTEST_GUILESS_MAIN(TestOssClient)
#include "tst_ossclient.moc"
