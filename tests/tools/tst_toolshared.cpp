// The tool code the companion programs share: program-file listing, stopping
// the client of one program folder, the conf.json reader, program names and
// the message box in its two looks.
#include "core/programnames.h"
#include "testsupport.h"
#include "toolfixture.h"
#include "tools/shared/cjosnanalyze.h"
#include "tools/shared/qmsg.h"
#include "tools/shared/qpublictool.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace kavolo::test;

// Tests the shared tool code inside the test process: QPublicTool's ScanFile and terminateExe,
// CJosnAnalyze reading conf.json beside the test binary, zorv::linuxProgramName, and zorv::QMsg in
// its installer and copier looks. Data-driven slots pair a _data table with a body that fetches
// one row at a time. The process test starts dummy clients from ProgramFolder copies and kills
// every one left running at its end. The box tests arm answerNextModal before exec, because exec
// blocks until the box closes.
class TestToolShared : public QObject
{
    Q_OBJECT

private slots:
    void scanFileListsProgramFiles();
    void scanFileEmptiesTheList();
    void josnAnalyze_data();
    void josnAnalyze();
    void linuxProgramName_data();
    void linuxProgramName();
    void terminateExeEndsOnlyTheFoldersClient();
    void msgLooks_data();
    void msgLooks();
    void msgButtonsClose_data();
    void msgButtonsClose();
};

// ScanFile must list exactly a.DLL, sub/c.json, lib/x.so.5 and bin/tool; b.txt, both symlinks, the
// hidden file and the file inside the hidden folder are left out.
void TestToolShared::scanFileListsProgramFiles()
{
    QTemporaryDir dir;
    // The canonical path lets the expected entries match the paths ScanFile builds even when the
    // temporary folder's path runs through a symlink.
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    QVERIFY(writeFile(root + "/a.DLL", "a"));
    QVERIFY(writeFile(root + "/b.txt", "b"));
    QVERIFY(writeFile(root + "/sub/c.json", "{}"));
    QVERIFY(writeFile(root + "/lib/x.so.5", "x"));
    QVERIFY(writeFile(root + "/bin/tool", "#!/bin/sh\n"));
    // bin/tool has no suffix and gets mode 0755; it is still expected in the list.
    QVERIFY(QFile::setPermissions(root + "/bin/tool", QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                          | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                                          | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                          | QFileDevice::ExeOther));
    QVERIFY(QFile::link(root + "/a.DLL", root + "/link.dll"));
    QVERIFY(writeFile(root + "/.h.json", "{}"));
    QVERIFY(writeFile(root + "/.hidden/d.json", "{}"));
    QVERIFY(QFile::link(root + "/sub", root + "/linkedsub"));

    // The stale entry shows ScanFile clears the list before filling it rather than appending.
    QVector<QString> files{QStringLiteral("stale entry")};
    QPublicTool().ScanFile(root, files);

    const QStringList expected{root + "/a.DLL", root + "/sub/c.json", root + "/lib/x.so.5", root + "/bin/tool"};
    QStringList sorted = files.toList();
    sorted.sort();
    QStringList expectedSorted = expected;
    expectedSorted.sort();
    QCOMPARE(sorted, expectedSorted);

    // Walk order: the order in which the folder walk meets the files.
    QStringList walk;
    // The same walk without symlinks, filtered to the expected files, gives the order ScanFile
    // must keep; the unsorted comparison pins order after the sorted one has pinned content.
    QDirIterator it(root, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (expected.contains(file))
            walk << file;
    }
    QCOMPARE(files.toList(), walk);
}

// An empty root and a missing folder both end with an empty list, dropping what it held.
void TestToolShared::scanFileEmptiesTheList()
{
    QVector<QString> files{QStringLiteral("/old/a.dll"), QStringLiteral("/old/b.dll")};
    QPublicTool().ScanFile(QString(), files);
    QVERIFY(files.isEmpty());

    files = {QStringLiteral("/old/a.dll")};
    QPublicTool().ScanFile(QStringLiteral("/nonexistent/folder/for/scan"), files);
    QVERIFY(files.isEmpty());
}

// Only a string value under an existing, non-empty key comes back; a missing or empty key, a
// number, a top-level array, broken JSON and a missing file all give an empty string.
void TestToolShared::josnAnalyze_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("string value") << QByteArray(R"({"k":"v"})") << true << "k" << "v";
    QTest::newRow("missing key") << QByteArray(R"({"k":"v"})") << true << "other" << "";
    QTest::newRow("empty key") << QByteArray(R"({"k":"v","":"e"})") << true << "" << "";
    QTest::newRow("number value") << QByteArray(R"({"k":5})") << true << "k" << "";
    QTest::newRow("top-level array") << QByteArray(R"([{"k":"v"}])") << true << "k" << "";
    QTest::newRow("invalid json") << QByteArray(R"({"k":"v")") << true << "k" << "";
    QTest::newRow("missing file") << QByteArray() << false << "k" << "";
    QTest::newRow("chinese text") << QByteArray(R"({"name":"网校"})") << true << "name" << "网校";
}

void TestToolShared::josnAnalyze()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, fileExists);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    // The reader looks for conf.json next to the running program, so the row's file is written
    // beside the test binary after removing any earlier one.
    const QString conf = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("conf.json"));
    QFile::remove(conf);
    if (fileExists)
        QVERIFY(writeFile(conf, content));
    const CJosnAnalyze reader;
    QCOMPARE(reader.GetValue(key), expected);
    // Read once: later changes of the file are not seen.
    QVERIFY(writeFile(conf, R"({"k":"changed","name":"changed"})"));
    QCOMPARE(reader.GetValue(key), expected);
    // Removed again so the next row and other tests start without this row's file.
    QFile::remove(conf);
}

void TestToolShared::linuxProgramName_data()
{
    QTest::addColumn<QString>("windowsName");
    QTest::addColumn<QString>("linuxName");
    // Only a trailing .exe, in any case, is cut, and only when a name stands before it: ".exe"
    // alone and "a.exe.bak" stay as they are.
    QTest::newRow("client") << "kavolo.exe" << "kavolo";
    QTest::newRow("copier") << "Swaplet.exe" << "Swaplet";
    QTest::newRow("installer") << "zorvInstall.exe" << "zorvInstall";
    QTest::newRow("upper-case suffix") << "Sendrow.EXE" << "Sendrow";
    QTest::newRow("already linux") << "kavolo" << "kavolo";
    QTest::newRow("suffix only") << ".exe" << ".exe";
    QTest::newRow("other suffix") << "a.exe.bak" << "a.exe.bak";
}

void TestToolShared::linuxProgramName()
{
    QFETCH(QString, windowsName);
    QFETCH(QString, linuxName);
    QCOMPARE(zorv::linuxProgramName(windowsName), linuxName);
}

// Five dummies run: two from the folder's kavolo, one each from Kavolo and mykavolo in the same
// folder, and one from kavolo in another folder; only the first two may end, so matching is by
// exact, case-sensitive name and by folder.
void TestToolShared::terminateExeEndsOnlyTheFoldersClient()
{
    ProgramFolder folder;
    ProgramFolder elsewhere;
    const QString dummy = QStringLiteral("dummyclient");
    QVERIFY(folder.installProgram(dummy, QStringLiteral("kavolo")));
    QVERIFY(folder.installProgram(dummy, QStringLiteral("Kavolo")));
    QVERIFY(folder.installProgram(dummy, QStringLiteral("mykavolo")));
    QVERIFY(elsewhere.installProgram(dummy, QStringLiteral("kavolo")));

    std::unique_ptr<QProcess> client(startDummy(folder.filePath(QStringLiteral("kavolo"))));
    // A client that hangs while closing is killed after the grace time.
    std::unique_ptr<QProcess> stubborn(startDummy(folder.filePath(QStringLiteral("kavolo")), true));
    std::unique_ptr<QProcess> otherCase(startDummy(folder.filePath(QStringLiteral("Kavolo"))));
    std::unique_ptr<QProcess> longerName(startDummy(folder.filePath(QStringLiteral("mykavolo"))));
    std::unique_ptr<QProcess> otherFolder(startDummy(elsewhere.filePath(QStringLiteral("kavolo"))));
    for (QProcess *p : {client.get(), stubborn.get(), otherCase.get(), longerName.get(), otherFolder.get()})
        QCOMPARE(p->state(), QProcess::Running);

    // Takes the Windows program name and the folder whose running copies are to be stopped.
    QPublicTool().terminateExe(QStringLiteral("kavolo.exe"), folder.path());

    // The call waited until both were gone.
    QVERIFY(client->waitForFinished(1000));
    QVERIFY(stubborn->waitForFinished(1000));
    // CrashExit for both shows each was ended by a signal, the stubborn one included.
    QCOMPARE(client->exitStatus(), QProcess::CrashExit);
    QCOMPARE(stubborn->exitStatus(), QProcess::CrashExit);
    // After the proof (the call's own kills were seen): a kill it sent the
    // others as well would end them in this time.
    QTest::qWait(200);
    // The three that must survive are killed here so no dummy outlives the test.
    for (QProcess *p : {otherCase.get(), longerName.get(), otherFolder.get()}) {
        QCOMPARE(p->state(), QProcess::Running);
        p->kill();
        p->waitForFinished(3000);
    }
}

// Each look fixes the title, box size, frame rectangle and maximum width, close-button position
// and label style width; the copier look leaves the frame width unbounded with QWIDGETSIZE_MAX.
void TestToolShared::msgLooks_data()
{
    QTest::addColumn<int>("look");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<int>("frameMaxWidth");
    QTest::addColumn<QPoint>("closePos");
    QTest::addColumn<QString>("labelStyleStart");

    QTest::newRow("installer") << int(zorv::QMsg::Look::Installer) << "Vantrel在线安装" << QSize(482, 180)
                               << QRect(15, 15, 460, 151) << 460 << QPoint(420, 10) << "width:350px;";
    QTest::newRow("copier") << int(zorv::QMsg::Look::Copier) << "Vantrel网校安装" << QSize(496, 180)
                            << QRect(15, 15, 461, 151) << QWIDGETSIZE_MAX << QPoint(426, 10) << "width:450px;";
}

void TestToolShared::msgLooks()
{
    QFETCH(int, look);
    QFETCH(QString, title);
    QFETCH(QSize, size);
    QFETCH(QRect, frame);
    QFETCH(int, frameMaxWidth);
    QFETCH(QPoint, closePos);
    QFETCH(QString, labelStyleStart);

    // A known parent rectangle gives a known centre: for the 482×180 installer box centerOnParent
    // puts the top-left at (100 + 159, 100 + 210) = (259, 310).
    QWidget parent;
    parent.setGeometry(100, 100, 800, 600);
    // The box's parts are found by the object names frame, Btnclose, BtnOk and label_Txt, which
    // the box answerers in other tests rely on as well.
    zorv::QMsg box(&parent, zorv::QMsg::Look(look));
    QCOMPARE(box.windowTitle(), title);
    QCOMPARE(box.size(), size);
    QCOMPARE(box.parentWidget(), &parent);
    QVERIFY(!box.isVisible());
    QVERIFY(box.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(box.windowModality(), Qt::ApplicationModal);
    auto frameWidget = box.findChild<QFrame *>(QStringLiteral("frame"));
    QVERIFY(frameWidget);
    QCOMPARE(frameWidget->geometry(), frame);
    QCOMPARE(frameWidget->maximumWidth(), frameMaxWidth);
    QVERIFY(frameWidget->graphicsEffect());
    auto close = box.findChild<QPushButton *>(QStringLiteral("Btnclose"));
    QVERIFY(close);
    QCOMPARE(close->pos(), closePos);
    auto label = box.findChild<QLabel *>(QStringLiteral("label_Txt"));
    QVERIFY(label);
    // Only the start of the style sheet is fixed: the width rule that sets the text column for
    // each look.
    QVERIFY(label->styleSheet().startsWith(labelStyleStart));
    box.setText(QStringLiteral("更新完成"));
    QCOMPARE(label->text(), QStringLiteral("更新完成"));

    box.centerOnParent();
    QCOMPARE(box.geometry().topLeft(),
             QPoint(100 + (800 - size.width()) / 2, 100 + (600 - size.height()) / 2));
}

void TestToolShared::msgButtonsClose_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("close") << "Btnclose";
    QTest::newRow("ok") << "BtnOk";
}

void TestToolShared::msgButtonsClose()
{
    QFETCH(QString, button);
    zorv::QMsg box(nullptr, zorv::QMsg::Look::Copier);
    // Armed before exec, which blocks; the callback receives the shown box and clicks the row's
    // button in it.
    answerNextModal([button](QWidget *modal) {
        if (auto b = modal->findChild<QPushButton *>(button))
            b->click();
    });
    // Neither button reports a choice: both close the box the same way.
    QCOMPARE(box.exec(), int(QDialog::Rejected));
    QVERIFY(!box.isVisible());
}

QTEST_MAIN(TestToolShared)
#include "tst_toolshared.moc"
