// The home window's account corner on a real X display with the local school
// server: the close prompt and the tray, the settings entry's conf.json
// update, the account switch, help and feedback, the about window, the device
// check, the pupil's name and photo, the app-download pop-up and the
// default-password notice. The exit itself runs in the process tests
// (tst_menuroad), since it ends the program.
#include "browsertestmain.h"
#include "cefview/ccefmanager.h"
#include "common/maskwidget.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "core/schoolhosts.h"
#include "core/settingskeys.h"
#include "dialogtesthelpers.h"
#include "home/aboutusform.h"
#include "home/closemsgform.h"
#include "home/erwermawnd.h"
#include "home/homewidget.h"
#include "home/qconfirmpwddlg.h"
#include "home/qtloginform.h"
#include "home/trayprobe.h"
#include "include/proinclude/qhttpclient.h"
#include "live/livecheckdialog.h"
#include "menutesthelpers.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolserver.h"
#include "services/qpingserver.h"
#include "testsupport.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QFileDialog>
#include <QImage>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

using namespace kavolo::test;
using zorv::HomeWidget;
using zorv::ServerContext;

namespace {

// init puts this token into the login storage; requests to the school's own host must carry it
// unchanged as Authorization.
const QString kToken = QStringLiteral("TOK");
const QString kConfirmPwd = QStringLiteral("/api/student/confirmPwd");
const QString kSetDefaultPwd = QStringLiteral("/api/student/setDefaultPwd");
const QString kAppUrl = QStringLiteral("/api/home/sidebar/appDownLoad");
const QString kAppPicture = QStringLiteral("/pictures/app.png");
const QString kAvatar = QStringLiteral("/pictures/avatar.png");

// Installed as the tray probe in initTestCase, so a test can make HomeWidget behave as if there
// were no system tray; init sets it back to true.
bool g_trayAvailable = true;
bool fakeTray()
{
    return g_trayAvailable;
}

// The program keeps conf.json, log.txt and Theme/studentphoto.png beside the executable, so the
// tests read and remove them here.
QString programFile(const QString &name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

// Builds the confirmPwd reply: an undefined isConfirm leaves is_confirm out of data altogether,
// and fail makes the server close the connection instead. For example, pwdConfirmRoute("0")
// answers {"status_code":200,"data":{"is_confirm":"0"}}.
SchoolRoute pwdConfirmRoute(const QJsonValue &isConfirm, bool fail = false)
{
    QJsonObject data;
    if (!isConfirm.isUndefined())
        data.insert(QStringLiteral("is_confirm"), isConfirm);
    SchoolRoute route = SchoolRoute::json(kConfirmPwd, QJsonObject{{QStringLiteral("status_code"), 200},
                                                                   {QStringLiteral("data"), data}});
    if (fail)
        route.reply.failure = SchoolReply::Failure::Close;
    return route;
}

} // namespace

// Each test gets its window from openHome and cleanup deletes it, so every test starts from a
// fresh HomeWidget built by ServerContext.
class TestHomeMenu : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void closePromptWithoutBlocking();
    void minimiseToTray_data();
    void minimiseToTray();
    void trayActivation_data();
    void trayActivation();
    void trayMenu();
    void promptCloseButtonSendsNothing();
    void settingsStoreDownloadDir_data();
    void settingsStoreDownloadDir();
    void accountSwitch_data();
    void accountSwitch();
    void helpAndFeedback();
    void aboutIsOneWindow();
    void deviceCheckRunsPing();
    void maskedName_data();
    void maskedName();
    void photo();
    void photoNotReceived_data();
    void photoNotReceived();
    void appPopup();
    void appPopupRetriesAfterFailure();
    void appUrlRefusedAsksNoPicture();
    void noticeShownOnce();
    void noNotice_data();
    void noNotice();
    void noConfirmAddressNoRequest();

private:
    HomeWidget *openHome();
    void closeHome();
    QString downloadDirInConf() const;

    SchoolServer m_school;
    ServerContext *m_context = nullptr;
    // The conf as loaded by initOnLineEnv; init and settingsStoreDownloadDir copy it back after
    // tests that change it.
    QJsonObject m_conf;
    // Its urls list is compared with the help and feedback addresses after those menu signals
    // fire; init empties it.
    UrlLog m_urls;
    // Serves as the folder chosen in the file picker by settingsStoreDownloadDir.
    QTemporaryDir m_folder;
};

// The probe is installed before any HomeWidget exists. writeConf saves conf.json for this server
// before initOnLineEnv loads it, and a login form is made up front because accountSwitch expects
// one to be replaced.
void TestHomeMenu::initTestCase()
{
    zorv::trayAvailableProbe() = &fakeTray;
    QVERIFY(m_school.listen());
    QVERIFY(m_school.writeConf());
    m_context = ServerContext::instance();
    QVERIFY(m_context->initOnLineEnv());
    m_conf = m_context->m_confJson;
    m_context->m_loginWidget = new zorv::QtLoginForm;
}

void TestHomeMenu::init()
{
    // Routes are rebuilt from scratch each time: the defaults, plus an app-URL reply whose value
    // points at the picture route on the same server.
    m_school.clearRoutes();
    for (const SchoolRoute &route : SchoolConf::defaultRoutes())
        m_school.setRoute(route);
    m_school.setRoute(SchoolRoute::json(kAppUrl, QJsonObject{{QStringLiteral("status_code"), 200},
                                                             {QStringLiteral("data"),
                                                              QJsonObject{{QStringLiteral("value"),
                                                                           m_school.url(kAppPicture)}}}}));
    SchoolRoute picture;
    picture.path = kAppPicture;
    // A 300x300 dark green PNG served as the app picture.
    picture.reply = SchoolReply::text(pngBytes(Qt::darkGreen, QSize(300, 300)), "image/png");
    m_school.setRoute(picture);
    m_context->m_confJson = m_conf;
    m_context->m_loginStorage.user.user_access_token = kToken;
    m_context->m_loginStorage.user.mobile = QStringLiteral("13800000000");
    m_context->m_loginStorage.user.student_name = QStringLiteral("小明");
    m_context->m_loginStorage.user.student_avatar = QString();
    // The photo path and file are cleared so the photo tests see only what the current window
    // saves.
    m_context->m_photoPath.clear();
    QFile::remove(programFile(QStringLiteral("Theme/studentphoto.png")));
    g_trayAvailable = true;
    m_urls.urls.clear();
    m_school.clearRequests();
}

void TestHomeMenu::cleanup()
{
    closeHome();
}

// getHomeWidget hands back the context's window, building it if needed. A window that is slow to
// be exposed only logs a warning, and the test's own checks decide.
HomeWidget *TestHomeMenu::openHome()
{
    HomeWidget *home = m_context->getHomeWidget();
    home->show();
    if (!QTest::qWaitForWindowExposed(home))
        qWarning("home window not exposed");
    return home;
}

// The check after delete shows that the context's pointer is cleared when the window goes, so the
// next openHome builds a new one. Deleting a null pointer does nothing, so calling this twice is
// harmless.
void TestHomeMenu::closeHome()
{
    delete m_context->m_homeWidget;
    QVERIFY(!m_context->m_homeWidget);
}

// Reads conf.json from disk rather than the context's copy, so it shows what was actually saved.
QString TestHomeMenu::downloadDirInConf() const
{
    return QJsonDocument::fromJson(readFile(programFile(QStringLiteral("conf.json"))))
        .object()
        .value(QStringLiteral("DownloadDir"))
        .toString();
}

void TestHomeMenu::closePromptWithoutBlocking()
{
    HomeWidget *home = openHome();
    // Returns at once: the prompt is not run modally by the close.
    QVERIFY(!home->close());
    QVERIFY(home->isVisible());
    QVERIFY(home->m_closeForm);
    QVERIFY(home->m_closeForm->isVisible());
    QCOMPARE(home->m_closeForm->windowModality(), Qt::ApplicationModal);
    QCOMPARE(home->m_closeForm->findChild<QLabel *>(QStringLiteral("label_2"))->text(), QStringLiteral("关闭提示"));
    // The same prompt at the next request.
    zorv::CloseMsgForm *first = home->m_closeForm;
    home->handleClose();
    QCOMPARE(home->m_closeForm, first);
}

void TestHomeMenu::minimiseToTray_data()
{
    QTest::addColumn<bool>("tray");
    QTest::newRow("with a tray") << true;
    QTest::newRow("without a tray") << false;
}

// After BtnOk the tray icon shows in both rows. With a tray the window hides; without one it is
// only minimised and stays visible, so the user can still reach it.
void TestHomeMenu::minimiseToTray()
{
    QFETCH(bool, tray);
    g_trayAvailable = tray;
    HomeWidget *home = openHome();
    QVERIFY(!home->m_trayIcon->isVisible());
    home->handleClose();
    clickChild(home->m_closeForm, "BtnOk");
    QVERIFY(!home->m_closeForm->isVisible());
    QVERIFY(home->m_trayIcon->isVisible());
    if (tray) {
        QVERIFY(!home->isVisible());
    } else {
        QTRY_VERIFY(home->isMinimized());
        QVERIFY(home->isVisible());
    }
}

// Context-menu and middle clicks leave the window minimised; double-click and trigger restore and
// activate it.
void TestHomeMenu::trayActivation_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("restores");
    QTest::newRow("context menu 1") << int(QSystemTrayIcon::Context) << false;
    QTest::newRow("double click 2") << int(QSystemTrayIcon::DoubleClick) << true;
    QTest::newRow("trigger 3") << int(QSystemTrayIcon::Trigger) << true;
    QTest::newRow("middle click 4") << int(QSystemTrayIcon::MiddleClick) << false;
}

void TestHomeMenu::trayActivation()
{
    QFETCH(int, reason);
    QFETCH(bool, restores);
    HomeWidget *home = openHome();
    home->showMinimized();
    QTRY_VERIFY(home->isMinimized());
    // Emitting activated directly stands in for a click on the tray icon.
    emit home->m_trayIcon->activated(QSystemTrayIcon::ActivationReason(reason));
    if (restores) {
        QVERIFY(home->isVisible());
        QVERIFY(!home->isMinimized());
        QTRY_VERIFY(home->isActiveWindow());
    } else {
        // What the activation queued has run.
        QVERIFY(kavolo::test::flushPostedEvents());
        QVERIFY(home->isMinimized());
    }
}

void TestHomeMenu::trayMenu()
{
    HomeWidget *home = openHome();
    QCOMPARE(home->m_trayIcon->toolTip(), QStringLiteral("Vantrel网校"));
    QMenu *menu = home->m_trayIcon->contextMenu();
    QVERIFY(menu);
    const QList<QAction *> actions = menu->actions();
    QCOMPARE(actions.size(), 3);
    QCOMPARE(actions.at(0)->text(), QStringLiteral("显示主界面"));
    QVERIFY(actions.at(1)->isSeparator());
    QCOMPARE(actions.at(2)->text(), QStringLiteral("退出"));
    home->hide();
    // Triggering the first entry brings back the hidden window; the last entry is not triggered
    // here.
    actions.at(0)->trigger();
    QVERIFY(home->isVisible());
}

// BtnClose dismisses the prompt without acting, even with the quit choice picked: the window stays
// up and no tray icon appears. The choice is still checked on the next request because the same
// form is reused, and the final click closes the prompt again.
void TestHomeMenu::promptCloseButtonSendsNothing()
{
    HomeWidget *home = openHome();
    home->handleClose();
    auto quit = home->m_closeForm->findChild<QRadioButton *>(QStringLiteral("rdBtnClose"));
    quit->setChecked(true);
    QVERIFY(saveDialogShot(home->m_closeForm, QStringLiteral("menu-home-close-prompt")));
    clickChild(home->m_closeForm, "BtnClose");
    QVERIFY(!home->m_closeForm->isVisible());
    QVERIFY(home->isVisible());
    QVERIFY(!home->m_trayIcon->isVisible());
    home->handleClose();
    QVERIFY(quit->isChecked());
    clickChild(home->m_closeForm, "BtnClose");
}

void TestHomeMenu::settingsStoreDownloadDir_data()
{
    QTest::addColumn<QString>("finish");
    QTest::newRow("OK") << QStringLiteral("BtnOk");
    QTest::newRow("Cancel") << QStringLiteral("BtnCancel");
}

void TestHomeMenu::settingsStoreDownloadDir()
{
    QFETCH(QString, finish);
    // The old folder is set both in the settings and in conf.json, so a change shows up in either
    // place; before is the file as saved then.
    m_context->setDownloadPath(QStringLiteral("/old/place/"));
    m_context->m_confJson.insert(QStringLiteral("DownloadDir"), QStringLiteral("/old/place/"));
    m_context->saveConfJson();
    const QJsonObject before = QJsonDocument::fromJson(readFile(programFile(QStringLiteral("conf.json")))).object();
    HomeWidget *home = openHome();
    const QString folder = m_folder.path();
    // The inner answerNextModal is registered before the browse button is clicked, so it answers
    // the file picker that the settings dialog opens modally.
    answerNextModal([&](QWidget *settings) {
        QCOMPARE(QString::fromLatin1(settings->metaObject()->className()), QStringLiteral("zorv::SysSettingDialog"));
        QCOMPARE(settings->findChild<QLabel *>(QStringLiteral("downloadPath"))->text(), QStringLiteral("/old/place/"));
        answerNextModal([&](QWidget *picker) {
            auto dialog = qobject_cast<QFileDialog *>(picker);
            QVERIFY(dialog);
            dialog->setDirectory(folder);
            static_cast<QDialog *>(dialog)->accept();
        });
        clickChild(settings, "downloadPathSettingBtn");
        clickChild(settings, finish.toLatin1().constData());
    });
    home->handleSystemSetting();
    const QJsonObject after = QJsonDocument::fromJson(readFile(programFile(QStringLiteral("conf.json")))).object();
    if (finish == QLatin1String("BtnOk")) {
        // The saved folder gains a trailing slash: picking "/tmp/x" stores "/tmp/x/".
        QCOMPARE(after.value(QStringLiteral("DownloadDir")).toString(), folder + QLatin1Char('/'));
        QCOMPARE(m_context->m_settings->value(zorv::SettingsKey::kDownloadPath).toString(), folder + QLatin1Char('/'));
        // Putting the old DownloadDir back must give the earlier snapshot, so no other key was
        // changed.
        QJsonObject rest = after;
        rest.insert(QStringLiteral("DownloadDir"), QStringLiteral("/old/place/"));
        QCOMPARE(rest, before);
    } else {
        // Cancel leaves both the file and the settings untouched, even though a folder was picked.
        QCOMPARE(after, before);
        QCOMPARE(m_context->m_settings->value(zorv::SettingsKey::kDownloadPath).toString(), QStringLiteral("/old/place/"));
    }
    // conf.json is written back so later tests start from the original file.
    m_context->m_confJson = m_conf;
    m_context->saveConfJson();
}

void TestHomeMenu::accountSwitch_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("是") << true;
    QTest::newRow("否") << false;
}

void TestHomeMenu::accountSwitch()
{
    QFETCH(bool, yes);
    HomeWidget *home = openHome();
    QPointer<zorv::QtLoginForm> formerLogin = m_context->m_loginWidget;
    QString question;
    // The question is gathered from every label's text, so the check does not depend on which
    // label holds it.
    answerNextModal([&](QWidget *dialog) {
        for (QLabel *label : dialog->findChildren<QLabel *>())
            question += label->text();
        clickChild(dialog, yes ? "okPushBtn" : "cancelPushBtn");
    });
    home->handleShiftAccount();
    QVERIFY(question.contains(QStringLiteral("是否要退出当前账号，切换其他账号吗？")));
    // Yes hides the home window, deletes the former login form (the QPointer turns null) and shows
    // a new one; No keeps the same form.
    if (yes) {
        QVERIFY(!home->isVisible());
        QVERIFY(!formerLogin);
        QVERIFY(m_context->m_loginWidget);
        QVERIFY(m_context->m_loginWidget->isVisible());
    } else {
        QVERIFY(home->isVisible());
        QCOMPARE(m_context->m_loginWidget, formerLogin.data());
    }
}

void TestHomeMenu::helpAndFeedback()
{
    HomeWidget *home = openHome();
    // The signals are emitted directly; each opens its address from the conf, and they are
    // recorded in that order.
    emit home->m_menuEx.SigBtnHelpcenter();
    emit home->m_menuEx.SigBtnFeedback();
    QCOMPARE(m_urls.urls, (QStringList{QUrl(m_conf.value(QStringLiteral("Helpcenter")).toString()).toString(),
                                       QUrl(m_conf.value(QStringLiteral("Feedback")).toString()).toString()}));
}

void TestHomeMenu::aboutIsOneWindow()
{
    HomeWidget *home = openHome();
    QList<QWidget *> seen;
    // Opening about twice must show one and the same dialog, the one the window keeps as
    // m_aboutForm.
    for (int i = 0; i < 2; ++i) {
        answerNextModal([&](QWidget *dialog) {
            seen << dialog;
            clickChild(dialog, "BtnClose");
        });
        emit home->m_menuEx.SigBtnAboutus();
    }
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen.at(0), seen.at(1));
    QCOMPARE(seen.at(0), static_cast<QWidget *>(home->m_aboutForm));
    QCOMPARE(seen.at(0)->findChild<QLabel *>(QStringLiteral("label_3"))->text(),
             QStringLiteral("(版本号V%1)").arg(m_context->getShowVersion()));
}

void TestHomeMenu::deviceCheckRunsPing()
{
    HomeWidget *home = openHome();
    bool runningDuring = false;
    QString dialogClass;
    QObject *pingSeen = nullptr;
    // While the check dialog is up, the window's ping server is already running and the dialog
    // holds that same object. The dialog is rejected at once, and the ping is then given up to 45
    // s to finish on its own.
    answerNextModal([&](QWidget *dialog) {
        dialogClass = QString::fromLatin1(dialog->metaObject()->className());
        runningDuring = home->m_pingServer->isRunning();
        if (auto check = qobject_cast<zorv::LiveCheckDialog *>(dialog))
            pingSeen = check->m_pingServer;
        static_cast<QDialog *>(dialog)->done(QDialog::Rejected);
    }, 20000);
    home->handleALiveCheck();
    QCOMPARE(dialogClass, QStringLiteral("zorv::LiveCheckDialog"));
    QVERIFY(runningDuring);
    QCOMPARE(pingSeen, static_cast<QObject *>(home->m_pingServer));
    QTRY_VERIFY_WITH_TIMEOUT(home->m_pingServer->isFinished(), 45000);
}

// The six- and seven-character names keep their first four characters, then one star, then the
// last character ("ABCDEFG" gives "ABCD*G"; six Chinese characters are counted the same way); the
// five-character name is shown whole.
void TestHomeMenu::maskedName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("seven") << QStringLiteral("ABCDEFG") << QStringLiteral("ABCD*G");
    QTest::newRow("five") << QStringLiteral("ABCDE") << QStringLiteral("ABCDE");
    QTest::newRow("chinese") << QStringLiteral("欧阳小明同学") << QStringLiteral("欧阳小明*学");
}

void TestHomeMenu::maskedName()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    m_context->m_loginStorage.user.student_name = name;
    HomeWidget *home = openHome();
    QCOMPARE(home->username->text(), shown);
}

void TestHomeMenu::photo()
{
    SchoolRoute avatar;
    avatar.path = kAvatar;
    // A red 120x80 PNG.
    avatar.reply = SchoolReply::text(pngBytes(Qt::red, QSize(120, 80)), "image/png");
    m_school.setRoute(avatar);
    // On the school's own host the token goes along; on another host (here the
    // same server under the name "localhost") it does not.
    for (const QString &host : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}) {
        m_school.clearRequests();
        m_context->m_photoPath.clear();
        QFile::remove(programFile(QStringLiteral("Theme/studentphoto.png")));
        QUrl url(m_school.url(kAvatar));
        url.setHost(host);
        m_context->m_loginStorage.user.student_avatar = url.toString();
        HomeWidget *home = openHome();
        // The photo request goes out on its own once the window opens, with device_type=desktop in
        // its query.
        const auto request = m_school.waitForRequest(kAvatar, 10000);
        QVERIFY(request);
        QCOMPARE(request->urlQuery().queryItemValue(QStringLiteral("device_type")), QStringLiteral("desktop"));
        QCOMPARE(request->hasHeader("Authorization"), host == QLatin1String("127.0.0.1"));
        if (host == QLatin1String("127.0.0.1"))
            QCOMPARE(request->header("Authorization"), kToken.toUtf8());
        const QString path = programFile(QStringLiteral("Theme/studentphoto.png"));
        QTRY_COMPARE_WITH_TIMEOUT(m_context->m_photoPath, path, 10000);
        const QImage saved(path);
        // The saved photo is scaled to 62x62 with clear corners, while the centre keeps the
        // photo's red.
        QCOMPARE(saved.size(), QSize(62, 62));
        QCOMPARE(qAlpha(saved.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(saved.pixel(61, 61)), 0);
        QCOMPARE(saved.pixelColor(31, 31), QColor(Qt::red));
        QVERIFY(!home->profileImg->pixmap(Qt::ReturnByValue).isNull());
        closeHome();
    }
}

void TestHomeMenu::photoNotReceived_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("fail");
    // Rows: an empty body, a body that is not an image, and a closed connection.
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("no picture") << QByteArray("<html>not found</html>") << false;
    QTest::newRow("request failed") << QByteArray() << true;
}

void TestHomeMenu::photoNotReceived()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, fail);
    SchoolRoute avatar;
    avatar.path = kAvatar;
    avatar.reply = SchoolReply::text(body, "image/png");
    if (fail)
        avatar.reply.failure = SchoolReply::Failure::Close;
    m_school.setRoute(avatar);
    m_context->m_loginStorage.user.student_avatar = m_school.url(kAvatar);
    // The window handles the photo's answer before the spy sees it (it
    // connected first, on this thread).
    HomeWidget *home = m_context->getHomeWidget();
    QSignalSpy answers(home->m_requestClient, &zorv::QHttpClient::SigWebPhoto);
    const qint64 shown = home->profileImg->pixmap(Qt::ReturnByValue).cacheKey();
    home->show();
    QVERIFY(m_school.waitForRequest(kAvatar, 30000));
    QTRY_VERIFY_WITH_TIMEOUT(answers.count() >= 1, 30000);
    QVERIFY(flushPostedEvents());
    QVERIFY(!QFile::exists(programFile(QStringLiteral("Theme/studentphoto.png"))));
    QVERIFY(m_context->m_photoPath.isEmpty());
    // An unchanged cache key shows that the label's picture was not replaced.
    QCOMPARE(home->profileImg->pixmap(Qt::ReturnByValue).cacheKey(), shown);
}

void TestHomeMenu::appPopup()
{
    HomeWidget *home = openHome();
    QVERIFY(m_school.waitForRequest(kAppPicture, 10000));
    QTRY_VERIFY_WITH_TIMEOUT(!home->m_appImgLabel->pixmap(Qt::ReturnByValue).isNull(), 10000);
    // The picture is fitted 20 px narrower and 20 px shorter than the popup.
    QCOMPARE(home->m_appImgLabel->pixmap(Qt::ReturnByValue).size(), home->m_appQrWnd->size() - QSize(20, 20));
    QCOMPARE(m_school.requests(kAppUrl).size(), 1);
    QCOMPARE(m_school.requests(kAppUrl).first().header("Authorization"), kToken.toUtf8());

    auto app = home->findChild<QPushButton *>(QStringLiteral("app"));
    QVERIFY(app);
    // Each click on the app button toggles the popup.
    QTest::mouseClick(app, Qt::LeftButton);
    QVERIFY(home->m_appQrWnd->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(home->m_appQrWnd));
    QVERIFY(saveDialogShot(home->m_appQrWnd, QStringLiteral("menu-app-popup")));
    QTest::mouseClick(app, Qt::LeftButton);
    QVERIFY(!home->m_appQrWnd->isVisible());
    QTest::mouseClick(app, Qt::LeftButton);
    QVERIFY(home->m_appQrWnd->isVisible());
    // A press anywhere on the home window hides it.
    QTest::mousePress(home, Qt::RightButton, Qt::NoModifier, QPoint(600, 400));
    QVERIFY(!home->m_appQrWnd->isVisible());
    // The picture is there: no further request. The press was handled on the
    // spot; guards against a request it sent that is still on its way.
    QTest::qWait(200);
    QCOMPARE(m_school.requests(kAppUrl).size(), 1);
}

// When the app URL request fails, the failure is logged and no picture is asked for; a later click
// on the app button asks again.
void TestHomeMenu::appPopupRetriesAfterFailure()
{
    SchoolRoute down = SchoolRoute::json(kAppUrl, QJsonObject());
    down.reply.failure = SchoolReply::Failure::Close;
    m_school.setRoute(down);
    // The program log stays open: only what this test adds is looked at.
    const int logStart = readFile(programFile(QStringLiteral("log.txt"))).size();
    HomeWidget *home = openHome();
    QVERIFY(m_school.waitForRequest(kAppUrl, 10000));
    QTRY_VERIFY_WITH_TIMEOUT(QString::fromUtf8(readFile(programFile(QStringLiteral("log.txt"))).mid(logStart))
                                 .contains(QStringLiteral("APP图片URL请求失败 -- ")),
                             10000);
    QVERIFY(m_school.requests(kAppPicture).isEmpty());
    // init reinstalls working routes and clears the request log mid-test, so the waits below see
    // only the retry.
    init();
    QTest::mouseClick(home->findChild<QPushButton *>(QStringLiteral("app")), Qt::LeftButton);
    QVERIFY(m_school.waitForRequest(kAppUrl, 10000));
    QVERIFY(m_school.waitForRequest(kAppPicture, 10000));
    QTRY_VERIFY_WITH_TIMEOUT(!home->m_appImgLabel->pixmap(Qt::ReturnByValue).isNull(), 10000);
}

// A 403 in status_code counts as a refusal: no picture is asked for, even though the reply carries
// its address.
void TestHomeMenu::appUrlRefusedAsksNoPicture()
{
    m_school.setRoute(SchoolRoute::json(kAppUrl, QJsonObject{{QStringLiteral("status_code"), 403},
                                                             {QStringLiteral("data"),
                                                              QJsonObject{{QStringLiteral("value"),
                                                                           m_school.url(kAppPicture)}}}}));
    HomeWidget *home = m_context->getHomeWidget();
    QSignalSpy answers(home->m_requestClient, &zorv::QHttpClient::SigAppUrl);
    home->show();
    QVERIFY(m_school.waitForRequest(kAppUrl, 30000));
    // The refusal was handled (a picture would be asked for there); the wait
    // guards against a request still on its way.
    QTRY_VERIFY_WITH_TIMEOUT(answers.count() >= 1, 30000);
    QTest::qWait(500);
    QVERIFY(m_school.requests(kAppPicture).isEmpty());
}

void TestHomeMenu::noticeShownOnce()
{
    m_school.setRoute(pwdConfirmRoute(QStringLiteral("0")));
    QString noticeName;
    QSize noticeSize;
    QString mobile;
    bool maskShown = false;
    // The answer waits up to 20 s for the notice that the confirmPwd poll opens. While it is up
    // the mask is shown and closing it is refused; btnKnow sends the report.
    answerNextModal([&](QWidget *notice) {
        noticeName = notice->objectName();
        noticeSize = notice->size();
        mobile = notice->findChild<QLabel *>(QStringLiteral("labelMobile"))->text();
        maskShown = MaskWidget::instance()->isVisible();
        QVERIFY(!notice->close());
        QVERIFY(notice->isVisible());
        clickChild(notice, "btnKnow");
    }, 20000);
    HomeWidget *home = openHome();
    const auto query = m_school.waitForRequest(kConfirmPwd, 10000);
    QVERIFY(query);
    QCOMPARE(query->method, QByteArray("POST"));
    QCOMPARE(query->bodyJson(), QJsonObject());
    QCOMPARE(query->header("Authorization"), kToken.toUtf8());
    const auto report = m_school.waitForRequest(kSetDefaultPwd, 20000);
    QVERIFY(report);
    QCOMPARE(report->header("Authorization"), kToken.toUtf8());
    QCOMPARE(noticeName, QStringLiteral("QConfirmPwdDlg"));
    QCOMPARE(noticeSize, QSize(444, 472));
    QCOMPARE(mobile, QStringLiteral("手机号： 138****0000"));
    QVERIFY(maskShown);
    // Afterwards no notice is left among the window's children and no modal window remains.
    QTRY_VERIFY(!home->findChild<zorv::QConfirmPwdDlg *>() && !QApplication::activeModalWidget());

    // Hidden and shown again (the tray): the notice does not come back.
    home->hide();
    home->show();
    // The show restarted the poll and a tick of it has run (and stopped it).
    QTRY_VERIFY_WITH_TIMEOUT(!home->m_pwdTimer.isActive(), 30000);
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(m_school.requests(kSetDefaultPwd).size(), 1);
    QCOMPARE(m_school.requests(kConfirmPwd).size(), 1);
}

void TestHomeMenu::noNotice_data()
{
    QTest::addColumn<QJsonValue>("isConfirm");
    QTest::addColumn<bool>("fail");
    QTest::newRow("1") << QJsonValue(QStringLiteral("1")) << false;
    QTest::newRow("empty") << QJsonValue(QString()) << false;
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << false;
    // A failed query, even one that would answer "0", opens no notice, and neither do "1", an
    // empty value or a missing key.
    QTest::newRow("query failed") << QJsonValue(QStringLiteral("0")) << true;
}

void TestHomeMenu::noNotice()
{
    QFETCH(QJsonValue, isConfirm);
    QFETCH(bool, fail);
    m_school.setRoute(pwdConfirmRoute(isConfirm, fail));
    HomeWidget *home = openHome();
    QVERIFY(m_school.waitForRequest(kConfirmPwd, 10000));
    // m_pwdReplied turns true in every row, failure included.
    QTRY_VERIFY_WITH_TIMEOUT(home->m_pwdReplied, 10000);
    // A tick of the poll has seen the reply (a notice would open inside it).
    QTRY_VERIFY_WITH_TIMEOUT(!home->m_pwdTimer.isActive(), 30000);
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(!home->m_pwdTimer.isActive());
}

void TestHomeMenu::noConfirmAddressNoRequest()
{
    // With no confirmPwd entry in the conf, no check request is sent.
    m_context->m_confJson.remove(QStringLiteral("confirmPwd"));
    openHome();
    // The public-course request, sent after the check by the same request
    // thread, has come: a check request would have come first.
    QVERIFY(m_school.waitForRequest(SchoolConf::path(QStringLiteral("getpubliccoursesite"))));
    QVERIFY(m_school.requests(kConfirmPwd).isEmpty());
    QVERIFY(!QApplication::activeModalWidget());
}

KAVOLO_BROWSER_TEST_MAIN(TestHomeMenu)

#include "tst_homemenu.moc"
