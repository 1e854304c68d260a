// The uninstaller window: removal by the installer's list (only inside its
// program folder, links removed and never followed), the launchers of this
// folder, the fallback without a list, and the refusals.
#include "tools/remover/zorvuninstall.h"
#include "tools/setup/vantrellauncher.h"

#include "testsupport.h"
#include "toolfixture.h"

#include <QAbstractButton>
#include <QDir>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace kavolo::test;
using zorv::zorvUninstall;

namespace {

// kStartPicture is the picture name expected in the window's style sheet before removal, and
// kSuccessPicture the one expected after it.
const QString kStartPicture = QStringLiteral("uninstall.jpg");
const QString kSuccessPicture = QStringLiteral("uninstallSucc.jpg");

// Answers the next box with the given button and keeps its text.
void answer(QMessageBox::StandardButton which, QString *text)
{
    // The handler runs for the next modal widget. For a QMessageBox it stores the box's text, then
    // clicks the requested button or closes the box if it has no such button. Other widgets are
    // ignored.
    answerNextModal([which, text](QWidget *box) {
        if (auto messageBox = qobject_cast<QMessageBox *>(box)) {
            *text = messageBox->text();
            if (QAbstractButton *button = messageBox->button(which))
                button->click();
            else
                messageBox->close();
        }
    });
}

// Finds the progress bar by object name and returns null if there is none.
QProgressBar *bar(QWidget *window)
{
    return window->findChild<QProgressBar *>(QStringLiteral("proBar_Un"));
}

QString picture(QWidget *window)
{
    // Returns the style sheet of the child named "widget". The result of findChild is used without
    // a check, so a missing widget crashes the test.
    return window->findChild<QWidget *>(QStringLiteral("widget"))->styleSheet();
}

} // namespace

class TestZorvUninstall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void removesWhatTheListNames();
    void answerNoChangesNothing();
    void fallbackCountsFiles();
    void fallbackRemovesLinksOnly();
    void noClientNoList();

private:
    // A temporary HOME shared by all test functions, which initTestCase points HOME and the XDG
    // folders at.
    QTemporaryDir m_home;
};

// The uninstaller's resources are loaded and the environment is set before any window is built, so
// the launcher entries land in the temporary HOME.
void TestZorvUninstall::initTestCase()
{
    Q_INIT_RESOURCE(zorvuninstall);
    QVERIFY(m_home.isValid());
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
    QVERIFY(QDir().mkpath(m_home.filePath(QStringLiteral("Desktop"))));
    QVERIFY(QDir().mkpath(m_home.filePath(QStringLiteral("data/applications"))));
}

void TestZorvUninstall::removesWhatTheListNames()
{
    ProgramFolder folder;
    const QString outside = m_home.filePath(QStringLiteral("outside.so"));
    QVERIFY(writeFile(outside, "not ours"));
    QVERIFY(folder.write(QStringLiteral("kavolo"), "client", 0755));
    QVERIFY(folder.write(QStringLiteral("libq.so"), "lib"));
    QVERIFY(folder.write(QStringLiteral("platforms/libqxcb.so"), "plugin"));
    QVERIFY(folder.write(QStringLiteral("sub/deeper/a.json"), "a"));
    QVERIFY(folder.write(QStringLiteral("log.txt"), "made by the client"));
    // A link inside the folder to a folder outside: its target's files are not ours.
    QVERIFY(QDir().mkpath(m_home.filePath(QStringLiteral("elsewhere"))));
    QVERIFY(writeFile(m_home.filePath(QStringLiteral("elsewhere/b.so")), "elsewhere"));
    // A link inside the folder points to a folder outside it.
    QVERIFY(QFile::link(m_home.filePath(QStringLiteral("elsewhere")), folder.filePath(QStringLiteral("linked"))));

    // The list names four real files inside the folder, plus gone.so which does not exist. It also
    // names the outside file, a path through the link and a path that leaves the folder through
    // "..". Every line ends in CR CR LF.
    QByteArray list;
    for (const QString &entry : {folder.filePath(QStringLiteral("kavolo")), folder.filePath(QStringLiteral("libq.so")),
                                 folder.filePath(QStringLiteral("platforms/libqxcb.so")),
                                 folder.filePath(QStringLiteral("sub/deeper/a.json")),
                                 folder.filePath(QStringLiteral("gone.so")), outside,
                                 folder.filePath(QStringLiteral("linked/b.so")),
                                 folder.filePath(QStringLiteral("sub/../../outside-too.so"))})
        list += entry.toUtf8() + "\r\r\n";
    QVERIFY(writeFile(m_home.filePath(QStringLiteral("outside-too.so")), "not ours either"));
    QVERIFY(folder.write(QStringLiteral("uninstall.txt"), list));
    // Both launcher entries point at this folder, so the uninstaller must remove them.
    QVERIFY(zorv::launcher::writeEntry(zorv::launcher::applicationsEntry(), folder.path()));
    QVERIFY(zorv::launcher::writeEntry(zorv::launcher::desktopEntry(), folder.path()));

    zorvUninstall window(nullptr, folder.path());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The window has a fixed size of 769 by 401.
    QCOMPARE(window.size(), QSize(769, 401));
    QVERIFY(picture(&window).contains(kStartPicture));
    QVERIFY(saveScreenshot(&window, QStringLiteral("uninstaller-start")));

    QString question;
    // The answer is registered before the click because the click blocks until the modal box is
    // closed.
    answer(QMessageBox::Yes, &question);
    window.findChild<QPushButton *>(QStringLiteral("BtnUnInstall"))->click();
    QCOMPARE(question, QStringLiteral("是否需要完全卸载Vantrel在线及其所有组件。"));
    // A finished removal drives the bar to 100, and the test allows up to 20 s for it.
    QTRY_COMPARE_WITH_TIMEOUT(bar(&window)->value(), 100, 20000);
    QVERIFY(picture(&window).contains(kSuccessPicture));
    QVERIFY(!window.findChild<QPushButton *>(QStringLiteral("BtnUnInstall"))->isVisible());
    QVERIFY(flushPostedEvents());
    QVERIFY(saveScreenshot(&window, QStringLiteral("uninstaller-success")));

    // Each named file is gone, and platforms and sub/deeper are gone once emptied. sub itself is
    // not checked.
    for (const char *gone : {"kavolo", "libq.so", "platforms", "sub/deeper", "uninstall.txt"})
        QVERIFY2(!folder.exists(QString::fromLatin1(gone)), gone);
    QCOMPARE(folder.read(QStringLiteral("log.txt")), QByteArray("made by the client"));
    QCOMPARE(readFile(outside), QByteArray("not ours"));
    QCOMPARE(readFile(m_home.filePath(QStringLiteral("outside-too.so"))), QByteArray("not ours either"));
    QCOMPARE(readFile(m_home.filePath(QStringLiteral("elsewhere/b.so"))), QByteArray("elsewhere"));
    QVERIFY(!QFileInfo::exists(zorv::launcher::applicationsEntry()));
    QVERIFY(!QFileInfo::exists(zorv::launcher::desktopEntry()));
}

// Answering No leaves the files, the list and the button in place, and the bar stays at 0.
void TestZorvUninstall::answerNoChangesNothing()
{
    ProgramFolder folder;
    QVERIFY(folder.write(QStringLiteral("kavolo"), "client", 0755));
    QVERIFY(folder.write(QStringLiteral("uninstall.txt"), folder.filePath(QStringLiteral("kavolo")).toUtf8() + "\r\n"));

    zorvUninstall window(nullptr, folder.path());
    window.show();
    QString question;
    answer(QMessageBox::No, &question);
    window.findChild<QPushButton *>(QStringLiteral("BtnUnInstall"))->click();
    QVERIFY(!question.isEmpty());
    // The click's handler has returned after the answer; whatever it posted is handled too.
    QVERIFY(flushPostedEvents());
    QVERIFY(folder.exists(QStringLiteral("kavolo")));
    QVERIFY(folder.exists(QStringLiteral("uninstall.txt")));
    QVERIFY(window.findChild<QPushButton *>(QStringLiteral("BtnUnInstall"))->isVisible());
    QCOMPARE(bar(&window)->value(), 0);
}

// Without an uninstall.txt the uninstaller removes the whole folder. UpdateLive is removed if
// present, so exactly 250 files remain: kavolo plus f001 to f249.
void TestZorvUninstall::fallbackCountsFiles()
{
    ProgramFolder folder;
    QVERIFY(folder.write(QStringLiteral("kavolo"), "client", 0755));
    for (int i = 1; i < 250; ++i)
        QVERIFY(folder.write(QStringLiteral("f%1.dat").arg(i, 3, 10, QLatin1Char('0')), "x"));
    QDir(folder.filePath(QStringLiteral("UpdateLive"))).removeRecursively();

    zorvUninstall window(nullptr, folder.path());
    // reports records each SigDeleteProg with its arguments.
    QSignalSpy reports(&window, &zorvUninstall::SigDeleteProg);
    QString question;
    answer(QMessageBox::Yes, &question);
    window.findChild<QPushButton *>(QStringLiteral("BtnUnInstall"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(bar(&window)->value(), 100, 20000);

    // There is one report per file plus a final one. Each file's value is half its 1-based report
    // number, rounded down: report 197 gives 98, report 198 gives 99 and report 250 gives 125.
    QCOMPARE(reports.size(), 251);
    QCOMPARE(reports.at(197).at(0).toInt(), 99);
    QCOMPARE(reports.at(196).at(0).toInt(), 98);
    QCOMPARE(reports.at(249).at(0).toInt(), 125);
    QCOMPARE(reports.last().at(0).toInt(), 100);
    QCOMPARE(reports.last().at(1).toString(), QStringLiteral("UNINSTALL_OVER"));
    // The fallback also removes the program folder itself.
    QVERIFY(!QFileInfo::exists(folder.path()));
}

// In the fallback a link is removed as a link and never followed, so the file in the folder it
// points to stays.
void TestZorvUninstall::fallbackRemovesLinksOnly()
{
    ProgramFolder folder;
    QTemporaryDir outside;
    QVERIFY(writeFile(outside.filePath(QStringLiteral("keep.so")), "outside"));
    QVERIFY(folder.write(QStringLiteral("kavolo"), "client", 0755));
    QVERIFY(folder.write(QStringLiteral("sub/a.so"), "a"));
    QVERIFY(QFile::link(outside.path(), folder.filePath(QStringLiteral("sub/link"))));

    zorvUninstall window(nullptr, folder.path());
    QString question;
    answer(QMessageBox::Yes, &question);
    window.findChild<QPushButton *>(QStringLiteral("BtnUnInstall"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(bar(&window)->value(), 100, 20000);
    QVERIFY(!QFileInfo(folder.filePath(QStringLiteral("sub/link"))).isSymLink());
    QVERIFY(!folder.exists(QStringLiteral("sub")));
    QCOMPARE(readFile(outside.filePath(QStringLiteral("keep.so"))), QByteArray("outside"));
}

// With no client and no list the uninstaller refuses. It shows a notice, removes nothing, keeps
// the start picture and keeps the bar below 100.
void TestZorvUninstall::noClientNoList()
{
    ProgramFolder folder;
    QVERIFY(folder.write(QStringLiteral("a.so"), "a"));
    QVERIFY(folder.write(QStringLiteral("sub/b.so"), "b"));

    zorvUninstall window(nullptr, folder.path());
    window.show();
    QString question;
    answer(QMessageBox::Yes, &question);
    window.findChild<QPushButton *>(QStringLiteral("BtnUnInstall"))->click();
    QString notice;
    // The notice comes after the click has returned, so its handler is registered now and the test
    // waits up to 20 s for its text.
    answer(QMessageBox::Ok, &notice);
    QTRY_COMPARE_WITH_TIMEOUT(notice, QStringLiteral("未找到Vantrel在线程序，未删除任何文件。"), 20000);
    QVERIFY(folder.exists(QStringLiteral("a.so")));
    QVERIFY(folder.exists(QStringLiteral("sub/b.so")));
    QVERIFY(picture(&window).contains(kStartPicture));
    QVERIFY(bar(&window)->value() < 100);
}

// QTEST_MAIN is used because this test builds its windows in its own process.
QTEST_MAIN(TestZorvUninstall)
#include "tst_zorvuninstall.moc"
