// The installer window: its sizes and states, the agreement check, the links,
// the progress it shows, a whole install against an update server made at test
// time (with screenshots of each state) and the failed state.
#include "tools/setup/cdownlaodpool.h"
#include "tools/setup/installpaths.h"
#include "tools/setup/vantrellauncher.h"
#include "tools/setup/zorvinstall.h"

#include "testsupport.h"
#include "toolfixture.h"
#include "updatesite.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QScopeGuard>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace kavolo::test;
using zorv::zorvInstall;

namespace {

// Drives the installer window zorvInstall inside the test process, each test giving it a package
// folder from makePackage whose conf.json sets the links or points at an UpdateSite served at test
// time. initTestCase first points HOME and the XDG folders at a temporary home, so anything the
// installer places there stays in a throwaway folder. Widgets are reached by object name through
// child, modal boxes are answered ahead of time through answerBox, and link clicks are caught by
// UrlCatcher registered as the http handler of QDesktopServices. The full install test checks and
// photographs each state, then the installed files, uninstall.txt and the launcher entry; the
// failure test checks that none of these are made.
template<typename T>
T *child(QWidget *window, const char *name)
{
    return window->findChild<T *>(QString::fromLatin1(name));
}

// Presses the OK button of the next box and keeps its text.
void answerBox(QString *text)
{
    // The label is read before OK is clicked, since the click closes the box.
    answerNextModal([text](QWidget *box) {
        if (auto label = box->findChild<QLabel *>(QStringLiteral("label_Txt")))
            *text = label->text();
        if (auto ok = box->findChild<QAbstractButton *>(QStringLiteral("BtnOk")))
            ok->click();
    }, 60000);
}

} // namespace

// Registered as the http handler, it records each URL that QDesktopServices::openUrl would open
// instead of starting a browser; open must stay a slot because the handler is named by its method
// string.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls.append(url); }
};

class TestZorvInstall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readyState();
    void agreementFirst();
    void links_data();
    void links();
    void agreementRowTakesClicks();
    void progressShown_data();
    void progressShown();
    void installsAndShowsEachState();
    void failedManifestEndsInFailedState();

private:
    // A package folder …/pkg/zorvInstall with conf.json.
    QString makePackage(QTemporaryDir &dir, const UpdateSite *site, const QJsonObject &overrides = {});

    // Lives for the whole test case because HOME and the XDG variables point into it.
    QTemporaryDir m_home;
};

void TestZorvInstall::initTestCase()
{
    // Registers the zorvinstall resource bundle in this program before any window is built.
    Q_INIT_RESOURCE(zorvinstall);
    QVERIFY(m_home.isValid());
    // Set before any window exists, so paths derived from the home folder point into m_home.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
    // The Desktop folder exists beforehand, as it would in a real home.
    QVERIFY(QDir().mkpath(m_home.filePath(QStringLiteral("Desktop"))));
}

// With a site, the site writes conf.json with its own addresses plus the overrides; without one,
// conf.json holds only the overrides, so an empty object gives an empty configuration.
QString TestZorvInstall::makePackage(QTemporaryDir &dir, const UpdateSite *site, const QJsonObject &overrides)
{
    const QString package = dir.filePath(QStringLiteral("pkg/zorvInstall"));
    QDir().mkpath(package);
    if (site)
        site->writeConf(package, overrides);
    else
        writeFile(QDir(package).filePath(QStringLiteral("conf.json")), QJsonDocument(overrides).toJson());
    return package;
}

// Ready state is 769×405 with the default install folder filled in, progress bar and status label
// hidden and install button shown; BtnAdvanced adds 100 px of height and takes it away again.
void TestZorvInstall::readyState()
{
    QTemporaryDir dir;
    zorvInstall window(nullptr, makePackage(dir, nullptr));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.size(), QSize(769, 405));
    QCOMPARE(window.windowTitle(), QStringLiteral("Vantrel在线安装"));
    QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(child<QLineEdit>(&window, "lineEdit_Path")->text(), zorv::install::defaultInstallDir());
    QVERIFY(!child<QLabel>(&window, "label_2")->isVisible());
    QVERIFY(!child<QProgressBar>(&window, "progBarInstall")->isVisible());
    QVERIFY(child<QPushButton>(&window, "pushButton")->isVisible());
    QVERIFY(saveScreenshot(&window, QStringLiteral("installer-ready")));
    // The banner shows the product mark.
    QVERIFY(showsProductMark(grabWindowArea(child<QLabel>(&window, "label_Move")), 60));

    child<QPushButton>(&window, "BtnAdvanced")->click();
    QCOMPARE(window.size(), QSize(769, 505));
    child<QPushButton>(&window, "BtnAdvanced")->click();
    QCOMPARE(window.size(), QSize(769, 405));
}

// Clicking install without ticking the agreement must only raise the agreement prompt, both for an
// empty folder b and for c whose zorv folder has a running client; b/zorv is not made, the size
// stays, and the client is not stopped.
void TestZorvInstall::agreementFirst()
{
    QTemporaryDir dir;
    zorvInstall window(nullptr, makePackage(dir, nullptr));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // A client runs in the folder that would be the install folder.
    const QString occupied = dir.filePath(QStringLiteral("c/zorv"));
    QVERIFY(QDir().mkpath(occupied));
    QVERIFY(QFile::copy(QDir(binDir()).filePath(QStringLiteral("dummyclient")), occupied + QStringLiteral("/kavolo")));
    std::unique_ptr<QProcess> client(startDummy(occupied + QStringLiteral("/kavolo")));
    QVERIFY(client);

    for (const QString &folder : {dir.filePath(QStringLiteral("b")), dir.filePath(QStringLiteral("c"))}) {
        child<QLineEdit>(&window, "lineEdit_Path")->setText(folder);
        child<QPushButton>(&window, "pushButton")->click();
        // The click returns while the box is still up, so the box is shown without blocking and
        // found as the active modal widget.
        QWidget *box = QApplication::activeModalWidget();
        QVERIFY(box);
        QVERIFY(box->isVisible());
        QVERIFY(child<QLabel>(box, "label_Txt")->text().contains(QStringLiteral("请先同意用户协议和隐私政策")));
        child<QAbstractButton>(box, "BtnOk")->click();
        // Waits until the box is gone so the next folder's box is not mistaken for this one.
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("b/zorv"))));
    QCOMPARE(window.size(), QSize(769, 405));
    QVERIFY(child<QPushButton>(&window, "pushButton")->isVisible());
    // The client in c/zorv must still run 300 ms later; it is then killed so it does not outlive
    // the test.
    QVERIFY(!client->waitForFinished(300));
    client->kill();
    client->waitForFinished();
}

// Each link button opens the address its conf.json key holds, and an empty address opens nothing;
// the catcher only records the URLs, so localhost port 9 is never contacted.
void TestZorvInstall::links_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("agreement") << "BtnProtocol" << "zorvProtocol" << "http://127.0.0.1:9/article/termService";
    QTest::newRow("privacy") << "BtnPrivacy" << "zorvPrivacy" << "http://127.0.0.1:9/article/privacyRights";
    QTest::newRow("agreement, empty") << "BtnProtocol" << "zorvProtocol" << "";
    QTest::newRow("privacy, empty") << "BtnPrivacy" << "zorvPrivacy" << "";
}

void TestZorvInstall::links()
{
    QFETCH(QString, button);
    QFETCH(QString, key);
    QFETCH(QString, value);

    QTemporaryDir dir;
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    zorvInstall window(nullptr, makePackage(dir, nullptr, {{key, value}}));
    window.findChild<QPushButton *>(button)->click();
    // Unset before the checks, so a failed check does not leave the handler pointing at a catcher
    // that dies with this scope.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    if (value.isEmpty())
        QVERIFY(catcher.urls.isEmpty());
    else
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl(value)});
}

// The agreement row as the pupil sees it in the font in use: the check box's
// text and the two links each show whole, none lies over the next, and a
// click at each one's screen point reaches it.
void TestZorvInstall::agreementRowTakesClicks()
{
    const QString agreement = QStringLiteral("http://127.0.0.1:9/article/termService-row");
    const QString privacy = QStringLiteral("http://127.0.0.1:9/article/privacyRights-row");
    QTemporaryDir dir;
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    // The guard unsets the handler on every way out, a failed check's early return included.
    const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); });
    zorvInstall window(nullptr, makePackage(dir, nullptr, {{"zorvProtocol", agreement}, {"zorvPrivacy", privacy}}));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    auto check = child<QCheckBox>(&window, "checkBox_Linse");
    auto protocolLink = child<QPushButton>(&window, "BtnProtocol");
    auto privacyLink = child<QPushButton>(&window, "BtnPrivacy");
    // Maps a widget to its rectangle in window coordinates, so widgets with different parents can
    // be compared.
    const auto inWindow = [&window](QWidget *widget) { return QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size()); };
    QVERIFY2(check->width() >= check->sizeHint().width(),
             qPrintable(QStringLiteral("%1 < %2").arg(check->width()).arg(check->sizeHint().width())));
    for (QPushButton *link : {protocolLink, privacyLink})
        QVERIFY(link->width() >= link->fontMetrics().horizontalAdvance(link->text()));
    QVERIFY2(!inWindow(check).intersects(inWindow(protocolLink)),
             qPrintable(QStringLiteral("check box ends at %1, link starts at %2")
                            .arg(inWindow(check).right()).arg(inWindow(protocolLink).left())));
    QVERIFY(!inWindow(protocolLink).intersects(inWindow(privacyLink)));
    QVERIFY(window.rect().contains(inWindow(privacyLink)));

    // The last character of the check box's text is the check box's own.
    const QPoint textEnd = check->mapToGlobal(QPoint(check->sizeHint().width() - 3, check->height() / 2));
    QTRY_COMPARE(QApplication::widgetAt(textEnd), static_cast<QWidget *>(check));
    // Sent through the window at that screen point, as a pupil's click would be, and it must tick
    // the box.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, window.mapFromGlobal(textEnd));
    QTRY_VERIFY(check->isChecked());

    // Each link, clicked where it shows, must add exactly its own URL, in order.
    QVERIFY(clickAtScreenPoint(protocolLink));
    QTRY_COMPARE(catcher.urls, QList<QUrl>{QUrl(agreement)});
    QVERIFY(clickAtScreenPoint(privacyLink));
    QTRY_COMPARE(catcher.urls, (QList<QUrl>{QUrl(agreement), QUrl(privacy)}));
}

// SltDownloadProgress is called with an empty second argument: 150 then shows as 99, while 40
// shows as 40.
void TestZorvInstall::progressShown_data()
{
    QTest::addColumn<int>("progress");
    QTest::addColumn<int>("shown");
    QTest::newRow("beyond 100 without the marker") << 150 << 99;
    QTest::newRow("under way") << 40 << 40;
}

void TestZorvInstall::progressShown()
{
    QFETCH(int, progress);
    QFETCH(int, shown);
    QTemporaryDir dir;
    zorvInstall window(nullptr, makePackage(dir, nullptr));
    window.SltDownloadProgress(progress, QString());
    auto bar = child<QProgressBar>(&window, "progBarInstall");
    QCOMPARE(bar->value(), shown);
    // The bar's text carries the same number as its value.
    QCOMPARE(bar->format(), QStringLiteral("正在安装   %1%").arg(shown));
}

// The manifest route is replaced by a copy delayed 1.5 s, so the installing state lasts long
// enough to be checked and photographed.
void TestZorvInstall::installsAndShowsEachState()
{
    UpdateSite site;
    QVERIFY(site.isValid());
    site.addFile(QStringLiteral("kavolo.exe"), randomBytes(20000));
    site.addFile(QStringLiteral("sub/x.so"), randomBytes(3000));
    const QByteArray manifest = site.publish();
    // A slow manifest keeps the window in its installing state for the picture.
    SchoolRoute slow;
    slow.path = site.manifestPath();
    slow.reply = SchoolReply::text(manifest, "text/xml");
    slow.reply.delayMs = 1500;
    site.server().setRoute(slow);

    QTemporaryDir dir;
    const QString package = makePackage(dir, &site);
    // A file in the package's platforms folder must also end up in the install folder, beside the
    // downloaded files.
    writeFile(QDir(package).filePath(QStringLiteral("platforms/libq.so")), "platform plugin");
    zorvInstall window(nullptr, package);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    child<QLineEdit>(&window, "lineEdit_Path")->setText(dir.filePath(QStringLiteral("inst")));
    child<QCheckBox>(&window, "checkBox_Linse")->click();
    child<QPushButton>(&window, "pushButton")->click();

    // The installer installs into a zorv folder under the chosen one.
    const QString installDir = dir.filePath(QStringLiteral("inst/zorv"));
    QCOMPARE(window.installPath(), installDir);
    // The installing state shrinks the window to 769×345, shows the bar and hides the install
    // button and the agreement box.
    QCOMPARE(window.size(), QSize(769, 345));
    QVERIFY(child<QProgressBar>(&window, "progBarInstall")->isVisible());
    QVERIFY(!child<QPushButton>(&window, "pushButton")->isVisible());
    QVERIFY(!child<QCheckBox>(&window, "checkBox_Linse")->isVisible());
    QCOMPARE(child<QLabel>(&window, "label_2")->text(), QStringLiteral("正在安装"));
    // Posted events are flushed so the screenshot shows the state just set.
    QVERIFY(flushPostedEvents());
    QVERIFY(saveScreenshot(&window, QStringLiteral("installer-installing")));

    // Installing is done when the status label shows the completion text, within 30 s.
    QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(&window, "label_2")->text(), QStringLiteral("安装完成"), 30000);
    auto button = child<QPushButton>(&window, "pushButton");
    QVERIFY(button->isVisible());
    QVERIFY(button->isEnabled());
    QCOMPARE(button->text(), QStringLiteral("欢迎新同学"));
    QVERIFY(!child<QProgressBar>(&window, "progBarInstall")->isVisible());
    QVERIFY(child<QLabel>(&window, "label_MoveSuc")->isVisible());
    QVERIFY(!child<QLabel>(&window, "label_Move")->isVisible());
    QVERIFY(flushPostedEvents());
    QVERIFY(saveScreenshot(&window, QStringLiteral("installer-done")));

    // kavolo.exe from the site is installed as kavolo, compared with the bytes the site served.
    QCOMPARE(readFile(installDir + QStringLiteral("/kavolo")), site.served(QStringLiteral("kavolo.exe")));
    QCOMPARE(readFile(installDir + QStringLiteral("/platforms/libq.so")), QByteArray("platform plugin"));
    QVERIFY(QFileInfo::exists(installDir + QStringLiteral("/uninstall.txt")));
    QCOMPARE(zorv::launcher::entryProgram(zorv::launcher::applicationsEntry()), installDir + QStringLiteral("/kavolo"));

    QString text;
    // Armed before the click because the completion box the welcome button raises is modal.
    answerBox(&text);
    button->click();
    QCOMPARE(text, QStringLiteral("Vantrel在线安装完成，请在桌面双击快捷图标启动。"));
    // The entries live in the shared temporary home, so they are removed before the failure test,
    // which expects none.
    QFile::remove(zorv::launcher::applicationsEntry());
    QFile::remove(zorv::launcher::desktopEntry());
}

// A 500 reply for the manifest must end in the failure box and failed status, with no launcher
// entry, desktop entry or uninstall.txt made.
void TestZorvInstall::failedManifestEndsInFailedState()
{
    UpdateSite site;
    SchoolRoute broken = SchoolRoute::json(site.manifestPath(), QJsonObject{}, 500);
    site.server().setRoute(broken);

    QTemporaryDir dir;
    zorvInstall window(nullptr, makePackage(dir, &site));
    window.show();
    child<QLineEdit>(&window, "lineEdit_Path")->setText(dir.filePath(QStringLiteral("inst")));
    child<QCheckBox>(&window, "checkBox_Linse")->click();
    QString text;
    // Armed before the click because the failure box is modal and may come up at any point during
    // the install.
    answerBox(&text);
    child<QPushButton>(&window, "pushButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(text, QStringLiteral("Vantrel在线安装失败，请检查网络后重新安装。"), 30000);
    QCOMPARE(child<QLabel>(&window, "label_2")->text(), QStringLiteral("安装失败"));
    QVERIFY(!QFileInfo::exists(zorv::launcher::applicationsEntry()));
    QVERIFY(!QFileInfo::exists(zorv::launcher::desktopEntry()));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("inst/zorv/uninstall.txt"))));
}

QTEST_MAIN(TestZorvInstall)
#include "tst_zorvinstall.moc"
