// The remembered password with a desktop secret store: this test runs in a
// D-Bus session of its own with a throw-away gnome-keyring (with_secret_store.sh).
#include "context/servercontext.h"
#include "core/schoolhosts.h"
#include "core/settingskeys.h"
#include "home/loginsecretstore.h"
#include "home/qtloginform.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoollogin.h"
#include "schoolserver/schoolserver.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace kavolo::test;
using zorv::LoginSecretStore;
using zorv::QtLoginForm;
using zorv::ServerContext;
namespace key = zorv::SettingsKey;

namespace {

const QString kPhone = QStringLiteral("13800000000");
const QString kPassword = QStringLiteral("密码x");

struct Stored
{
    bool found = false;
    QString password;
};

} // namespace

// Each test drives a shown login form against the real secret store, with a local school server
// behind it. init empties only the login settings group, so the store keeps entries between tests
// and each test that needs one writes it itself.
class TestLoginStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void tickedLoginKeepsPasswordInStore();
    void storedPasswordNeverOverwritesTypedText();
    void legacyPasswordMovesToStore();
    void untickedLoginRemovesEntry();

private:
    Stored readStore(const QString &phone);
    void writeStore(const QString &phone, const QString &password);
    std::unique_ptr<QtLoginForm> makeForm();
    void login(QtLoginForm *form, bool ticked, const QString &password);
    // Shared settings object of the ServerContext singleton; helpers write through it and call
    // sync so the file on disk matches what the form reads.
    QSettings *settings() const { return ServerContext::instance()->m_settings; }
    void writeLoginSettings(const QList<QPair<QString, QVariant>> &values);

    // Local school server that answers the configuration and login routes installed in
    // initTestCase.
    SchoolServer m_server;
};

// A fresh store object issues one asynchronous read and waits up to 10 s for passwordRead.
// Argument 1 of the first emission is the password and argument 2 the found flag. On time-out it
// returns a default Stored, so callers see found false and an empty password, the same as a
// missing entry.
Stored TestLoginStore::readStore(const QString &phone)
{
    LoginSecretStore store;
    QSignalSpy read(&store, &LoginSecretStore::passwordRead);
    store.readPassword(phone);
    if (!read.wait(10000))
        return {};
    return {read.at(0).at(2).toBool(), read.at(0).at(1).toString()};
}

// Same pattern for writing: waits up to 10 s for passwordWritten and fails the test unless its
// argument 1 reports success.
void TestLoginStore::writeStore(const QString &phone, const QString &password)
{
    LoginSecretStore store;
    QSignalSpy written(&store, &LoginSecretStore::passwordWritten);
    store.writePassword(phone, password);
    QVERIFY(written.wait(10000));
    QVERIFY(written.at(0).at(1).toBool());
}

std::unique_ptr<QtLoginForm> TestLoginStore::makeForm()
{
    auto form = std::make_unique<QtLoginForm>(zorv::LoginTiming{20, 20, 10});
    form->show();
    return form;
}

void TestLoginStore::login(QtLoginForm *form, bool ticked, const QString &password)
{
    // Login is driven as a user would do it: set the remember box, type the password, press
    // Return. Success is taken to be the form hiding itself within 5 s.
    auto box = form->findChild<QCheckBox *>(QStringLiteral("SavePwCheckBox_2"));
    if (box->isChecked() != ticked)
        box->setChecked(ticked);
    auto field = form->findChild<QLineEdit *>(QStringLiteral("PasswordEdit"));
    field->setText(password);
    QTest::keyClick(form, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(form->isHidden(), 5000);
}

void TestLoginStore::writeLoginSettings(const QList<QPair<QString, QVariant>> &values)
{
    // Removes the whole login group first, so keys left by an earlier test, such as a legacy
    // password, never reach the next one. sync puts the result on disk before any form is made.
    settings()->remove(QStringLiteral("login"));
    for (const auto &value : values)
        settings()->setValue(value.first, value.second);
    settings()->sync();
}

void TestLoginStore::initTestCase()
{
    // The resource packs are in place, so no pack box opens at login.
    for (const char *file : {"cef.pak", "Effects/Congratulations.gif", "Effects/regret.gif", "quenbrix/resources/app.asar"})
        QVERIFY(writeFile(QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(file)), "present"));
    // Fails at once unless a session bus address is set, which the wrapper script provides;
    // without it the store has no bus to reach.
    QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"), "run through with_secret_store.sh");
    QVERIFY(m_server.listen());
    for (const SchoolRoute &route : SchoolConf::defaultRoutes())
        m_server.setRoute(route);
    for (const SchoolRoute &route : SchoolLogin::routes())
        m_server.setRoute(route);
    // The local server's config becomes the context's config and the school host setup, so the
    // form's requests reach this server.
    ServerContext *context = ServerContext::instance();
    context->m_confJson = m_server.confJson();
    zorv::setSchoolHostsFromConfig(context->m_confJson);

    // The store answers at all (a locked or missing keyring would fail here).
    writeStore(QStringLiteral("probe"), QStringLiteral("x"));
    QCOMPARE(readStore(QStringLiteral("probe")).password, QStringLiteral("x"));
}

void TestLoginStore::init()
{
    // Only the login settings are reset here; store entries from earlier tests stay.
    writeLoginSettings({});
}

void TestLoginStore::tickedLoginKeepsPasswordInStore()
{
    {
        // The form lives in its own scope, so it is destroyed before the settings are checked and
        // a second form is made.
        auto form = makeForm();
        form->findChild<QLineEdit *>(QStringLiteral("phoneNumberEdit"))->setText(kPhone);
        login(form.get(), true, kPassword);
        // Retries readStore until it returns kPassword or 10 s pass, because the form writes the
        // store asynchronously after login.
        QTRY_COMPARE_WITH_TIMEOUT(readStore(kPhone).password, kPassword, 10000);
    }
    settings()->sync();
    QCOMPARE(settings()->value(key::kLoginAutoSave).toBool(), true);
    QCOMPARE(settings()->value(key::kLoginPhone).toString(), kPhone);
    // Only the ticked flag and the phone go into the settings; the password itself must not appear
    // there.
    QVERIFY(!settings()->contains(key::kLoginPassword));
    // Scans every file under the program folder, hidden ones and subfolders included, for the
    // password's UTF-8 bytes. Files of 4 * 1024 * 1024 = 4194304 bytes or more are skipped.
    for (QDirIterator it(QCoreApplication::applicationDirPath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        if (QFileInfo(path).size() < 4 * 1024 * 1024)
            QVERIFY2(!readFile(path).contains(kPassword.toUtf8()), qPrintable(path));
    }

    // The next window shows both, the box ticked; the password arrives later.
    auto next = makeForm();
    QCOMPARE(next->findChild<QLineEdit *>(QStringLiteral("phoneNumberEdit"))->text(), kPhone);
    QVERIFY(next->findChild<QCheckBox *>(QStringLiteral("SavePwCheckBox_2"))->isChecked());
    QTRY_COMPARE_WITH_TIMEOUT(next->findChild<QLineEdit *>(QStringLiteral("PasswordEdit"))->text(), kPassword, 10000);
}

void TestLoginStore::storedPasswordNeverOverwritesTypedText()
{
    // The store holds kPassword for kPhone and the settings say remember, so each form made below
    // asks the store for it.
    writeStore(kPhone, kPassword);
    writeLoginSettings({{key::kLoginAutoSave, true}, {key::kLoginPhone, kPhone}});

    // Typed before the store answers: the typed text stays.
    auto typed = makeForm();
    // The spy is attached to the form's own store child right after construction. If the answer
    // came earlier, the spy is not empty and no wait is needed.
    QSignalSpy typedAnswer(typed->findChild<LoginSecretStore *>(), &LoginSecretStore::passwordRead);
    auto field = typed->findChild<QLineEdit *>(QStringLiteral("PasswordEdit"));
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("mine"));
    // The store's answer (with the password) has reached the form.
    QVERIFY(!typedAnswer.isEmpty() || typedAnswer.wait(30000));
    // Argument 2 is true, so the store did find the password: an unchanged field means the form
    // declined it, not that it received nothing.
    QVERIFY(typedAnswer.first().at(2).toBool());
    QCOMPARE(field->text(), QStringLiteral("mine"));

    // Another number before the answer: the stored password is not that number's.
    auto other = makeForm();
    QSignalSpy otherAnswer(other->findChild<LoginSecretStore *>(), &LoginSecretStore::passwordRead);
    auto phone = other->findChild<QLineEdit *>(QStringLiteral("phoneNumberEdit"));
    // Replaces the last digit of the prefilled kPhone, so 13800000000 becomes 13800000001, a
    // number other than the one the read was issued for.
    QTest::keyClick(phone, Qt::Key_Backspace);
    QTest::keyClick(phone, '1');
    QVERIFY(!otherAnswer.isEmpty() || otherAnswer.wait(30000));
    QVERIFY(otherAnswer.first().at(2).toBool());
    // The stored password belongs to the old number, so the field stays empty.
    QCOMPARE(other->findChild<QLineEdit *>(QStringLiteral("PasswordEdit"))->text(), QString());

    // The filled-in password fires no field handler (the phone check stays hidden).
    auto quiet = makeForm();
    QTRY_COMPARE_WITH_TIMEOUT(quiet->findChild<QLineEdit *>(QStringLiteral("PasswordEdit"))->text(), kPassword, 10000);
    // Both hint widgets stay hidden after the password is filled in.
    QVERIFY(quiet->findChild<QWidget *>(QStringLiteral("PasswordLabel"))->isHidden());
    QVERIFY(quiet->findChild<QWidget *>(QStringLiteral("PhoneNumberLable"))->isHidden());
}

void TestLoginStore::legacyPasswordMovesToStore()
{
    const QString otherPhone = QStringLiteral("13900000000");
    // A value sits under the password key for otherPhone, not kPhone, so the move is checked under
    // the number taken from the settings.
    writeLoginSettings({{key::kLoginAutoSave, true},
                        {key::kLoginPhone, otherPhone},
                        {key::kLoginPassword, QStringLiteral("e5af86e7a08178")}});
    auto form = makeForm();
    // No retry here: the field must already show kPassword as soon as the form has been
    // constructed.
    QCOMPARE(form->findChild<QLineEdit *>(QStringLiteral("PasswordEdit"))->text(), kPassword);
    // After the move, the raw settings file holds no passWord text.
    QVERIFY(!readFile(settings()->fileName()).contains("passWord"));
    // The store write is asynchronous, so the entry under otherPhone is polled for.
    QTRY_COMPARE_WITH_TIMEOUT(readStore(otherPhone).password, kPassword, 10000);
}

void TestLoginStore::untickedLoginRemovesEntry()
{
    writeStore(kPhone, kPassword);
    writeLoginSettings({{key::kLoginAutoSave, true}, {key::kLoginPhone, kPhone}});
    auto form = makeForm();
    // Waits for the stored password to fill the field, so the unticked login starts from a
    // remembered state.
    QTRY_COMPARE_WITH_TIMEOUT(form->findChild<QLineEdit *>(QStringLiteral("PasswordEdit"))->text(), kPassword, 10000);
    login(form.get(), false, kPassword);
    settings()->sync();
    QCOMPARE(settings()->value(key::kLoginAutoSave).toBool(), false);
    // Retries until the store reports no entry. A read that times out also yields found false.
    QTRY_VERIFY_WITH_TIMEOUT(!readStore(kPhone).found, 10000);
}

QTEST_MAIN(TestLoginStore)
#include "tst_loginstore.moc"
