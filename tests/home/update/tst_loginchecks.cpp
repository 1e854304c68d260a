// The login window's start-up checks against the local school server, on a
// real X display: the wait for the update check and its guard, the hand-over
// by config/autoLive, config/SkipVer and config/SkipVsn, and the resource
// packs fetched behind a box without buttons.
#include "context/servercontext.h"
#include "home/cdownloadthread.h"
#include "home/qtloginform.h"
#include "home/updateliveform.h"
#include "include/proinclude/qhttp.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolserver.h"
#include "schoolserver/schoolupdate.h"
#include "testsupport.h"
#include "updatetestsupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>

#include <memory>

using namespace kavolo::test;
using zorv::CDownloadThread;
using zorv::QtLoginForm;
using zorv::ServerContext;

namespace {

// The version the program reports. kNewVersion differs only in its last part, 10 against 11, and
// is the version the server publishes.
const QString kProgramVersion = QStringLiteral("2.8.0.10");
const QString kNewVersion = QStringLiteral("2.8.0.11");

// Starts from the short timing and changes only checkGuardMs. guardEndsTheWait passes 800 and
// expects the wait to end after at least 700 ms.
zorv::LoginTiming timing(int guardMs)
{
    zorv::LoginTiming fast{20, 20, 10};
    fast.checkGuardMs = guardMs;
    return fast;
}

// Rewrites the config group of kavolo.ini in the program folder from scratch. The local QSettings
// writes the values out when it is destroyed at the end of the function.
void writeConfig(const QList<QPair<QString, QString>> &values)
{
    QSettings settings(programFile(QStringLiteral("kavolo.ini")), QSettings::IniFormat);
    settings.remove(QStringLiteral("config"));
    for (const auto &value : values)
        settings.setValue(QStringLiteral("config/") + value.first, value.second);
}

// Creates the four resource files, so the pack check finds them present unless a test deletes one.
void addPacks()
{
    for (const char *file : {"cef.pak", "Effects/Congratulations.gif", "Effects/regret.gif",
                             "quenbrix/resources/app.asar"})
        writeFile(programFile(QString::fromLatin1(file)), "present");
}

// Sees every modal window that opens while it exists (polling), once each,
// and hands it to its handler; unlike a one-shot answerer it ends with the test.
class ModalWatcher : public QObject
{
public:
    // Polls the active modal widget every 20 ms. m_seen holds QPointers, so a window that was
    // closed and deleted turns null. A new window at a reused address is then still handled.
    explicit ModalWatcher(std::function<void(QWidget *)> handler)
        : m_handler(std::move(handler))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || m_seen.contains(modal))
                return;
            m_seen << modal;
            m_handler(modal);
        });
        m_timer.start(20);
    }

private:
    std::function<void(QWidget *)> m_handler;
    QList<QPointer<QWidget>> m_seen;
    QTimer m_timer;
};

} // namespace

class TestLoginChecks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loginWaitsForTheCheck();
    void guardEndsTheWait();
    void handOverBySkipSettings_data();
    void handOverBySkipSettings();
    void promptModeIsUsableAtOnce();
    void secondEndOpensNothing();
    void newLoginWindowChecksAgain();

    void presentPacksFetchNothing();
    void missingGifsFetchTheirPack();
    void failedPackStillClosesTheBox_data();
    void failedPackStillClosesTheBox();
    void classroomPackUnpackedOnlyAgainstManifest_data();
    void classroomPackUnpackedOnlyAgainstManifest();

private:
    std::unique_ptr<QtLoginForm> makeForm(int guardMs = 15000);
    QPushButton *loginButton(QtLoginForm *form) const
    {
        return form->findChild<QPushButton *>(QStringLiteral("LoginBtn"));
    }
    void publishNewVersion();
    int packRequests() const;

    SchoolServer m_server;
    // Temporary folder holding the update's files; publishNewVersion serves them.
    std::unique_ptr<QTemporaryDir> m_source;
    // Class names of the modal windows the watchers saw, in order; cleared in init.
    QStringList m_modals;
    std::unique_ptr<ModalWatcher> m_watcher;
};

void TestLoginChecks::initTestCase()
{
    QVERIFY(m_server.listen());
    // The shortened transfer time-outs, 5 s and 3 s, make hanging replies end well inside the
    // tests' waits.
    ServerContext::instance()->m_fileVersion = kProgramVersion;
    CDownloadThread::setTransferTimeoutMs(5000);
    zorv::QHttp::setTransferTimeoutMs(3000);
}

void TestLoginChecks::init()
{
    // Each test starts from an empty program folder and a reset server with only the default
    // config routes. Publishing an update is left to the tests that need one.
    cleanProgramFolder();
    m_server.reset();
    for (const SchoolRoute &route : SchoolConf::defaultRoutes())
        m_server.setRoute(route);
    ServerContext::instance()->m_confJson = m_server.confJson();
    m_source = std::make_unique<QTemporaryDir>();
    QVERIFY(writeFile(QDir(m_source->path()).filePath("a.dll"), QByteArray("library")));
    m_modals.clear();
    addPacks();
}

void TestLoginChecks::cleanup()
{
    // The watcher goes first, so no handler runs while the update window and download singletons
    // are destroyed; the next test's window then makes new ones.
    m_watcher.reset();
    zorv::UpdateLiveForm::destroyInstance();
    CDownloadThread::destroyInstance();
    cleanProgramFolder();
}

std::unique_ptr<QtLoginForm> TestLoginChecks::makeForm(int guardMs)
{
    auto form = std::make_unique<QtLoginForm>(timing(guardMs));
    form->show();
    // Only warns: a window that is not exposed does not stop the test.
    if (!QTest::qWaitForWindowExposed(form.get()))
        qWarning("login window not exposed");
    return form;
}

void TestLoginChecks::publishNewVersion()
{
    // Serves kNewVersion with the log text "log" and the files from m_source.
    for (const SchoolRoute &route : SchoolUpdate::routes(kNewVersion, QStringLiteral("log"), m_source->path()))
        m_server.setRoute(route);
}

// Counts requests whose path begins with the file prefix, which is filePath of an empty name, so
// any file fetch counts.
int TestLoginChecks::packRequests() const
{
    int count = 0;
    for (const SchoolRequest &request : m_server.requests()) {
        if (request.path.startsWith(SchoolUpdate::filePath(QString())))
            ++count;
    }
    return count;
}

void TestLoginChecks::loginWaitsForTheCheck()
{
    // The manifest answers 404 after 1 s. The button must show the waiting caption and stay
    // disabled until the failed check ends, then show the login caption, with no update window
    // opened.
    writeConfig({{"autoLive", "1"}});
    SchoolRoute slow;
    slow.method = "GET";
    slow.path = SchoolUpdate::manifestPath();
    slow.reply = SchoolReply::text("no manifest", "text/plain", 404);
    slow.reply.delayMs = 1000;
    m_server.setRoute(slow);
    auto form = makeForm();
    QPushButton *button = loginButton(form.get());
    QCOMPARE(button->text(), QStringLiteral("更新检查中"));
    QVERIFY(!button->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 10000);
    QCOMPARE(button->text(), QStringLiteral("立即登录"));
    QVERIFY(!zorv::UpdateLiveForm::instance()->isVisible());
}

void TestLoginChecks::guardEndsTheWait()
{
    // The manifest hangs and the guard is 800 ms. The button must become enabled through the
    // guard, no earlier than 700 ms, which leaves room for timer slack.
    writeConfig({{"autoLive", "1"}, {"SkipVer", "0"}});
    publishNewVersion();
    SchoolRoute hang;
    hang.method = "GET";
    hang.path = SchoolUpdate::manifestPath();
    hang.reply.failure = SchoolReply::Failure::Hang;
    m_server.setRoute(hang);
    QElapsedTimer timer;
    timer.start();
    auto form = makeForm(800);
    QPushButton *button = loginButton(form.get());
    QVERIFY(!button->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 5000);
    QVERIFY(timer.elapsed() >= 700);
    QCOMPARE(button->text(), QStringLiteral("立即登录"));
    // The late answer (a time-out here) opens nothing: the check ended and
    // its end reached the window.
    QTRY_VERIFY_WITH_TIMEOUT(CDownloadThread::instance()->checkDone(), 30000);
    // Handles the queued events, so any prompt posted by the check's end would already have
    // opened.
    QVERIFY(flushPostedEvents());
    QVERIFY(!QApplication::activeModalWidget());
}

void TestLoginChecks::handOverBySkipSettings_data()
{
    QTest::addColumn<QString>("skipVer");
    QTest::addColumn<QString>("skipVsn");
    QTest::addColumn<bool>("opens");
    // Only SkipVer 1 together with SkipVsn equal to the published version suppresses the update
    // window.
    QTest::newRow("this version skipped") << "1" << kNewVersion << false;
    QTest::newRow("other version skipped") << "1" << "2.8.0.9" << true;
    QTest::newRow("nothing skipped") << "0" << kNewVersion << true;
}

void TestLoginChecks::handOverBySkipSettings()
{
    QFETCH(QString, skipVer);
    QFETCH(QString, skipVsn);
    QFETCH(bool, opens);
    writeConfig({{"autoLive", "1"}, {"SkipVer", skipVer}, {"SkipVsn", skipVsn}});
    publishNewVersion();
    // Records each modal window and closes it, so the form is not blocked by it.
    m_watcher = std::make_unique<ModalWatcher>([this](QWidget *modal) {
            m_modals << QString::fromLatin1(modal->metaObject()->className());
            modal->close();
        });
    auto form = makeForm();
    QTRY_VERIFY_WITH_TIMEOUT(loginButton(form.get())->isEnabled(), 10000);
    if (opens)
        QTRY_COMPARE_WITH_TIMEOUT(m_modals, QStringList{"zorv::UpdateLiveForm"}, 10000);
    else {
        // The check's end reached the window (a prompt opens inside its
        // handling): none came.
        QTRY_VERIFY_WITH_TIMEOUT(CDownloadThread::instance()->checkDone(), 30000);
        QVERIFY(flushPostedEvents());
        QVERIFY(m_modals.isEmpty());
    }
}

void TestLoginChecks::promptModeIsUsableAtOnce()
{
    // With autoLive 2 the form is not even shown. The button must already be enabled at
    // construction, while the manifest reply is held back for 1.5 s.
    writeConfig({{"autoLive", "2"}, {"SkipVer", "0"}});
    publishNewVersion();
    SchoolRoute slow;
    slow.method = "GET";
    slow.path = SchoolUpdate::manifestPath();
    slow.reply = SchoolReply::text(SchoolUpdate::manifest(kNewVersion, "log", m_source->path()), "application/xml");
    slow.reply.delayMs = 1500;
    m_server.setRoute(slow);
    QtLoginForm form(timing(15000));
    QVERIFY(loginButton(&form)->isEnabled());
    QCOMPARE(loginButton(&form)->text(), QStringLiteral("立即登录"));
    // The check was still running at the hand-over: no prompt comes later,
    // once it ended either.
    QVERIFY(!CDownloadThread::instance()->checkDone());
    QTRY_VERIFY_WITH_TIMEOUT(CDownloadThread::instance()->checkDone(), 30000);
    QVERIFY(flushPostedEvents());
    QVERIFY(!QApplication::activeModalWidget());
}

void TestLoginChecks::secondEndOpensNothing()
{
    writeConfig({{"autoLive", "1"}, {"SkipVer", "0"}});
    publishNewVersion();
    // The first end of the check opens one update window, which is recorded and closed.
    m_watcher = std::make_unique<ModalWatcher>([this](QWidget *modal) {
            m_modals << QString::fromLatin1(modal->metaObject()->className());
            modal->close();
        });
    auto form = makeForm();
    QTRY_COMPARE_WITH_TIMEOUT(m_modals.size(), 1, 10000);
    // A fresh watcher has an empty m_seen, so any window the two direct calls open is counted.
    m_watcher = std::make_unique<ModalWatcher>([this](QWidget *modal) {
        m_modals << QString::fromLatin1(modal->metaObject()->className());
        modal->close();
    });
    form->handleTimerCheck();
    form->handleCheckOver();
    // Both ran here (a prompt would have been opened inside them); whatever
    // they posted is handled too.
    QVERIFY(flushPostedEvents());
    // Still one: calling both handlers again opened nothing.
    QCOMPARE(m_modals.size(), 1);
    QVERIFY(loginButton(form.get())->isEnabled());
}

void TestLoginChecks::newLoginWindowChecksAgain()
{
    writeConfig({{"autoLive", "1"}});
    auto form = makeForm();
    QTRY_VERIFY_WITH_TIMEOUT(loginButton(form.get())->isEnabled(), 10000);
    // One manifest request for the first window.
    QCOMPARE(m_server.requests(SchoolUpdate::manifestPath()).size(), 1);
    form.reset();
    // Destroying the window also removes both singletons, so the next window starts a new check
    // and the count goes from 1 to 2.
    QVERIFY(!CDownloadThread::existingInstance());
    QVERIFY(!zorv::UpdateLiveForm::existingInstance());
    auto next = makeForm();
    QTRY_VERIFY_WITH_TIMEOUT(loginButton(next.get())->isEnabled(), 10000);
    QCOMPARE(m_server.requests(SchoolUpdate::manifestPath()).size(), 2);
}

void TestLoginChecks::presentPacksFetchNothing()
{
    // This watcher only records; a pack box would stay visible to be counted.
    m_watcher = std::make_unique<ModalWatcher>([this](QWidget *modal) { m_modals << modal->metaObject()->className(); });
    auto form = makeForm();
    // The window looks at its packs while it is made: a fetch would have
    // shown its box then. Whatever the making posted is handled too.
    QVERIFY(flushPostedEvents());
    QVERIFY(m_modals.isEmpty());
    QCOMPARE(packRequests(), 0);
}

void TestLoginChecks::missingGifsFetchTheirPack()
{
    // Removing one gif makes the gif pack count as missing. Its zip is served with a 600 ms delay.
    QVERIFY(QFile::remove(programFile("Effects/regret.gif")));
    const QString zip = QDir(m_source->path()).filePath("gifs.zip");
    QVERIFY(writeZip(zip, {{"Congratulations.gif", "GIF89a new congratulations"}, {"regret.gif", "GIF89a new regret"}}));
    const QByteArray bytes = readFile(zip);
    m_server.setRoute(SchoolRoute::custom(SchoolUpdate::filePath("sourceAnswerGif.zip"),
                                          [bytes](const SchoolRequest &) {
                                              SchoolReply reply = SchoolReply::text(bytes, "application/zip");
                                              reply.delayMs = 600;
                                              return reply;
                                          }));
    bool hasProgressBar = true;
    // Captures by reference: records the box, reads the progress bar's visibility and saves a
    // screenshot while the box is open.
    m_watcher = std::make_unique<ModalWatcher>([&](QWidget *modal) {
            m_modals << modal->metaObject()->className();
            for (QWidget *bar : modal->findChildren<QWidget *>(QStringLiteral("proBar_Download")))
                hasProgressBar = bar->isVisible();
            QVERIFY(saveScreenshot(modal, QStringLiteral("resource-pack-box")));
        });
    auto form = makeForm();
    // These checks run right after makeForm returns, so the fetch, the unpack and the box's
    // closing all happen while the window is made.
    QCOMPARE(m_modals, QStringList{"zorv::QMsgDlg"});
    // This pack's box shows no progress bar, unlike the classroom pack's box.
    QVERIFY(!hasProgressBar);
    QCOMPARE(packRequests(), 1);
    QCOMPARE(m_server.requests(SchoolUpdate::filePath("sourceAnswerGif.zip")).size(), 1);
    // The unpack replaces both gifs, the one still present included.
    QCOMPARE(readFile(programFile("Effects/regret.gif")), QByteArray("GIF89a new regret"));
    QCOMPARE(readFile(programFile("Effects/Congratulations.gif")), QByteArray("GIF89a new congratulations"));
    QVERIFY(loginButton(form.get())->isEnabled());
}

void TestLoginChecks::failedPackStillClosesTheBox_data()
{
    // Each row makes the gif pack fail in another way: 404, hanging reply, save path taken by a
    // folder, HTML instead of a zip, and zip entries pointing outside the folder.
    QTest::addColumn<QString>("fault");
    QTest::newRow("404") << "404";
    QTest::newRow("hang") << "hang";
    QTest::newRow("cannot be saved") << "unsaved";
    QTest::newRow("no zip") << "nozip";
    QTest::newRow("entry leaving the folder") << "evil";
}

void TestLoginChecks::failedPackStillClosesTheBox()
{
    QFETCH(QString, fault);
    QVERIFY(QFile::remove(programFile("Effects/regret.gif")));
    const QString path = SchoolUpdate::filePath("sourceAnswerGif.zip");
    if (fault == QLatin1String("hang")) {
        SchoolRoute hang;
        hang.method = "GET";
        hang.path = path;
        hang.reply.failure = SchoolReply::Failure::Hang;
        m_server.setRoute(hang);
    } else if (fault == QLatin1String("unsaved")) {
        // A folder where the pack has to be saved.
        QVERIFY(QDir().mkpath(programFile("sourceAnswerGif.zip")));
        m_server.setRoute(SchoolRoute::custom(path, [](const SchoolRequest &) {
            return SchoolReply::text("zip", "application/zip");
        }));
    } else if (fault == QLatin1String("nozip")) {
        m_server.setRoute(SchoolRoute::custom(path, [](const SchoolRequest &) {
            return SchoolReply::text("<html>error page</html>", "text/html");
        }));
    } else if (fault == QLatin1String("evil")) {
        const QString zip = QDir(m_source->path()).filePath("evil.zip");
        // Both entries climb out of the target folder, one level and two levels up.
        QVERIFY(writeZip(zip, {{"../evil", "outside"}, {"../../evil2", "outside"}}));
        const QByteArray bytes = readFile(zip);
        m_server.setRoute(SchoolRoute::custom(path, [bytes](const SchoolRequest &) {
            return SchoolReply::text(bytes, "application/zip");
        }));
    }
    m_watcher = std::make_unique<ModalWatcher>([this](QWidget *modal) { m_modals << modal->metaObject()->className(); });
    QElapsedTimer timer;
    timer.start();
    auto form = makeForm();
    // Even the hanging row must finish in under 10 s, which the 5 s download time-out allows.
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
    // The box opened once and was closed again.
    QCOMPARE(m_modals, QStringList{"zorv::QMsgDlg"});
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(loginButton(form.get())->isEnabled());
    // Nothing was unpacked: the gif is still missing, and nothing was written at the program
    // folder or above it.
    QVERIFY(!QFile::exists(programFile("Effects/regret.gif")));
    QVERIFY(!QFile::exists(QDir(programDir()).filePath("../evil")));
    QVERIFY(!QFile::exists(QDir(programDir()).filePath("evil")));
    QVERIFY(!QFile::exists(QDir(programDir()).filePath("../evil2")));
    // Removes the folder made for the unsaved row; for the other rows there is nothing to remove.
    QDir(programFile("sourceAnswerGif.zip")).removeRecursively();
}

void TestLoginChecks::classroomPackUnpackedOnlyAgainstManifest_data()
{
    QTest::addColumn<bool>("matches");
    QTest::newRow("matches its entry") << true;
    QTest::newRow("other bytes than listed") << false;
}

void TestLoginChecks::classroomPackUnpackedOnlyAgainstManifest()
{
    QFETCH(bool, matches);
    writeConfig({{"autoLive", "1"}});
    // Removing the quenbrix folder makes the classroom pack missing.
    QDir(programFile("quenbrix")).removeRecursively();
    const QString zip = QDir(m_source->path()).filePath("primaryclass.zip");
    QVERIFY(writeZip(zip, {{"resources/app.asar", "asar"}, {"quenbrix", "program"}}));
    publishNewVersion();
    if (!matches) {
        // The forged zip is built in the program folder, read into memory and deleted. Its bytes
        // differ from the zip the manifest lists under the same name.
        QVERIFY(writeZip(programFile("other.zip"), {{"resources/app.asar", "forged"}}));
        const QByteArray forged = readFile(programFile("other.zip"));
        QFile::remove(programFile("other.zip"));
        m_server.setRoute(SchoolRoute::custom(SchoolUpdate::filePath("primaryclass.zip"),
                                              [forged](const SchoolRequest &) {
                                                  return SchoolReply::text(forged, "application/zip");
                                              }));
    }
    bool hasProgressBar = false;
    m_watcher = std::make_unique<ModalWatcher>([&](QWidget *modal) {
            m_modals << modal->metaObject()->className();
            for (QWidget *bar : modal->findChildren<QWidget *>(QStringLiteral("proBar_Download")))
                hasProgressBar = bar->isVisible();
        });
    auto form = makeForm();
    QCOMPARE(m_modals, QStringList{"zorv::QMsgDlg"});
    // This pack's box shows its progress bar.
    QVERIFY(hasProgressBar);
    // app.asar exists only when the downloaded bytes match the manifest entry.
    QCOMPARE(QFile::exists(programFile("quenbrix/resources/app.asar")), matches);
}

int main(int argc, char *argv[])
{
    // The test object runs under a full QApplication, since the tests create widgets.
    QApplication app(argc, argv);
    TestLoginChecks test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_loginchecks.moc"
