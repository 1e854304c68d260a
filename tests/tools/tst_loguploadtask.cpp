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

#include <memory>

using namespace kavolo::test;

namespace {

// The route the school server answers and the task posts to.
const QString kUploadPath = QStringLiteral("/api/common/uploadClientLog");

// Zip archives left in the log folder. A successful upload removes the archive, while a failed one
// keeps it.
QStringList archivesIn(const ProgramFolder &folder)
{
    return QDir(folder.filePath(QStringLiteral("log"))).entryList({QStringLiteral("*.zip")}, QDir::Files);
}

// The archive inside an upload body, written to a file of the caller's folder.
QString uploadedArchive(const QByteArray &body, const QString &folder)
{
    // The part headers end at the first blank line. When that line is missing, indexOf gives -1
    // and start becomes 3, which the check below rejects.
    const int start = body.indexOf("\r\n\r\n") + 4;
    // The closing boundary the task ends every body with.
    const QByteArray tail = "\r\n--AaB03x--\r\n";
    if (start < 4 || !body.endsWith(tail))
        return QString();
    const QString path = QDir(folder).filePath(QStringLiteral("uploaded.zip"));
    // The archive bytes are what lies between the part headers and the closing boundary.
    return writeFile(path, body.mid(start, body.size() - start - tail.size())) ? path : QString();
}

} // namespace

using kavolo::test::SelfSignedTlsServer;

// Runs LogUploadTask against a local SchoolServer. Each test sets a route, prepares a program
// folder, runs the task and then inspects the requests the server recorded and what the folder
// holds.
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
    bool runTask(const QString &programDir, const QString &argumentText, int limitMs = 20000) const;

    // One server for the whole run. init() resets its routes and recorded requests before every
    // test.
    SchoolServer m_server;
};

void TestLogUploadTask::initTestCase()
{
    // Listening once is enough. Each test reads the address from url().
    QVERIFY(m_server.listen());
}

void TestLogUploadTask::init()
{
    m_server.reset();
    // The default reply is a numeric status_code of 200, which the task treats as success.
    m_server.setRoute(SchoolRoute::json(kUploadPath, QJsonObject{{"status_code", 200}}));
    // Unset before and after every test, so a token from one row cannot leak into the next.
    qunsetenv("KAVOLO_TOKEN");
}

void TestLogUploadTask::cleanup()
{
    qunsetenv("KAVOLO_TOKEN");
}

void TestLogUploadTask::prepare(ProgramFolder &folder, const QString &uploadUrl) const
{
    QVERIFY(folder.write(QStringLiteral("kavolo"), "client", 0755));
    // A log for the task to pack. The replies test expects it to be gone after any run that sent a
    // request.
    QVERIFY(folder.write(QStringLiteral("log/a.log"), "a log line\n"));
    QVERIFY(folder.write(QStringLiteral("conf.json"),
                         QJsonDocument(QJsonObject{{"LogUpload", uploadUrl}}).toJson(QJsonDocument::Compact)));
}

bool TestLogUploadTask::runTask(const QString &programDir, const QString &argumentText, int limitMs) const
{
    // The limit is the reply time limit in milliseconds. replyLimit passes 1500 instead of 20000.
    LogUploadTask task(argumentText, programDir, limitMs);
    QSignalSpy closed(&task, &LogUploadTask::SigClose);
    task.run();
    // Checked once run() has returned. Zero or two SigClose signals both count as failure.
    return closed.size() == 1;
}

void TestLogUploadTask::requestIsByteExact()
{
    // A refusal keeps the archive, so the body can be compared with it.
    m_server.setRoute(SchoolRoute::json(kUploadPath, QJsonObject{{"status_code", "200"}}));
    ProgramFolder folder;
    prepare(folder, m_server.url(kUploadPath));
    qputenv("KAVOLO_TOKEN", "abc");
    // The argument carries an empty token, so the Authorization header comes from KAVOLO_TOKEN.
    QVERIFY(runTask(folder.path(), Sendrow::argumentText({QStringLiteral("Token:")})));

    const QVector<SchoolRequest> requests = m_server.requests(kUploadPath);
    QCOMPARE(requests.size(), 1);
    const SchoolRequest request = requests.first();
    QCOMPARE(request.method, QByteArray("POST"));
    const QStringList archives = archivesIn(folder);
    QCOMPARE(archives.size(), 1);
    const QByteArray zip = folder.read("log/" + archives.first());
    QVERIFY(!zip.isEmpty());
    // A single form-data part named "file" with the boundary AaB03x, the archive's own file name,
    // a zip content type and the raw archive bytes.
    const QByteArray expected = "--AaB03x\r\nContent-Disposition: form-data; name=\"file\"; filename=\""
                                + archives.first().toUtf8() + "\"\r\nContent-Type: application/zip\r\n\r\n" + zip
                                + "\r\n--AaB03x--\r\n";
    QCOMPARE(request.body, expected);
    QCOMPARE(request.header("Content-Type"), QByteArray("multipart/form-data; boundary=AaB03x"));
    // Content-Length matches the whole body exactly.
    QCOMPARE(request.header("Content-Length"), QByteArray::number(expected.size()));
    QCOMPARE(request.header("Authorization"), QByteArray("abc"));
    const QStringList version = QStringLiteral(KAVOLO_VERSION).split('.');
    // The version header is built like getHeaderVersion: major.minor.0.
    QCOMPARE(request.header("ZORV-ONLINE-VERSION"), (version.at(0) + "." + version.at(1) + ".0").toUtf8());
    QCOMPARE(request.header("APP-NAME"), QByteArray("duzare_zur_idev_evudovo"));
    // The token travels in the header only.
    QVERIFY(!request.target.contains("abc"));
    // The first 200 bytes cover the part headers, so the token appears in neither the URL nor the
    // form fields.
    QVERIFY(!expected.left(200).contains("abc"));
}

void TestLogUploadTask::token_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("environment");
    QTest::addColumn<QByteArray>("authorization");
    // A non-empty KAVOLO_TOKEN always wins over the argument, even when the argument holds a token
    // of its own.
    QTest::newRow("environment") << QStringList{"Token:"} << QByteArray("abc") << QByteArray("abc");
    QTest::newRow("environment wins") << QStringList{"Token:old"} << QByteArray("new") << QByteArray("new");
    // An empty variable counts as unset, so the argument's token is used.
    QTest::newRow("empty environment") << QStringList{"Token:arg"} << QByteArray("") << QByteArray("arg");
    QTest::newRow("second argument") << QStringList{"x", "Token:abc"} << QByteArray() << QByteArray("abc");
    QTest::newRow("no argument") << QStringList{} << QByteArray() << QByteArray();
    // Without a "Token:" argument the last argument is used whole, so "plain" becomes the token.
    QTest::newRow("plain argument") << QStringList{"plain"} << QByteArray() << QByteArray("plain");
    // The program's own path comes first, but the "Token:" argument is still chosen.
    QTest::newRow("own path first") << QStringList{"/opt/kavolo/kavolo", "Token:t"} << QByteArray() << QByteArray("t");
}

void TestLogUploadTask::token()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, environment);
    QFETCH(QByteArray, authorization);
    // A null QByteArray marks rows that leave the variable unset. An empty one sets it to nothing.
    if (!environment.isNull())
        qputenv("KAVOLO_TOKEN", environment);
    ProgramFolder folder;
    prepare(folder, m_server.url(kUploadPath));
    QVERIFY(runTask(folder.path(), Sendrow::argumentText(arguments)));
    // waitForRequest gives an empty result when no request arrives, and QVERIFY then fails.
    const auto request = m_server.waitForRequest(kUploadPath);
    QVERIFY(request);
    QCOMPARE(request->header("Authorization"), authorization);
}

void TestLogUploadTask::cutToken_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("argumentText");
    QTest::addColumn<QString>("token");
    // argumentText writes the chosen argument's 1-based position, a colon, the argument and a
    // comma.
    QTest::newRow("token first") << QStringList{"Token:abc"} << "1:Token:abc," << "abc";
    QTest::newRow("token second") << QStringList{"x", "Token:abc", "y"} << "2:Token:abc," << "abc";
    // With no "Token:" argument the last one is chosen: y is second, so the text is "2:y,".
    QTest::newRow("no token: last argument") << QStringList{"x", "y"} << "2:y," << "y";
    QTest::newRow("no arguments") << QStringList{} << "" << "";
    // cutToken keeps only what follows the last colon, so "Token:a:b" gives just "b".
    QTest::newRow("colon in token") << QStringList{"Token:a:b"} << "1:Token:a:b," << "b";
    // Only the final comma is dropped, so a comma inside the token survives.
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
    // Only a numeric status_code of 200 removes the archive and writes no own log.
    QTest::newRow("success") << "success" << false << QString();
    // A string status counts as a refusal. The archive stays, and Sendrow.log gets the message and
    // data after the time.
    QTest::newRow("status as text") << "text status" << true << " -- Msg:m -- Data:d";
    // A 502 HTML reply and a dropped connection both keep the archive without writing an own log.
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
    // The token is kept distinctive, so it can be searched for in the own log.
    QVERIFY(runTask(folder.path(), QStringLiteral("1:Token:secret-token,")));
    QVERIFY(m_server.waitForRequest(kUploadPath));
    QCOMPARE(archivesIn(folder).size(), archiveKept ? 1 : 0);
    // a.log is packed, and so deleted, before the request goes out, whatever the reply.
    QVERIFY(!folder.exists(QStringLiteral("log/a.log")));
    const QString ownLog = QStringLiteral("log/Sendrow.log");
    if (logEntry.isEmpty()) {
        QVERIFY(!folder.exists(ownLog));
    } else {
        const QString entry = QString::fromUtf8(folder.read(ownLog));
        // The entry is a date and time followed directly by the expected text, with nothing after
        // it, not even a newline.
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
    // A numeric status other than 200 is a refusal that writes " -- Msg:m -- Data:d" to
    // Sendrow.log.
    m_server.setRoute(SchoolRoute::json(kUploadPath, QJsonObject{{"status_code", 500}, {"message", "m"}, {"data", "d"}}));
    ProgramFolder folder;
    prepare(folder, m_server.url(kUploadPath));
    QVERIFY(runTask(folder.path(), QStringLiteral("1:Token:t,")));
    const QByteArray first = folder.read(QStringLiteral("log/Sendrow.log"));
    QVERIFY(first.endsWith(" -- Msg:m -- Data:d"));

    // Clears the first request, so waitForRequest below finds only the second run's.
    m_server.clearRequests();
    QVERIFY(folder.write(QStringLiteral("log/b.log"), "another line"));
    QTest::qWait(1100); // a new second, so the second archive gets a name of its own
    QVERIFY(runTask(folder.path(), QStringLiteral("1:Token:t,")));
    const auto request = m_server.waitForRequest(kUploadPath);
    QVERIFY(request);
    // The earlier entry went up with the logs; the file holds this run's entry alone.
    const QByteArray head = request->body.left(request->body.indexOf("\r\n\r\n"));
    const QByteArray marker = "filename=\"";
    const int start = head.indexOf(marker) + marker.size();
    const QString archive = QString::fromUtf8(head.mid(start, head.indexOf('"', start) - start));
    bool packed = false;
    // The second archive holds the first run's Sendrow.log byte for byte.
    for (const auto &entry : zipEntries(folder.filePath("log/" + archive))) {
        if (entry.first.endsWith(QLatin1String("/log/Sendrow.log")))
            packed = entry.second == first;
    }
    QVERIFY2(packed, qPrintable(archive));
    const QByteArray second = folder.read(QStringLiteral("log/Sendrow.log"));
    // Once packed, the old entry was deleted. The file now holds only this run's entry, still
    // without a newline.
    QCOMPARE(second.count(" -- Msg:"), 1);
    QVERIFY(!second.contains('\n'));
}

void TestLogUploadTask::noUploadAddress()
{
    ProgramFolder folder;
    prepare(folder, QString());
    // conf.json without LogUpload: the task sends nothing, leaves the log alone and writes no
    // archive.
    QVERIFY(folder.write(QStringLiteral("conf.json"), "{\"RemoteHost\":\"http://127.0.0.1:1\"}"));
    QVERIFY(runTask(folder.path(), QStringLiteral("1:Token:t,")));
    QVERIFY(m_server.requests().isEmpty());
    QCOMPARE(folder.read(QStringLiteral("log/a.log")), QByteArray("a log line\n"));
    QVERIFY(archivesIn(folder).isEmpty());
}

void TestLogUploadTask::replyLimit()
{
    SchoolRoute route = SchoolRoute::json(kUploadPath, QJsonObject{{"status_code", 200}});
    // Hang makes the server accept the request but never answer.
    route.reply.failure = SchoolReply::Failure::Hang;
    m_server.setRoute(route);
    ProgramFolder folder;
    prepare(folder, m_server.url(kUploadPath));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(runTask(folder.path(), QStringLiteral("1:Token:t,"), 1500));
    QVERIFY2(timer.elapsed() < 15000, qPrintable(QString::number(timer.elapsed())));
    // At least about 1.4 s and well under the 20 s default, which shows the 1500 ms limit was
    // used.
    QVERIFY(timer.elapsed() >= 1400);
    // A timed-out upload keeps the archive and writes no own log.
    QCOMPARE(archivesIn(folder).size(), 1);
    QVERIFY(!folder.exists(QStringLiteral("log/Sendrow.log")));
}

void TestLogUploadTask::untrustedCertificate()
{
    SelfSignedTlsServer tls;
    QString why;
    // When the scratch certificate cannot be set up, the test is skipped rather than failed.
    if (!tls.setUp(&why))
        QSKIP(qPrintable(why));
    ProgramFolder folder;
    prepare(folder, QStringLiteral("https://127.0.0.1:%1%2").arg(tls.serverPort()).arg(kUploadPath));
    QVERIFY(runTask(folder.path(), QStringLiteral("1:Token:t,")));
    // The server counts no completed handshake, so no request arrives. The archive stays and no
    // own log is written.
    QCOMPARE(tls.handshakes(), 0);
    QCOMPARE(archivesIn(folder).size(), 1);
    QVERIFY(!folder.exists(QStringLiteral("log/Sendrow.log")));
}

void TestLogUploadTask::materialsStayOut_data()
{
    // A scratch folder holds the program folder "prog" and folders around it.
    // setting: kavolo.ini "downloadpath"; conf: conf.json "DownloadDir"; in
    // both "<root>" and "<prog>" stand for the absolute folders. materials:
    // where the client puts the course folders for that setting (relative to
    // the scratch folder, followed directly by the course id). links:
    // "link=target", both relative to the scratch folder. clientIn: the
    // running client's working folder (empty: no client runs, as after a
    // crash).
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("conf");
    QTest::addColumn<QString>("materials");
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QString>("clientIn");
    // Without any setting the course folders go to prog/download/.
    QTest::newRow("default folder") << QString() << QString() << "prog/download/" << QStringList() << QString();
    QTest::newRow("chosen folder") << "<prog>/我的资料/" << QString() << "prog/我的资料/" << QStringList() << QString();
    QTest::newRow("folder in conf.json") << QString() << "<prog>/Download" << "prog/Download/" << QStringList()
                                         << QString();
    QTest::newRow("chosen through a link") << "<prog>/linked/" << QString() << "prog/real/"
                                           << QStringList{"prog/linked=prog/real"} << QString();
    // Course folders directly under the program folder must still be left out, while the logs
    // beside them go up.
    QTest::newRow("program folder itself") << "<prog>/" << QString() << "prog/" << QStringList() << QString();
    QTest::newRow("no slash, inside log/") << "<prog>/log/mat" << QString() << "prog/log/mat" << QStringList()
                                           << "prog";
    QTest::newRow("no slash, outside log/") << "<prog>/资料" << QString() << "prog/资料" << QStringList() << "prog";
    QTest::newRow("no slash, in conf.json") << QString() << "<prog>/log/m" << "prog/log/m" << QStringList()
                                            << QString();
    // prog/lnk points at prog/log/sub/deep, so lnk/../mat resolves through the link to
    // prog/log/sub/mat, not prog/mat.
    QTest::newRow("link followed by ..") << "<prog>/lnk/../mat/" << QString() << "prog/log/sub/mat/"
                                         << QStringList{"prog/lnk=prog/log/sub/deep"} << "prog";
    QTest::newRow("relative, client in the program folder") << "log/mat/" << QString() << "prog/log/mat/"
                                                             << QStringList() << "prog";
    // A relative setting is resolved against the running client's working folder, here prog/log.
    QTest::newRow("relative, client started in log/") << "mat/" << QString() << "prog/log/mat/" << QStringList()
                                                       << "prog/log";
    // With no client running, a relative setting is resolved against the program folder.
    QTest::newRow("relative without slash, after a crash") << "log/mat" << QString() << "prog/log/mat"
                                                           << QStringList() << QString();
    // An empty materials prefix puts the course folders 501 and 502 straight into the scratch root
    // above prog.
    QTest::newRow("above the program folder") << "<root>/" << QString() << "" << QStringList() << "prog";
    QTest::newRow("above, without slash") << "<root>/pr" << QString() << "pr" << QStringList() << "prog";
    QTest::newRow("outside the program folder") << "<root>/elsewhere/mat/" << QString() << "elsewhere/mat/"
                                                << QStringList() << "prog";
}

void TestLogUploadTask::materialsStayOut()
{
    QFETCH(QString, setting);
    QFETCH(QString, conf);
    QFETCH(QString, materials);
    QFETCH(QStringList, links);
    QFETCH(QString, clientIn);

    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString root = scratch.path();
    const QString program = root + "/prog";
    // Turns the <root> and <prog> markers into the scratch folders' absolute paths.
    const auto place = [&](QString text) {
        return text.replace(QLatin1String("<root>"), root).replace(QLatin1String("<prog>"), program);
    };
    // Makes a path relative to the scratch folder absolute.
    const auto at = [&](const QString &relative) { return root + "/" + relative; };

    QJsonObject confJson{{"LogUpload", m_server.url(kUploadPath)}};
    if (!conf.isEmpty())
        confJson.insert(QStringLiteral("DownloadDir"), place(conf));
    QVERIFY(writeFile(at("prog/conf.json"), QJsonDocument(confJson).toJson(QJsonDocument::Compact)));
    if (!setting.isEmpty()) {
        // The setting goes into kavolo.ini under "downloadpath". The status check makes sure it
        // was really written.
        QSettings ini(at("prog/kavolo.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("downloadpath"), place(setting));
        ini.sync();
        QCOMPARE(ini.status(), QSettings::NoError);
    }
    // Some material names look like logs, by name or suffix, and the classroom program has its own
    // log. None of these may be packed.
    const QMap<QString, QByteArray> materialFiles{
        {materials + "501/3601/作业/9601-分数练习.txt", "3/4 + 1/8 = ?"},
        {materials + "501/3601/资料/9602-单元目录.json", "{\"unit\":7}"},
        {materials + "502/预习/9603-log.txt", "a material named like a log"},
        {materials + "502/预习/9604-实验记录.log", "a material with a log suffix"},
        {"prog/quenbrix/quenbrix-script.txt", "classroom script"},
        {"prog/quenbrix/quenbrix.log", "classroom program's own log"},
    };
    for (auto it = materialFiles.cbegin(); it != materialFiles.cend(); ++it)
        QVERIFY(writeFile(at(it.key()), it.value()));
    // Each link's target is created first, then the link is made to point at it.
    for (const QString &link : qAsConst(links)) {
        const QString target = at(link.section('=', 1));
        QVERIFY(QDir().mkpath(target));
        QVERIFY(QFile::link(target, at(link.section('=', 0, 0))));
    }
    // These are expected in the archive under their absolute paths and deleted afterwards.
    const QMap<QString, QByteArray> logs{
        {"prog/log/a.log", "a log line\n"},
        {"prog/log.txt", "the client's log"},
        {"prog/log_backup_20261214.txt", "yesterday's log"},
        {"prog/websocktlog.txt", "page messages"},
        {"prog/dmp/4711.dmp", "crash dump"},
        {"prog/core.dmp", "dump beside the program"},
    };
    for (auto it = logs.cbegin(); it != logs.cend(); ++it)
        QVERIFY(writeFile(at(it.key()), it.value()));
    QVERIFY(writeFile(at("prog/kvtoken.txt"), "token for the uploader"));
    QVERIFY(writeFile(at("prog/uninstall.txt"), "kavolo\nSendrow\n"));

    std::unique_ptr<QProcess> client;
    // With no clientIn the client file is only written and nothing runs. Otherwise the dummy
    // client is copied in, made executable and started in clientIn.
    if (clientIn.isEmpty()) {
        QVERIFY(writeFile(at("prog/kavolo"), "client"));
    } else {
        QVERIFY(QFile::copy(QDir(binDir()).filePath(QStringLiteral("dummyclient")), at("prog/kavolo")));
        QVERIFY(QFile::setPermissions(at("prog/kavolo"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        client.reset(startDummy(at("prog/kavolo"), false, at(clientIn)));
        QCOMPARE(client->state(), QProcess::Running);
    }

    QVERIFY(runTask(program, QStringLiteral("1:Token:t,")));
    // The task ended the client before it packed.
    if (client)
        QTRY_COMPARE_WITH_TIMEOUT(client->state(), QProcess::NotRunning, 10000);
    const auto request = m_server.waitForRequest(kUploadPath);
    QVERIFY(request);
    QTemporaryDir unpacked;
    // The archive is taken from the request body, since a successful upload deletes it from the
    // log folder.
    const QString archive = uploadedArchive(request->body, unpacked.path());
    QVERIFY(!archive.isEmpty());
    QMap<QString, QByteArray> packed;
    for (const auto &entry : zipEntries(archive))
        packed.insert(entry.first, entry.second);
    // More than sys.txt must be packed, or the checks below would pass on an empty archive.
    QVERIFY2(packed.size() > 1, qPrintable(QStringList(packed.keys()).join(", ")));

    // Every material file keeps its contents. No entry may match its contents or end with its file
    // name.
    for (auto it = materialFiles.cbegin(); it != materialFiles.cend(); ++it) {
        QCOMPARE(readFile(at(it.key())), it.value());
        for (auto entry = packed.cbegin(); entry != packed.cend(); ++entry)
            QVERIFY2(entry.value() != it.value() && !entry.key().endsWith(QFileInfo(it.key()).fileName()),
                     qPrintable(entry.key()));
    }
    for (auto it = logs.cbegin(); it != logs.cend(); ++it) {
        // Each log is packed under its absolute path without the leading slash, and then removed
        // from disk.
        QCOMPARE(packed.value(at(it.key()).mid(1)), it.value());
        QVERIFY2(!QFile::exists(at(it.key())), qPrintable(it.key()));
    }
    // The token file and the uninstall list stay on disk and never enter the archive.
    QCOMPARE(readFile(at("prog/kvtoken.txt")), QByteArray("token for the uploader"));
    QCOMPARE(readFile(at("prog/uninstall.txt")), QByteArray("kavolo\nSendrow\n"));
    QVERIFY(!packed.contains(at("prog/kvtoken.txt").mid(1)));
    QVERIFY(!packed.contains(at("prog/uninstall.txt").mid(1)));
    // The configuration goes up and stays.
    QVERIFY(packed.contains(at("prog/conf.json").mid(1)));
    QVERIFY(QFile::exists(at("prog/conf.json")));
}

QTEST_MAIN(TestLogUploadTask)
#include "tst_loguploadtask.moc"
