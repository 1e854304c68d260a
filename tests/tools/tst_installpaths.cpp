// Install-folder rules of the installer: the folder it normalises to, where
// manifest entries may land, the modes of installed files and the launcher
// entries that the installer writes and the uninstaller recognises.
#include "tools/setup/installpaths.h"
#include "tools/setup/vantrellauncher.h"

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace zorv;

// Checks the install folder helpers and the launcher entry writer against fixed paths. Only the
// default folder depends on the environment, and that is pinned to m_home.
class TestInstallPaths : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void normalise_data();
    void normalise();
    void entryTarget_data();
    void entryTarget();
    void fileMode_data();
    void fileMode();
    void launcherNamesTheProgram_data();
    void launcherNamesTheProgram();
    void launcherRemovedOnlyForItsFolder();

private:
    // Scratch home for the whole run. Its "data" sub folder becomes XDG_DATA_HOME, so the default
    // install folder lies inside it and never in the real user's data folder.
    QTemporaryDir m_home;
};

void TestInstallPaths::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Set once, before any test row runs. defaultInstallDir() is then expected to be
    // m_home/data/zorv, which normalise() checks in every row.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
}

void TestInstallPaths::normalise_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QString dataHome = m_home.filePath(QStringLiteral("data"));
    // Empty text falls back to the default folder under XDG_DATA_HOME, with "zorv" appended like
    // any other folder.
    QTest::newRow("empty is the default") << "" << dataHome + "/zorv";
    QTest::newRow("folder") << "/srv/x" << "/srv/x/zorv";
    QTest::newRow("root") << "/" << "/zorv";
    // The last component must match "zorv" exactly. "Zorv" differs in case, so another "zorv" is
    // appended: /a/Zorv becomes /a/Zorv/zorv.
    QTest::newRow("other case") << "/a/Zorv" << "/a/Zorv/zorv";
    QTest::newRow("already zorv") << "/a/zorv" << "/a/zorv";
    QTest::newRow("trailing slash") << "/srv/x/" << "/srv/x/zorv";
    // Backslashes count as separators. \srv\x is read as /srv/x and then gets "zorv" appended.
    QTest::newRow("backslashes") << "\\srv\\x" << "/srv/x/zorv";
}

void TestInstallPaths::normalise()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(install::normaliseInstallDir(text), expected);
    QCOMPARE(install::defaultInstallDir(), m_home.filePath(QStringLiteral("data/zorv")));
}

void TestInstallPaths::entryTarget_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // A manifest name is placed under the install folder, given here as /i/zorv.
    QTest::newRow("plain") << "a.so" << "/i/zorv/a.so";
    // The client's ".exe" suffix is dropped in any case, so kavolo.exe and kavolo.EXE both land on
    // /i/zorv/kavolo.
    QTest::newRow("client") << "kavolo.exe" << "/i/zorv/kavolo";
    QTest::newRow("client any case") << "kavolo.EXE" << "/i/zorv/kavolo";
    QTest::newRow("sub folder") << "sub/x.so" << "/i/zorv/sub/x.so";
    QTest::newRow("windows separators") << "sub\\y.dll" << "/i/zorv/sub/y.dll";
    // "." parts are removed, so ./sub/./z.so lands on /i/zorv/sub/z.so.
    QTest::newRow("dot parts") << "./sub/./z.so" << "/i/zorv/sub/z.so";
    QTest::newRow("parent") << "../evil.so" << "";
    QTest::newRow("parent inside") << "a/../../evil.so" << "";
    // Any ".." part is refused, even one that would stay inside the folder, like a/../b.so.
    QTest::newRow("harmless parent") << "a/../b.so" << "";
    QTest::newRow("absolute") << "/tmp/evil.so" << "";
    QTest::newRow("drive") << "C:/evil.dll" << "";
    // An empty name and "." are refused as well, since neither names a file inside the folder.
    QTest::newRow("empty") << "" << "";
    QTest::newRow("folder itself") << "." << "";
}

void TestInstallPaths::entryTarget()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QString why;
    QCOMPARE(install::entryTarget(QStringLiteral("/i/zorv"), name, &why), expected);
    // The reason text is filled exactly when the target is refused, meaning the returned path is
    // empty.
    QCOMPARE(why.isEmpty(), !expected.isEmpty());
}

void TestInstallPaths::fileMode_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("executable");
    QTest::addColumn<int>("mode");
    // The client, the uninstaller and shared libraries, versioned ones included, get 0755 whatever
    // the executable flag says.
    QTest::newRow("client") << "/i/kavolo" << false << 0755;
    QTest::newRow("uninstaller") << "/i/zorvUnInstall" << false << 0755;
    QTest::newRow("library") << "/i/libq.so" << false << 0755;
    QTest::newRow("versioned library") << "/i/libq.so.5" << false << 0755;
    // Any other file gets 0644 unless its source was executable, as in the "executable source"
    // row.
    QTest::newRow("data") << "/i/a.json" << false << 0644;
    QTest::newRow("executable source") << "/i/helper" << true << 0755;
}

void TestInstallPaths::fileMode()
{
    QFETCH(QString, name);
    QFETCH(bool, executable);
    QFETCH(int, mode);
    QCOMPARE(install::fileMode(name, executable), mode);
}

void TestInstallPaths::launcherNamesTheProgram_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("plain") << "inst/zorv";
    QTest::newRow("blanks and Chinese") << "我的 程序/zorv";
    // Quotes, $, backticks, backslashes and % must survive the write and the read back, so the
    // Exec value is quoted and escaped.
    QTest::newRow("shell characters") << "a\"b$c`d\\e%f/zorv";
}

void TestInstallPaths::launcherNamesTheProgram()
{
    QFETCH(QString, folder);
    const QString installDir = m_home.filePath(folder);
    const QString entry = m_home.filePath(QStringLiteral("Vantrel.desktop"));
    QVERIFY(launcher::writeEntry(entry, installDir));
    const QByteArray text = kavolo::test::readFile(entry);
    QVERIFY(text.startsWith("[Desktop Entry]\n"));
    for (const char *line : {"Type=Application\n", "Name=Vantrel\n", "Terminal=false\n"})
        QVERIFY2(text.contains(line), line);
    // The Exec value starts with a double quote, so a folder with blanks stays one argument.
    QVERIFY(text.contains("\nExec=\""));
    // entryProgram reads the Exec line back and must give the install folder plus "/kavolo",
    // unchanged by the escaping.
    QCOMPARE(launcher::entryProgram(entry), installDir + QStringLiteral("/kavolo"));
    QVERIFY(QFileInfo(entry).isExecutable());
}

void TestInstallPaths::launcherRemovedOnlyForItsFolder()
{
    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("zorv"));
    const QString other = dir.filePath(QStringLiteral("other/zorv"));
    QVERIFY(QDir().mkpath(ours));
    QVERIFY(QDir().mkpath(other));
    const QString entry = dir.filePath(QStringLiteral("Vantrel.desktop"));

    // The entry points at the other folder, so removing it for ours returns false and leaves the
    // file in place.
    QVERIFY(launcher::writeEntry(entry, other));
    QVERIFY(!launcher::removeEntryFor(entry, ours));
    QVERIFY(QFile::exists(entry));

    // Once rewritten for ours, the same call removes it and returns true.
    QVERIFY(launcher::writeEntry(entry, ours));
    QVERIFY(launcher::removeEntryFor(entry, ours));
    QVERIFY(!QFile::exists(entry));
}

QTEST_GUILESS_MAIN(TestInstallPaths)
#include "tst_installpaths.moc"
