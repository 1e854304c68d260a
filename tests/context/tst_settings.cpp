/*
 * Exercises the settings that the ServerContext singleton keeps in an INI file beside the
 * executable, reached through its m_settings member. init empties and syncs that file before every
 * test. Each test then calls context setters and getters, or plants raw values in m_settings. It
 * reads the file back through a separate QSettings to check what was actually written. The last
 * test checks that an XmlOperation reads and writes the same keys as the context, in both
 * directions.
 */
#include "context/servercontext.h"
#include "core/settingskeys.h"
#include "core/xmloperation.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>
#include <QUuid>

using namespace zorv;

class TestSettings : public QObject
{
    Q_OBJECT

private:
    // Path of the file the context is expected to write; stored() opens it on its own, so checks
    // see what reached the file rather than what the context returns.
    static QString iniPath() { return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kavolo.ini")); }
    static ServerContext *ctx() { return ServerContext::instance(); }
    static void clearAll()
    {
        // Clearing alone only changes the settings object; the sync writes the emptied state to
        // disk before the test reads it.
        ctx()->m_settings->clear();
        ctx()->m_settings->sync();
    }
    static QString stored(const QString &key)
    {
        // A missing key gives an invalid QVariant, which converts to an empty string, so absent
        // keys read as "".
        QSettings other(iniPath(), QSettings::IniFormat);
        return other.value(key).toString();
    }

private slots:
    // Runs before every test function, so no test sees values left by another.
    void init() { clearAll(); }

    void defaultsOnEmptyFile()
    {
        // On an empty file initSettings writes the defaults and returns true here;
        // logSettingDecidesResult shows the result follows config/log.
        QVERIFY(ctx()->initSettings());
        QSettings file(iniPath(), QSettings::IniFormat);
        const QMap<QString, QString> expected = {
            {"config/log", "true"},  {"config/autoLive", "1"}, {"config/SkipVer", "0"},
            {"config/SkipVsn", "0"}, {"config/sound", "100"},   {"config/rate", "2"},
            {"config/theme", "playres"}, {"config/ldev", "0"},  {"config/player", "0"},
            {"config/pt", "8989"},   {"apiver/version", "2.7.4"},
        };
        QStringList keys = file.allKeys();
        keys.sort();
        QStringList expectedKeys = expected.keys();
        // distinctid is generated, so only its key is expected here and its value is checked
        // separately below.
        expectedKeys << QStringLiteral("config/distinctid");
        expectedKeys.sort();
        // Comparing the sorted key lists proves exactly these twelve keys are written: the eleven
        // in the map plus distinctid.
        QCOMPARE(keys, expectedKeys);
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QCOMPARE(file.value(it.key()).toString(), it.value());
        const QString id = file.value("config/distinctid").toString();
        // The id must parse as a non-null QUuid but be stored without the braces QUuid::toString
        // would add.
        QVERIFY(!id.startsWith('{'));
        QVERIFY(!QUuid(id).isNull());
        // Group read, other read and other write bits must all be clear on the file.
        QCOMPARE(QFile::permissions(iniPath()) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());

        // A second start keeps what is there.
        ctx()->setSound(40);
        // A second initSettings fills in only what is missing: the sound of 40 set before it
        // survives and the id is not regenerated.
        QVERIFY(ctx()->initSettings());
        QCOMPARE(ctx()->getSound(), 40);
        QCOMPARE(ctx()->getDistinctId(), id);
    }

    void logSettingDecidesResult()
    {
        ctx()->m_settings->setValue(SettingsKey::kLog, "false");
        // With config/log set to "false" initSettings returns false and leaves the stored "false"
        // in place.
        QVERIFY(!ctx()->initSettings());
        QCOMPARE(stored("config/log"), QStringLiteral("false"));
    }

    void clamping_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("stored");
        // Sound is kept within 0..100 and rate within 0..3, e.g. 150 is stored as 100, -3 as 0 and
        // a rate of 9 as 3.
        QTest::newRow("sound high") << "sound" << 150 << "100";
        QTest::newRow("sound 100") << "sound" << 100 << "100";
        QTest::newRow("sound low") << "sound" << -3 << "0";
        QTest::newRow("sound mid") << "sound" << 37 << "37";
        QTest::newRow("rate low") << "rate" << -1 << "0";
        QTest::newRow("rate mid") << "rate" << 2 << "2";
        QTest::newRow("rate high") << "rate" << 9 << "3";
    }
    void clamping()
    {
        QFETCH(QString, what);
        QFETCH(int, value);
        QFETCH(QString, stored);
        if (what == QLatin1String("sound")) {
            ctx()->setSound(value);
            QCOMPARE(ctx()->getSound(), stored.toInt());
        } else {
            ctx()->setRate(value);
            QCOMPARE(ctx()->getRate(), stored.toInt());
        }
        // Both the getter and the file must hold the clamped value; this-> reaches the helper,
        // since the fetched local named stored hides it.
        QCOMPARE(this->stored(QStringLiteral("config/") + what), stored);
    }

    void devMode_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("dev");
        // Empty text and "0" are stored as "0"; any other text, such as "yes", is stored as "1"
        // and turns dev mode on.
        QTest::newRow("empty") << "" << "0" << false;
        QTest::newRow("zero") << "0" << "0" << false;
        QTest::newRow("one") << "1" << "1" << true;
        QTest::newRow("other") << "yes" << "1" << true;
    }
    void devMode()
    {
        QFETCH(QString, given);
        QFETCH(QString, stored);
        QFETCH(bool, dev);
        ctx()->setDevMode(given);
        QCOMPARE(this->stored(SettingsKey::kDevMode), stored);
        QCOMPARE(ctx()->isDevMode(), dev);
    }

    void devModeEmptyWritesZero()
    {
        // After init the key is absent, yet asking isDevMode leaves "0" in the file, so the getter
        // writes the default.
        QVERIFY(!ctx()->isDevMode());
        QCOMPARE(stored(SettingsKey::kDevMode), QStringLiteral("0"));
    }

    void legacyPort()
    {
        // A stored 8998 is replaced: getPort returns 8989 and rewrites the file, while another
        // port such as 9100 is kept as set.
        ctx()->m_settings->setValue(SettingsKey::kPort, 8998);
        ctx()->m_settings->sync();
        QCOMPARE(ctx()->getPort(), 8989);
        QCOMPARE(stored(SettingsKey::kPort), QStringLiteral("8989"));
        ctx()->setPort(9100);
        QCOMPARE(ctx()->getPort(), 9100);
    }

    void otherAccessors()
    {
        // The theme default is returned without being written, while the API version default is
        // written into the file.
        QCOMPARE(ctx()->getTheme(), QStringLiteral("playres"));
        QVERIFY(stored(SettingsKey::kTheme).isEmpty()); // not written
        QCOMPARE(ctx()->getApiVersion(), QStringLiteral("2.7.4"));
        QCOMPARE(stored(SettingsKey::kApiVersion), QStringLiteral("2.7.4")); // written
        QVERIFY(!ctx()->isGammaOn());
        // isGammaOn and getPlayer read the key on each call, so a value planted after the first
        // call is seen; sound text that is not a number reads as 0.
        ctx()->m_settings->setValue(SettingsKey::kGamma, 1);
        QVERIFY(ctx()->isGammaOn());
        QVERIFY(!ctx()->getPlayer());
        ctx()->m_settings->setValue(SettingsKey::kPlayer, "1");
        QVERIFY(ctx()->getPlayer());
        ctx()->m_settings->setValue(SettingsKey::kSound, "loud");
        QCOMPARE(ctx()->getSound(), 0);
    }

    void settingsObjectsShareTheFile()
    {
        XmlOperation xml;
        // XmlOperation's names get the "config/" prefix and land in the same settings the context
        // uses.
        xml.setConfigValue(QStringLiteral("autoLive"), QStringLiteral("2"));
        QCOMPARE(ctx()->m_settings->value(SettingsKey::kAutoLive).toString(), QStringLiteral("2"));

        ctx()->setSound(55);
        QString value;
        xml.getConfigValue(QStringLiteral("sound"), value);
        QCOMPARE(value, QStringLiteral("55"));

        // An empty name reads as empty, and a write with an empty name adds no bare "config/" key.
        xml.getConfigValue(QString(), value);
        QVERIFY(value.isEmpty());
        xml.setConfigValue(QString(), QStringLiteral("x")); // ignored
        QVERIFY(!ctx()->m_settings->contains(QStringLiteral("config/")));
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TestSettings test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_settings.moc"
