// The real-time settings store and its INI file: written beside the program
// only by a run that used the store, with the fixed values, keeping what else
// the file held.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "live/iniconfigfile.h"
#include "schoolserver/schoolserver.h"
#include "startupfixture.h"
#include "testsupport.h"

using namespace kavolo::test;

namespace {

// Name the store's file is expected under, beside the probe or client program, and also the name
// the loader test writes in its temporary folder.
const QString kIniName = QStringLiteral("TRTStorageConfig.ini");

// Exact bytes expected for the store's own section after a run that used it: keys in sorted order,
// each line ending in a bare newline. The "other sections kept" row splices a key into this text
// at the position of INI_KEY_SET_APP.
const QByteArray kFixedSection = QByteArrayLiteral(
    "[TRTCDemo]\n"
    "INI_KEY_SET_APP_SENSE=0\n"
    "INI_KEY_SET_PLAY_SMALLVIDEO=0\n"
    "INI_KEY_SET_PUSH_SMALLVIDEO=0\n"
    "INI_KEY_VIDEO_BITRATE=100\n"
    "INI_KEY_VIDEO_FPS=15\n"
    "INI_KEY_VIDEO_QUALITY=1\n"
    "INI_KEY_VIDEO_QUALITY_CONTROL=1\n"
    "INI_KEY_VIDEO_RESOLUTION=56\n");

} // namespace

// Each slot below is run by QtTest; runWritesFixedValues runs once per row added by its _data
// function.
class TestTrtcStorageConfig : public QObject
{
    Q_OBJECT
private slots:
    void runWritesFixedValues_data();
    void runWritesFixedValues();
    void loadKeepsFirstOfDuplicates();
    void clientRunWritesNoFile();
};

// A null QByteArray means the file is absent, before the run or after it; an empty but non-null
// array would mean an empty file.
void TestTrtcStorageConfig::runWritesFixedValues_data()
{
    QTest::addColumn<bool>("useStore");
    QTest::addColumn<QByteArray>("before"); // null: no file
    QTest::addColumn<QByteArray>("after");  // null: no file

    QTest::newRow("no store, no file") << false << QByteArray() << QByteArray();
    QTest::newRow("no store leaves a file alone")
        << false << QByteArray("junk\n[TRTCDemo]\nINI_KEY_VIDEO_FPS=30\n")
        << QByteArray("junk\n[TRTCDemo]\nINI_KEY_VIDEO_FPS=30\n");
    QTest::newRow("new file") << true << QByteArray() << kFixedSection;
    // The foreign key INI_KEY_EXTRA survives and sorts between "[TRTCDemo]" and
    // INI_KEY_SET_APP_SENSE, the old FPS value 30 becomes 15, and [Other] stays untouched.
    QTest::newRow("other sections kept, own values replaced")
        << true << QByteArray("[Other]\nk=v\n[TRTCDemo]\nINI_KEY_VIDEO_FPS=30\nINI_KEY_EXTRA=7\n")
        << QByteArray("[Other]\nk=v\n") + kFixedSection.left(kFixedSection.indexOf("INI_KEY_SET_APP"))
               + QByteArray("INI_KEY_EXTRA=7\n") + kFixedSection.mid(kFixedSection.indexOf("INI_KEY_SET_APP"));
    // Expected: orphan=1 before any section, the keyless [Empty], "=v" with no key, "k=" with no
    // value, "plain line" with no '=' and the second dup all go; "a=b=c" splits at its first '=',
    // the CR is stripped, and the keys come out sorted as a, crlf, dup.
    QTest::newRow("broken lines dropped")
        << true
        << QByteArray("orphan=1\n[Empty]\n[Other]\na=b=c\n=v\nk=\ndup=first\ndup=second\nplain line\r\n"
                      "crlf=yes\r\n")
        << QByteArray("[Other]\na=b=c\ncrlf=yes\ndup=first\n") + kFixedSection;
    // TRTCDemo comes before the Chinese section here while [Other] came before it above, so
    // sections are expected in sorted name order, not in the order they were read.
    QTest::newRow("UTF-8 kept") << true << QByteArray("[课程]\n名字=值\n")
                                << kFixedSection + QByteArray("[课程]\n名字=值\n");
}

void TestTrtcStorageConfig::runWritesFixedValues()
{
    QFETCH(bool, useStore);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);

    // The probe runs from its own folder and the INI file is looked for beside it.
    ProgramFolder folder(QStringLiteral("trtcconfigprobe"), QStringLiteral("trtcconfigprobe"));
    QVERIFY(folder.isValid());
    const QString ini = folder.filePath(kIniName);
    if (!before.isNull())
        QVERIFY(writeFile(ini, before));

    QProcess probe;
    // Only the "store" argument makes the probe use the store; without it the file must be neither
    // made nor changed.
    probe.start(folder.program(), useStore ? QStringList{QStringLiteral("store")} : QStringList());
    QVERIFY(probe.waitForFinished(30000));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);

    // The folder count below works as follows: it holds the program, plus the INI when one existed
    // before or is expected after; e.g. "no store, no file" gives 1, every other row 2, so a
    // leftover temporary file would raise the count.
    QCOMPARE(QFile::exists(ini), !after.isNull());
    if (!after.isNull())
        QCOMPARE(readFile(ini), after);
    // Written by rename: no temporary file stays behind.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), after.isNull() && before.isNull() ? 1 : 2);
}

// IniConfigFile keeps the first value of a repeated key and takes section names, keys and values
// untrimmed, so "[ S2 ]" is found only as " S2 ".
void TestTrtcStorageConfig::loadKeepsFirstOfDuplicates()
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(kIniName);
    QVERIFY(writeFile(path, "[S]\nkey=one\nkey=two\n x = y \n[ S2 ]\nq=1\n"));
    IniConfigFile file(path);
    QCOMPARE(file.sections().value(QStringLiteral("S")).value(QStringLiteral("key")), QStringLiteral("one"));
    // Texts are taken as they stand, blanks included.
    QCOMPARE(file.sections().value(QStringLiteral("S")).value(QStringLiteral(" x ")), QStringLiteral(" y "));
    QCOMPARE(file.sections().value(QStringLiteral(" S2 ")).value(QStringLiteral("q")), QStringLiteral("1"));

    // load() on a path that does not exist fails and must not create the file as a side effect.
    QVERIFY(!IniConfigFile(QDir(dir.path()).filePath(QStringLiteral("missing.ini"))).load());
    QVERIFY(!QFile::exists(QDir(dir.path()).filePath(QStringLiteral("missing.ini"))));
}

// The client started against the local school server and quit writes no file:
// the store is made only when a pupil joins a room.
void TestTrtcStorageConfig::clientRunWritesNoFile()
{
    // The local school server listens and writes the conf.json the client reads from its folder;
    // the client must then end on its own within two minutes with exit code 0.
    SchoolServer server;
    QVERIFY(server.listen());
    ProgramFolder folder(QStringLiteral("kavolo_testable"));
    QVERIFY(folder.isValid());
    QVERIFY(server.writeConf(folder.filePath(QStringLiteral("conf.json"))));

    QTemporaryDir runtime;
    QProcess client;
    QProcessEnvironment env = clientEnvironment(runtime.path(), folder.probeFile());
    env.insert(QStringLiteral("KAVOLO_TEST_QUIT"), QStringLiteral("1"));
    client.setProcessEnvironment(env);
    client.setWorkingDirectory(folder.path());
    client.start(folder.program(), QStringList());
    QVERIFY(client.waitForFinished(120000));
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), 0);
    // A "running" probe event shows the client really got going, so the missing INI file is not
    // just the result of an early exit.
    QVERIFY(!folder.probeEvents(QStringLiteral("running")).isEmpty());
    QVERIFY(!QFile::exists(folder.filePath(kIniName)));
}

QTEST_GUILESS_MAIN(TestTrtcStorageConfig)
#include "tst_trtcstorageconfig.moc"
