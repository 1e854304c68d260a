#include "core/logging.h"
#include "core/schoolhosts.h"
#include "entity/qosssecretent.h"
#include "include/proinclude/nettype.h"
#include "include/proinclude/qhttp.h"
#include "include/proinclude/qhttpclient.h"
#include "include/proinclude/qossuploadfile.h"
#include "platform/oss/ossclient.h"
#include "schoolserver/ossstandin.h"
#include "schoolserver/schoolserver.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

using kavolo::test::OssStandIn;
using kavolo::test::SchoolReply;
using kavolo::test::SchoolRoute;
using kavolo::test::SchoolServer;

namespace {

// Bucket and folder go into every credentials reply, so stored keys and addresses are checked
// against them.
const QString kBucket = QStringLiteral("snap-bucket");
const QString kFolder = QStringLiteral("snapshot/2024");
const QString kKeyId = QStringLiteral("STS.NUk3keyid");
const QString kSecret = QStringLiteral("aks-6Qe9TzSecretValue");
const QString kWrongSecret = QStringLiteral("aks-WrongSecretValue");
const QString kSecurityToken = QStringLiteral("CAIS-sectoken-88f1d2");
const QString kToken = QStringLiteral("user-token-0c7b55");
// This path is both the route the credentials reply is served on and the OssSecret host given to
// the client.
const QString kCredentialsPath = QStringLiteral("/api/oss/secret");

// The exact result expected when no readable local file exists; results are compared byte for
// byte, so its spacing matters.
const QByteArray kNoLocalFile =
    QByteArrayLiteral("{\"status_code\": 400,\"message\": \"失败\",\"data\" : \"没有本地文件\"}");

QByteArray credentialsReply(const QString &endpoint, const QString &folder, const QString &secret)
{
    const QJsonObject credentials{{QStringLiteral("AccessKeyId"), kKeyId},
                                  {QStringLiteral("AccessKeySecret"), secret},
                                  {QStringLiteral("Expiration"), QStringLiteral("2030-01-01T00:00:00Z")},
                                  {QStringLiteral("SecurityToken"), kSecurityToken}};
    const QJsonObject data{{QStringLiteral("endpoint"), endpoint},
                           {QStringLiteral("bucket"), kBucket},
                           {QStringLiteral("path"), folder},
                           {QStringLiteral("Credentials"), credentials}};
    const QJsonObject reply{{QStringLiteral("status_code"), 200},
                            {QStringLiteral("message"), QStringLiteral("成功")},
                            {QStringLiteral("data"), data}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

// A solid square image; sizes 16 and 32 give files with different bytes, which later tests rely on
// to tell stored objects apart. False if saving fails.
bool writePng(const QString &path, int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(QColor(20, 120, 220));
    return image.save(path, "PNG");
}

// Empty when the result is not JSON or has no data.file_url.
QString fileUrlOf(const QByteArray &result)
{
    return QJsonDocument::fromJson(result).object().value(QStringLiteral("data")).toObject()
        .value(QStringLiteral("file_url")).toString();
}

// The object key inside a successful result's address.
QString keyOf(const QString &fileUrl, const QString &endpoint)
{
    const QString prefix = QStringLiteral(" https://") + kBucket + QLatin1Char('.') + endpoint + QLatin1Char('/');
    if (!fileUrl.startsWith(prefix) || !fileUrl.endsWith(QLatin1Char(' ')))
        return {};
    return fileUrl.mid(prefix.size(), fileUrl.size() - prefix.size() - 1);
}

} // namespace

// Upload results come from the uploader's thread; this relay hands them to the
// test's thread (queued), as the player frames' connection does.
class ResultRelay : public QObject
{
    Q_OBJECT
public:
    // Each relay is made inside one test, so its queued connection ends when the relay is
    // destroyed and no earlier test's result leaks into the next.
    ResultRelay()
    {
        connect(zorv::QOssUploadFile::instance(), &zorv::QOssUploadFile::SigPutFileOver, this, &ResultRelay::got,
                Qt::QueuedConnection);
    }
signals:
    // Same arguments as SigPutFileOver: result body, error code, index.
    void got(QByteArray result, int iErr, int index);
};

class TestSnapshotUpload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void snapshotThroughClient_data();
    void snapshotThroughClient();
    void noLocalFileAnswersAtOnce_data();
    void noLocalFileAnswersAtOnce();
    void twoUploadsInCallOrder();
    void failedUploadShutsLayerDownAndNextBringsItUp();
    void secretsNeverReachLog();

private:
    // Parses a credentials reply the way a server answer would be parsed, without a network round
    // trip.
    zorv::QOssSecretEnt credentials(const QString &folder = kFolder) const;

    SchoolServer m_server;
    // Rebuilt in init so objects() and rejections() start empty in every test.
    std::unique_ptr<OssStandIn> m_storage;
    QTemporaryDir m_dir;
    QString m_png;
    QString m_png2;
};

void TestSnapshotUpload::initTestCase()
{
    // Removed before logging starts, so the last test sees only this run's lines.
    QFile::remove(QStringLiteral("log.txt"));
    zorv::initLogging();
    QVERIFY(m_dir.isValid());
    QVERIFY(m_server.listen());
    zorv::setSchoolHostsFromConfig(QJsonObject{{QStringLiteral("OssSecret"), m_server.url(kCredentialsPath)}});
    m_png = m_dir.filePath(QStringLiteral("shot.png"));
    m_png2 = m_dir.filePath(QStringLiteral("shot2.png"));
    QVERIFY(writePng(m_png, 16));
    QVERIFY(writePng(m_png2, 32));
    // twoUploadsInCallOrder matches stored objects to files by their bodies.
    QVERIFY(kavolo::test::readFile(m_png) != kavolo::test::readFile(m_png2));
}

void TestSnapshotUpload::init()
{
    m_server.reset();
    // Rebuilt with kSecret before its route replaces the server's routes.
    m_storage = std::make_unique<OssStandIn>(kBucket, kKeyId, kSecret, kSecurityToken);
    m_server.setRoute(m_storage->route());
}

zorv::QOssSecretEnt TestSnapshotUpload::credentials(const QString &folder) const
{
    zorv::QOssSecretEnt entity;
    entity.AnalyzeJosnToEntity(QJsonDocument::fromJson(credentialsReply(m_server.baseUrl(), folder, kSecret)).object());
    return entity;
}

// isErr is 1 for a stored upload, -1 for a storage failure and 0 when no upload is tried. A
// non-empty exactResult must equal the result byte for byte, and folder is the prefix the key must
// have.
void TestSnapshotUpload::snapshotThroughClient_data()
{
    QTest::addColumn<int>("credentialsStatus");
    QTest::addColumn<QByteArray>("credentialsBody");
    QTest::addColumn<QString>("locPath");
    QTest::addColumn<QString>("storageError");
    QTest::addColumn<int>("isErr");
    QTest::addColumn<int>("statusCode");
    QTest::addColumn<QByteArray>("exactResult");
    QTest::addColumn<QString>("folder");

    const QString endpoint = m_server.baseUrl();
    const QByteArray good = credentialsReply(endpoint, kFolder, kSecret);
    const QString png = m_dir.filePath(QStringLiteral("shot.png"));

    QTest::newRow("uploaded") << 200 << good << png << QString() << 1 << 200 << QByteArray() << kFolder;
    QTest::newRow("uploaded, empty folder") << 200 << credentialsReply(endpoint, QString(), kSecret) << png << QString()
                                            << 1 << 200 << QByteArray() << QString();
    QTest::newRow("storage refuses, quote in its message")
        << 200 << good << png << QStringLiteral("You have no right to \"this\" bucket.") << -1 << 400 << QByteArray()
        << kFolder;
    QTest::newRow("signature does not match") << 200 << credentialsReply(endpoint, kFolder, kWrongSecret) << png
                                              << QString() << -1 << 400 << QByteArray() << kFolder;

    const QByteArray refused = QByteArrayLiteral("{\"status_code\":401,\"message\":\"登录失效\",\"data\":{}}");
    // A refused credentials reply comes back unchanged as the result.
    QTest::newRow("credentials refused") << 200 << refused << png << QString() << 0 << 401 << refused << kFolder;
    // A reply without a message yields a fixed failure body with status 400.
    QTest::newRow("credentials refused without message")
        << 200 << QByteArray("{\"status_code\":500}") << png << QString() << 0 << 400
        << QByteArray("{\"status_code\": 400,\"message\": \"失败\",\"data\" : \"网络异常\"}") << kFolder;
    QTest::newRow("credentials request failed") << 500 << good << png << QString() << 0 << 400
                                                << zorv::QHttp::getFailureText() << kFolder;
    // Without locPath nothing is uploaded and the no-local-file body comes back.
    QTest::newRow("no locPath") << 200 << good << QString() << QString() << 0 << 400 << kNoLocalFile << kFolder;
}

void TestSnapshotUpload::snapshotThroughClient()
{
    QFETCH(int, credentialsStatus);
    QFETCH(QByteArray, credentialsBody);
    QFETCH(QString, locPath);
    QFETCH(QString, storageError);
    QFETCH(int, isErr);
    QFETCH(int, statusCode);
    QFETCH(QByteArray, exactResult);
    QFETCH(QString, folder);

    // Captures the row's body and status by value, since the route runs after this scope's values
    // are fetched.
    m_server.setRoute(SchoolRoute::custom(kCredentialsPath, [=](const kavolo::test::SchoolRequest &) {
        return SchoolReply::text(credentialsBody, "application/json", credentialsStatus);
    }));
    // Makes the storage answer 403 AccessDenied with the row's message, quotes included.
    if (!storageError.isEmpty())
        m_storage->setForcedError(403, QStringLiteral("AccessDenied"), storageError);

    zorv::QHttpClient client;
    // Every player frame forwards the uploader's results into its client.
    connect(zorv::QOssUploadFile::instance(), &zorv::QOssUploadFile::SigPutFileOver, &client,
            &zorv::QHttpClient::SigScreenshot, Qt::QueuedConnection);
    QSignalSpy results(&client, &zorv::QHttpClient::SigScreenshot);

    // The request runs on the client's HTTP thread. Its parameters are set just after the request
    // is sent, and the upload takes its file from the locPath entry.
    client.http()->startThread();
    emit client.http()->SigGet(kToken, m_server.url(kCredentialsPath), QUrlQuery(), zorv::OssSecret);
    client.m_jsonParam = QJsonObject{{QStringLiteral("lesson_id"), QStringLiteral("12")},
                                     {QStringLiteral("student_course_id"), QStringLiteral("9")}};
    if (!locPath.isEmpty())
        client.m_jsonParam.insert(QStringLiteral("locPath"), locPath);

    // Waits up to 30 seconds, then makes sure no second result follows.
    QVERIFY(results.wait(30000));
    // A second result sent on the heels of the first is delivered by now; the
    // short wait guards against a later one.
    QVERIFY(kavolo::test::flushPostedEvents());
    QTest::qWait(100);
    QCOMPARE(results.count(), 1);
    const QByteArray result = results.first().at(0).toByteArray();
    QCOMPARE(results.first().at(1).toInt(), isErr);
    // Index is 0 in every row.
    QCOMPARE(results.first().at(2).toInt(), 0);

    QJsonParseError parseError{};
    const QJsonDocument json = QJsonDocument::fromJson(result, &parseError);
    QVERIFY2(parseError.error == QJsonParseError::NoError && json.isObject(), result.constData());
    QCOMPARE(json.object().value(QStringLiteral("status_code")).toInt(), statusCode);
    if (!exactResult.isEmpty())
        QCOMPARE(result, exactResult);

    const auto objects = m_storage->objects();
    if (isErr == 1) {
        QCOMPARE(json.object().value(QStringLiteral("message")).toString(), QStringLiteral("成功"));
        const QString key = keyOf(fileUrlOf(result), m_server.baseUrl());
        // The key is the folder, a slash, a braced lowercase UUID and "snapshot.png". For the
        // empty folder row this means a key starting with "/".
        const QRegularExpression keyForm(QLatin1Char('^') + QRegularExpression::escape(folder)
                                         + QStringLiteral("/\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}snapshot\\.png$"));
        QVERIFY2(keyForm.match(key).hasMatch(), qPrintable(fileUrlOf(result)));
        QCOMPARE(objects.size(), 1);
        QCOMPARE(objects.first().key, key);
        // The stored object must hold the file's exact bytes, a PNG content type and the session
        // token from the credentials.
        QCOMPARE(objects.first().body, kavolo::test::readFile(locPath));
        QCOMPARE(objects.first().contentType, QByteArray("image/png"));
        QCOMPARE(objects.first().securityToken, kSecurityToken.toUtf8());
    } else {
        // Every failed or skipped upload leaves the storage empty.
        QVERIFY(objects.isEmpty());
    }
    if (isErr == -1) {
        QCOMPARE(json.object().value(QStringLiteral("message")).toString(), QStringLiteral("失败"));
        // A failed upload is one rejected request. With a forced error, file_url carries the
        // storage's message padded with spaces.
        QCOMPARE(m_storage->rejections().size(), 1);
        if (!storageError.isEmpty())
            QCOMPARE(fileUrlOf(result), QLatin1Char(' ') + storageError + QLatin1Char(' '));
    }
}

// Three paths with no readable file: empty, nonexistent, and a directory.
void TestSnapshotUpload::noLocalFileAnswersAtOnce_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("empty path") << QString();
    QTest::newRow("missing file") << m_dir.filePath(QStringLiteral("gone.png"));
    QTest::newRow("folder") << m_dir.path();
}

void TestSnapshotUpload::noLocalFileAnswersAtOnce()
{
    QFETCH(QString, path);
    zorv::QOssUploadFile *uploader = zorv::QOssUploadFile::instance();
    QSignalSpy results(uploader, &zorv::QOssUploadFile::SigPutFileOver);
    zorv::QOssSecretEnt entity = credentials();
    // PutFile emits its answer synchronously for these paths.
    uploader->PutFile(path, &entity);
    // Answered by PutFile itself, before any event runs.
    QCOMPARE(results.count(), 1);
    QCOMPARE(results.first(), (QList<QVariant>{kNoLocalFile, 0, 0}));
    // No object key is assigned when the file is refused.
    QVERIFY(entity.objectKey.isEmpty());
    // Whatever PutFile posted is handled; the short wait guards against a
    // later answer or a request.
    QVERIFY(kavolo::test::flushPostedEvents());
    QTest::qWait(200);
    QCOMPARE(results.count(), 1);
    // No request reached the server, so no credentials or upload were attempted.
    QVERIFY(m_server.requests().isEmpty());
}

void TestSnapshotUpload::twoUploadsInCallOrder()
{
    ResultRelay relay;
    QSignalSpy results(&relay, &ResultRelay::got);
    zorv::QOssUploadFile *uploader = zorv::QOssUploadFile::instance();
    zorv::QOssSecretEnt first = credentials();
    zorv::QOssSecretEnt second = credentials();
    // PutFile fills localPath and objectKey before the upload finishes, and each call gets a
    // distinct key.
    uploader->PutFile(m_png, &first);
    uploader->PutFile(m_png2, &second);
    QCOMPARE(first.localPath, m_png);
    QVERIFY(first.objectKey.startsWith(kFolder + QStringLiteral("/{")));
    QVERIFY(first.objectKey != second.objectKey);

    // Results arrive in call order, shown by each result's key matching its own entity.
    QTRY_COMPARE_WITH_TIMEOUT(results.count(), 2, 10000);
    QCOMPARE(results.at(0).at(1).toInt(), 1);
    QCOMPARE(results.at(1).at(1).toInt(), 1);
    QCOMPARE(keyOf(fileUrlOf(results.at(0).at(0).toByteArray()), m_server.baseUrl()), first.objectKey);
    QCOMPARE(keyOf(fileUrlOf(results.at(1).at(0).toByteArray()), m_server.baseUrl()), second.objectKey);
    const auto objects = m_storage->objects();
    // The storage also received them in call order.
    QCOMPARE(objects.size(), 2);
    QCOMPARE(objects.at(0).key, first.objectKey);
    QCOMPARE(objects.at(0).body, kavolo::test::readFile(m_png));
    QCOMPARE(objects.at(1).key, second.objectKey);
    QCOMPARE(objects.at(1).body, kavolo::test::readFile(m_png2));
}

void TestSnapshotUpload::failedUploadShutsLayerDownAndNextBringsItUp()
{
    ResultRelay relay;
    QSignalSpy results(&relay, &ResultRelay::got);
    zorv::QOssUploadFile *uploader = zorv::QOssUploadFile::instance();

    // A forced 403 makes the first upload fail, after which the storage SDK is left uninitialized.
    m_storage->setForcedError(403, QStringLiteral("AccessDenied"), QStringLiteral("denied"));
    zorv::QOssSecretEnt entity = credentials();
    uploader->PutFile(m_png, &entity);
    QVERIFY(results.wait(10000));
    QCOMPARE(results.takeFirst().at(1).toInt(), -1);
    QVERIFY(!zorv::oss::IsSdkInitialized());

    // Status 0 clears the forced error.
    m_storage->setForcedError(0, QString(), QString());
    entity = credentials();
    uploader->PutFile(m_png, &entity);
    // The next PutFile brings the SDK back up synchronously, before its result arrives.
    QVERIFY(zorv::oss::IsSdkInitialized());
    QVERIFY(results.wait(10000));
    QCOMPARE(results.takeFirst().at(1).toInt(), 1);
}

void TestSnapshotUpload::secretsNeverReachLog()
{
    // Relies on lines that earlier tests logged: the credential request line and two upload lines.
    const QByteArray log = kavolo::test::readFile(QStringLiteral("log.txt"));
    QVERIFY2(log.contains("request oss result:"), "the log must hold the credential lines");
    QVERIFY(log.contains("上传OSS图片完成"));
    QVERIFY(log.contains("上传OSS图片发送异常"));
    // Neither credential value, the session token nor the user token may appear anywhere in the
    // log.
    for (const QString &secret : {kSecret, kWrongSecret, kSecurityToken, kToken})
        QVERIFY2(!log.contains(secret.toUtf8()), qPrintable(secret));
}

// No widgets are needed, so a GUI-less application runs the tests.
QTEST_GUILESS_MAIN(TestSnapshotUpload)
#include "tst_snapshotupload.moc"
