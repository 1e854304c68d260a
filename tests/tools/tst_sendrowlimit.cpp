// The log uploader against a server that never answers: the program ends by
// itself once the upload's time limit has passed, and keeps the archive.
#include "schoolserver/schoolserver.h"
#include "testsupport.h"
#include "toolfixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

using namespace kavolo::test;

class TestSendrowLimit : public QObject
{
    Q_OBJECT

private slots:
    void neverAnsweringServer();
};

void TestSendrowLimit::neverAnsweringServer()
{
    // Upload time limit in milliseconds that the program is expected to wait out: 120000 ms is two
    // minutes.
    constexpr qint64 kLimitMs = 120000;
    // Extra wait before the test gives up, so waitForFinished below allows 180000 ms in total.
    constexpr qint64 kMarginMs = 60000;
    SchoolServer server;
    QVERIFY(server.listen());
    const QString path = QStringLiteral("/api/common/uploadClientLog");
    SchoolRoute hang = SchoolRoute::json(path, QJsonObject{{"status_code", 200}});
    // With Hang the route takes the request but never replies, so only the program's own time
    // limit can end the upload.
    hang.reply.failure = SchoolReply::Failure::Hang;
    server.setRoute(hang);

    ProgramFolder folder;
    QVERIFY(folder.installProgram(QStringLiteral("Sendrow_testable"), QStringLiteral("Sendrow")));
    QVERIFY(folder.write(QStringLiteral("log/a.log"), "a log line\n"));
    QVERIFY(folder.write(QStringLiteral("conf.json"), QJsonDocument(QJsonObject{{"LogUpload", server.url(path)}}).toJson()));

    QProcess sendrow;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KAVOLO_TOKEN"), QStringLiteral("t"));
    sendrow.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    sendrow.start(folder.filePath(QStringLiteral("Sendrow")), {QStringLiteral("Token:")});
    // The request must reach the server before the exit is awaited, so an early exit from a failed
    // connection cannot pass as the limit.
    QVERIFY(server.waitForRequest(path, 30000));
    QVERIFY(sendrow.waitForFinished(int(kLimitMs + kMarginMs)));
    // One second of slack below the limit: the elapsed time must be at least 119000 ms, and the
    // measured value is printed on failure.
    QVERIFY2(timer.elapsed() >= kLimitMs - 1000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(sendrow.exitCode(), 0);
    // Exactly one zip stays in log, because the upload never finished.
    QCOMPARE(QDir(folder.filePath(QStringLiteral("log"))).entryList({QStringLiteral("*.zip")}).size(), 1);
}

QTEST_MAIN(TestSendrowLimit)
#include "tst_sendrowlimit.moc"
