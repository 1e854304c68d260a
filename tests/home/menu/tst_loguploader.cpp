// The start of the log uploader at exit: the stand-in, copied beside this
// test as "Sendrow", records its command line, token and working folder.
#include "home/loguploader.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace kavolo::test;

// Each row copies the program into place as Sendrow and starts it through startLogUploader; what
// it saw is then read from sendrow-record.json.
class TestLogUploader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void startedWithTokenInEnvironment_data();
    void startedWithTokenInEnvironment();
    void missingUploaderIsReported();

private:
    QString programFile(const QString &name) const
    {
        return QDir(QCoreApplication::applicationDirPath()).filePath(name);
    }
    // Gives an empty object while the record is missing or not yet valid JSON, so the timed wait
    // keeps polling until the file is complete.
    QJsonObject record() const
    {
        return QJsonDocument::fromJson(readFile(programFile(QStringLiteral("sendrow-record.json")))).object();
    }
    QTemporaryDir m_elsewhere;
};

void TestLogUploader::initTestCase()
{
    // Started from another folder: the uploader must run in the program folder anyway.
    QVERIFY(QDir::setCurrent(m_elsewhere.path()));
}

// Both files are removed before each test, so every row reads a new record and
// missingUploaderIsReported finds no Sendrow.
void TestLogUploader::init()
{
    QFile::remove(programFile(QStringLiteral("Sendrow")));
    QFile::remove(programFile(QStringLiteral("sendrow-record.json")));
}

void TestLogUploader::startedWithTokenInEnvironment_data()
{
    QTest::addColumn<QString>("token");
    QTest::newRow("token") << QStringLiteral("TOK");
    QTest::newRow("no token") << QString();
}

void TestLogUploader::startedWithTokenInEnvironment()
{
    QFETCH(QString, token);
    QVERIFY(QFile::copy(QDir(binDir()).filePath(QStringLiteral("sendrow_standin")), programFile(QStringLiteral("Sendrow"))));
    // A value left in KAVOLO_TOKEN must be replaced: the record holds the token that was passed
    // in, an empty string in the "no token" row, and it is still a string.
    qputenv("KAVOLO_TOKEN", "left over");
    QVERIFY(zorv::startLogUploader(token));
    QTRY_VERIFY_WITH_TIMEOUT(!record().isEmpty(), 10000);
    const QJsonObject started = record();
    const QJsonArray argv = started.value(QStringLiteral("argv")).toArray();
    // Only the program and "Token:" are passed, so the token never appears on the command line.
    QCOMPARE(argv.size(), 2);
    QCOMPARE(argv.at(1).toString(), QStringLiteral("Token:"));
    QVERIFY(started.value(QStringLiteral("token")).isString());
    QCOMPARE(started.value(QStringLiteral("token")).toString(), token);
    QCOMPARE(started.value(QStringLiteral("cwd")).toString(), QDir(QCoreApplication::applicationDirPath()).canonicalPath());
}

void TestLogUploader::missingUploaderIsReported()
{
    // With Sendrow removed by init, startLogUploader returns false.
    QVERIFY(!zorv::startLogUploader(QStringLiteral("TOK")));
}

QTEST_GUILESS_MAIN(TestLogUploader)
#include "tst_loguploader.moc"
