// The login window against the local school server, on a real X display:
// requests, replies, input checks, image and SMS codes, the hand-over to the
// home window, the remembered login without a secret store (this test runs
// with no D-Bus session) and what reaches the log.
#include "app/qtmessagehandler.h"
#include "app/singleapplication.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "core/schoolhosts.h"
#include "core/settingskeys.h"
#include "home/homewidget.h"
#include "home/loginsecretstore.h"
#include "home/qtloginform.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoollogin.h"
#include "schoolserver/schoolserver.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace kavolo::test;
using zorv::QtLoginForm;
using zorv::ServerContext;

namespace {

// Eleven digits starting with "1" then "3"; the input-check rows vary its length and its first and
// second digits, and request bodies expect it verbatim as "mobile":"13800000000".
const QString kPhone = QStringLiteral("13800000000");
// Shortened timers; the countdown is driven by hand where its steps matter.
const zorv::LoginTiming kFast{20, 20, 10};

// Stands in for the desktop's browser.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Every URL handed to QDesktopServices::openUrl, in call order; init empties it, and
    // linksOpenConfiguredPages compares the whole list.
    QStringList urls;
public slots:
    // Registered in initTestCase through QDesktopServices::setUrlHandler for http, https and file,
    // so links clicked in the form land here instead of opening a browser; the slot name must
    // match the string "openUrl" passed there.
    void openUrl(const QUrl &url) { urls << url.toString(); }
};

} // namespace

// QtTest runs the private slots in their declared order, with init before and cleanup after each
// one; secretsNeverReachTheLog reads the log that all the earlier slots produced, so it has to
// stay last.
class TestLoginForm : public QObject
{
    Q_OBJECT
public:
    // The application is not owned; main keeps it alive for the whole qExec run, and cleanup
    // resets its main-widget pointer after each slot.
    explicit TestLoginForm(SingleApplication *app)
        : m_app(app)
    {
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void passwordLoginOpensHomeWindow();
    void successWithoutDataOpensNothing();
    void inputChecks_data();
    void inputChecks();
    void imageCodeRow();
    void smsCodeLogin();
    void smsCountdownRunsOnItsTimer();
    void serverDown_data();
    void serverDown();
    void returnWhileBusySendsNothing();
    void modesKeepTheirTexts();
    void linksOpenConfiguredPages();
    void rememberedLoginWithoutStore();
    void legacyPasswordLeavesSettings();
    void untickedLoginForgets();
    void storeGoneBeforeItsReply();
    void secretsNeverReachTheLog();

private:
    // Defaults to kFast so that only the countdown tests need their own timing.
    std::unique_ptr<QtLoginForm> makeForm(const zorv::LoginTiming &timing = kFast);
    template<typename T>
    T *child(QtLoginForm *form, const char *name)
    {
        // Searches by objectName through all descendants and yields null when no widget of that
        // type carries the name; most callers dereference the result straight away.
        return form->findChild<T *>(QString::fromLatin1(name));
    }
    void typeInto(QtLoginForm *form, const char *name, const QString &text);
    void clickLabel(QtLoginForm *form, const char *name);
    void writeLoginSettings(const QList<QPair<QString, QVariant>> &values);
    // The same QSettings object the form reads and writes, so values set here are seen by the next
    // form that gets built, and values the form writes can be read back after sync.
    QSettings *settings() const { return ServerContext::instance()->m_settings; }
    // The token file lives next to the executable; init deletes it so each test only sees a token
    // written by its own login.
    QString tokenFile() const { return QDir(QCoreApplication::applicationDirPath()).filePath("kvtoken.txt"); }
    QString analyticsBodies() const;
    // Waits until an analytics request carries `text`.
    bool waitForEvent(const QString &text) const;
    // Has the form ask for a new picture code and waits until the server got
    // it: a request the form sent before it has gone out by then too.
    bool sendMarker(QtLoginForm *form) const;

    SingleApplication *m_app;
    // The local school server: it records every request per route and answers with the routes set
    // in initTestCase, init or the test itself.
    SchoolServer m_server;
    UrlRecorder m_urls;
    // Taken in initTestCase before any slot writes anything; the file scan in
    // rememberedLoginWithoutStore skips files last modified earlier.
    QDateTime m_start;
};

// Proves that a request was not sent: the picture-code count is taken before the refresh, and once
// the count has grown, any login request queued before the refresh would already be on the server,
// so an empty login list means none was sent.
bool TestLoginForm::sendMarker(QtLoginForm *form) const
{
    const int pictures = m_server.requests(SchoolLogin::kImgCode).size();
    form->refreshImgCode();
    return m_server.waitFor([&] { return m_server.requests(SchoolLogin::kImgCode).size() > pictures; });
}

// A window that never gets exposed only produces a warning; the test goes on and fails on its own
// checks.
std::unique_ptr<QtLoginForm> TestLoginForm::makeForm(const zorv::LoginTiming &timing)
{
    auto form = std::make_unique<QtLoginForm>(timing);
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()))
        qWarning("login window not exposed");
    return form;
}

// QVERIFY2 returns from this helper alone, so on a missing widget the failure is recorded and the
// calling test keeps running.
void TestLoginForm::typeInto(QtLoginForm *form, const char *name, const QString &text)
{
    QWidget *edit = child<QWidget>(form, name);
    QVERIFY2(edit, name);
    edit->setFocus();
    // Real key events; characters outside Latin-1 arrive as the text of a key
    // press, as an input method gives them.
    for (const QChar c : text) {
        // ASCII characters go through keyClick; anything else goes out as the text of a
        // Key_unknown press. For the password "密码x-…", the first two characters are sent as text
        // and "x", "-" and the digits as key clicks.
        if (c.unicode() < 0x80)
            QTest::keyClick(edit, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Several labels act as links or mode switches, so they are clicked in their centre like a user
// would.
void TestLoginForm::clickLabel(QtLoginForm *form, const char *name)
{
    QLabel *label = child<QLabel>(form, name);
    QVERIFY2(label, name);
    QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, label->rect().center());
}

// The whole "login" group is dropped first, so an empty list (as in init) leaves no remembered
// phone, flag or password; sync writes the file before a form is built to read it.
void TestLoginForm::writeLoginSettings(const QList<QPair<QString, QVariant>> &values)
{
    settings()->remove(QStringLiteral("login"));
    for (const auto &value : values)
        settings()->setValue(value.first, value.second);
    settings()->sync();
}

// Joins all analytics bodies with newlines, so a search for a fragment ignores the order of events
// and which request carried it.
QString TestLoginForm::analyticsBodies() const
{
    QString all;
    for (const SchoolRequest &request : m_server.requests(SchoolLogin::kAnalytics))
        all += QString::fromUtf8(request.body) + QLatin1Char('\n');
    return all;
}

// The predicate is evaluated again on each poll for up to 10 seconds, because analytics requests
// leave the form after the login has already been handled.
bool TestLoginForm::waitForEvent(const QString &text) const
{
    return m_server.waitFor([&] { return analyticsBodies().contains(text); }, 10000);
}

// Runs once before all slots: it creates the resource files, starts logging, points the
// configuration at the local server and takes over URL opening.
void TestLoginForm::initTestCase()
{
    // The resource packs are in place, so no pack box opens at login.
    for (const char *file : {"cef.pak", "Effects/Congratulations.gif", "Effects/regret.gif", "quenbrix/resources/app.asar"})
        QVERIFY(writeFile(QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(file)), "present"));
    // Must come before anything writes a file, so that every file this run writes counts as new in
    // the secret scan.
    m_start = QDateTime::currentDateTime();
    // The program log and the Qt message log both land in log.txt of the
    // program folder, as in the client.
    QFile::remove(QStringLiteral("log.txt"));
    // The program log and the Qt message handler are set up before any form exists, so every
    // request and reply in every slot reaches the log that secretsNeverReachTheLog reads.
    zorv::initLogging();
    zorv::installQtMessageHandler(QDir(QCoreApplication::applicationDirPath()).filePath("log.txt"));

    QVERIFY(m_server.listen());
    for (const SchoolRoute &route : SchoolConf::defaultRoutes())
        m_server.setRoute(route);
    ServerContext *context = ServerContext::instance();
    // The configuration comes from the local server, so the login, SMS, picture and analytics URLs
    // all point at it.
    context->m_confJson = m_server.confJson();
    zorv::setSchoolHostsFromConfig(context->m_confJson);
    context->m_app = m_app;
    // Covers every scheme a configured page could use, so no click reaches the real desktop.
    for (const char *scheme : {"http", "https", "file"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_urls, "openUrl");
}

// Tests replace login routes (failure codes, delays), so the defaults are set again here; clearing
// the requests makes each test's counts start at zero.
void TestLoginForm::init()
{
    for (const SchoolRoute &route : SchoolLogin::routes())
        m_server.setRoute(route);
    m_server.clearRequests();
    m_urls.urls.clear();
    QFile::remove(tokenFile());
    writeLoginSettings({});
}

// Deletes the home window a successful login created and resets both pointers to it, so the next
// test neither sees an old window nor keeps a dangling pointer; it also restores the configuration
// that serverDown changes.
void TestLoginForm::cleanup()
{
    ServerContext *context = ServerContext::instance();
    delete context->m_homeWidget;
    context->m_homeWidget = nullptr;
    m_app->m_mainWidget = nullptr;
    context->m_confJson = m_server.confJson();
}

// The password " pw " is sent with its blanks while the image code is trimmed; before any login
// there is no token, so the Authorization header is present but empty.
void TestLoginForm::passwordLoginOpensHomeWindow()
{
    auto form = makeForm();
    QSignalSpy success(form.get(), &QtLoginForm::loginSuccess);
    typeInto(form.get(), "phoneNumberEdit", kPhone);
    typeInto(form.get(), "PasswordEdit", QStringLiteral(" pw "));
    QTest::keyClick(child<QWidget>(form.get(), "PasswordEdit"), Qt::Key_Return);

    const auto request = m_server.waitForRequest(SchoolLogin::kPostLogin);
    QVERIFY(request);
    QCOMPARE(request->method, QByteArray("POST"));
    QCOMPARE(request->body, QByteArray(R"({"mobile":"13800000000","password":" pw ","source":"dt"})"));
    QCOMPARE(request->header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(request->header("APP-NAME"), QByteArray("duzare_zur_idev_evudovo"));
    QCOMPARE(request->header("ZORV-ONLINE-VERSION"), QByteArray("2.7.4"));
    QVERIFY(request->hasHeader("Authorization"));
    QCOMPARE(request->header("Authorization"), QByteArray());

    // The form hides itself only after a successful reply; up to 5 seconds are allowed for the
    // round trip.
    QTRY_VERIFY_WITH_TIMEOUT(form->isHidden(), 5000);
    QCOMPARE(success.count(), 1);
    ServerContext *context = ServerContext::instance();
    QVERIFY(context->m_homeWidget);
    QTRY_VERIFY(context->m_homeWidget->isVisible());
    QCOMPARE(m_app->m_mainWidget, static_cast<QWidget *>(context->m_homeWidget));
    QCOMPARE(context->token(), QStringLiteral("TOK"));
    QCOMPARE(context->m_loginStorage.user.user_id, QStringLiteral("10086"));

    QCOMPARE(readFile(tokenFile()), QByteArray("TOK"));
    // Owner read and write, nothing for group and others.
    QCOMPARE(QFile::permissions(tokenFile()) & 0x0FFF, QFileDevice::ReadUser | QFileDevice::WriteUser);

    QVERIFY(waitForEvent(QStringLiteral("\"login_success\"")));
    QVERIFY(waitForEvent(QStringLiteral("\"sign_way\":\"密码\"")));
    // No wait is needed here because the two waits above have already passed.
    QVERIFY(analyticsBodies().contains(QStringLiteral("\"zorv_user_id\":\"10086\"")));
    QVERIFY(m_server.requests(SchoolLogin::kPostLogin).size() == 1);

    // A second login replaces the home window of the first.
    QPointer<zorv::HomeWidget> first = context->m_homeWidget;
    auto again = makeForm();
    typeInto(again.get(), "phoneNumberEdit", kPhone);
    typeInto(again.get(), "PasswordEdit", QStringLiteral("pw2"));
    QTest::mouseClick(child<QPushButton>(again.get(), "LoginBtn"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(again->isHidden(), 5000);
    QVERIFY(first.isNull());
    QVERIFY(context->m_homeWidget && context->m_homeWidget->isVisible());
}

void TestLoginForm::successWithoutDataOpensNothing()
{
    // A reply with status 200 built by the failure helper: loginSuccess is still expected once,
    // but with no token file and no home window, and the button must return to its idle text.
    m_server.setRoute(SchoolRoute::json(SchoolLogin::kPostLogin, SchoolLogin::failure(200, QStringLiteral("ok"))));
    auto form = makeForm();
    QSignalSpy success(form.get(), &QtLoginForm::loginSuccess);
    typeInto(form.get(), "phoneNumberEdit", kPhone);
    typeInto(form.get(), "PasswordEdit", QStringLiteral("pw"));
    // Return goes to the window itself, not to a field, so the form handles the key at window
    // level.
    QTest::keyClick(form.get(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(success.count(), 1, 5000);
    auto button = child<QPushButton>(form.get(), "LoginBtn");
    QTRY_VERIFY(button->isEnabled());
    QCOMPARE(button->text(), QStringLiteral("立即登录"));
    QVERIFY(form->isVisible());
    QVERIFY(!QFile::exists(tokenFile()));
    QVERIFY(!ServerContext::instance()->m_homeWidget);
}

// phoneShown is what the field holds after typing, because its validator drops refused keys. For
// "23800000000" every digit is refused until a "1" comes, so the field stays empty; for
// "12800000000" only the "2" is dropped, which leaves "1800000000" (ten digits).
void TestLoginForm::inputChecks_data()
{
    QTest::addColumn<bool>("smsMode");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("phoneShown");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("message");

    const QString phoneError = QStringLiteral("手机号格式错误哟~");
    QTest::newRow("ten digits") << false << "1380000000" << "pw" << "1380000000" << "PhoneNumberLable" << phoneError;
    QTest::newRow("first digit 2 refused by the field")
        << false << "23800000000" << "pw" << "" << "PhoneNumberLable" << phoneError;
    QTest::newRow("second digit 2 refused by the field")
        << false << "12800000000" << "pw" << "1800000000" << "PhoneNumberLable" << phoneError;
    QTest::newRow("password of blanks") << false << kPhone << "   " << kPhone << "PasswordLabel"
                                        << QStringLiteral("密码不能为空哟~");
    QTest::newRow("five-digit SMS code") << true << kPhone << "12345" << kPhone << "PasswordLabel"
                                         << QStringLiteral("验证码长度不对~");
    QTest::newRow("seven-digit SMS code") << true << kPhone << " 1234567 " << kPhone << "PasswordLabel"
                                          << QStringLiteral("验证码长度不对~");
}

// After a refused input, the named label shows the message, the button stays usable, and
// sendMarker confirms that nothing reached either the password or the SMS login route.
void TestLoginForm::inputChecks()
{
    QFETCH(bool, smsMode);
    QFETCH(QString, phone);
    QFETCH(QString, code);
    QFETCH(QString, phoneShown);
    QFETCH(QString, label);
    QFETCH(QString, message);

    auto form = makeForm();
    if (smsMode)
        clickLabel(form.get(), "labelCodeLogin");
    typeInto(form.get(), "phoneNumberEdit", phone);
    QCOMPARE(child<QLineEdit>(form.get(), "phoneNumberEdit")->text(), phoneShown);
    typeInto(form.get(), "PasswordEdit", code);
    QTest::mouseClick(child<QPushButton>(form.get(), "LoginBtn"), Qt::LeftButton);

    // Object names are ASCII, so the Latin-1 conversion passes the label name unchanged.
    auto shown = child<QLabel>(form.get(), label.toLatin1().constData());
    QVERIFY(shown->isVisible());
    QCOMPARE(shown->text(), message);
    QVERIFY(child<QPushButton>(form.get(), "LoginBtn")->isEnabled());
    QVERIFY(sendMarker(form.get()));
    QVERIFY(m_server.requests(SchoolLogin::kPostLogin).isEmpty());
    QVERIFY(m_server.requests(SchoolLogin::kPostLoginSM).isEmpty());
}

// Status 402 brings up the image-code row. Every widget below it moves down 39 pixels (button from
// 369 to 408), and the server message comes back with a full stop added, as the replies with
// status 400 and 401 in other tests do too.
void TestLoginForm::imageCodeRow()
{
    m_server.setRoute(SchoolRoute::json(SchoolLogin::kPostLogin,
                                        SchoolLogin::failure(402, QStringLiteral("请输入图形验证码"))));
    auto form = makeForm();
    auto button = child<QPushButton>(form.get(), "LoginBtn");
    auto imgEdit = child<QLineEdit>(form.get(), "imgCodeEdit");
    auto picture = child<QLabel>(form.get(), "m_imgCodeLabel");
    QVERIFY(picture);
    QCOMPARE(button->y(), 369);
    QVERIFY(!imgEdit->isVisible());

    typeInto(form.get(), "phoneNumberEdit", kPhone);
    typeInto(form.get(), "PasswordEdit", QStringLiteral("pw"));
    QTest::keyClick(form.get(), Qt::Key_Return);

    auto passwordLabel = child<QLabel>(form.get(), "PasswordLabel");
    QTRY_COMPARE_WITH_TIMEOUT(passwordLabel->text(), QStringLiteral("请输入图形验证码."), 5000);
    QVERIFY(passwordLabel->isVisible());
    QVERIFY(imgEdit->isVisible());
    QVERIFY(picture->isVisible());
    QCOMPARE(button->y(), 408);
    QCOMPARE(child<QCheckBox>(form.get(), "SavePwCheckBox_2")->y(), 468);
    QCOMPARE(child<QLabel>(form.get(), "label")->y(), 470);

    const auto imgRequest = m_server.waitForRequest(SchoolLogin::kImgCode);
    QVERIFY(imgRequest);
    QCOMPARE(imgRequest->method, QByteArray("GET"));
    QCOMPARE(imgRequest->query, QStringLiteral("mobile=13800000000&type=login"));
    // The picture loads on its own after the request, so the test waits for a pixmap and then
    // expects it at 131×40.
    QTRY_VERIFY_WITH_TIMEOUT(!picture->pixmap(Qt::ReturnByValue).isNull(), 5000);
    QCOMPARE(picture->pixmap(Qt::ReturnByValue).size(), QSize(131, 40));
    QVERIFY(saveScreenshot(form.get(), QStringLiteral("login-image-code")));

    // A click on the picture fetches a new one each time.
    m_server.clearRequests();
    QTest::mouseClick(picture, Qt::LeftButton);
    QVERIFY(m_server.waitFor([&] { return m_server.requests(SchoolLogin::kImgCode).size() == 1; }));
    QTest::mouseClick(picture, Qt::LeftButton);
    QVERIFY(m_server.waitFor([&] { return m_server.requests(SchoolLogin::kImgCode).size() == 2; }));

    m_server.setRoute(SchoolRoute::json(SchoolLogin::kPostLogin, SchoolLogin::success(QStringLiteral("TOK"))));
    m_server.clearRequests();
    // The body expects "ab12" without blanks, together with the same phone and password.
    // QJsonObject keeps its keys sorted, which is why img_code comes first.
    typeInto(form.get(), "imgCodeEdit", QStringLiteral(" ab12 "));
    // The button is awaited because the earlier 402 reply may still be in the middle of being
    // handled.
    QTRY_VERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    const auto login = m_server.waitForRequest(SchoolLogin::kPostLogin);
    QVERIFY(login);
    QCOMPARE(login->body,
             QByteArray(R"({"img_code":"ab12","mobile":"13800000000","password":"pw","source":"dt"})"));
    QTRY_VERIFY_WITH_TIMEOUT(form->isHidden(), 5000);
    QVERIFY(imgEdit->isHidden());
    // After success the row hides again and the button returns to 369.
    QCOMPARE(button->y(), 369);
}

void TestLoginForm::smsCodeLogin()
{
    // The countdown only moves when the test says so.
    auto form = makeForm({20, 3600000, 10});
    clickLabel(form.get(), "labelCodeLogin");
    auto getCode = child<QPushButton>(form.get(), "btnGetCode");
    QVERIFY(getCode->isVisible());
    // SMS mode shows the code in clear text and hides the remember box, because that mode saves
    // nothing.
    QCOMPARE(child<QLineEdit>(form.get(), "PasswordEdit")->echoMode(), QLineEdit::Normal);
    QVERIFY(!child<QCheckBox>(form.get(), "SavePwCheckBox_2")->isVisible());

    // Even a refused send (400) keeps the button disabled, so the countdown starts whatever the
    // reply.
    m_server.setRoute(SchoolRoute::json(SchoolLogin::kShortMessage,
                                        SchoolLogin::failure(400, QStringLiteral("发送太频繁"))));
    typeInto(form.get(), "phoneNumberEdit", kPhone);
    QTest::mouseClick(getCode, Qt::LeftButton);
    QVERIFY(!getCode->isEnabled());
    const auto smsRequest = m_server.waitForRequest(SchoolLogin::kShortMessage);
    QVERIFY(smsRequest);
    QCOMPARE(smsRequest->body, QByteArray(R"({"mobile":"13800000000","type":"login"})"));
    auto passwordLabel = child<QLabel>(form.get(), "PasswordLabel");
    QTRY_COMPARE_WITH_TIMEOUT(passwordLabel->text(), QStringLiteral("发送太频繁."), 5000);

    // A second click while counting sends nothing.
    QTest::mouseClick(getCode, Qt::LeftButton);
    // Both the click and the direct handler call happen while counting; sendMarker then shows
    // neither of them sent a second SMS request.
    form->handleGetCode();
    QVERIFY(sendMarker(form.get()));
    QCOMPARE(m_server.requests(SchoolLogin::kShortMessage).size(), 1);

    // Tick n shows 61 − n seconds: the first tick shows 60, tick 60 shows 1 and tick 61 enables
    // the button again with its idle text.
    form->handleTimerGetCode();
    QCOMPARE(getCode->text(), QStringLiteral("    60秒    "));
    QVERIFY(!getCode->isEnabled());
    QVERIFY(saveScreenshot(form.get(), QStringLiteral("login-sms-counting")));
    for (int tick = 2; tick <= 60; ++tick)
        form->handleTimerGetCode();
    QCOMPARE(getCode->text(), QStringLiteral("    1秒    "));
    QVERIFY(!getCode->isEnabled());
    form->handleTimerGetCode();
    QCOMPARE(getCode->text(), QStringLiteral("    获取验证码    "));
    QVERIFY(getCode->isEnabled());

    // Counting again; the login reply gives the button back at once.
    QTest::mouseClick(getCode, Qt::LeftButton);
    form->handleTimerGetCode();
    QVERIFY(!getCode->isEnabled());
    typeInto(form.get(), "PasswordEdit", QStringLiteral(" 123456 "));
    // Key_Enter (keypad) submits the same way Return does.
    QTest::keyClick(form.get(), Qt::Key_Enter);
    const auto login = m_server.waitForRequest(SchoolLogin::kPostLoginSM);
    QVERIFY(login);
    QCOMPARE(login->body, QByteArray(R"({"mobile":"13800000000","sms_code":"123456","source":"dt"})"));
    QTRY_VERIFY_WITH_TIMEOUT(form->isHidden(), 5000);
    // The login reply ends the countdown at once instead of letting it run out.
    QVERIFY(getCode->isEnabled());
    QCOMPARE(getCode->text(), QStringLiteral("    获取验证码    "));
    QCOMPARE(readFile(tokenFile()), QByteArray("TOK"));
    QVERIFY(waitForEvent(QStringLiteral("\"login_success\"")));
    QVERIFY(waitForEvent(QStringLiteral("\"sign_way\":\"验证码登录\"")));
    // The SMS login remembers nothing.
    QVERIFY(!settings()->contains(zorv::SettingsKey::kLoginAutoSave));
}

void TestLoginForm::smsCountdownRunsOnItsTimer()
{
    // A 5 ms step gives 61 ticks of roughly 305 ms in nominal time, well inside the 10-second
    // wait; nothing here calls the tick handler, so only the form's own timer can enable the
    // button.
    auto form = makeForm({20, 5, 10});
    clickLabel(form.get(), "labelCodeLogin");
    typeInto(form.get(), "phoneNumberEdit", kPhone);
    auto getCode = child<QPushButton>(form.get(), "btnGetCode");
    QTest::mouseClick(getCode, Qt::LeftButton);
    QVERIFY(!getCode->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(getCode->isEnabled(), 10000);
    QCOMPARE(getCode->text(), QStringLiteral("    获取验证码    "));
}

void TestLoginForm::serverDown_data()
{
    QTest::addColumn<bool>("smsMode");
    QTest::addColumn<QString>("signWay");
    QTest::newRow("password") << false << QStringLiteral("密码");
    QTest::newRow("SMS code") << true << QStringLiteral("验证码登录");
}

void TestLoginForm::serverDown()
{
    QFETCH(bool, smsMode);
    QFETCH(QString, signWay);
    // freeLoopbackPort gives a port nobody listens on, so the connection is refused; the analytics
    // reason below expects exactly that text. cleanup restores the configuration afterwards.
    const QString dead = QStringLiteral("http://127.0.0.1:%1/api/student/login").arg(freeLoopbackPort());
    ServerContext::instance()->m_confJson.insert(smsMode ? QStringLiteral("PostLoginSM") : QStringLiteral("PostLogin"),
                                                 dead);
    auto form = makeForm();
    if (smsMode)
        clickLabel(form.get(), "labelCodeLogin");
    typeInto(form.get(), "phoneNumberEdit", kPhone);
    typeInto(form.get(), "PasswordEdit", smsMode ? QStringLiteral("123456") : QStringLiteral("pw"));

    QString boxText;
    QString boxClass;
    bool buttonReadyUnderBox = false;
    // Runs while the message box is open: it records the box's class and text, checks that the
    // login button is already usable under it and that no failure was tracked yet, then presses
    // OK.
    answerNextModal([&](QWidget *modal) {
        boxClass = QString::fromLatin1(modal->metaObject()->className());
        boxText = modal->findChild<QLabel *>(QStringLiteral("label_Txt"))->text();
        buttonReadyUnderBox = child<QPushButton>(form.get(), "LoginBtn")->isEnabled();
        // Nothing is tracked while the pupil still reads the box.
        QVERIFY(!analyticsBodies().contains(QStringLiteral("login_fail")));
        QTest::mouseClick(modal->findChild<QPushButton *>(QStringLiteral("BtnOk")), Qt::LeftButton);
    });
    QTest::keyClick(form.get(), Qt::Key_Return);
    // boxText is only filled in by the callback, so a non-empty value means the box did appear.
    QTRY_VERIFY_WITH_TIMEOUT(!boxText.isEmpty(), 10000);
    QCOMPARE(boxClass, QStringLiteral("zorv::QMsgDlg"));
    QCOMPARE(boxText, QStringLiteral("网络异常，请稍后再试。"));
    QVERIFY(buttonReadyUnderBox);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    auto button = child<QPushButton>(form.get(), "LoginBtn");
    QVERIFY(button->isEnabled());
    QCOMPARE(button->text(), QStringLiteral("立即登录"));
    QVERIFY(form->isVisible());

    // The failure event with its sign-in way and reason is only sent after the box has been
    // closed.
    QVERIFY(waitForEvent(QStringLiteral("\"login_fail\"")));
    QVERIFY(waitForEvent(QStringLiteral("\"sign_way\":\"") + signWay + QStringLiteral("\"")));
    QVERIFY(waitForEvent(QStringLiteral("\"reason_for_failure\":\"Connection refused\"")));
}

void TestLoginForm::returnWhileBusySendsNothing()
{
    SchoolRoute slow = SchoolRoute::json(SchoolLogin::kPostLogin, SchoolLogin::failure(401, QStringLiteral("密码错误")));
    // The 1.5-second delay keeps the form busy long enough for the extra Return and Enter presses
    // to land while a login is still running.
    slow.reply.delayMs = 1500;
    m_server.setRoute(slow);
    auto form = makeForm({100, 20, 10});
    auto button = child<QPushButton>(form.get(), "LoginBtn");
    typeInto(form.get(), "phoneNumberEdit", kPhone);
    typeInto(form.get(), "PasswordEdit", QStringLiteral("pw"));

    // While the start-up checks run, the button is off and Return does nothing.
    button->setText(QStringLiteral("更新检查中"));
    button->setEnabled(false);
    QTest::keyClick(form.get(), Qt::Key_Return);
    QVERIFY(sendMarker(form.get()));
    QVERIFY(m_server.requests(SchoolLogin::kPostLogin).isEmpty());
    form->handleCheckOver();
    QCOMPARE(button->text(), QStringLiteral("立即登录"));

    QTest::keyClick(form.get(), Qt::Key_Return);
    QTRY_VERIFY(button->text().startsWith(QStringLiteral("登陆中")));
    // The busy text grows until it reads "登陆中..."; the first check only needs its start.
    QTRY_COMPARE(button->text(), QStringLiteral("登陆中..."));
    QTest::keyClick(form.get(), Qt::Key_Return);
    QTest::keyClick(form.get(), Qt::Key_Enter);
    QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(form.get(), "PasswordLabel")->text(), QStringLiteral("密码错误."), 5000);
    // Only one login request arrived, even though Return was pressed three times and Enter once.
    QCOMPARE(m_server.requests(SchoolLogin::kPostLogin).size(), 1);
    QCOMPARE(button->text(), QStringLiteral("立即登录"));
    // Any other status fetches a picture too, though the row stays hidden.
    QVERIFY(m_server.waitForRequest(SchoolLogin::kImgCode));
    QVERIFY(!child<QLineEdit>(form.get(), "imgCodeEdit")->isVisible());

    // Escape must not close the form: once posted events are flushed, a queued close would already
    // have hidden it.
    QTest::keyClick(form.get(), Qt::Key_Escape);
    // A close the key queued would have run by now.
    QVERIFY(kavolo::test::flushPostedEvents());
    QVERIFY(form->isVisible());
}

void TestLoginForm::modesKeepTheirTexts()
{
    auto form = makeForm();
    auto field = child<QLineEdit>(form.get(), "PasswordEdit");
    typeInto(form.get(), "phoneNumberEdit", kPhone);
    typeInto(form.get(), "PasswordEdit", QStringLiteral(" s3cr3t "));
    clickLabel(form.get(), "labelCodeLogin");
    // Switching mode clears the field and shows the SMS placeholder; each mode keeps its own text,
    // and clicking the current mode's label again changes nothing.
    QCOMPARE(field->text(), QString());
    QCOMPARE(field->placeholderText(), QStringLiteral("请输入短信验证码"));
    typeInto(form.get(), "PasswordEdit", QStringLiteral("654321"));
    clickLabel(form.get(), "labelCodeLogin");
    QCOMPARE(field->text(), QStringLiteral("654321"));
    clickLabel(form.get(), "labelPwdLogin");
    // The password comes back trimmed (" s3cr3t " becomes "s3cr3t") and masked again.
    QCOMPARE(field->text(), QStringLiteral("s3cr3t"));
    QCOMPARE(field->echoMode(), QLineEdit::Password);
    clickLabel(form.get(), "labelCodeLogin");
    QCOMPARE(field->text(), QStringLiteral("654321"));
    clickLabel(form.get(), "labelPwdLogin");

    // Editing the phone number empties the password.
    QTest::keyClick(child<QLineEdit>(form.get(), "phoneNumberEdit"), Qt::Key_Backspace);
    QCOMPARE(field->text(), QString());
}

void TestLoginForm::linksOpenConfiguredPages()
{
    auto form = makeForm();
    clickLabel(form.get(), "labelFtPwd");
    clickLabel(form.get(), "labelRegister");
    const QJsonObject conf = ServerContext::instance()->m_confJson;
    // Both links run through QUrl::fromUserInput and open in click order; only the register link
    // is expected to send an analytics event.
    QCOMPARE(m_urls.urls, QStringList({QUrl::fromUserInput(conf.value("FindPwd").toString()).toString(),
                                       QUrl::fromUserInput(conf.value("Register").toString()).toString()}));
    QVERIFY(waitForEvent(QStringLiteral("\"login_registration_page_popup\"")));
    QVERIFY(waitForEvent(QStringLiteral("\"original_page\":\"点击注册\"")));
}

void TestLoginForm::rememberedLoginWithoutStore()
{
    // The millisecond timestamp makes the password unique to this run, so a match in the file scan
    // can only come from this login; its non-ASCII characters test both typing paths.
    const QString password = QStringLiteral("密码x-%1").arg(QDateTime::currentMSecsSinceEpoch());
    {
        auto form = makeForm();
        typeInto(form.get(), "phoneNumberEdit", kPhone);
        typeInto(form.get(), "PasswordEdit", password);
        QTest::mouseClick(child<QCheckBox>(form.get(), "SavePwCheckBox_2"), Qt::LeftButton);
        QTest::keyClick(form.get(), Qt::Key_Return);
        // Up to 30 seconds are allowed because saving to the secret store, with no session bus,
        // has to fail before the login is finished.
        QTRY_VERIFY_WITH_TIMEOUT(form->isHidden(), 30000);
        // The login's handling ended with the hiding; what it posted is handled too.
        QVERIFY(flushPostedEvents());
    }
    settings()->sync();
    QCOMPARE(settings()->value(zorv::SettingsKey::kLoginAutoSave).toBool(), true);
    QCOMPARE(settings()->value(zorv::SettingsKey::kLoginPhone).toString(), kPhone);
    QVERIFY(!settings()->contains(zorv::SettingsKey::kLoginPassword));
    // The 0x0077 mask keeps the group and other bits, which must all be zero on the settings file.
    QCOMPARE(QFile::permissions(settings()->fileName()) & 0x0077, QFileDevice::Permissions());

    // Neither in the program folder nor anywhere under the home folder.
    const QByteArray needle = password.toUtf8();
    const QByteArray hex = needle.toHex();
    for (const QString &root : {QCoreApplication::applicationDirPath(), QDir::homePath()}) {
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            if (info.size() > 4 * 1024 * 1024 || info.lastModified() < m_start)
                continue;
            const QByteArray content = readFile(info.filePath());
            QVERIFY2(!content.contains(needle) && !content.contains(hex), qPrintable(info.filePath()));
        }
    }

    auto next = std::make_unique<QtLoginForm>(kFast);
    // The spy is attached before show, so an answer that comes in during showing is not missed;
    // the wait below covers a later one.
    QSignalSpy answer(next->findChild<zorv::LoginSecretStore *>(), &zorv::LoginSecretStore::passwordRead);
    next->show();
    QVERIFY(QTest::qWaitForWindowExposed(next.get()));
    // The store has answered the form (with nothing).
    QVERIFY(!answer.isEmpty() || answer.wait(30000));
    QCOMPARE(child<QLineEdit>(next.get(), "phoneNumberEdit")->text(), kPhone);
    QVERIFY(child<QCheckBox>(next.get(), "SavePwCheckBox_2")->isChecked());
    // With no store the password stays empty, while the phone and the ticked box come back from
    // the settings.
    QCOMPARE(child<QLineEdit>(next.get(), "PasswordEdit")->text(), QString());
}

void TestLoginForm::legacyPasswordLeavesSettings()
{
    writeLoginSettings({{zorv::SettingsKey::kLoginAutoSave, true},
                        {zorv::SettingsKey::kLoginPhone, kPhone},
                        {zorv::SettingsKey::kLoginPassword, QStringLiteral("e5af86e7a08178")}});
    auto form = makeForm();
    // The stored value is expected to come back as the text compared here, and its key must be
    // gone from the settings file on disk.
    QCOMPARE(child<QLineEdit>(form.get(), "PasswordEdit")->text(), QStringLiteral("密码x"));
    QVERIFY(!readFile(settings()->fileName()).contains("passWord"));

    // Without the flag the old value is only removed.
    writeLoginSettings({{zorv::SettingsKey::kLoginPhone, kPhone},
                        {zorv::SettingsKey::kLoginPassword, QStringLiteral("e5af86e7a08178")}});
    auto unticked = makeForm();
    QCOMPARE(child<QLineEdit>(unticked.get(), "PasswordEdit")->text(), QString());
    QVERIFY(!child<QCheckBox>(unticked.get(), "SavePwCheckBox_2")->isChecked());
    // The key is removed even when the flag is missing, and then nothing is filled in.
    QVERIFY(!readFile(settings()->fileName()).contains("passWord"));
}

void TestLoginForm::untickedLoginForgets()
{
    // The phone is remembered, so the test only has to type the password.
    writeLoginSettings({{zorv::SettingsKey::kLoginAutoSave, true}, {zorv::SettingsKey::kLoginPhone, kPhone}});
    auto form = makeForm();
    auto box = child<QCheckBox>(form.get(), "SavePwCheckBox_2");
    QVERIFY(box->isChecked());
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(!box->isChecked());
    typeInto(form.get(), "PasswordEdit", QStringLiteral("pw"));
    QTest::keyClick(form.get(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(form->isHidden(), 5000);
    settings()->sync();
    // Unticking before the login writes the flag back as false.
    QCOMPARE(settings()->value(zorv::SettingsKey::kLoginAutoSave).toBool(), false);
}

void TestLoginForm::storeGoneBeforeItsReply()
{
    // A login window closed while the secret store is still answering: the
    // store's late reply (here: no session bus) must find nothing freed.
    for (int round = 0; round < 5; ++round) {
        // Five rounds with a fresh store each time make a late reply likely to hit at least one
        // destroyed store.
        auto store = std::make_unique<zorv::LoginSecretStore>();
        QSignalSpy read(store.get(), &zorv::LoginSecretStore::passwordRead);
        // A second store asking the same, kept: its reply shows when the
        // first one's would have come.
        zorv::LoginSecretStore witness;
        QSignalSpy witnessRead(&witness, &zorv::LoginSecretStore::passwordRead);
        store->readPassword(kPhone);
        store->writePassword(kPhone, QStringLiteral("pw"));
        store->removePassword(kPhone);
        // The witness asks after the first store's jobs, so its answer marks the point by which
        // the first store's reply would have come.
        witness.readPassword(kPhone);
        // The jobs start from the event loop: let them ask, then go.
        QCoreApplication::sendPostedEvents();
        store.reset();
        QVERIFY(!witnessRead.isEmpty() || witnessRead.wait(30000));
        // The spy outlives the store it watched; an empty spy means no reply was delivered to the
        // destroyed store.
        QVERIFY(read.isEmpty());
    }
}

void TestLoginForm::secretsNeverReachTheLog()
{
    // Every test above has run: passwords, SMS and image codes and the token
    // went out and came back through the logged code paths.
    el::Loggers::flushAll();
    const QString log = QString::fromUtf8(readProgramLog(QCoreApplication::applicationDirPath()));
    // These markers prove the logged request, reply and login paths actually ran, so a clean
    // search below is meaningful.
    QVERIFY(log.contains(QStringLiteral("JSON POST:")));
    QVERIFY(log.contains(QStringLiteral("jsonObj:")));
    QVERIFY(log.contains(QStringLiteral("Login完成.")));
    // Word boundaries keep short secrets from matching inside longer words, for example "TOK"
    // inside "TOKEN"; "密码x" also matches the start of the timestamped password from
    // rememberedLoginWithoutStore.
    for (const QString &secret : {QStringLiteral("\\bpw\\b"), QStringLiteral("\\bpw2\\b"), QStringLiteral("s3cr3t"),
                                  QStringLiteral("\\b123456\\b"), QStringLiteral("\\b654321\\b"), QStringLiteral("\\bab12\\b"),
                                  QStringLiteral("\\bTOK\\b"), QStringLiteral("密码x")}) {
        const QRegularExpressionMatch match = QRegularExpression(secret).match(log);
        // On a match the message shows 300 characters of the log starting 200 before it; qMax
        // keeps the start at zero or above when the match is near the beginning.
        QVERIFY2(!match.hasMatch(), qPrintable(secret + QStringLiteral(" in: ")
                                               + log.mid(qMax(0, match.capturedStart() - 200), 300)));
    }
}

int main(int argc, char *argv[])
{
    // XDG_RUNTIME_DIR is set before the application is built, so this run gets its own fresh
    // runtime folder, which is removed when main returns after qExec.
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    SingleApplication app(argc, argv);
    // When the application reports an instance already running, the run exits with 1 before any
    // test slot starts.
    if (app.m_isRunning)
        return 1;
    TestLoginForm test(&app);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_loginform.moc"
