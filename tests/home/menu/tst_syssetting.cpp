// The settings dialog on a real X display: what it loads and stores, the
// folder picker, the link line and the update check, with a screenshot.
#include "context/servercontext.h"
#include "core/schoolhosts.h"
#include "core/settingskeys.h"
#include "dialogtesthelpers.h"
#include "home/syssettingdialog.h"
#include "menutesthelpers.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolserver.h"
#include "testsupport.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace kavolo::test;
using zorv::ServerContext;
using zorv::SysSettingDialog;

// Each test builds a fresh SysSettingDialog against the shared ServerContext. init() puts
// autoLive, player and the download path back to known values first, so no row sees another row's
// choices. m_stored.take() is read as the "key=value" writes made since the previous take, so a
// test drains it right before the step it checks.
class TestSysSetting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void updateChoice_data();
    void updateChoice();
    void playLine_data();
    void playLine();
    void pickedFolderStoredAtOk();
    void pickedFolderDroppedAtCancel();
    void cancelledPickerKeepsLabel();
    void linkLine_data();
    void linkLine();
    void checkUpdateOpensPrompt();
    void versionLine();

private:
    // Finds a radio button by object name. The result is null when the dialog has no radio button
    // of that name.
    QRadioButton *radio(SysSettingDialog &dialog, const char *name)
    {
        return dialog.findChild<QRadioButton *>(QLatin1String(name));
    }
    QLabel *label(SysSettingDialog &dialog, const char *name) { return dialog.findChild<QLabel *>(QLatin1String(name)); }
    // Reads the download path from the context's settings rather than from the dialog, so it shows
    // what the dialog actually stored.
    QString downloadPath() const
    {
        return ServerContext::instance()->m_settings->value(zorv::SettingsKey::kDownloadPath).toString();
    }
    // Runs the dialog; the picker (when `pick` is set) gets `folder`, then `finish` is clicked.
    void runWithPick(SysSettingDialog &dialog, const QString &folder, const char *finish);

    // Local school server. Its conf JSON feeds the context's hosts and the link line's expected
    // URL.
    SchoolServer m_server;
    StoredSettings m_stored;
    // URLs the dialog asked the desktop to open; cleared before each test.
    UrlLog m_urls;
    // Folder handed to the picker. Its path has no trailing slash; the dialog adds one when
    // storing.
    QTemporaryDir m_folder;
};

// The order matters here: the settings file is removed before initSettings, so the defaults
// checked below are freshly written and not left over from a run.
void TestSysSetting::initTestCase()
{
    m_stored.install();
    // Every run starts from the settings of a new installation, not from what
    // an earlier run left in the program folder.
    QFile::remove(zorv::settingsFilePath());
    QVERIFY(!QFile::exists(zorv::settingsFilePath()));
    QVERIFY(m_server.listen());
    for (const SchoolRoute &route : SchoolConf::defaultRoutes())
        m_server.setRoute(route);
    ServerContext *context = ServerContext::instance();
    // The defaults are written, and logging is on by default.
    QVERIFY(context->initSettings());
    QCOMPARE(configValue(QStringLiteral("log")), QStringLiteral("true"));
    QCOMPARE(configValue(QStringLiteral("autoLive")), QStringLiteral("1"));
    QCOMPARE(configValue(QStringLiteral("sound")), QStringLiteral("100"));
    QCOMPARE(configValue(QStringLiteral("rate")), QStringLiteral("2"));
    QCOMPARE(configValue(QStringLiteral("player")), QStringLiteral("0"));
    // The context's school hosts come from the local server's conf, the same conf that linkLine
    // compares the ClientDown link against.
    zorv::setSchoolHostsFromConfig(m_server.confJson());
}

// m_confJson is reloaded for every test because linkLine's "no ClientDown" row blanks ClientDown
// in the context's copy. The final take() drops the writes made by this setup, so tests compare
// only their own.
void TestSysSetting::init()
{
    ServerContext::instance()->m_confJson = m_server.confJson();
    ServerContext::instance()->setDownloadPath(QStringLiteral("/old/place/"));
    setConfigValue(QStringLiteral("autoLive"), QStringLiteral("1"));
    setConfigValue(QStringLiteral("player"), QStringLiteral("0"));
    m_stored.take();
    m_urls.urls.clear();
}

// Only a stored "1" selects the automatic button. Any other value, including none, selects
// "message me" and makes the constructor itself write autoLive=2. For example, row "0" ends as "2"
// even though the dialog is cancelled.
void TestSysSetting::updateChoice_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<QStringList>("openingWrites");
    QTest::newRow("1") << QStringLiteral("1") << true << QStringList();
    QTest::newRow("0") << QStringLiteral("0") << false << QStringList{QStringLiteral("autoLive=2")};
    QTest::newRow("2") << QStringLiteral("2") << false << QStringList{QStringLiteral("autoLive=2")};
    QTest::newRow("missing") << QString() << false << QStringList{QStringLiteral("autoLive=2")};
}

void TestSysSetting::updateChoice()
{
    QFETCH(QString, stored);
    QFETCH(bool, automatic);
    QFETCH(QStringList, openingWrites);
    setConfigValue(QStringLiteral("autoLive"), stored);
    // Drains the write done just above, so the next take() holds only what the dialog's
    // constructor wrote.
    m_stored.take();
    SysSettingDialog dialog;
    QCOMPARE(radio(dialog, "autoUpdateBtn")->isChecked(), automatic);
    QCOMPARE(radio(dialog, "msgMeBtn")->isChecked(), !automatic);
    QCOMPARE(m_stored.take(), openingWrites);
    // Cancel stores nothing more; what the opening wrote stays.
    const int result = execAnswering(&dialog, [](QWidget *d) { clickChild(d, "BtnCancel"); });
    QCOMPARE(result, int(QDialog::Rejected));
    QVERIFY(m_stored.take().isEmpty());
    // After cancel, the stored value is "1" or the "2" the opening wrote, never the original "0"
    // or an empty value.
    QCOMPARE(configValue(QStringLiteral("autoLive")), automatic ? QStringLiteral("1") : QStringLiteral("2"));
}

// Only "0" selects radioBtn_QtAv. "1", the unknown "x" and a missing value all select the other
// button, and Ok then stores "1".
void TestSysSetting::playLine_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("lineOne");
    QTest::addColumn<QString>("storedAtOk");
    QTest::newRow("0") << QStringLiteral("0") << true << QStringLiteral("0");
    QTest::newRow("1") << QStringLiteral("1") << false << QStringLiteral("1");
    QTest::newRow("x") << QStringLiteral("x") << false << QStringLiteral("1");
    QTest::newRow("missing") << QString() << false << QStringLiteral("1");
}

void TestSysSetting::playLine()
{
    QFETCH(QString, stored);
    QFETCH(bool, lineOne);
    QFETCH(QString, storedAtOk);
    setConfigValue(QStringLiteral("player"), stored);
    SysSettingDialog dialog;
    QCOMPARE(radio(dialog, "radioBtn_QtAv")->isChecked(), lineOne);
    QCOMPARE(radio(dialog, "radioBtn_MixPlayer")->isChecked(), !lineOne);
    m_stored.take();
    execAnswering(&dialog, [](QWidget *d) { clickChild(d, "BtnOk"); });
    // Ok writes autoLive and then player, in that order. autoLive is "1" because init stored it
    // and the dialog showed the automatic choice.
    QCOMPARE(m_stored.take(), (QStringList{QStringLiteral("autoLive=1"), QStringLiteral("player=") + storedAtOk}));
    QCOMPARE(configValue(QStringLiteral("player")), storedAtOk);
    // No folder was picked: none stored, the folder handed back unchanged.
    QCOMPARE(downloadPath(), QStringLiteral("/old/place/"));
}

// The answer for the picker is registered before the button that opens it is clicked. An empty
// folder rejects the picker; otherwise the folder is chosen and accepted. The screenshot is taken
// while the label already shows the pick, and only then is `finish` clicked.
void TestSysSetting::runWithPick(SysSettingDialog &dialog, const QString &folder, const char *finish)
{
    bool pickerSeen = false;
    execAnswering(&dialog, [&](QWidget *d) {
        answerNextModal([&](QWidget *modal) {
            auto picker = qobject_cast<QFileDialog *>(modal);
            QVERIFY(picker);
            pickerSeen = true;
            QCOMPARE(picker->windowTitle(), QStringLiteral("选择下载的存储目录"));
            QCOMPARE(picker->fileMode(), QFileDialog::Directory);
            QVERIFY(picker->testOption(QFileDialog::ShowDirsOnly));
            QCOMPARE(picker->parentWidget(), d);
            if (folder.isEmpty()) {
                picker->reject();
            } else {
                picker->setDirectory(folder);
                static_cast<QDialog *>(picker)->accept();
            }
        });
        clickChild(d, "downloadPathSettingBtn");
        if (!folder.isEmpty())
            QCOMPARE(label(dialog, "downloadPath")->text(), folder + QLatin1Char('/'));
        QVERIFY(saveDialogShot(d, QStringLiteral("menu-settings")));
        clickChild(d, finish);
    });
    // Fails the test if clicking the button never brought up a modal file dialog.
    QVERIFY(pickerSeen);
}

// The label and m_szDownloadPath are preset to the same path that init stored, so the dialog's
// state matches the settings before the pick.
void TestSysSetting::pickedFolderStoredAtOk()
{
    SysSettingDialog dialog;
    dialog.setDownloadPathText(QStringLiteral("/old/place/"));
    dialog.m_szDownloadPath = QStringLiteral("/old/place/");
    runWithPick(dialog, m_folder.path(), "BtnOk");
    // m_szSelectDir keeps the picked path as given. m_szDownloadPath and the stored setting carry
    // the added slash.
    QCOMPARE(dialog.m_szSelectDir, m_folder.path());
    QCOMPARE(dialog.m_szDownloadPath, m_folder.path() + QLatin1Char('/'));
    QCOMPARE(downloadPath(), m_folder.path() + QLatin1Char('/'));
}

// The pick changes the label, but Cancel leaves both the dialog's path and the stored setting at
// the old value.
void TestSysSetting::pickedFolderDroppedAtCancel()
{
    SysSettingDialog dialog;
    dialog.setDownloadPathText(QStringLiteral("/old/place/"));
    dialog.m_szDownloadPath = QStringLiteral("/old/place/");
    runWithPick(dialog, m_folder.path(), "BtnCancel");
    QCOMPARE(dialog.m_szDownloadPath, QStringLiteral("/old/place/"));
    QCOMPARE(downloadPath(), QStringLiteral("/old/place/"));
}

// A rejected picker changes nothing, even when the dialog is then closed with Ok.
void TestSysSetting::cancelledPickerKeepsLabel()
{
    SysSettingDialog dialog;
    dialog.setDownloadPathText(QStringLiteral("/old/place/"));
    dialog.m_szDownloadPath = QStringLiteral("/old/place/");
    runWithPick(dialog, QString(), "BtnOk");
    QCOMPARE(label(dialog, "downloadPath")->text(), QStringLiteral("/old/place/"));
    QVERIFY(dialog.m_szSelectDir.isEmpty());
    QCOMPARE(dialog.m_szDownloadPath, QStringLiteral("/old/place/"));
    QCOMPARE(downloadPath(), QStringLiteral("/old/place/"));
}

// Only a left click opens the link; a right click opens nothing. With ClientDown blank, the opened
// URL's path is "/client-download".
void TestSysSetting::linkLine_data()
{
    QTest::addColumn<bool>("configured");
    QTest::addColumn<int>("buttonNumber");
    QTest::addColumn<bool>("opens");
    QTest::newRow("left") << true << int(Qt::LeftButton) << true;
    QTest::newRow("right") << true << int(Qt::RightButton) << false;
    QTest::newRow("left, no ClientDown") << false << int(Qt::LeftButton) << true;
}

void TestSysSetting::linkLine()
{
    QFETCH(bool, configured);
    QFETCH(int, buttonNumber);
    const auto button = Qt::MouseButton(buttonNumber);
    QFETCH(bool, opens);
    if (!configured)
        ServerContext::instance()->m_confJson.insert(QStringLiteral("ClientDown"), QString());
    SysSettingDialog dialog;
    // The dialog is shown and exposed so that the mouse events reach the label.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QLabel *link = label(dialog, "label_Down");
    QVERIFY(link->text().contains(QStringLiteral("若更新失败请前往")));
    // Press and release are both sent at the label's centre.
    QTest::mousePress(link, button, Qt::NoModifier, link->rect().center());
    QTest::mouseRelease(link, button, Qt::NoModifier, link->rect().center());
    if (!opens) {
        QVERIFY(m_urls.urls.isEmpty());
        return;
    }
    QCOMPARE(m_urls.urls.size(), 1);
    const QUrl url(m_urls.urls.first());
    if (configured)
        QCOMPARE(url, QUrl(m_server.confJson().value(QStringLiteral("ClientDown")).toString()));
    else
        QCOMPARE(url.path(), QStringLiteral("/client-download"));
}

// prompts() counts top-level windows whose class is zorv::AboutDialog. The modal answered is the
// prompt's notice, so exactly one prompt must exist at that moment. When the click returns, none
// may remain. The 20000 ms wait leaves room for the prompt's own update check.
void TestSysSetting::checkUpdateOpensPrompt()
{
    SysSettingDialog dialog;
    bool promptSeen = false;
    bool promptGone = false;
    const auto prompts = [] {
        int count = 0;
        for (QWidget *window : QApplication::topLevelWidgets())
            count += QString::fromLatin1(window->metaObject()->className()) == QLatin1String("zorv::AboutDialog");
        return count;
    };
    execAnswering(&dialog, [&](QWidget *d) {
        // The prompt runs its own check; with no newer version on the update
        // server it says so in its notice, which is answered here.
        answerNextModal([&](QWidget *modal) {
            promptSeen = prompts() == 1;
            // Closes the notice with Rejected.
            static_cast<QDialog *>(modal)->done(QDialog::Rejected);
        }, 20000);
        clickChild(d, "updateBtn");
        promptGone = prompts() == 0;
        // The settings dialog stays behind the prompt.
        QVERIFY(d->isVisible());
        clickChild(d, "BtnCancel");
    });
    QVERIFY(promptSeen);
    QVERIFY(promptGone);
}

void TestSysSetting::versionLine()
{
    SysSettingDialog dialog;
    const QString version = ServerContext::instance()->getShowVersion();
    QVERIFY(!version.isEmpty());
    // label_5 shows "当前版本：V" followed by the context's display version.
    QCOMPARE(label(dialog, "label_5")->text(), QStringLiteral("当前版本：V") + version);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Vantrel"));
}

QTEST_MAIN(TestSysSetting)
#include "tst_syssetting.moc"
