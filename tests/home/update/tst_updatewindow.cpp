// The update window and its hand-over to the copier, and the new-version
// prompt, against the local school server on a real X display.
#include "common/msgform.h"
#include "context/servercontext.h"
#include "home/aboutdialog.h"
#include "home/cdownloadthread.h"
#include "home/updateliveform.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolserver.h"
#include "schoolserver/schoolupdate.h"
#include "testsupport.h"
#include "updatetestsupport.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

using namespace kavolo::test;
using zorv::AboutDialog;
using zorv::CDownloadThread;
using zorv::ServerContext;
using zorv::UpdateLiveForm;

namespace {

const QString kVersion = QStringLiteral("2.8.0.10");

// A fresh QSettings on each call reads kavolo.ini in the program folder as it is on disk right
// now, so a value the prompt has just written is seen. A missing key gives an empty string.
QString setting(const QString &key)
{
    return QSettings(programFile(QStringLiteral("kavolo.ini")), QSettings::IniFormat).value(key).toString();
}

} // namespace

class TestUpdateWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void formatSize_data();
    void formatSize();
    void finishedRunStartsCopier();
    void missingCopierFailsAndCancelCloses();
    void reportsDriveTheWindow();
    void newClassroomPackageUnpackedOnce();

    void promptShowsVersionAndLog();
    void promptButtonsWriteSettings_data();
    void promptButtonsWriteSettings();
    void promptWithoutNewVersionShowsNotice();
    void promptDestroyedMidCheck();

private:
    // Publishes the source folder as version `version`.
    void publish(const QString &version = kVersion, const QString &log = QStringLiteral("a\n\nb"));
    CDownloadThread *checkedWorker();
    UpdateLiveForm *shownWindow();
    template<typename T>
    static T *child(QWidget *window, const char *name)
    {
        return window->findChild<T *>(QString::fromLatin1(name));
    }

    // This is the local server that the client's configuration points at. It lives for the whole
    // test case, and init() restores its routes before each test.
    SchoolServer m_server;
    // A new temporary folder is made for each test, holding the files that publish() serves.
    // Replacing it deletes the previous test's folder.
    std::unique_ptr<QTemporaryDir> m_source;
};

void TestUpdateWindow::initTestCase()
{
    // The server listens once for the whole case, so each test's confJson() names the same server.
    QVERIFY(m_server.listen());
    ServerContext *context = ServerContext::instance();
    context->m_fileVersion = kVersion;
    // Each transfer gets 10 s. In promptDestroyedMidCheck, destroyInstance must end a hanging
    // request well before this would fire.
    CDownloadThread::setTransferTimeoutMs(10000);
}

void TestUpdateWindow::init()
{
    cleanProgramFolder();
    // The routes are reset and the defaults set again, so a route changed by one test does not
    // carry into the next.
    m_server.reset();
    for (const SchoolRoute &route : SchoolConf::defaultRoutes())
        m_server.setRoute(route);
    // The client takes its server addresses from this configuration, which now points them at the
    // local server.
    ServerContext::instance()->m_confJson = m_server.confJson();
    m_source = std::make_unique<QTemporaryDir>();
    // One 300000-byte file, so a run in the window tests has something of some size to fetch.
    QVERIFY(writeFile(QDir(m_source->path()).filePath("a.dll"), QByteArray(300000, 'a')));
}

void TestUpdateWindow::cleanup()
{
    // The window goes first and then the worker; the next instance() call of either builds a fresh
    // one, so no test sees another's state.
    UpdateLiveForm::destroyInstance();
    CDownloadThread::destroyInstance();
    cleanProgramFolder();
}

void TestUpdateWindow::publish(const QString &version, const QString &log)
{
    for (const SchoolRoute &route : SchoolUpdate::routes(version, log, m_source->path()))
        m_server.setRoute(route);
}

CDownloadThread *TestUpdateWindow::checkedWorker()
{
    // instance() returns the worker and creates it when none exists. The wait, of up to 30 s, ends
    // once its check is done. On time-out it only warns and still returns the worker, so the
    // caller's own assertion reports the failure.
    CDownloadThread *worker = CDownloadThread::instance();
    if (!QTest::qWaitFor([&] { return worker->checkDone(); }, 30000))
        qWarning("the check did not end");
    return worker;
}

UpdateLiveForm *TestUpdateWindow::shownWindow()
{
    // The window is waited on up to the default time-out. On failure it only warns, and the
    // caller's checks then fail.
    UpdateLiveForm *window = UpdateLiveForm::instance();
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        qWarning("update window not exposed");
    return window;
}

void TestUpdateWindow::formatSize_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << "0Byte";
    QTest::newRow("1023") << qint64(1023) << "1023Byte";
    // Below 1024 bytes the count is shown as is. From 1024 it is whole kilobytes cut down, so
    // 1048575 bytes (1023.999 K) shows as 1023K. From 1048576 it is megabytes with two decimals,
    // so 132120576 = 126 × 1048576 gives 126.00M.
    QTest::newRow("1024") << qint64(1024) << "1K";
    QTest::newRow("1048575") << qint64(1048575) << "1023K";
    QTest::newRow("1048576") << qint64(1048576) << "1.00M";
    QTest::newRow("126 MB") << qint64(132120576) << "126.00M";
}

void TestUpdateWindow::formatSize()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    // FormatSize is static, so no window is needed.
    QCOMPARE(UpdateLiveForm::FormatSize(bytes), text);
}

void TestUpdateWindow::finishedRunStartsCopier()
{
    // Swaplet.exe in the source is staged as the program folder's Swaplet. The copied program,
    // once launched, writes swaplet-started.txt with its arguments, folder and path, which the
    // test reads below.
    QVERIFY(QFile::copy(QDir(binDir()).filePath("swaplet_standin"), QDir(m_source->path()).filePath("Swaplet.exe")));
    publish();
    QVERIFY(checkedWorker()->isNewVersion());
    UpdateLiveForm *window = shownWindow();
    QCOMPARE(window->title(), QStringLiteral("正在下载更新..."));
    window->StartDownload();
    // StartDownload returns at once. The title changes only when the worker reports the end, so it
    // is polled for up to 20 s.
    QTRY_COMPARE_WITH_TIMEOUT(window->title(), QStringLiteral("下载完成"), 20000);
    QCOMPARE(window->progressValue(), 100);
    // The launch is seen only through the file the copier writes, which may appear after the title
    // has changed.
    QVERIFY(QTest::qWaitFor([] { return QFile::exists(programFile("swaplet-started.txt")); }, 10000));
    const QJsonObject started = QJsonDocument::fromJson(readFile(programFile("swaplet-started.txt"))).object();
    QCOMPARE(started.value("arguments").toArray(), QJsonArray());
    // Canonical paths are compared, so a symlinked temporary folder still matches.
    QCOMPARE(QDir(started.value("folder").toString()).canonicalPath(), QDir(programDir()).canonicalPath());
    QCOMPARE(QFileInfo(started.value("program").toString()).canonicalFilePath(),
             QFileInfo(programFile("Swaplet")).canonicalFilePath());
    // After the proof (the copier ran): the window stays, it does not close behind it.
    QVERIFY(flushPostedEvents());
    // Posted events are flushed and 300 ms more go by, so a close queued after the launch would
    // already have hidden the window.
    QTest::qWait(300);
    QVERIFY(window->isVisible());
    QVERIFY(saveScreenshot(window, QStringLiteral("update-window-done")));
    // The logo beside the progress is the product mark (the file it names is compiled in).
    QVERIFY(showsProductMark(grabWindowArea(child<QLabel>(window, "label")), 60));
}

void TestUpdateWindow::missingCopierFailsAndCancelCloses()
{
    // Unlike finishedRunStartsCopier, no Swaplet.exe is published here.
    publish();
    QVERIFY(checkedWorker()->isNewVersion());
    UpdateLiveForm *window = shownWindow();
    window->StartDownload();
    QTRY_COMPARE_WITH_TIMEOUT(window->title(), QStringLiteral("更新失败，请重新安装"), 20000);
    QCOMPARE(window->progressValue(), 0);
    // The local manifest exists even though the title shows failure. So the files were fetched,
    // and the failure comes from the missing copier after the fetch.
    QVERIFY(QFile::exists(programFile("UpdateLive/updateLive.xml")));
    QVERIFY(saveScreenshot(window, QStringLiteral("update-window-failed")));
    // Once the run has ended, cancel closes the window. Compare reportsDriveTheWindow, where
    // cancel is ignored mid-run.
    QTest::mouseClick(child<QPushButton>(window, "Btn_cancel"), Qt::LeftButton);
    QTRY_VERIFY(!window->isVisible());
}

void TestUpdateWindow::reportsDriveTheWindow()
{
    // The worker's own check is over, so no progress of its comes in between.
    checkedWorker();
    UpdateLiveForm *window = shownWindow();
    auto cancel = child<QPushButton>(window, "Btn_cancel");
    // While a run goes on, cancel does nothing.
    window->handleTotalSize(2048);
    window->handleDownloadFinish(1, 1, QStringLiteral("a.dll"));
    window->handleDownloadProgress(1024, 2048);
    QTest::mouseClick(cancel, Qt::LeftButton);
    QVERIFY(window->isVisible());
    // 1024 bytes show as 1K and 2048 as 2K, and 1024 of 2048 is 50%. Label and bar are set on the
    // window's refresh, hence the polling.
    QTRY_COMPARE(child<QLabel>(window, "label_download")->text(), QStringLiteral("1K/2K"));
    QTRY_COMPARE(window->progressValue(), 50);

    // A finish whose second number is 0, with OP_ERROR_DOWNLOAD, is the failure report. Title and
    // bar change at once, without waiting for a refresh.
    window->handleDownloadFinish(1, 0, QStringLiteral("OP_ERROR_DOWNLOAD"));
    QCOMPARE(window->title(), QStringLiteral("更新失败，请重新安装"));
    QCOMPARE(window->progressValue(), 0);
    // A late progress report: the window's refresh shows its bytes, and the
    // bar keeps what the end showed.
    window->handleDownloadProgress(2048, 2048);
    // The wait is up to 30 s, since the label changes only on a later refresh.
    QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(window, "label_download")->text(), QStringLiteral("2K/2K"), 30000);
    QCOMPARE(window->progressValue(), 0);
    // After a failure, cancel hides the window at once, with no polling.
    QTest::mouseClick(cancel, Qt::LeftButton);
    QVERIFY(!window->isVisible());

    // Nothing to fetch: the window closes without a word.
    window = shownWindow();
    // OP_NOFILE_DOWNLOAD hides the window synchronously.
    window->handleDownloadFinish(0, 0, QStringLiteral("OP_NOFILE_DOWNLOAD"));
    QVERIFY(!window->isVisible());
}

void TestUpdateWindow::newClassroomPackageUnpackedOnce()
{
    // A package left staged by an earlier update must not be unpacked.
    QVERIFY(QDir().mkpath(programFile("UpdateLive")));
    // The stale zip holds old.txt. Had it been unpacked, quenbrix/old.txt would exist afterwards.
    QVERIFY(writeZip(programFile("UpdateLive/primaryclass.zip"), {{"old.txt", "stale"}}));
    QVERIFY(writeZip(QDir(m_source->path()).filePath("primaryclass.zip"),
                     {{"resources/app.asar", "asar v2"}, {"quenbrix", "program"}}));
    publish();
    QVERIFY(checkedWorker()->isNewVersion());
    UpdateLiveForm *window = shownWindow();
    window->StartDownload();
    // Any title other than the downloading one ends the wait. No copier is published, so the run
    // may end either way; only the unpacking is checked.
    QTRY_VERIFY_WITH_TIMEOUT(window->title() != QStringLiteral("正在下载更新..."), 20000);
    QCOMPARE(readFile(programFile("quenbrix/resources/app.asar")), QByteArray("asar v2"));
    QVERIFY(!QFile::exists(programFile("quenbrix/old.txt")));
}

void TestUpdateWindow::promptShowsVersionAndLog()
{
    publish();
    AboutDialog prompt;
    // Until the check reports, the form's own texts.
    auto version = child<QLabel>(&prompt, "versionLabel");
    // This is the form's designer text, checked before any check result arrives.
    QCOMPARE(version->text(), QStringLiteral("Vantrel网校v3.1.0更新了一下内容"));
    QVERIFY(child<QTextEdit>(&prompt, "textBrowserLog")->toPlainText().isEmpty());
    prompt.show();
    QVERIFY(QTest::qWaitForWindowExposed(&prompt));
    QTRY_COMPARE_WITH_TIMEOUT(version->text(), QStringLiteral("Vantrel网校v2.8.10更新了已下内容"), 15000);
    const QString log = child<QTextEdit>(&prompt, "textBrowserLog")->toPlainText();
    // The log "a\n\nb" has three lines, the empty middle one included. Each gets one "·" mark,
    // three in all, two of them before a and b.
    QCOMPARE(log.count(QStringLiteral("·")), 3);
    QVERIFY(log.contains(QStringLiteral("·a")));
    QVERIFY(log.contains(QStringLiteral("·b")));
    QVERIFY(prompt.isVisible());
    QVERIFY(saveScreenshot(&prompt, QStringLiteral("new-version-prompt")));
    QVERIFY(showsProductMark(grabWindowArea(child<QLabel>(&prompt, "label_2")), 60));
}

void TestUpdateWindow::promptButtonsWriteSettings_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("closes");
    QTest::newRow("skip") << "BtnNoUpdate" << "config/SkipVer" << "1" << true;
    QTest::newRow("next time") << "BtnNextNotify" << "config/SkipVer" << "0" << true;
    QTest::newRow("auto") << "rdBtnAuto" << "config/autoLive" << "1" << false;
}

void TestUpdateWindow::promptButtonsWriteSettings()
{
    QFETCH(QString, button);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(bool, closes);
    publish();
    AboutDialog prompt;
    prompt.show();
    QVERIFY(QTest::qWaitForWindowExposed(&prompt));
    // The click waits until the prompt holds the served version, since the skip button writes that
    // version as config/SkipVsn.
    QTRY_COMPARE_WITH_TIMEOUT(prompt.serverVersion(), kVersion, 30000);
    auto target = prompt.findChild<QAbstractButton *>(button);
    QVERIFY(target);
    // The click lands 8 pixels in from the left at mid-height, which on the radio button is near
    // its indicator.
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, QPoint(8, target->height() / 2));
    // setting() reads the file straight after the click, so the value must already be written when
    // the click returns.
    QCOMPARE(setting(key), value);
    if (button == QLatin1String("BtnNoUpdate"))
        QCOMPARE(setting(QStringLiteral("config/SkipVsn")), kVersion);
    // Skip and next-time close the prompt; choosing automatic updates leaves it open.
    QCOMPARE(prompt.isVisible(), !closes);
}

void TestUpdateWindow::promptWithoutNewVersionShowsNotice()
{
    // The installed version is the served one: nothing new.
    QVERIFY(writeFile(programFile("UpdateLive/updateLive.xml"),
                      SchoolUpdate::manifest(kVersion, QString(), m_source->path())));
    // The same version, empty log and files are served, so the local manifest written above equals
    // the served one and the check finds nothing new.
    publish(kVersion, QString());
    QString noticeText;
    bool promptHidden = false;
    AboutDialog prompt;
    // The handler is set before show(), because the notice is modal and would otherwise block the
    // test. It runs on the next modal that appears within 15 s.
    answerNextModal(
        [&](QWidget *modal) {
            // This records whether the prompt had already hidden itself by the time the notice
            // came up.
            promptHidden = !prompt.isVisible();
            for (QLabel *label : modal->findChildren<QLabel *>())
                noticeText += label->text();
            QVERIFY(saveScreenshot(modal, QStringLiteral("latest-version-notice")));
            // Closing the notice lets the prompt go on; it then closes too, as checked below.
            modal->close();
        },
        15000);
    prompt.show();
    QTRY_VERIFY_WITH_TIMEOUT(!noticeText.isEmpty(), 15000);
    QVERIFY(promptHidden);
    QVERIFY(noticeText.contains(QStringLiteral("您当前使用的Vantrel网校软件是最新版本")));
    QTRY_VERIFY(!prompt.isVisible());
}

void TestUpdateWindow::promptDestroyedMidCheck()
{
    // The manifest request gets no answer, so the check the prompt starts never finishes.
    SchoolRoute hang;
    hang.method = "GET";
    hang.path = SchoolUpdate::manifestPath();
    hang.reply.failure = SchoolReply::Failure::Hang;
    m_server.setRoute(hang);
    {
        // The prompt is destroyed at the end of this block, once the server has seen the manifest
        // request, so the check outlives it.
        AboutDialog prompt;
        prompt.show();
        QVERIFY(m_server.waitForRequest(hang.path, 10000).has_value());
    }
    // The check is still waiting after the prompt is gone; ending it sends its answer nowhere.
    QVERIFY(flushPostedEvents());
    // The worker still exists, with its check unfinished.
    QVERIFY(CDownloadThread::existingInstance() && !CDownloadThread::existingInstance()->checkDone());
    QElapsedTimer timer;
    timer.start();
    // This must return within 1 s, far below the 10 s transfer time-out, so ending the worker cuts
    // the hanging request rather than waiting it out.
    CDownloadThread::destroyInstance();
    QVERIFY(timer.elapsed() < 1000);
    // Whatever the ended check posted finds no prompt.
    QVERIFY(flushPostedEvents());
}

// QTEST_MAIN builds a QApplication here, which the widget tests need.
QTEST_MAIN(TestUpdateWindow)
#include "tst_updatewindow.moc"
