// The log upload task against the local school server: the request it sends
// (headers, body byte for byte, token), what each reply leaves behind, the
// reply time limit, a server whose certificate nobody may trust, and the
// pupil's materials and the classroom program's files left out of an upload.
#include "tools/logsend/loguploadtask.h"

#include "schoolserver/schoolserver.h"
#include "selfsignedtlsserver.h"
#include "testsupport.h"
#include "toolfixture.h"
#include "tools/logsend/sendrow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSettings>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QtTest>

using namespace kavolo::test;

namespace {

const QString kUploadPath = QStringLiteral("/api/common/uploadClientLog");

QStringList archivesIn(const ProgramFolder &folder)
{
    return QDir(folder.filePath(QStringLiteral("log"))).entryList({QStringLiteral("*.zip")}, QDir::Files);
}

// The archive inside an upload body, written to a file of the caller's folder.
QString uploadedArchive(const QByteArray &body, const QString &folder)
{
    const int start = body.indexOf("\r\n\r\n") + 4;
    const QByteArray tail = "\r\n--AaB03x--\r\n";
    if (start < 4 || !body.endsWith(tail))
        return QString();
    const QString path = QDir(folder).filePath(QStringLiteral("uploaded.zip"));
    return writeFile(path, body.mid(start, body.size() - start - tail.size())) ? path : QString();
}

} // namespace

using kavolo::test::SelfSignedTlsServer;

class TestLogUploadTask : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void requestIsByteExact();
    void token_data();
    void token();
    void cutToken_data();
    void cutToken();
    void replies_data();
    void replies();
    void refusalLogIsPackedByTheNextRun();
    void noUploadAddress();
    void replyLimit();
    void untrustedCertificate();
    void materialsStayOut_data();
    void materialsStayOut();

private:
    // A program folder with a client, a log and conf.json pointing at uploadUrl.
    void prepare(ProgramFolder &folder, const QString &uploadUrl) const;
    // Runs the task on this thread; false when it did not report its end exactly once.
    bool runTask(const ProgramFolder &folder, const QString &argumentText, int limitMs = 20000) const;

    SchoolServer m_server;
};

void TestLogUploadTask::initTestCase()
{
    QVERIFY(m_server.listen());
}

void TestLogUploadTask::init()
{
    m_server.reset();
    m_server.setRoute(SchoolRoute::json(kUploadPath, QJsonObject{{"status_code", 200}}));
    qunsetenv("KAVOLO_TOKEN");
}

void TestLogUploadTask::cleanup()
{
    qunsetenv("KAVOLO_TOKEN");
}

void TestLogUploadTask::prepare(ProgramFolder &folder, const QString &uploadUrl) const
{
    QVERIFY(folder.write(QStringLiteral("kavolo"), "client", 0755));
    QVERIFY(folder.write(QStringLiteral("log/a.log"), "a log line\n"));
    QVERIFY(folder.write(QStringLiteral("conf.json"),
                         QJsonDocument(QJsonObject{{"LogUpload", uploadUrl}}).toJson(QJsonDocument::Compact)));
}

bool TestLogUploadTask::runTask(const ProgramFolder &folder, const QString &argumentText, int limitMs) const
{
    LogUploadTask task(argumentText, folder.path(), limitMs);
    QSignalSpy closed(&task, &LogUploadTask::SigClose);
    task.run();
    return closed.size() == 1;
}

void TestLogUploadTask::requestIsByteExact()
{
    // A refusal keeps the archive, so the body can be compared with it.
    m_server.setRoute(SchoolRoute::json(kUploadPath, QJsonObject{{"status_code", "200"}}));
    ProgramFolder folder;
    prepare(folder, m_server.url(kUploadPath));
    qputenv("KAVOLO_TOKEN", "abc");
    QVERIFY(runTask(folder, Sendrow::argumentText({QStringLiteral("Token:")})));

    const QVector<SchoolRequest> requests = m_server.requests(kUploadPath);
    QCOMPARE(requests.size(), 1);
    const SchoolRequest request = requests.first();
    QCOMPARE(request.method, QByteArray("POST"));
    const QStringList archives = archivesIn(folder);
    QCOMPARE(archives.size(), 1);
    const QByteArray zip = folder.read("log/" + archives.first());
    QVERIFY(!zip.isEmpty());
    const QByteArray expected = "--AaB03x\r\nContent-Disposition: form-data; name=\"file\"; filename=\""
                                + archives.first().toUtf8() + "\"\r\nContent-Type: application/zip\r\n\r\n" + zip
                                + "\r\n--AaB03x--\r\n";
    QCOMPARE(request.body, expected);
    QCOMPARE(request.header("Content-Type"), QByteArray("multipart/form-data; boundary=AaB03x"));
    QCOMPARE(request.header("Content-Length"), QByteArray::number(expected.size()));
    QCOMPARE(request.header("Authorization"), QByteArray("abc"));
    const QStringList version = QStringLiteral(KAVOLO_VERSION).split('.');
    QCOMPARE(request.header("ZORV-ONLINE-VERSION"), (version.at(0) + "." + version.at(1) + ".0").toUtf8());
    QCOMPARE(request.header("APP-NAME"), QByteArray("duzare_zur_idev_evudovo"));
    // The token travels in the header only.
    QVERIFY(!request.target.contains("abc"));
    QVERIFY(!expected.left(200).contains("abc"));
}

void TestLogUploadTask::token_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("environment");
    QTest::addColumn<QByteArray>("authorization");
    QTest::newRow("environment") << QStringList{"Token:"} << QByteArray("abc") << QByteArray("abc");
    QTest::newRow("environment wins") << QStringList{"Token:old"} << QByteArray("new") << QByteArray("new");
    QTest::newRow("empty environment") << QStringList{"Token:arg"} << QByteArray("") << QByteArray("arg");
    QTest::newRow("second argument") << QStringList{"x", "Token:abc"} << QByteArray() << QByteArray("abc");
    QTest::newRow("no argument") << QStringList{} << QByteArray() << QByteArray();
    QTest::newRow("plain argument") << QStringList{"plain"} << QByteArray() << QByteArray("plain");
    QTest::newRow("own path first") << QStringList{"/opt/kavolo/kavolo", "Token:t"} << QByteArray() << QByteArray("t");
}

void TestLogUploadTask::token()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, environment);
    QFETCH(QByteArray, authorization);
    if (!environment.isNull())
        qputenv("KAVOLO_TOKEN", environment);
    ProgramFolder folder;
    prepare(folder, m_server.url(kUploadPath));
    QVERIFY(runTask(folder, Sendrow::argumentText(arguments)));
    const auto request = m_server.waitForRequest(kUploadPath);
    QVERIFY(request);
    QCOMPARE(request->header("Authorization"), authorization);
}

void TestLogUploadTask::cutToken_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("argumentText");
    QTest::addColumn<QString>("token");
    QTest::newRow("token first") << QStringList{"Token:abc"} << "1:Token:abc," << "abc";
    QTest::newRow("token second") << QStringList{"x", "Token:abc", "y"} << "2:Token:abc," << "abc";
    QTest::newRow("no token: last argument") << QStringList{"x", "y"} << "2:y," << "y";
    QTest::newRow("no arguments") << QStringList{} << "" << "";
    QTest::newRow("colon in token") << QStringList{"Token:a:b"} << "1:Token:a:b," << "b";
    QTest::newRow("comma in token") << QStringList{"Token:a,b"} << "1:Token:a,b," << "a,b";
}

void TestLogUploadTask::cutToken()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, argumentText);
    QFETCH(QString, token);
    QCOMPARE(Sendrow::argumentText(arguments), argumentText);
    QCOMPARE(LogUploadTask::cutToken(argumentText), token);
}

void TestLogUploadTask::replies_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("archiveKept");
    QTest::addColumn<QString>("logEntry");
    QTest::newRow("success") << "success" << false << QString();
    QTest::newRow("status as text") << "text status" << true << " -- Msg:m -- Data:d";
    QTest::newRow("not json") << "not json" << true << QString();
    QTest::newRow("connection dropped") << "dropped" << true << QString();
}

void TestLogUploadTask::replies()
{
    QFETCH(QString, kind);
    QFETCH(bool, archiveKept);
    QFETCH(QString, logEntry);

    SchoolRoute route = SchoolRoute::json(kUploadPath, QJsonObject{{"status_code", 200}});
    if (kind == QLatin1String("text status"))
        route = SchoolRoute::json(kUploadPath, QJsonObject{{"status_code", "200"}, {"message", "m"}, {"data", "d"}});
    else if (kind == QLatin1String("not json"))
        route.reply = SchoolReply::text("<html>bad gateway</html>", "text/html", 502);
    else if (kind == QLatin1String("dropped"))
        route.reply.failure = SchoolReply::Failure::Close;
    m_server.setRoute(route);

    ProgramFolder folder;
    prepare(folder, m_server.url(kUploadPath));
    QVERIFY(runTask(folder, QStringLiteral("1:Token:secret-token,")));
    QVERIFY(m_server.waitForRequest(kUploadPath));
    QCOMPARE(archivesIn(folder).size(), archiveKept ? 1 : 0);
    QVERIFY(!folder.exists(QStringLiteral("log/a.log")));
    const QString ownLog = QStringLiteral("log/Sendrow.log");
    if (logEntry.isEmpty()) {
        QVERIFY(!folder.exists(ownLog));
    } else {
        const QString entry = QString::fromUtf8(folder.read(ownLog));
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d")
                                    + QRegularExpression::escape(logEntry) + "$")
                     .match(entry)
                     .hasMatch(),
                 qPrintable(entry));
        QVERIFY(!entry.contains(QLatin1String("secret-token")));
    }
}

void TestLogUploadTask::refusalLogIsPackedByTheNextRun()
{
    m_server.setRoute(SchoolRoute::json(kUploadPath, QJsonObject{{"status_code", 500}, {"message", "m"}, {"data", "d"}}));
    ProgramFolder folder;
    prepare(folder, m_server.url(kUploadPath));
    QVERIFY(runTask(folder, QStringLiteral("1:Token:t,")));
    const QByteArray first = folder.read(QStringLiteral("log/Sendrow.log"));
    QVERIFY(first.endsWith(" -- Msg:m -- Data:d"));

    m_server.clearRequests();
    QVERIFY(folder.write(QStringLiteral("log/b.log"), "another line"));
    QTest::qWait(1100); // a new second, so the second archive gets a name of its own
    QVERIFY(runTask(folder, QStringLiteral("1:Token:t,")));
    const auto request = m_server.waitForRequest(kUploadPath);
    QVERIFY(request);
    // The earlier entry went up with the logs; the file holds this run's entry alone.
    const QByteArray head = request->body.left(request->body.indexOf("\r\n\r\n"));
    const QByteArray marker = "filename=\"";
    const int start = head.indexOf(marker) + marker.size();
    const QString archive = QString::fromUtf8(head.mid(start, head.indexOf('"', start) - start));
    bool packed = false;
    for (const auto &entry : zipEntries(folder.filePath("log/" + archive))) {
        if (entry.first.endsWith(QLatin1String("/log/Sendrow.log")))
            packed = entry.second == first;
    }
    QVERIFY2(packed, qPrintable(archive));
    const QByteArray second = folder.read(QStringLiteral("log/Sendrow.log"));
    QCOMPARE(second.count(" -- Msg:"), 1);
    QVERIFY(!second.contains('\n'));
}

void TestLogUploadTask::noUploadAddress()
{
    ProgramFolder folder;
    prepare(folder, QString());
    QVERIFY(folder.write(QStringLiteral("conf.json"), "{\"RemoteHost\":\"http://127.0.0.1:1\"}"));
    QVERIFY(runTask(folder, QStringLiteral("1:Token:t,")));
    QVERIFY(m_server.requests().isEmpty());
    QCOMPARE(folder.read(QStringLiteral("log/a.log")), QByteArray("a log line\n"));
    QVERIFY(archivesIn(folder).isEmpty());
}

void TestLogUploadTask::replyLimit()
{
    SchoolRoute route = SchoolRoute::json(kUploadPath, QJsonObject{{"status_code", 200}});
    route.reply.failure = SchoolReply::Failure::Hang;
    m_server.setRoute(route);
    ProgramFolder folder;
    prepare(folder, m_server.url(kUploadPath));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(runTask(folder, QStringLiteral("1:Token:t,"), 1500));
    QVERIFY2(timer.elapsed() < 15000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(timer.elapsed() >= 1400);
    QCOMPARE(archivesIn(folder).size(), 1);
    QVERIFY(!folder.exists(QStringLiteral("log/Sendrow.log")));
}

void TestLogUploadTask::untrustedCertificate()
{
    SelfSignedTlsServer tls;
    QString why;
    if (!tls.setUp(&why))
        QSKIP(qPrintable(why));
    ProgramFolder folder;
    prepare(folder, QStringLiteral("https://127.0.0.1:%1%2").arg(tls.serverPort()).arg(kUploadPath));
    QVERIFY(runTask(folder, QStringLiteral("1:Token:t,")));
    QCOMPARE(tls.handshakes(), 0);
    QCOMPARE(archivesIn(folder).size(), 1);
    QVERIFY(!folder.exists(QStringLiteral("log/Sendrow.log")));
}

void TestLogUploadTask::materialsStayOut_data()
{
    // Where the pupil's download folder is (relative to the program folder)
    // and how the client was told: kavolo.ini "downloadpath", conf.json
    // "DownloadDir", or nothing (the client's default folder).
    QTest::addColumn<QString>("downloads");
    QTest::addColumn<QString>("iniSetting");
    QTest::addColumn<QString>("confSetting");
    QTest::addColumn<QString>("linkedAs");
    QTest::newRow("default folder") << "download/" << QString() << QString() << QString();
    QTest::newRow("chosen folder") << "我的资料/" << "我的资料/" << QString() << QString();
    QTest::newRow("folder in conf.json") << "Download/" << QString() << "Download" << QString();
    QTest::newRow("chosen through a link") << "real/" << "linked/" << QString() << "linked";
    QTest::newRow("program folder itself") << "" << "/" << QString() << QString();
}

void TestLogUploadTask::materialsStayOut()
{
    QFETCH(QString, downloads);
    QFETCH(QString, iniSetting);
    QFETCH(QString, confSetting);
    QFETCH(QString, linkedAs);

    ProgramFolder folder;
    const QString root = folder.path();
    prepare(folder, m_server.url(kUploadPath));
    if (!confSetting.isEmpty()) {
        QVERIFY(folder.write(QStringLiteral("conf.json"),
                             QJsonDocument(QJsonObject{{"LogUpload", m_server.url(kUploadPath)},
                                                       {"DownloadDir", root + "/" + confSetting}})
                                 .toJson(QJsonDocument::Compact)));
    }
    if (!iniSetting.isEmpty()) {
        QSettings ini(folder.filePath(QStringLiteral("kavolo.ini")), QSettings::IniFormat);
        ini.setValue(QStringLiteral("downloadpath"), iniSetting == "/" ? root + "/" : root + "/" + iniSetting);
        ini.sync();
        QCOMPARE(ini.status(), QSettings::NoError);
    }
    const QMap<QString, QByteArray> materials{
        {downloads + "501/3601/作业/9601-分数练习.txt", "3/4 + 1/8 = ?"},
        {downloads + "501/3601/资料/9602-单元目录.json", "{\"unit\":7}"},
        {downloads + "502/预习/9603-log.txt", "a material named like a log"},
        {downloads + "502/预习/9604-实验记录.log", "a material with a log suffix"},
        {"quenbrix/quenbrix-script.txt", "classroom script"},
        {"quenbrix/quenbrix.log", "classroom program's own log"},
    };
    for (auto it = materials.cbegin(); it != materials.cend(); ++it)
        QVERIFY(folder.write(it.key(), it.value()));
    if (!linkedAs.isEmpty())
        QVERIFY(QFile::link(root + "/" + downloads, root + "/" + linkedAs));
    const QMap<QString, QByteArray> logs{
        {"log/a.log", "a log line\n"},
        {"log.txt", "the client's log"},
        {"log_backup_20261214.txt", "yesterday's log"},
        {"websocktlog.txt", "page messages"},
        {"dmp/4711.dmp", "crash dump"},
        {"core.dmp", "dump beside the program"},
    };
    for (auto it = logs.cbegin(); it != logs.cend(); ++it)
        QVERIFY(folder.write(it.key(), it.value()));
    QVERIFY(folder.write(QStringLiteral("kvtoken.txt"), "token for the uploader"));
    QVERIFY(folder.write(QStringLiteral("uninstall.txt"), "kavolo\nSendrow\n"));

    QVERIFY(runTask(folder, QStringLiteral("1:Token:t,")));
    const auto request = m_server.waitForRequest(kUploadPath);
    QVERIFY(request);
    QTemporaryDir scratch;
    const QString archive = uploadedArchive(request->body, scratch.path());
    QVERIFY(!archive.isEmpty());
    QMap<QString, QByteArray> packed;
    for (const auto &entry : zipEntries(archive))
        packed.insert(entry.first, entry.second);
    QVERIFY2(packed.size() > 1, qPrintable(QStringList(packed.keys()).join(", ")));

    for (auto it = materials.cbegin(); it != materials.cend(); ++it) {
        QCOMPARE(folder.read(it.key()), it.value());
        for (auto entry = packed.cbegin(); entry != packed.cend(); ++entry)
            QVERIFY2(entry.value() != it.value() && !entry.key().endsWith(QFileInfo(it.key()).fileName()),
                     qPrintable(entry.key()));
    }
    for (auto it = logs.cbegin(); it != logs.cend(); ++it) {
        QCOMPARE(packed.value((root + "/" + it.key()).mid(1)), it.value());
        QVERIFY2(!folder.exists(it.key()), qPrintable(it.key()));
    }
    QCOMPARE(folder.read(QStringLiteral("kvtoken.txt")), QByteArray("token for the uploader"));
    QCOMPARE(folder.read(QStringLiteral("uninstall.txt")), QByteArray("kavolo\nSendrow\n"));
    QVERIFY(!packed.contains((root + "/kvtoken.txt").mid(1)));
    QVERIFY(!packed.contains((root + "/uninstall.txt").mid(1)));
    // The configuration goes up and stays.
    QVERIFY(packed.contains((root + "/conf.json").mid(1)));
    QVERIFY(folder.exists(QStringLiteral("conf.json")));
}

QTEST_MAIN(TestLogUploadTask)
#include "tst_loguploadtask.moc"
