/*
 * Drives zorv::QSensorsManger against a local SchoolServer that is configured as the analytics
 * endpoint. The tests check what one tracked event becomes on the wire, that events arrive once
 * each and in order, and that unsent events are kept in a staging file through a server outage and
 * a teardown. All tests share the ServerContext singleton and one server. init resets the
 * configured URL, the user id, the recorded requests and the staging file, so each test starts
 * from the same state. Because sending happens away from the test thread, delivery is checked by
 * polling the server's recorded requests and the log file.
 */
#include "context/servercontext.h"
#include "core/logging.h"
#include "core/settingskeys.h"
#include "schoolserver/schoolserver.h"
#include "services/qsensorsmanger.h"
#include "services/qtrackdata.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QTest>

using kavolo::test::SchoolRequest;
using kavolo::test::SchoolRoute;
using kavolo::test::SchoolServer;
using zorv::QSensorsManger;
using zorv::QTrackData;
using zorv::ServerContext;

namespace {

// The same path is set as the analytics URL and is used to look up the recorded requests.
const QString kPath = QStringLiteral("/sa");
const QString kUserId = QStringLiteral("u-1001");
// The token is distinctive, so a plain substring search of a request body can prove it was not
// sent.
const QString kToken = QStringLiteral("tok-9f8e7d6c5b4a");

QString stagingFile()
{
    // Staged events are read from this file next to the test binary. init deletes it so that
    // events staged in one test are not delivered in the next.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("SensorStagingFile"));
}

QTrackData trackEvent(const QString &name)
{
    QTrackData data;
    data.eventName = name;
    data.setCommonProperties();
    return data;
}

// Every record the server received, in the order of arrival.
QJsonArray deliveredRecords(const SchoolServer &server)
{
    QJsonArray records;
    for (const SchoolRequest &request : server.requests(kPath)) {
        // Each request body is one JSON array holding a batch of records. The batches are
        // flattened, so a test can count records no matter how the manager grouped them.
        const QJsonArray batch = QJsonDocument::fromJson(request.body).array();
        for (const QJsonValue &record : batch)
            records.append(record);
    }
    return records;
}

QStringList eventNames(const QJsonArray &records)
{
    QStringList names;
    for (const QJsonValue &record : records)
        names << record.toObject().value(QStringLiteral("event")).toString();
    return names;
}

bool waitForLog(const QByteArray &text, int timeoutMs = 10000)
{
    // Polls log.txt until it contains the text or the timeout passes. The whole log is reread each
    // time, so text written by an earlier test in the same run also matches.
    return QTest::qWaitFor([&] { return kavolo::test::readFile(QStringLiteral("log.txt")).contains(text); },
                           timeoutMs);
}

} // namespace

class TestSensorsManger : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QFile::remove(QStringLiteral("log.txt"));
        zorv::initLogging();
        // listen() with no port picks a free one. stagedWhileServerDownThenDeliveredInOrder later
        // reopens the server on that same port.
        QVERIFY(m_server.listen());
        // Every request to the path gets a JSON reply with code 0 unless a test replaces the
        // route.
        m_server.setRoute(SchoolRoute::json(kPath, QJsonObject{{QStringLiteral("code"), 0}}));
        // The login token is set once and never changed, so any test can check that it stays out
        // of the payload.
        ctx()->m_loginStorage.user.user_access_token = kToken;
    }

    void init()
    {
        m_server.clearRequests();
        QFile::remove(stagingFile());
        // The manager reads its endpoint from this key. noServerConfiguredSendsNothing clears the
        // config, so the key is restored before every test.
        ctx()->m_confJson = QJsonObject{{QStringLiteral("sensorsSerevrUrl"), m_server.url(kPath)}};
        // deliversEventWithCommonProperties changes the user id for each row, so it is reset here.
        ctx()->m_loginStorage.user.user_id = kUserId;
    }

    void deliversEventWithCommonProperties_data()
    {
        QTest::addColumn<QString>("userId");
        QTest::newRow("logged in") << kUserId;
        QTest::newRow("nobody logged in") << QString();
    }
    void deliversEventWithCommonProperties()
    {
        QFETCH(QString, userId);
        // Set before the manager and the event are built, so whichever of them reads the user id
        // sees this row's value.
        ctx()->m_loginStorage.user.user_id = userId;
        QSensorsManger manager(ctx());

        QTrackData data = trackEvent(QStringLiteral("login_success"));
        // The token is placed both as its own property and inside a URL. The check below searches
        // the whole body, so the token must be gone from both places.
        data.properties.setString(QStringLiteral("user_access_token"), kToken);
        data.properties.setString(QStringLiteral("page"), QStringLiteral("https://school.test/x?token=") + kToken);
        data.properties.setNumber(QStringLiteral("screen_width"), 1920);
        manager.track(data);

        QVERIFY(m_server.waitForRequest(kPath));
        const SchoolRequest request = m_server.requests(kPath).first();
        QCOMPARE(request.method, QByteArray("POST"));
        QVERIFY(request.header("Content-Type").startsWith("application/json"));
        // QVERIFY2 prints the body on failure, which shows where the token appeared.
        QVERIFY2(!request.body.contains(kToken.toUtf8()), request.body.constData());
        QVERIFY(!request.hasHeader("Authorization"));

        const QJsonArray records = deliveredRecords(m_server);
        QCOMPARE(records.size(), 1);
        const QJsonObject record = records.first().toObject();
        QCOMPARE(record.value(QStringLiteral("event")).toString(), QStringLiteral("login_success"));
        const QJsonObject properties = record.value(QStringLiteral("properties")).toObject();
        // The test never set is_account_binding, plat or zorv_user_id, so these properties are
        // added by the manager.
        QCOMPARE(properties.value(QStringLiteral("is_account_binding")), QJsonValue(false));
        QCOMPARE(properties.value(QStringLiteral("plat")).toString(), QStringLiteral("DT"));
        QCOMPARE(properties.value(QStringLiteral("zorv_user_id")).toString(), userId);
        QCOMPARE(properties.value(QStringLiteral("screen_width")).toInt(), 1920);
        QVERIFY(!properties.contains(QStringLiteral("user_access_token")));

        // The anonymous id is kept in the settings file, and the record must carry that stored
        // value.
        const QString distinctId = QSettings(zorv::settingsFilePath(), QSettings::IniFormat)
                                       .value(zorv::SettingsKey::kDistinctId)
                                       .toString();
        QVERIFY(!distinctId.isEmpty());
        QCOMPARE(record.value(QStringLiteral("anonymous_id")).toString(), distinctId);
        // With nobody logged in there is no login_id, and distinct_id equals the anonymous id.
        // When a user is logged in, login_id carries the user id.
        if (userId.isEmpty()) {
            QVERIFY(!record.contains(QStringLiteral("login_id")));
            QCOMPARE(record.value(QStringLiteral("distinct_id")).toString(), distinctId);
        } else {
            QCOMPARE(record.value(QStringLiteral("login_id")).toString(), userId);
        }
        QVERIFY(waitForLog("神策埋点数据发送成功。 -- 1"));
    }

    // Events tracked back to back reach the server once each, in order,
    // although each send waits in a local event loop on the analytics thread.
    void emptyNameSendsNothingAndOrderHolds()
    {
        QSensorsManger manager(ctx());
        // An event with an empty name is dropped: the exact comparison below would fail if it
        // produced a record.
        manager.track(trackEvent(QString()));
        const QStringList names = {QStringLiteral("e1"), QStringLiteral("e2"), QStringLiteral("e3"),
                                   QStringLiteral("e4"), QStringLiteral("e5")};
        for (const QString &name : names)
            manager.track(trackEvent(name));
        // A later event comes after anything the ones before it sent.
        manager.track(trackEvent(QStringLiteral("end")));
        // Waits for six records. The exact list comparison that follows also rules out extra
        // records that arrived by then.
        QVERIFY(m_server.waitFor([&] { return deliveredRecords(m_server).size() >= names.size() + 1; }));
        QCOMPARE(eventNames(deliveredRecords(m_server)), names + QStringList{QStringLiteral("end")});
    }

    // While the server is down, events wait in the staging file, across a
    // restart of the client too, and the next flush delivers them in order.
    void stagedWhileServerDownThenDeliveredInOrder()
    {
        // Kept so the server comes back at the same URL that the config points to.
        const quint16 port = m_server.port();
        m_server.close();
        {
            // Leaving this scope destroys the manager, so the second manager below starts from the
            // staging file alone, as it would after a restart.
            QSensorsManger manager(ctx());
            manager.track(trackEvent(QStringLiteral("offline_1")));
            manager.track(trackEvent(QStringLiteral("offline_2")));
            // Both events must reach the staging file while nothing can be delivered.
            QVERIFY(QTest::qWaitFor([] {
                const QByteArray staged = kavolo::test::readFile(stagingFile());
                return staged.contains("offline_1") && staged.contains("offline_2");
            }, 10000));
            QVERIFY(waitForLog("神策埋点数据发送失败。-- 0"));
        }
        const QByteArray staged = kavolo::test::readFile(stagingFile());
        // The staged order must follow the tracking order, because the delivery check below
        // expects offline_1 before offline_2.
        QVERIFY(staged.indexOf("offline_1") < staged.indexOf("offline_2"));

        QVERIFY(m_server.listen(port));
        QSensorsManger manager(ctx());
        // Tracking a new event sends the staged events ahead of it.
        manager.track(trackEvent(QStringLiteral("online_3")));
        QVERIFY(m_server.waitFor([&] { return deliveredRecords(m_server).size() >= 3; }));
        QCOMPARE(eventNames(deliveredRecords(m_server)),
                 QStringList({QStringLiteral("offline_1"), QStringLiteral("offline_2"), QStringLiteral("online_3")}));
        // After delivery the staging file is emptied but may still exist, hence
        // trimmed().isEmpty() rather than a check that the file is missing.
        QVERIFY(QTest::qWaitFor([] { return kavolo::test::readFile(stagingFile()).trimmed().isEmpty(); }, 5000));
    }

    void noServerConfiguredSendsNothing()
    {
        // With no sensorsSerevrUrl, the manager must neither send nor stage anything.
        ctx()->m_confJson = QJsonObject{};
        QSensorsManger manager(ctx());
        manager.track(trackEvent(QStringLiteral("login_success")));
        // The log line names the event and reports 0 as the SDK initialization result.
        QVERIFY(waitForLog("事件名称：login_success -- 神策SDK初始化结果：0"));
        // requests() without a path covers every path, not only kPath.
        QVERIFY(m_server.requests().isEmpty());
        QVERIFY(!QFile::exists(stagingFile()));
    }

    // Teardown keeps events that were still queued: they go out after the next start.
    void teardownStagesQueuedEvents()
    {
        // A reply delayed by 3000 ms keeps the first send in flight while the manager is
        // destroyed.
        m_server.setRoute([] {
            SchoolRoute slow = SchoolRoute::json(kPath, QJsonObject{});
            slow.reply.delayMs = 3000;
            return slow;
        }());
        {
            QSensorsManger manager(ctx());
            for (int i = 0; i < 3; ++i)
                manager.track(trackEvent(QStringLiteral("queued_%1").arg(i)));
            // Once the first request arrives, the later events are still queued behind it, and
            // leaving the scope tears the manager down with them queued.
            QVERIFY(m_server.waitForRequest(kPath));
        }
        const QByteArray staged = kavolo::test::readFile(stagingFile());
        // queued_0 is not required in the file, because it was already in flight.
        QVERIFY2(staged.contains("queued_1") && staged.contains("queued_2"), staged.constData());

        // A fast route and an empty request log mean that only the deliveries after the next start
        // are checked.
        m_server.setRoute(SchoolRoute::json(kPath, QJsonObject{}));
        m_server.clearRequests();
        QSensorsManger manager(ctx());
        manager.track(trackEvent(QStringLiteral("next_start")));
        QVERIFY(m_server.waitFor([&] { return eventNames(deliveredRecords(m_server)).contains(QStringLiteral("next_start")); }));
        const QStringList names = eventNames(deliveredRecords(m_server));
        // Only the last three names are compared, so anything that came before them, such as a
        // resent queued_0, does not affect the result.
        QCOMPARE(names.mid(names.size() - 3),
                 QStringList({QStringLiteral("queued_1"), QStringLiteral("queued_2"), QStringLiteral("next_start")}));
    }

private:
    // All tests share this singleton, which is why init resets the fields they change.
    static ServerContext *ctx() { return ServerContext::instance(); }

    // One server serves the whole run. It is started in initTestCase and is closed and reopened on
    // the same port by stagedWhileServerDownThenDeliveredInOrder.
    SchoolServer m_server;
};

QTEST_GUILESS_MAIN(TestSensorsManger)
#include "tst_sensorsmanger.moc"
