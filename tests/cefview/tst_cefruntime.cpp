// The runtime's reference count and its start before the application object.
#include "cefview/ccefmanager.h"
#include "cefview/cefviewbrowserapp/cefcheck.h"
#include "cefview/qcefviewsettings.h"
#include "context/servercontext.h"
#include "platform/cef/cefruntime.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QQuickWindow>
#include <QSettings>
#include <QTest>
#include <QThread>
#include <memory>

namespace cef = zorv::platform::cef;

namespace {

// Seen in main before the application object is built.
struct BeforeApplication
{
    bool hadApplication = true;
    bool iniExists = false;
    QString ldev;
    int initializeCount = 0;
    qint64 users = 0;
} g_before;

QString programFolder()
{
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return exe.left(exe.lastIndexOf(QLatin1Char('/')));
}

} // namespace

class TestCefRuntime : public QObject
{
    Q_OBJECT
private slots:
    void startBeforeApplicationMakesContext()
    {
        QVERIFY(!g_before.hadApplication);
        // The command-line hook made the context, which opened the settings
        // beside the program and wrote the developer switch's default.
        QVERIFY(g_before.iniExists);
        QCOMPARE(g_before.ldev, QStringLiteral("0"));
        QCOMPARE(g_before.initializeCount, 1);
        QCOMPARE(g_before.users, qint64(2));
        const QStringList switches = cef::appliedSwitches();
        QCOMPARE(switches.size(), 8);
        QCOMPARE(switches.at(6), QStringLiteral("--force-device-scale-factor=1"));
    }

    void recordedSettings()
    {
        const cef::RuntimeSettings settings = cef::settings();
        QCOMPARE(settings.userAgent, QStringLiteral("QCefView/1.0 (Windows; en-us)"));
        QVERIFY(settings.cachePath.isEmpty());
        QVERIFY(settings.noSandbox);
        QCOMPARE(settings.logSeverity, 4);
        // The helper is looked for in the working directory, not the program folder.
        QCOMPARE(QCefViewSettings::instance().subprocessPath(), QDir::current().filePath(QStringLiteral("zuzezovev")));
        QCOMPARE(settings.browserSubprocessPath, QDir::toNativeSeparators(QCefViewSettings::instance().subprocessPath()));
    }

    // Runtime callbacks must run on the GUI thread; elsewhere the check fails
    // and the caller carries on.
    void threadChecks()
    {
        QVERIFY(zorv::cefCheckThread(cef::ThreadId::UI));
        QVERIFY(zorv::cefCheckThread(cef::ThreadId::IO));
        bool onWorker = true;
        std::unique_ptr<QThread> worker(QThread::create([&] { onWorker = zorv::cefCheckThread(cef::ThreadId::UI); }));
        worker->start();
        QVERIFY(worker->wait(10000));
        QVERIFY(!onWorker);
    }

    // Started twice: one stop leaves it running, the next shuts it down once.
    void softwareRasterizers_data()
    {
        QTest::addColumn<QByteArray>("renderer");
        QTest::addColumn<bool>("software");
        QTest::newRow("llvmpipe") << QByteArray("llvmpipe (LLVM 15.0.6, 256 bits)") << true;
        QTest::newRow("softpipe") << QByteArray("softpipe") << true;
        QTest::newRow("classic swrast") << QByteArray("Software Rasterizer") << true;
        QTest::newRow("OpenSWR") << QByteArray("SWR (LLVM 12.0.0, 256 bits)") << true;
        // Cards whose drivers name LLVM, their shader compiler.
        QTest::newRow("radeon") << QByteArray("AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)") << false;
        QTest::newRow("virtual machine card") << QByteArray("SVGA3D; build: RELEASE;  LLVM;") << false;
        QTest::newRow("intel") << QByteArray("Mesa Intel(R) UHD Graphics 620 (KBL GT2)") << false;
        QTest::newRow("nvidia") << QByteArray("NVIDIA GeForce GTX 1650/PCIe/SSE2") << false;
    }

    void softwareRasterizers()
    {
        QFETCH(QByteArray, renderer);
        QFETCH(bool, software);
        QCOMPARE(cef::isSoftwareRasterizer(renderer), software);
    }

    // A scene graph named by the environment is the one page views use.
    void namedViewRendererKept()
    {
        qputenv("QT_QUICK_BACKEND", "openvg");
        const QString line = cef::chooseViewRenderer();
        qunsetenv("QT_QUICK_BACKEND");
        QVERIFY2(line.contains(QLatin1String("openvg")), qPrintable(line));
        QCOMPARE(QQuickWindow::sceneGraphBackend(), QString());
    }

    void stopCountsDown()
    {
        CCefManager &manager = CCefManager::instance();
        QVERIFY(cef::isInitialized());
        manager.stopCef();
        QVERIFY(cef::isInitialized());
        QCOMPARE(cef::shutdownCount(), 0);
        QCOMPARE(manager.users(), qint64(1));
        manager.stopCef();
        QVERIFY(!cef::isInitialized());
        QCOMPARE(cef::shutdownCount(), 1);
        QCOMPARE(manager.users(), qint64(0));
        QCOMPARE(cef::initializeCount(), 1);

        // A stray stop neither shuts down twice nor leaves a debt for the next start.
        manager.stopCef();
        QCOMPARE(cef::shutdownCount(), 1);
        QCOMPARE(manager.users(), qint64(0));
    }
};

int main(int argc, char *argv[])
{
    const QString folder = programFolder();
    QFile::remove(QDir(folder).filePath(QStringLiteral("kavolo.ini")));
    zorv::ServerContext::setProgramDir(folder);

    g_before.hadApplication = QCoreApplication::instance() != nullptr;
    CCefManager::instance().startCef();
    CCefManager::instance().startCef();
    g_before.iniExists = QFileInfo::exists(QDir(folder).filePath(QStringLiteral("kavolo.ini")));
    g_before.ldev = QSettings(QDir(folder).filePath(QStringLiteral("kavolo.ini")), QSettings::IniFormat)
                        .value(QStringLiteral("config/ldev"))
                        .toString();
    g_before.initializeCount = cef::initializeCount();
    g_before.users = CCefManager::instance().users();

    QApplication app(argc, argv);
    TestCefRuntime test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cefruntime.moc"
