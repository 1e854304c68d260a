// The update copier in-process: the manifest read, which staged files are put
// in place and how, all-or-nothing failures, recovery of an interrupted run,
// and the window's progress and closing box.
#include "testsupport.h"
#include "toolfixture.h"
#include "tools/copier/ccopyfilethread.h"
#include "tools/copier/swaplet.h"
#include "tools/copier/updatejournal.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace kavolo::test;

namespace {

// Collects what one copier run emitted: every progress report as a (cur, all) pair, and whether
// SigCopyFailed fired.
struct RunResult
{
    QVector<QPair<int, int>> reports;
    bool failed = false;
};

RunResult runCopy(const ProgramFolder &folder)
{
    RunResult result;
    // No parent; the folder path is the program folder the copier works on.
    CCopyFIleThread thread(nullptr, folder.path());
    // Read only after wait(), which orders the worker's writes before ours.
    QObject::connect(
        &thread, &CCopyFIleThread::SigCopyProgress, &thread,
        [&result](int cur, int all) { result.reports.append({cur, all}); }, Qt::DirectConnection);
    // Both lambdas use direct connections, so they run on the worker thread as each signal is
    // emitted; runCopy never spins an event loop, so queued calls would not run before it returns.
    QObject::connect(
        &thread, &CCopyFIleThread::SigCopyFailed, &thread, [&result] { result.failed = true; },
        Qt::DirectConnection);
    thread.start();
    // wait() blocks until the thread's run finishes, so result is complete when returned.
    thread.wait();
    return result;
}

// Repeats tag until the data reaches size, then cuts it to exactly size bytes. For example,
// bytes("old a", 12) gives "old aold aol".
QByteArray bytes(const char *tag, int size = 64)
{
    QByteArray data;
    while (data.size() < size)
        data += tag;
    return data.left(size);
}

} // namespace

class TestSwaplet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readManifest_data();
    void readManifest();
    void windowPutsUpdateInPlace();
    void onlyVouchedFilesAreCopied();
    void nothingStagedIsSuccess();
    void noUsableManifest_data();
    void noUsableManifest();
    void failureChangesNothing();
    void failureWindowShowsBox();
    void modesAndSubFolders();
    void targetOutsideProgramFolderIsSkipped();
    void recoversInterruptedRun_data();
    void recoversInterruptedRun();
};

void TestSwaplet::initTestCase()
{
    // Registers the swaplet resource set in this test executable, so the windows built here find
    // their resources.
    Q_INIT_RESOURCE(swaplet);
}

void TestSwaplet::readManifest_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QString>("errorStart");
    QTest::addColumn<qint64>("size");

    // Only the valid row expects an empty error; its size attribute 12 must be parsed into the
    // entry's size.
    QTest::newRow("sizes read") << QByteArray(R"(<updateRoot log="x"><f fileName="a.dll" MD5="AB" size="12"/></updateRoot>)")
                                << true << QString() << qint64(12);
    // For the missing row no file is written, and the error must be this prefix followed by the
    // manifest path.
    QTest::newRow("missing file") << QByteArray() << false << "打开文件失败 -- " << qint64(-1);
    QTest::newRow("bad xml") << QByteArray("<updateRoot><f") << true << "setcontent 失败 -- " << qint64(-1);
    // An empty file fails the same way as truncated XML, with the same prefix.
    QTest::newRow("empty file") << QByteArray() << true << "setcontent 失败 -- " << qint64(-1);
    QTest::newRow("wrong root") << QByteArray(R"(<root><f fileName="a.dll" MD5="AB" size="12"/></root>)") << true
                                << " xml文件格式不正确 root.tagname != updateRoot -- " << qint64(-1);
}

void TestSwaplet::readManifest()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, fileExists);
    QFETCH(QString, errorStart);
    QFETCH(qint64, size);

    ProgramFolder folder;
    const QString path = folder.stagedPath(QStringLiteral("updateLive.xml"));
    if (fileExists)
        QVERIFY(writeFile(path, content));
    UpdateLiveSt manifest;
    // A placeholder entry and a "stale" error are set first, so the test proves ReadManifest
    // overwrites both: success leaves one parsed entry and an empty error, failure leaves no
    // entries.
    manifest.vecstMd.append(UpdateFileSt());
    QString error = QStringLiteral("stale");
    CCopyFIleThread::ReadManifest(path, manifest, error);
    if (errorStart.isEmpty()) {
        QCOMPARE(error, QString());
        QCOMPARE(manifest.log, QStringLiteral("x"));
        QCOMPARE(manifest.vecstMd.size(), 1);
        QCOMPARE(manifest.vecstMd.at(0).fileName, QStringLiteral("a.dll"));
        QCOMPARE(manifest.vecstMd.at(0).MD5, QStringLiteral("AB"));
        QCOMPARE(manifest.vecstMd.at(0).size, size);
    } else {
        // The whole error is the row's prefix plus the path, with nothing after it.
        QCOMPARE(error, errorStart + path);
        QVERIFY(manifest.vecstMd.isEmpty());
    }
}

void TestSwaplet::windowPutsUpdateInPlace()
{
    ProgramFolder folder;
    QVERIFY(folder.installProgram(QStringLiteral("dummyclient"), QStringLiteral("kavolo")));
    const QByteArray oldClient = folder.read(QStringLiteral("kavolo"));
    QVERIFY(folder.write(QStringLiteral("a.so"), bytes("old a")));
    QVERIFY(folder.write(QStringLiteral("sub/b.so"), bytes("old b")));
    // The new client is 300 bytes longer than the old one, so a leftover old copy would never
    // compare equal.
    const QByteArray newClient = oldClient + bytes("new client", 300);
    const QByteArray newA = bytes("new a", 100);
    const QByteArray newB = bytes("new b", 120);
    QVERIFY(folder.stage(QStringLiteral("kavolo"), newClient));
    QVERIFY(folder.stage(QStringLiteral("a.so"), newA));
    QVERIFY(folder.stage(QStringLiteral("sub/b.so"), newB));
    // The manifest names use .exe and .dll while the files are kavolo and .so; the reads at the
    // end show that kavolo.exe lands on kavolo and a.dll on a.so.
    QVERIFY(folder.writeManifest({lineFor(QStringLiteral("kavolo.exe"), newClient),
                                  lineFor(QStringLiteral("a.dll"), newA), lineFor(QStringLiteral("sub/b.dll"), newB)}));

    std::unique_ptr<QProcess> client(startDummy(folder.filePath(QStringLiteral("kavolo"))));
    QCOMPARE(client->state(), QProcess::Running);

    QStringList labels;
    QList<int> percents;
    QString boxTitle;
    QString boxText;
    bool firstShot = false;
    bool boxShot = false;
    {
        // The window lives in this block, so it is destroyed before the results are checked.
        Swaplet window(folder.path());
        auto tip = window.findChild<QLabel *>(QStringLiteral("labelTip"));
        auto bar = window.findChild<QProgressBar *>(QStringLiteral("progressBar"));
        auto value = window.findChild<QLabel *>(QStringLiteral("label_progValue"));
        QVERIFY(tip && bar && value);
        // Pins the percentage label's position in the window's layout.
        QCOMPARE(value->geometry(), QRect(60, 262, 55, 13));
        // The client was ended before the window showed.
        QVERIFY(client->waitForFinished(1000));

        // Connected after the window's slot, so it sees what the slot showed.
        connect(window.copyThread(), &CCopyFIleThread::SigCopyProgress, &window,
                [&](int cur, int all) {
                    // Each report records what the label and bar show; three manifest entries give
                    // three reports.
                    labels << tip->text();
                    percents << bar->value();
                    // The percentage label must always match the bar value followed by a percent
                    // sign.
                    QCOMPARE(value->text(), QStringLiteral("%1%").arg(bar->value()));
                    // Only the first report is photographed; firstShot stays false if the save
                    // fails, which the final check catches.
                    if (!firstShot) {
                        firstShot = saveScreenshot(&window, QStringLiteral("swaplet-first-report"));
                    }
                    Q_UNUSED(cur)
                    Q_UNUSED(all)
                },
                Qt::QueuedConnection);
        // Handles the closing box when it appears: it photographs it, records its title and text,
        // then clicks BtnOk to close it, waiting at most 30000 ms.
        answerNextModal(
            [&](QWidget *box) {
                boxShot = saveScreenshot(box, QStringLiteral("swaplet-closing-box"));
                boxTitle = box->windowTitle();
                if (auto text = box->findChild<QLabel *>(QStringLiteral("label_Txt")))
                    boxText = text->text();
                if (auto ok = box->findChild<QPushButton *>(QStringLiteral("BtnOk")))
                    ok->click();
            },
            30000);
        window.show();
        // QTRY spins the event loop, which lets the queued lambda run, until three reports arrive
        // or 30 s pass.
        QTRY_COMPARE_WITH_TIMEOUT(labels.size(), 3, 30000);
    }

    QCOMPARE(labels, QStringList({QStringLiteral("当前第1个，总共3个"), QStringLiteral("当前第2个，总共3个"),
                                  QStringLiteral("当前第3个，总共3个")}));
    // The values match truncated cur*100/all: 100/3 gives 33, 200/3 gives 66 and 300/3 gives 100.
    QCOMPARE(percents, QList<int>({33, 66, 100}));
    QCOMPARE(boxTitle, QStringLiteral("Vantrel网校安装"));
    QCOMPARE(boxText, QStringLiteral("Vantrel网校更新完成，请在桌面双击快捷图标启动。"));
    QVERIFY(firstShot);
    QVERIFY(boxShot);

    QCOMPARE(folder.read(QStringLiteral("kavolo")), newClient);
    // The replaced client keeps its executable mode 0755.
    QCOMPARE(folder.mode(QStringLiteral("kavolo")), 0755);
    QCOMPARE(folder.read(QStringLiteral("a.so")), newA);
    QCOMPARE(folder.read(QStringLiteral("sub/b.so")), newB);
    QVERIFY(!QFile::exists(folder.stagedPath(QStringLiteral("kavolo"))));
    QVERIFY(!QFile::exists(folder.stagedPath(QStringLiteral("a.so"))));
    QVERIFY(!QFile::exists(folder.stagedPath(QStringLiteral("sub/b.so"))));
    // The manifest stays staged, while every file it listed is removed from staging once placed.
    QVERIFY(QFile::exists(folder.stagedPath(QStringLiteral("updateLive.xml"))));
    // folder.leftovers() must find nothing, so no temporary or backup copy is left behind.
    QCOMPARE(folder.leftovers(), QStringList());
}

void TestSwaplet::onlyVouchedFilesAreCopied()
{
    ProgramFolder folder;
    const QByteArray lower = bytes("lower-case md5");
    const QByteArray wrongSize = bytes("wrong size");
    const QByteArray wrongMd5 = bytes("wrong md5");
    const QByteArray unlisted = bytes("unlisted");
    const QByteArray linked = bytes("linked");
    QVERIFY(folder.stage(QStringLiteral("lower.so"), lower));
    QVERIFY(folder.stage(QStringLiteral("empty.so"), QByteArray()));
    QVERIFY(folder.stage(QStringLiteral("size.so"), wrongSize));
    QVERIFY(folder.stage(QStringLiteral("md5.so"), wrongMd5));
    QVERIFY(folder.stage(QStringLiteral("unlisted.so"), unlisted));
    QVERIFY(writeFile(folder.path() + "/elsewhere/linked.so", linked));
    QVERIFY(QFile::link(folder.path() + "/elsewhere/linked.so", folder.stagedPath(QStringLiteral("link.so"))));
    // The manifest has five lines. lower.dll's line is built with lineFor's third argument false.
    // empty.dll matches a zero-byte file; size.dll's size is one too large; md5.dll gives the MD5
    // of "other"; link.dll matches the contents behind a symlink. unlisted.so has no line at all.
    QVector<ManifestLine> lines{lineFor(QStringLiteral("lower.dll"), lower, false),
                                ManifestLine{QStringLiteral("empty.dll"), md5Hex(QByteArray()), 0},
                                ManifestLine{QStringLiteral("size.dll"), md5Hex(wrongSize), wrongSize.size() + 1},
                                ManifestLine{QStringLiteral("md5.dll"), md5Hex("other"), wrongMd5.size()},
                                lineFor(QStringLiteral("link.dll"), linked)};
    QVERIFY(folder.writeManifest(lines));

    const RunResult result = runCopy(folder);
    QVERIFY(!result.failed);
    // Only lower.so is placed, so the run reports once, as (1, 1), and still succeeds.
    QCOMPARE(result.reports, (QVector<QPair<int, int>>{{1, 1}}));

    QCOMPARE(folder.read(QStringLiteral("lower.so")), lower);
    QVERIFY(!QFile::exists(folder.stagedPath(QStringLiteral("lower.so"))));
    // Each rejected file is absent from the program folder, and its staged copy is still there.
    for (const QString name : {"empty.so", "size.so", "md5.so", "unlisted.so", "link.so"}) {
        QVERIFY2(!folder.exists(name), qPrintable(name));
        // The symlink test comes first because QFile::exists follows links, while isSymLink checks
        // the link itself.
        QVERIFY2(QFileInfo(folder.stagedPath(name)).isSymLink() || QFile::exists(folder.stagedPath(name)),
                 qPrintable(name));
    }
    QVERIFY(QFileInfo(folder.stagedPath(QStringLiteral("link.so"))).isSymLink());
    // The manifest itself is never copied into the program folder.
    QVERIFY(!folder.exists(QStringLiteral("updateLive.xml")));
    QVERIFY(QFile::exists(folder.stagedPath(QStringLiteral("updateLive.xml"))));
}

void TestSwaplet::nothingStagedIsSuccess()
{
    ProgramFolder folder;
    const RunResult result = runCopy(folder);
    QVERIFY(!result.failed);
    // With nothing staged and no manifest, the run succeeds with a single (1, 1) report. This is
    // unlike noUsableManifest, where a staged file without a usable manifest fails.
    QCOMPARE(result.reports, (QVector<QPair<int, int>>{{1, 1}}));
}

void TestSwaplet::noUsableManifest_data()
{
    QTest::addColumn<QString>("kind");
    // The missing row writes no manifest at all.
    QTest::newRow("missing") << "missing";
    QTest::newRow("unreadable") << "unreadable";
    QTest::newRow("empty file") << "empty";
    QTest::newRow("no entries") << "no entries";
}

void TestSwaplet::noUsableManifest()
{
    QFETCH(QString, kind);
    ProgramFolder folder;
    QVERIFY(folder.write(QStringLiteral("a.so"), bytes("old a")));
    QVERIFY(folder.stage(QStringLiteral("a.so"), bytes("new a")));
    const QString manifest = folder.stagedPath(QStringLiteral("updateLive.xml"));
    if (kind == QLatin1String("unreadable"))
        QVERIFY(QDir().mkpath(manifest)); // a folder in its place cannot be read, even as root
    else if (kind == QLatin1String("empty"))
        QVERIFY(writeFile(manifest, QByteArray()));
    else if (kind == QLatin1String("no entries"))
        QVERIFY(writeFile(manifest, manifestXml({})));

    // Every row must fail before any progress report, leaving a.so old, its staged copy new, and
    // nothing left over.
    const RunResult result = runCopy(folder);
    QVERIFY(result.failed);
    QVERIFY(result.reports.isEmpty());
    QCOMPARE(folder.read(QStringLiteral("a.so")), bytes("old a"));
    QCOMPARE(readFile(folder.stagedPath(QStringLiteral("a.so"))), bytes("new a"));
    QCOMPARE(folder.leftovers(), QStringList());
}

void TestSwaplet::failureChangesNothing()
{
    ProgramFolder folder;
    // The old client carries mode 0755, which must survive the failed run.
    QVERIFY(folder.write(QStringLiteral("kavolo"), bytes("old client"), 0755));
    QVERIFY(folder.write(QStringLiteral("a.so"), bytes("old a")));
    // sub is a plain file: sub/b.so cannot be placed, not even by root.
    QVERIFY(folder.write(QStringLiteral("sub"), bytes("plain file")));
    const QByteArray newClient = bytes("new client", 80);
    const QByteArray newA = bytes("new a", 90);
    const QByteArray newB = bytes("new b", 70);
    QVERIFY(folder.stage(QStringLiteral("kavolo"), newClient));
    QVERIFY(folder.stage(QStringLiteral("a.so"), newA));
    QVERIFY(folder.stage(QStringLiteral("sub/b.so"), newB));
    // z.so is listed after b.so and lives in the same blocked sub folder.
    QVERIFY(folder.stage(QStringLiteral("sub/z.so"), newB + "z"));
    QVERIFY(folder.writeManifest({lineFor(QStringLiteral("kavolo.exe"), newClient), lineFor(QStringLiteral("a.dll"), newA),
                                  lineFor(QStringLiteral("sub/b.dll"), newB),
                                  lineFor(QStringLiteral("sub/z.dll"), newB + "z")}));

    const RunResult result = runCopy(folder);
    // Placing sub/b.so fails, yet kavolo and a.so, which could have been placed, keep their old
    // contents: the run is all-or-nothing.
    QVERIFY(result.failed);
    QCOMPARE(folder.read(QStringLiteral("kavolo")), bytes("old client"));
    QCOMPARE(folder.mode(QStringLiteral("kavolo")), 0755);
    QCOMPARE(folder.read(QStringLiteral("a.so")), bytes("old a"));
    QCOMPARE(folder.read(QStringLiteral("sub")), bytes("plain file"));
    QCOMPARE(readFile(folder.stagedPath(QStringLiteral("kavolo"))), newClient);
    QCOMPARE(readFile(folder.stagedPath(QStringLiteral("a.so"))), newA);
    QCOMPARE(readFile(folder.stagedPath(QStringLiteral("sub/b.so"))), newB);
    QCOMPARE(folder.leftovers(), QStringList());
    // After a failure, the journal is removed as well.
    QVERIFY(!QFile::exists(folder.stagedPath(QStringLiteral(".swaplet-journal"))));
}

void TestSwaplet::failureWindowShowsBox()
{
    ProgramFolder folder;
    // A staged file without a manifest makes the run fail, as in noUsableManifest's missing row.
    QVERIFY(folder.stage(QStringLiteral("a.so"), bytes("new a")));
    QString boxText;
    QString boxTitle;
    answerNextModal(
        [&](QWidget *box) {
            boxTitle = box->windowTitle();
            if (auto text = box->findChild<QLabel *>(QStringLiteral("label_Txt")))
                boxText = text->text();
            // The failure box is dismissed with Btnclose, whereas the success box uses BtnOk.
            if (auto close = box->findChild<QPushButton *>(QStringLiteral("Btnclose")))
                close->click();
        },
        30000);
    Swaplet window(folder.path());
    window.show();
    // The wait ends once the box's text has been read.
    QTRY_VERIFY_WITH_TIMEOUT(!boxText.isEmpty(), 30000);
    QCOMPARE(boxTitle, QStringLiteral("Vantrel网校安装"));
    QCOMPARE(boxText, QStringLiteral("Vantrel网校更新失败，请重新打开客户端再试。"));
}

void TestSwaplet::modesAndSubFolders()
{
    ProgramFolder folder;
    // The existing files carry modes 0600 and 0750, which replacements must keep.
    QVERIFY(folder.write(QStringLiteral("private.json"), bytes("old private"), 0600));
    QVERIFY(folder.write(QStringLiteral("tool"), bytes("old tool"), 0750));
    const QByteArray files[] = {bytes("private"), bytes("tool"), bytes("sendrow"), bytes("conf"), bytes("deep")};
    QVERIFY(folder.stage(QStringLiteral("private.json"), files[0]));
    QVERIFY(folder.stage(QStringLiteral("tool"), files[1]));
    QVERIFY(folder.stage(QStringLiteral("Sendrow"), files[2]));
    QVERIFY(folder.stage(QStringLiteral("new.json"), files[3]));
    QVERIFY(folder.stage(QStringLiteral("new/deeper/c.so.2"), files[4]));
    // The staged tool is made 0700; the 0750 result below shows the old file's mode wins over the
    // staged one.
    QVERIFY(QFile::setPermissions(folder.stagedPath(QStringLiteral("tool")),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QVERIFY(folder.writeManifest({lineFor("private.json", files[0]), lineFor("tool", files[1]),
                                  lineFor("Sendrow.exe", files[2]), lineFor("new.json", files[3]),
                                  lineFor("new/deeper/c.so.2", files[4])}));

    const RunResult result = runCopy(folder);
    QVERIFY(!result.failed);
    // Five entries give five reports, the last one (5, 5).
    QCOMPARE(result.reports.size(), 5);
    QCOMPARE(result.reports.constLast(), qMakePair(5, 5));

    // A replaced file keeps its mode; a new one gets the mode of its kind.
    QCOMPARE(folder.mode(QStringLiteral("private.json")), 0600);
    QCOMPARE(folder.mode(QStringLiteral("tool")), 0750);
    // Sendrow is new here, placed from the Sendrow.exe line, and gets 0755, while new.json gets
    // 0644.
    QCOMPARE(folder.mode(QStringLiteral("Sendrow")), 0755);
    QCOMPARE(folder.mode(QStringLiteral("new.json")), 0644);
    QCOMPARE(folder.read(QStringLiteral("new/deeper/c.so.2")), files[4]);
    QCOMPARE(folder.mode(QStringLiteral("new/deeper/c.so.2")), 0644);
    // The staged new folder is removed once its only file has been placed.
    QVERIFY(!QFileInfo::exists(folder.stagedPath(QStringLiteral("new"))));
    QCOMPARE(folder.leftovers(), QStringList());
}

void TestSwaplet::targetOutsideProgramFolderIsSkipped()
{
    ProgramFolder folder;
    QTemporaryDir outside;
    // linked inside the program folder is a symlink to a directory outside it.
    QVERIFY(QFile::link(outside.path(), folder.filePath(QStringLiteral("linked"))));
    const QByteArray evil = bytes("escaped");
    const QByteArray good = bytes("good");
    // This entry's target path passes through the symlink, so it would land outside the program
    // folder.
    QVERIFY(folder.stage(QStringLiteral("linked/x.so"), evil));
    QVERIFY(folder.stage(QStringLiteral("good.so"), good));
    QVERIFY(folder.writeManifest({lineFor("linked/x.so", evil), lineFor("good.so", good)}));

    const RunResult result = runCopy(folder);
    // The skipped entry does not fail the run.
    QVERIFY(!result.failed);
    QVERIFY(!QFile::exists(QDir(outside.path()).filePath(QStringLiteral("x.so"))));
    // Nothing at all may appear outside, not even a temporary or backup file.
    QVERIFY(QDir(outside.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    // The skipped file stays staged, while good.so is placed normally.
    QCOMPARE(readFile(folder.stagedPath(QStringLiteral("linked/x.so"))), evil);
    QCOMPARE(folder.read(QStringLiteral("good.so")), good);
}

void TestSwaplet::recoversInterruptedRun_data()
{
    // The state is stored as an int in the data row and converted back to UpdateJournal::State in
    // the test.
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("sourcesStaged");
    QTest::newRow("killed while preparing") << int(UpdateJournal::State::Prepare) << true;
    QTest::newRow("killed while replacing") << int(UpdateJournal::State::Commit) << true;
    // sourcesStaged only chooses the expected last report: (3, 3) when the run is redone, (1, 1)
    // when it is only tidied.
    QTest::newRow("killed while cleaning up") << int(UpdateJournal::State::Cleanup) << false;
}

void TestSwaplet::recoversInterruptedRun()
{
    QFETCH(int, state);
    QFETCH(bool, sourcesStaged);

    // Two replaced files and one new one, left as a killed run leaves them.
    ProgramFolder folder;
    const QStringList names{QStringLiteral("a.so"), QStringLiteral("b.so"), QStringLiteral("c.so")};
    QVector<UpdateJournalEntry> entries;
    QVector<ManifestLine> lines;
    for (const QString &name : names) {
        const QByteArray fresh = bytes(qPrintable("new " + name), 200);
        UpdateJournalEntry entry;
        entry.source = folder.stagedPath(name);
        entry.target = folder.filePath(name);
        // The temporary and backup paths come from the copier's own functions, so recovery looks
        // exactly where a real run would have left files.
        entry.temp = CCopyFIleThread::tempPathFor(entry.target);
        entry.backup = CCopyFIleThread::backupPathFor(entry.target);
        // a.so and b.so replace old files; c.so is new and has no old copy.
        entry.hadOld = name != QLatin1String("c.so");
        entry.md5 = md5Hex(fresh);
        entry.size = fresh.size();
        entries.append(entry);
        lines.append(lineFor(name, fresh));
        QVERIFY(writeFile(entry.source, fresh));
        if (entry.hadOld)
            QVERIFY(folder.write(name, bytes(qPrintable("old " + name), 150)));
    }
    QVERIFY(folder.writeManifest(lines));
    // fresh(i) reads back the staged source written above.
    const auto fresh = [&](int i) { return readFile(entries.at(i).source); };
    switch (UpdateJournal::State(state)) {
    case UpdateJournal::State::Prepare:
        // a's temporary copy half written.
        QVERIFY(writeFile(entries[0].temp, fresh(0).left(50)));
        break;
    case UpdateJournal::State::Commit:
        // a replaced (old set aside), b set aside but not replaced, c not yet placed.
        QVERIFY(QFile::rename(entries[0].target, entries[0].backup));
        QVERIFY(writeFile(entries[0].target, fresh(0)));
        // b's old copy is set aside by copying rather than renaming, so b still holds its old
        // contents.
        QVERIFY(QFile::copy(entries[1].target, entries[1].backup));
        QVERIFY(writeFile(entries[1].temp, fresh(1)));
        QVERIFY(writeFile(entries[2].temp, fresh(2)));
        break;
    case UpdateJournal::State::Cleanup:
        // Every file in place; a's old copy and the staged copies still there.
        for (int i = 0; i < entries.size(); ++i) {
            // Only a's old copy is set aside before every target receives its new contents.
            if (i == 0)
                QVERIFY(QFile::rename(entries[i].target, entries[i].backup));
            QVERIFY(writeFile(entries[i].target, fresh(i)));
        }
        break;
    // None is not among the data rows; it is listed so the switch covers every state.
    case UpdateJournal::State::None:
        break;
    }
    // The expected contents are read now because the run removes the staged sources.
    QVector<QByteArray> expected;
    for (int i = 0; i < entries.size(); ++i)
        expected.append(fresh(i));
    // A journal with this state and these entries is saved where the copier looks for one,
    // imitating the killed run.
    QVERIFY(UpdateJournal(folder.stagedPath(QStringLiteral(".swaplet-journal")))
                .save(UpdateJournal::State(state), entries));

    const RunResult result = runCopy(folder);
    QVERIFY(!result.failed);
    // Prepared or half-replaced runs are undone and done again; a finished one is only tidied.
    QCOMPARE(result.reports.constLast(), sourcesStaged ? qMakePair(3, 3) : qMakePair(1, 1));
    for (int i = 0; i < entries.size(); ++i) {
        // Whatever the state, every file ends with its new contents and its staged source removed.
        QCOMPARE(folder.read(names.at(i)), expected.at(i));
        QVERIFY(!QFile::exists(entries.at(i).source));
    }
    QCOMPARE(folder.leftovers(), QStringList());
    // A finished recovery leaves no journal behind.
    QVERIFY(!QFile::exists(folder.stagedPath(QStringLiteral(".swaplet-journal"))));
}

QTEST_MAIN(TestSwaplet)
#include "tst_swaplet.moc"
