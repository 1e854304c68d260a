/*
 * Tests for the ServerContext singleton (its start-up check, string helpers, version text, play
 * records and login cookie) and for the file lookup of QThemePath. Start-up is tested in a fresh
 * process: main, rerun with --init-env or --dispatcher-first, runs one child scenario and returns
 * its verdict as the exit code, which the parent reads through QProcess. Both sides use conf.json
 * beside the executable, which writeConf writes and removes. Tests in the main run change the
 * singleton, and some restore what they set before they end.
 */
#include "context/agency.h"
#include "context/qthemepath.h"
#include "context/servercontext.h"
#include "home/qtloginform.h"
#include "webbridge/jsmessagelistenerimpl.h"
#include "timescale.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

#include <cstring>

using namespace zorv;

namespace {

// How long a child run (a fresh client start: its web engine, its exit) may take: a wait for
// its end, longer on a slower build (timescale.h).
const int kChildWaitMs = kavolo::test::scaledMs(30000);

QString programFile(const QString &name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

// The old file is removed first, so null leaves no file at all, and empty bytes leave an empty
// file.
void writeConf(const QByteArray *bytes)
{
    QFile::remove(programFile(QStringLiteral("conf.json")));
    if (!bytes)
        return;
    QFile file(programFile(QStringLiteral("conf.json")));
    file.open(QIODevice::WriteOnly);
    file.write(*bytes);
}

// Child mode: run the start-up environment check and report.
int runInitOnLineEnv(int argc, char *argv[])
{
    // Exit code 3 means initOnLineEnv failed, 4 means it passed but the Effects folder or the
    // application style sheet is missing, and 0 means both are present.
    QApplication app(argc, argv);
    const bool ok = ServerContext::instance()->initOnLineEnv();
    if (!ok)
        return 3;
    const bool effects = QDir(programFile(QStringLiteral("Effects"))).exists();
    const bool styled = !app.styleSheet().isEmpty();
    return effects && styled ? 0 : 4;
}

// Child mode: the page dispatcher made before the context still receives every
// page message exactly once.
int runDispatcherFirst(int argc, char *argv[])
{
    QApplication app(argc, argv);
    JsMessageListenerImpl *dispatcher = JsMessageListenerImpl::instance();
    QByteArray conf("{\"RemoteHost\":\"http://127.0.0.1:1\"}");
    writeConf(&conf);
    ServerContext *ctx = ServerContext::instance();
    if (!ctx->initOnLineEnv())
        return 3;
    int received = 0;
    QObject::connect(dispatcher, &JsMessageListenerImpl::signalToLogin, [&received] { ++received; });
    ctx->m_agency->toBrowse(QStringLiteral("{\"oper\":\"tologin\"}"));
    // Removed before the child returns, so the parent run does not find this config.
    writeConf(nullptr);
    return ctx->m_listeners.count(dispatcher) == 1 && received == 1 ? 0 : 5;
}

} // namespace

class TestContext : public QObject
{
    Q_OBJECT

private slots:
    // A missing file is not fatal: init fails cleanly with code 3. An empty file, an empty object,
    // an array or cut-off JSON ends the child abnormally, with "json config is error." on stderr.
    // Only the config with RemoteHost gives 0.
    void initOnLineEnv_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("fatal");
        QTest::newRow("missing") << false << QByteArray() << 3 << false;
        QTest::newRow("empty") << true << QByteArray() << -1 << true;
        QTest::newRow("empty object") << true << QByteArray("{}") << -1 << true;
        QTest::newRow("array") << true << QByteArray("[1]") << -1 << true;
        QTest::newRow("broken") << true << QByteArray("{\"RemoteHost\":") << -1 << true;
        QTest::newRow("valid") << true << QByteArray("{\"RemoteHost\":\"http://127.0.0.1:1\"}") << 0 << false;
    }
    void initOnLineEnv()
    {
        QFETCH(bool, present);
        QFETCH(QByteArray, content);
        QFETCH(int, exitCode);
        QFETCH(bool, fatal);
        writeConf(present ? &content : nullptr);
        // Removed beforehand, so the valid row shows that a successful init creates it.
        QDir(programFile(QStringLiteral("Effects"))).removeRecursively();

        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--init-env")});
        QVERIFY(child.waitForFinished(kChildWaitMs));
        const QByteArray err = child.readAllStandardError();
        if (fatal) {
            // A crash and a nonzero exit both pass; only the message is pinned.
            QVERIFY(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0);
            QVERIFY2(err.contains("json config is error."), err.constData());
        } else {
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            QCOMPARE(child.exitCode(), exitCode);
        }
        writeConf(nullptr);
    }

    void dispatcherMadeBeforeContext()
    {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--dispatcher-first")});
        QVERIFY(child.waitForFinished(kChildWaitMs));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }

    // From the rows: maskUserName stars the fifth character of a 6-character name and leaves a
    // 5-character name unchanged. maskLongName turns 8 characters into the first four, a star and
    // the last, and leaves 7 unchanged. maskPhone stars the middle four only of 11 digits.
    // shortVersion drops the third of four parts and leaves three parts unchanged. Six Chinese
    // characters are masked like "abcdef".
    void utilities_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::newRow("user 6") << "user" << "abcdef" << "abcd*f";
        QTest::newRow("user 5") << "user" << "abcde" << "abcde";
        QTest::newRow("user empty") << "user" << "" << "";
        QTest::newRow("user chinese") << "user" << "王小明同学们" << "王小明同*们";
        QTest::newRow("long 8") << "long" << "abcdefgh" << "abcd*h";
        QTest::newRow("long 7") << "long" << "abcdefg" << "abcdefg";
        QTest::newRow("phone 11") << "phone" << "13812345678" << "138****5678";
        QTest::newRow("phone 10") << "phone" << "1381234567" << "1381234567";
        QTest::newRow("phone empty") << "phone" << "" << "";
        QTest::newRow("short 4") << "short" << "1.0.0.5" << "1.0.5";
        QTest::newRow("short 3") << "short" << "2.7.4" << "2.7.4";
        QTest::newRow("short empty") << "short" << "" << "";
    }
    void utilities()
    {
        QFETCH(QString, function);
        QFETCH(QString, input);
        QFETCH(QString, output);
        QString result;
        if (function == QLatin1String("user"))
            result = ServerContext::maskUserName(input);
        else if (function == QLatin1String("long"))
            result = ServerContext::maskLongName(input);
        else if (function == QLatin1String("phone"))
            result = ServerContext::maskPhone(input);
        else
            result = ServerContext::shortVersion(input);
        QCOMPARE(result, output);
    }

    void versions()
    {
        ServerContext *ctx = ServerContext::instance();
        const QString own = ctx->getFileVersion();
        QCOMPARE(own, QStringLiteral(KAVOLO_VERSION));
        QCOMPARE(ctx->getFileVersion(QStringLiteral("/usr/bin/other")), own);
        ctx->m_fileVersion = QStringLiteral("2.8.0.10");
        QCOMPARE(ctx->getShowVersion(), QStringLiteral("2.8.10"));
        ctx->m_fileVersion = QStringLiteral("1.0.0.5");
        QCOMPARE(ctx->getShowVersion(), QStringLiteral("1.5"));
        ctx->m_fileVersion.clear();
    }

    // The parameter carries the current time in whole seconds. A given name follows "?". With an
    // empty name, on a URL that already has a query, "time" follows "&". The 5-second window
    // allows for a slow run.
    void timeParam()
    {
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const QString plain = ServerContext::appendTimeParam(QStringLiteral("http://h/p"), QStringLiteral("zotimerv"));
        QVERIFY(plain.startsWith(QLatin1String("http://h/p?zotimerv=")));
        const qint64 seconds = plain.section(QLatin1Char('='), 1).toLongLong();
        QVERIFY(seconds >= before && seconds <= before + 5);
        const QString withQuery = ServerContext::appendTimeParam(QStringLiteral("http://h/p?a=1"), QString());
        QVERIFY(withQuery.startsWith(QLatin1String("http://h/p?a=1&time=")));
    }

    // Records are matched on course and lesson unless matchCourseOnly is set. a, then b with
    // another lesson, make two records; a again with a new position replaces the first record in
    // place.
    void playRecords()
    {
        ServerContext *ctx = ServerContext::instance();
        ctx->m_playRecords.clear();
        LastPlayInfoSt a;
        a.courseId = 7;
        a.lessonId = 1;
        a.position = 1000;
        ctx->updatePlayRecord(a);
        LastPlayInfoSt b = a;
        b.lessonId = 2;
        b.position = 2000;
        ctx->updatePlayRecord(b);
        QCOMPARE(ctx->m_playRecords.size(), 2);

        LastPlayInfoSt again = a;
        again.position = 1500;
        again.matchCourseOnly = 0;
        ctx->updatePlayRecord(again);
        QCOMPARE(ctx->m_playRecords.size(), 2);
        QCOMPARE(ctx->m_playRecords.at(0).position, 1500);

        // Course-only: replaces the first record of the course, whatever its
        // lesson, and the stored record keeps its own matching mode.
        LastPlayInfoSt courseOnly;
        courseOnly.courseId = 7;
        courseOnly.lessonId = 99;
        courseOnly.position = 42;
        courseOnly.matchCourseOnly = 1;
        ctx->updatePlayRecord(courseOnly);
        QCOMPARE(ctx->m_playRecords.size(), 2);
        QCOMPARE(ctx->m_playRecords.at(0).lessonId, 99);
        QCOMPARE(ctx->m_playRecords.at(0).position, 42);
        QCOMPARE(ctx->m_playRecords.at(0).matchCourseOnly, 0);
        QCOMPARE(ctx->m_playRecords.at(1).position, 2000);
    }

    // getCookie is empty without a login window or without a token. With both, it is a JSON object
    // holding oper "cookie", the token and the user record. resetSession drops the login window,
    // so the cookie is empty again, but token() still returns the stored token.
    void cookie()
    {
        ServerContext *ctx = ServerContext::instance();
        QVERIFY(ctx->getCookie().isEmpty()); // no login window
        ctx->m_loginWidget = new QtLoginForm;
        QVERIFY(ctx->getCookie().isEmpty()); // no token
        ctx->m_loginStorage.user.user_access_token = QStringLiteral("tok");
        ctx->m_loginStorage.user.nickname = QStringLiteral("小明");
        const QJsonObject cookie = QJsonDocument::fromJson(ctx->getCookie()).object();
        QCOMPARE(cookie.value("oper").toString(), QStringLiteral("cookie"));
        QCOMPARE(cookie.value("zorv_edu_user_storage_token").toString(), QStringLiteral("tok"));
        QCOMPARE(cookie.value("zorv_edu_user_storage_user").toObject(), ctx->m_loginStorage.user.ToJson());
        ctx->resetSession();
        QVERIFY(!ctx->m_loginWidget);
        QVERIFY(ctx->getCookie().isEmpty()); // the user record is still held
        QCOMPARE(ctx->token(), QStringLiteral("tok"));
    }

    // resourcePath looks for name.ext in the theme folder first. When it is missing there, it
    // returns the compiled-in resource under :/icon/playres/. The test writes a themed close.png
    // to see the switch and removes it at the end.
    void themePath()
    {
        // The theme is fixed at first use: playres here (no setting).
        QThemePath *theme = QThemePath::instance();
        QCOMPARE(theme->name, QStringLiteral("playres"));
        QCOMPARE(theme->themeDir(), QCoreApplication::applicationDirPath() + QStringLiteral("/Theme/playres/"));
        QVERIFY(QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/Theme")).exists());

        QCOMPARE(theme->resourcePath(QStringLiteral("close"), QStringLiteral("png")),
                 QStringLiteral(":/icon/playres/close.png"));
        QVERIFY(!QImage(theme->resourcePath(QStringLiteral("close"), QStringLiteral("png"))).isNull());

        QDir().mkpath(theme->themeDir());
        const QString themed = theme->themeDir() + QStringLiteral("close.png");
        QVERIFY(QImage(8, 8, QImage::Format_ARGB32).save(themed));
        QCOMPARE(theme->resourcePath(QStringLiteral("close"), QStringLiteral("png")), themed);
        // Another picture still comes from the compiled-in copy.
        QCOMPARE(theme->resourcePath(QStringLiteral("min"), QStringLiteral("png")),
                 QStringLiteral(":/icon/playres/min.png"));
        QFile::remove(themed);
    }
};

int main(int argc, char *argv[])
{
    // Checked before any QApplication exists, since each child mode builds its own.
    if (argc > 1 && std::strcmp(argv[1], "--init-env") == 0)
        return runInitOnLineEnv(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--dispatcher-first") == 0)
        return runDispatcherFirst(argc, argv);
    QApplication app(argc, argv);
    TestContext test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_context.moc"
