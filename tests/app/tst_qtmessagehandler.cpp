// The Qt message log: the line form, appending with an empty line after each
// message, secrets kept out, and whole lines when several threads write.
#include "app/qtmessagehandler.h"
#include "testsupport.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <vector>

using namespace kavolo::test;

// Checks the line form the handler builds, and what it writes once installed; both tests that
// install it take back Qt's handler first and restore it after logging.
class TestQtMessageHandler : public QObject
{
    Q_OBJECT

private slots:
    void line_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("lineNumber");
        QTest::addColumn<QByteArray>("function");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");

        QTest::newRow("no context") << QByteArray() << 0 << QByteArray() << QStringLiteral("a warning")
                                    << QStringLiteral("2024-03-05 07:08:09:010 Tue::0:\ta warning");
        QTest::newRow("with context") << QByteArray("home/homewidget.cpp") << 42
                                      << QByteArray("void zorv::HomeWidget::show()") << QStringLiteral("x")
                                      << QStringLiteral("2024-03-05 07:08:09:010 Tue:home/homewidget.cpp:42:"
                                                        "void zorv::HomeWidget::show()\tx");
        QTest::newRow("Chinese text") << QByteArray() << 0 << QByteArray() << QStringLiteral("配置文件异常")
                                      << QStringLiteral("2024-03-05 07:08:09:010 Tue::0:\t配置文件异常");
    }

    void line()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, lineNumber);
        QFETCH(QByteArray, function);
        QFETCH(QString, message);
        QFETCH(QString, expected);
        // Empty byte arrays become null pointers, so the first and third rows reach the handler
        // with no file and no function at all.
        const QMessageLogContext context(file.isEmpty() ? nullptr : file.constData(), lineNumber,
                                         function.isEmpty() ? nullptr : function.constData(), nullptr);
        // A fixed time keeps the expected text exact; its 10 ms appear as "010", always three
        // digits.
        const QDateTime time(QDate(2024, 3, 5), QTime(7, 8, 9, 10));
        // The day name follows the system's language.
        expected.replace(QStringLiteral(" Tue:"), QLatin1Char(' ') + time.toString(QStringLiteral("ddd")) + QLatin1Char(':'));
        // The time is passed in rather than read from the clock, which is what lets the whole line
        // be compared.
        QCOMPARE(zorv::qtMessageLine(time, context, message), expected);
    }

    // Runs last in this order: installing changes the process's handler.
    void appendsToLog()
    {
        // No log file is set before the first install in this process.
        QVERIFY(zorv::qtMessageLogFile() == nullptr);
        QTemporaryDir dir;
        const QString logFile = dir.filePath(QStringLiteral("log.txt"));
        QVERIFY(writeFile(logFile, "earlier\n"));

        // qInstallMessageHandler returns the handler it replaces; it is kept so the process gets
        // it back once the messages are logged.
        const QtMessageHandler previous = qInstallMessageHandler(nullptr);
        zorv::installQtMessageHandler(logFile);
        QMessageLogger().warning("first message");
        // The token's value must come out as "***" while the rest of the query stays as it was.
        QMessageLogger().debug("GET /api?user_access_token=abc123secret&x=1");
        QMessageLogger().info("多字节 text");
        qInstallMessageHandler(previous);

        QCOMPARE(QString::fromUtf8(zorv::qtMessageLogFile()), logFile);
        const QString log = QString::fromUtf8(readFile(logFile));
        const QString time = QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{3} \\S+");
        // Anchored at both ends: the earlier content stays first, and each message is followed by
        // "\r\n\r\n", so nothing else may be in the file.
        const QRegularExpression expected(QStringLiteral("^earlier\\n%1::0:\\tfirst message\\r\\n\\r\\n"
                                                         "%1::0:\\tGET /api\\?user_access_token=\\*\\*\\*&x=1\\r\\n\\r\\n"
                                                         "%1::0:\\t多字节 text\\r\\n\\r\\n$")
                                              .arg(time));
        QVERIFY2(expected.match(log).hasMatch(), qPrintable(log));
        QVERIFY(!log.contains(QStringLiteral("abc123secret")));
    }

    void threadsWriteWholeLines()
    {
        QTemporaryDir dir;
        const QString logFile = dir.filePath(QStringLiteral("log.txt"));
        const QtMessageHandler previous = qInstallMessageHandler(nullptr);
        zorv::installQtMessageHandler(logFile);
        // 4 threads of 200 warnings each give 800 messages written at the same time.
        constexpr int kThreads = 4;
        constexpr int kMessages = 200;
        std::vector<QThread *> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.push_back(QThread::create([t] {
                for (int i = 0; i < kMessages; ++i)
                    QMessageLogger().warning("thread %d message %d", t, i);
            }));
            threads.back()->start();
        }
        for (QThread *thread : threads) {
            QVERIFY(thread->wait(30000));
            delete thread;
        }
        qInstallMessageHandler(previous);

        // 800 entries, each ending with the separator, split into 801 pieces with an empty last
        // one; a line torn apart by another thread changes the count or fails the pattern.
        const QStringList entries = QString::fromUtf8(readFile(logFile)).split(QStringLiteral("\r\n\r\n"));
        QCOMPARE(entries.size(), kThreads * kMessages + 1);
        QVERIFY(entries.last().isEmpty());
        // Each piece must be exactly one line from the time to "thread t message i", with nothing
        // from another message inside it.
        const QRegularExpression whole(QStringLiteral("^\\d{4}-.*::0:\\tthread \\d message \\d+$"));
        for (int i = 0; i < entries.size() - 1; ++i)
            QVERIFY2(whole.match(entries.at(i)).hasMatch(), qPrintable(entries.at(i)));
    }
};

QTEST_GUILESS_MAIN(TestQtMessageHandler)
#include "tst_qtmessagehandler.moc"
