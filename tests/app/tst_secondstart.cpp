// The running copy's side of a second start. This test process is the first
// copy (a SingleApplication named after this executable, with its socket in a
// private runtime folder); the second start is the built client, copied in
// under this executable's file name so that both form one instance group.
#include "app/singleapplication.h"
#include "cefview/ccefmanager.h"
#include "home/homewidget.h"
#include "pageviewmain.h"
#include "startupfixture.h"
#include "testsupport.h"

#include <QDir>
#include <QLocalServer>
#include <QSignalSpy>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <unistd.h>

using namespace kavolo::test;

class TestSecondStart : public QObject
{
    Q_OBJECT
public:
    explicit TestSecondStart(SingleApplication *app)
        : m_app(app)
    {
    }

private slots:
    void initTestCase()
    {
        m_folder = std::make_unique<ProgramFolder>(QStringLiteral("kavolo"),
                                                   QFileInfo(QCoreApplication::applicationFilePath()).fileName());
        QVERIFY(m_folder->isValid());
        QVERIFY(m_folder->writeConf());
    }

    // The socket name: the executable's file name, in the user's private
    // runtime folder, or carrying the user id in the shared temporary folder.
    void serverName_data()
    {
        QTest::addColumn<QString>("runtimeDir");
        QTest::addColumn<QString>("expected");
        QTemporaryDir dir;
        dir.setAutoRemove(false);
        m_runtimeDirs << dir.path();
        const QString uidName = QStringLiteral("kavolo-%1").arg(::getuid());
        QTest::newRow("runtime folder") << dir.path() << dir.path() + QStringLiteral("/kavolo");
        QTest::newRow("no runtime folder") << QString() << uidName;
        QTest::newRow("runtime folder missing") << QStringLiteral("/nonexistent/run/user") << uidName;
    }

    void serverName()
    {
        QFETCH(QString, runtimeDir);
        QFETCH(QString, expected);
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        if (runtimeDir.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir));
        const QString name = SingleApplication::serverNameFor(QStringLiteral("kavolo"));
        qputenv("XDG_RUNTIME_DIR", saved);
        QCOMPARE(name, expected);
    }

    void cleanupTestCase()
    {
        for (const QString &dir : qAsConst(m_runtimeDirs))
            QDir(dir).removeRecursively();
    }

    void secondStart_data()
    {
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<QString>("homeState");
        QTest::addColumn<QStringList>("arguments");

        QTest::newRow("after login, home minimised") << true << "minimised" << QStringList{"x", "y"};
        QTest::newRow("after login, home hidden") << true << "hidden" << QStringList{"x"};
        QTest::newRow("after login, behind the lesson, no arguments") << true << "normal" << QStringList();
        QTest::newRow("before login") << false << "hidden" << QStringList{"x", "y"};
    }

    void secondStart()
    {
        QFETCH(bool, loggedIn);
        QFETCH(QString, homeState);
        QFETCH(QStringList, arguments);

        auto home = std::make_unique<zorv::HomeWidget>();
        if (homeState == QLatin1String("minimised"))
            home->showMinimized();
        else if (homeState == QLatin1String("normal"))
            home->show();
        QPointer<QWidget> lesson = new QWidget;
        lesson->setWindowTitle(QStringLiteral("lesson"));
        home->m_lessonWindow = lesson;
        lesson->show();
        lesson->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(lesson));
        m_app->m_mainWidget = loggedIn ? home.get() : nullptr;

        // The first copy takes the second's connection in this handler (it
        // connected first, on this thread, before the spy).
        auto *server = m_app->findChild<QLocalServer *>();
        QVERIFY(server);
        QSignalSpy connections(server, &QLocalServer::newConnection);
        QProcess second;
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.setWorkingDirectory(m_folder->path());
        second.start(m_folder->program(), arguments);
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitCode(), 0);

        if (loggedIn) {
            QTRY_VERIFY(lesson.isNull());
            QVERIFY(home->isVisible());
            QVERIFY(!(home->windowState() & Qt::WindowMinimized));
            QTRY_VERIFY(home->isActiveWindow());
        } else {
            // The connection is taken and dropped; nothing else happens.
            QTRY_VERIFY_WITH_TIMEOUT(connections.count() >= 1, 30000);
            QVERIFY(flushPostedEvents());
            QVERIFY(!lesson.isNull());
            QVERIFY(lesson->isVisible());
            QVERIFY(!home->isVisible());
            delete lesson.data();
        }
        m_app->m_mainWidget = nullptr;
    }

private:
    SingleApplication *m_app;
    std::unique_ptr<ProgramFolder> m_folder;
    QStringList m_runtimeDirs;
};

int main(int argc, char *argv[])
{
    // A runtime folder of its own: no real copy of the client or other test
    // shares the socket name.
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    // The home window's course page needs the browser runtime, started
    // before the application object as the client does.
    CCefManager::instance().startCef();
    int result = 1;
    {
        SingleApplication app(argc, argv);
        kavolo::test::chooseViewRendererAsClient();
        if (!app.m_isRunning) {
            TestSecondStart test(&app);
            result = QTest::qExec(&test, argc, argv);
        }
        // The context's page views hold the runtime: they go first, with
        // any page view left behind, as in the client.
        kavolo::test::releasePageViews();
    }
    CCefManager::instance().stopCef();
    return result;
}

#include "tst_secondstart.moc"
