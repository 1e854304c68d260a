/*
 * Tests zorv::QHttp against a local SchoolServer. Each test builds a QHttp and sends a JSON POST,
 * GET or form POST through send. It then reads the reply the worker emits on SigGetNetRes, which
 * ReplyRelay re-emits on the test thread so a QSignalSpy can record it, and waitForReply unpacks
 * one recorded call into a Reply. initTestCase deletes log.txt and the settings file before
 * logging starts, so tokenNeverReachesLog, declared last and so run last, inspects the log written
 * by every earlier test. init resets the server and installs the /api/ok route before each test,
 * and cleanup restores the static transfer time-out that some tests shorten.
 */
#include "core/logging.h"

#include "core/schoolhosts.h"
#include "core/settingskeys.h"
#include "include/proinclude/qhttp.h"
#include "schoolserver/schoolserver.h"
#include "selfsignedtlsserver.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

using kavolo::test::SchoolReply;
using kavolo::test::SchoolRequest;
using kavolo::test::SchoolRoute;
using kavolo::test::SchoolServer;

namespace {

// Sent as the Authorization value; tests expect it in that header and never in log.txt.
const QString kToken = QStringLiteral("tok-7f3a9c-user-access");
// Served by the /api/ok route installed in init; successful replies are compared with it byte for
// byte.
const QByteArray kReplyBody = QByteArrayLiteral("{\"status_code\":200,\"message\":\"成功\",\"data\":{\"n\":1}}");

// Picks one of the three request paths in send; data rows store it as an int column and the tests
// cast it back.
enum class Kind { JsonPost, Get, FormPost };

// One unpacked SigGetNetRes call. Fields start at -1 so a field left unset is not mistaken for a
// real 0 netType, errCode or index.
struct Reply
{
    QByteArray body;
    int netType = -1;
    int errCode = -1;
    int index = -1;
};

// Starts the worker as every sender does and emits one request of the kind.
void send(zorv::QHttp &http, Kind kind, const QString &token, const QString &url, const QVariant &param,
          int netType)
{
    // The JSON and GET cases call startThread before emitting. The form case calls PostWatchLog
    // directly, with no startThread here.
    switch (kind) {
    case Kind::JsonPost:
        http.startThread();
        emit http.SigPost(token, url, param.toJsonObject(), netType);
        break;
    case Kind::Get:
        http.startThread();
        // If the variant holds no QUrlQuery, value<QUrlQuery>() yields an empty query, so the GET
        // goes out without parameters.
        emit http.SigGet(token, url, param.value<QUrlQuery>(), netType);
        break;
    case Kind::FormPost:
        http.PostWatchLog(token, url, param.toString(), netType);
        break;
    }
}

} // namespace

// Replies come from the worker thread; this relay brings them to the test's
// thread (queued) before a QSignalSpy records them.
class ReplyRelay : public QObject
{
    Q_OBJECT
public:
    // Signal-to-signal queued connection: each emission on the worker thread posts an event to the
    // relay's thread, the test thread, where got is emitted and seen by the spy.
    explicit ReplyRelay(zorv::QHttp *http)
    {
        connect(http, &zorv::QHttp::SigGetNetRes, this, &ReplyRelay::got, Qt::QueuedConnection);
    }
signals:
    void got(const QByteArray &body, int netType, int errCode, int index);
};

namespace {

// Takes the oldest recorded reply if one is already there, otherwise waits up to timeoutMs for
// one. Returns false only on timeout. takeFirst removes the entry, so consecutive calls return
// consecutive replies in arrival order.
bool waitForReply(QSignalSpy &spy, Reply *reply, int timeoutMs = 10000)
{
    if (spy.isEmpty() && !spy.wait(timeoutMs))
        return false;
    const QList<QVariant> args = spy.takeFirst();
    reply->body = args.at(0).toByteArray();
    reply->netType = args.at(1).toInt();
    reply->errCode = args.at(2).toInt();
    reply->index = args.at(3).toInt();
    return true;
}


} // namespace

using kavolo::test::SelfSignedTlsServer;

class TestQHttp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void requestReachesServer_data();
    void requestReachesServer();
    void failureGivesFixedText_data();
    void failureGivesFixedText();
    void tlsErrorIsNeverIgnored();
    void authorizationOnlyToSchoolHosts_data();
    void authorizationOnlyToSchoolHosts();
    void apiVersionComesFromSettings();
    void requestsEmittedBeforeStartAreCarriedOut();
    void hungReplyEndsAfterTimeout_data();
    void hungReplyEndsAfterTimeout();
    void staticJsonPostBuildsSameRequest();
    void staticJsonPostTimesOut();
    void deletingWorkerWithRequestInFlightDoesNotWait();
    void longReplyIsCutInLogAfterMasking();
    void tokenNeverReachesLog();

private:
    // Started once in initTestCase and shared by all tests; its base URL is registered as the
    // school's Api host.
    SchoolServer m_server;
};

void TestQHttp::initTestCase()
{
    // Removed before initLogging so the log holds only this run's lines. The settings file is
    // removed so requests carry the version header value the tests expect when no setting is
    // stored.
    QFile::remove(QStringLiteral("log.txt"));
    QFile::remove(zorv::settingsFilePath());
    zorv::initLogging();
    QVERIFY(m_server.listen());
    zorv::setSchoolHostsFromConfig(QJsonObject{{QStringLiteral("Api"), m_server.baseUrl() + QStringLiteral("/")}});
}

void TestQHttp::init()
{
    // Reset before every test so no routes or recorded requests carry over;
    // requestsEmittedBeforeStartAreCarriedOut expects an empty request list at first.
    m_server.reset();
    SchoolRoute route = SchoolRoute::custom(QStringLiteral("/api/ok"), [](const SchoolRequest &) {
        return SchoolReply::text(kReplyBody, "application/json");
    });
    m_server.setRoute(route);
}

void TestQHttp::cleanup()
{
    // The time-out setter is static, so a shortened value would otherwise carry into every later
    // test.
    zorv::QHttp::setTransferTimeoutMs(zorv::QHttp::kTransferTimeoutMs);
}

void TestQHttp::requestReachesServer_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QVariant>("param");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("index");

    // Data functions run after initTestCase, so the server is already listening and its URL is
    // valid here.
    const QString url = m_server.url(QStringLiteral("/api/ok"));
    const QJsonObject json{{QStringLiteral("lesson_id"), 12}, {QStringLiteral("name"), QStringLiteral("红包 \"a\"")}};
    // Expects compact JSON with the keys in object order, the quotes escaped and the non-ASCII
    // text as raw UTF-8. A JSON POST reports index 0.
    QTest::newRow("json post") << int(Kind::JsonPost) << url << QVariant(json) << QByteArray("POST")
                               << QByteArray("/api/ok") << QByteArray("application/json")
                               << QByteArray("{\"lesson_id\":12,\"name\":\"红包 \\\"a\\\"\"}") << 0;
    // An index in a POST's URL is sent on unchanged but not read: the reply index stays 0.
    QTest::newRow("json post with index in url") << int(Kind::JsonPost) << url + QStringLiteral("?index=5")
                                                 << QVariant(QJsonObject()) << QByteArray("POST")
                                                 << QByteArray("/api/ok?index=5") << QByteArray("application/json")
                                                 << QByteArray("{}") << 0;

    QUrlQuery withIndex;
    withIndex.addQueryItem(QStringLiteral("index"), QStringLiteral("7"));
    withIndex.addQueryItem(QStringLiteral("lesson_id"), QStringLiteral("3"));
    // The reply's index is taken from the "index" query item, here 7; the other item is kept in
    // the request target.
    QTest::newRow("get with index") << int(Kind::Get) << url << QVariant::fromValue(withIndex)
                                    << QByteArray("GET") << QByteArray("/api/ok?index=7&lesson_id=3")
                                    << QByteArray("application/json") << QByteArray() << 7;
    QUrlQuery noIndex;
    noIndex.addQueryItem(QStringLiteral("lesson_id"), QStringLiteral("3"));
    // The url's own query is replaced by the given one.
    QTest::newRow("get without index") << int(Kind::Get) << url + QStringLiteral("?old=1")
                                       << QVariant::fromValue(noIndex) << QByteArray("GET")
                                       << QByteArray("/api/ok?lesson_id=3") << QByteArray("application/json")
                                       << QByteArray() << 0;
    // "7a" does not convert to a number, so the reply index falls back to 0 while the raw text
    // still reaches the server.
    QUrlQuery badIndex;
    badIndex.addQueryItem(QStringLiteral("index"), QStringLiteral("7a"));
    QTest::newRow("get with non-numeric index") << int(Kind::Get) << url << QVariant::fromValue(badIndex)
                                                << QByteArray("GET") << QByteArray("/api/ok?index=7a")
                                                << QByteArray("application/json") << QByteArray() << 0;
    // The test expects a URL without a scheme to still reach the plain-HTTP server with the given
    // path.
    QTest::newRow("get of url without scheme")
        << int(Kind::Get) << QStringLiteral("127.0.0.1:%1/api/ok").arg(m_server.port())
        << QVariant::fromValue(QUrlQuery()) << QByteArray("GET") << QByteArray("/api/ok")
        << QByteArray("application/json") << QByteArray() << 0;

    // The trailing CRLF must arrive as sent: the expected body is the exact UTF-8 of this string,
    // with no trimming.
    const QString form = QStringLiteral("lesson_id=12&student_course_id=9&video_second=30\r\n");
    QTest::newRow("form post") << int(Kind::FormPost) << url << QVariant(form) << QByteArray("POST")
                               << QByteArray("/api/ok") << QByteArray("application/x-www-form-urlencoded")
                               << form.toUtf8() << 0;
}

void TestQHttp::requestReachesServer()
{
    QFETCH(int, kind);
    QFETCH(QString, url);
    QFETCH(QVariant, param);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(int, index);

    zorv::QHttp http;
    ReplyRelay relay(&http);
    QSignalSpy spy(&relay, &ReplyRelay::got);
    // 26 is an arbitrary tag; the reply must echo it back unchanged as netType.
    send(http, Kind(kind), kToken, url, param, 26);

    Reply reply;
    // The reply is checked before the recorded request; errCode 0 marks success.
    QVERIFY(waitForReply(spy, &reply));
    QCOMPARE(reply.body, kReplyBody);
    QCOMPARE(reply.netType, 26);
    QCOMPARE(reply.errCode, 0);
    QCOMPARE(reply.index, index);

    const auto request = m_server.waitForRequest(QStringLiteral("/api/ok"));
    QVERIFY(request);
    QCOMPARE(request->method, method);
    QCOMPARE(request->target, target);
    QCOMPARE(request->header("Content-Type"), contentType);
    QCOMPARE(request->body, body);
    // The token is sent as the raw Authorization value, with no scheme prefix.
    QCOMPARE(request->header("Authorization"), kToken.toUtf8());
    QCOMPARE(request->header("ZORV-ONLINE-VERSION"), QByteArray("2.7.4"));
    QCOMPARE(request->header("APP-NAME"), QByteArray("duzare_zur_idev_evudovo"));
    // A later request's reply comes after any second reply to the first.
    send(http, Kind::Get, kToken, m_server.url(QStringLiteral("/api/ok")), QVariant::fromValue(QUrlQuery()), 27);
    // The second request is tagged 27. If the first had produced a duplicate reply, it would be
    // taken here instead and fail the netType check.
    Reply later;
    QVERIFY(waitForReply(spy, &later));
    QCOMPARE(later.netType, 27);
    // After posted events are flushed, an empty spy means exactly two replies in total for two
    // requests.
    QVERIFY(kavolo::test::flushPostedEvents());
    QVERIFY2(spy.isEmpty(), "one request, one reply");
}

void TestQHttp::failureGivesFixedText_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("status"); // 0: connection refused
    QTest::addColumn<QByteArray>("expected");

    // POST and form failures share one fixed text and GET has another. Both parse as JSON objects,
    // which the test checks at its end.
    const QByteArray post = QByteArrayLiteral("{\"status_code\": 400,\"message\": \"失败\",\"data\" : \"网络异常\"}");
    const QByteArray get = QByteArrayLiteral("{\"status_code\": 400,\"message\": \"网络异常\",\"data\" : \"网络异常\"}");
    QTest::newRow("json post, http 500") << int(Kind::JsonPost) << 500 << post;
    QTest::newRow("get, http 500") << int(Kind::Get) << 500 << get;
    QTest::newRow("form post, http 500") << int(Kind::FormPost) << 500 << post;
    // Redirects count as failures: they are not followed, and give the fixed text.
    QTest::newRow("get, redirect") << int(Kind::Get) << 302 << get;
    QTest::newRow("json post, redirect") << int(Kind::JsonPost) << 301 << post;
    QTest::newRow("json post, refused") << int(Kind::JsonPost) << 0 << post;
    QTest::newRow("get, refused") << int(Kind::Get) << 0 << get;
    QTest::newRow("form post, refused") << int(Kind::FormPost) << 0 << post;
}

void TestQHttp::failureGivesFixedText()
{
    QFETCH(int, kind);
    QFETCH(int, status);
    QFETCH(QByteArray, expected);
    const bool refused = status == 0;

    // The route answers with the row's status. For a refused row it is never reached, so any
    // status would do.
    m_server.setRoute(SchoolRoute::json(QStringLiteral("/api/broken"),
                                        QJsonObject{{QStringLiteral("status_code"), 200},
                                                    {QStringLiteral("message"), QStringLiteral("server body")}},
                                        refused ? 200 : status));
    // A loopback port with no listener, so the connection is refused.
    const QString url = refused ? QStringLiteral("http://127.0.0.1:%1/api/broken").arg(kavolo::test::freeLoopbackPort())
                                : m_server.url(QStringLiteral("/api/broken"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("index"), QStringLiteral("7"));
    // The GET carries index=7, yet the failure reply's index is expected to be 0: a failed request
    // does not report the query's index.
    const QVariant param = Kind(kind) == Kind::Get ? QVariant::fromValue(query)
                                                   : Kind(kind) == Kind::JsonPost ? QVariant(QJsonObject())
                                                                                  : QVariant(QStringLiteral("a=1"));

    zorv::QHttp http;
    ReplyRelay relay(&http);
    QSignalSpy spy(&relay, &ReplyRelay::got);
    send(http, Kind(kind), kToken, url, param, 31);
    Reply reply;
    QVERIFY(waitForReply(spy, &reply));
    QCOMPARE(reply.body, expected);
    QCOMPARE(reply.netType, 31);
    // Every failure reports errCode 400, whatever the HTTP status or connection error was.
    QCOMPARE(reply.errCode, 400);
    QCOMPARE(reply.index, 0);
    QVERIFY(QJsonDocument::fromJson(reply.body).isObject());
}

void TestQHttp::tlsErrorIsNeverIgnored()
{
    SelfSignedTlsServer tls;
    QString why;
    // Skips, with the reason setUp reports, when the self-signed server cannot be set up.
    if (!tls.setUp(&why))
        QSKIP(qPrintable(why));
    // Adds the TLS server as a school host, so the request is not turned away by host checks and
    // its fate rests on the certificate check alone.
    zorv::setSchoolHostsFromConfig(
        QJsonObject{{QStringLiteral("Api"), m_server.baseUrl() + QStringLiteral("/")},
                    {QStringLiteral("Secure"), QStringLiteral("https://127.0.0.1:%1/").arg(tls.serverPort())}});

    zorv::QHttp http;
    ReplyRelay relay(&http);
    QSignalSpy spy(&relay, &ReplyRelay::got);
    send(http, Kind::Get, kToken, QStringLiteral("https://127.0.0.1:%1/api/ok").arg(tls.serverPort()),
         QVariant::fromValue(QUrlQuery()), 2);
    Reply reply;
    // The result is kept and the hosts are restored before QVERIFY, since a failing QVERIFY
    // returns at once and would leave the extra host for later tests.
    const bool replied = waitForReply(spy, &reply);
    zorv::setSchoolHostsFromConfig(QJsonObject{{QStringLiteral("Api"), m_server.baseUrl() + QStringLiteral("/")}});
    QVERIFY(replied);
    QCOMPARE(reply.body, zorv::QHttp::getFailureText());
    QCOMPARE(reply.errCode, 400);
    // The server records no handshakes: the self-signed certificate was not accepted.
    QCOMPARE(tls.handshakes(), 0);
}

void TestQHttp::authorizationOnlyToSchoolHosts_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("sent");

    QTest::newRow("school host") << QStringLiteral("127.0.0.1") << kToken << true;
    // With an empty token the header is still present, but with an empty value.
    QTest::newRow("school host, empty token") << QStringLiteral("127.0.0.1") << QString() << true;
    // Same machine, but not an address of the school's table.
    QTest::newRow("other host") << QStringLiteral("localhost") << kToken << false;
}

void TestQHttp::authorizationOnlyToSchoolHosts()
{
    QFETCH(QString, host);
    QFETCH(QString, token);
    QFETCH(bool, sent);

    zorv::QHttp http;
    ReplyRelay relay(&http);
    QSignalSpy spy(&relay, &ReplyRelay::got);
    send(http, Kind::Get, token, QStringLiteral("http://%1:%2/api/ok").arg(host).arg(m_server.port()),
         QVariant::fromValue(QUrlQuery()), 2);
    Reply reply;
    QVERIFY(waitForReply(spy, &reply));
    QCOMPARE(reply.errCode, 0);

    const auto request = m_server.waitForRequest(QStringLiteral("/api/ok"));
    QVERIFY(request);
    QCOMPARE(request->hasHeader("Authorization"), sent);
    // hasHeader and header are both checked, because header alone cannot tell a missing header
    // from an empty one.
    QCOMPARE(request->header("Authorization"), sent ? token.toUtf8() : QByteArray());
    QCOMPARE(request->header("APP-NAME"), QByteArray("duzare_zur_idev_evudovo"));
    // Only non-empty is checked here, since apiVersionComesFromSettings covers the value.
    QVERIFY(!request->header("ZORV-ONLINE-VERSION").isEmpty());
}

void TestQHttp::apiVersionComesFromSettings()
{
    {
        // The inner scope destroys the QSettings, so the value is written to the file before QHttp
        // reads it.
        QSettings settings(zorv::settingsFilePath(), QSettings::IniFormat);
        settings.setValue(zorv::SettingsKey::kApiVersion, QStringLiteral("3.1.0"));
    }
    zorv::QHttp http;
    ReplyRelay relay(&http);
    QSignalSpy spy(&relay, &ReplyRelay::got);
    send(http, Kind::JsonPost, kToken, m_server.url(QStringLiteral("/api/ok")), QVariant(QJsonObject()), 9);
    Reply reply;
    const bool replied = waitForReply(spy, &reply);
    // Removed before QVERIFY so the stored version cannot reach later tests even when this one
    // fails.
    QFile::remove(zorv::settingsFilePath());
    QVERIFY(replied);
    const auto request = m_server.waitForRequest(QStringLiteral("/api/ok"));
    QVERIFY(request);
    QCOMPARE(request->header("ZORV-ONLINE-VERSION"), QByteArray("3.1.0"));
}

void TestQHttp::requestsEmittedBeforeStartAreCarriedOut()
{
    zorv::QHttp http;
    ReplyRelay relay(&http);
    QSignalSpy spy(&relay, &ReplyRelay::got);
    QUrlQuery first;
    first.addQueryItem(QStringLiteral("index"), QStringLiteral("1"));
    QUrlQuery second;
    second.addQueryItem(QStringLiteral("index"), QStringLiteral("2"));
    // Both GETs are emitted before startThread: the worker must hold them until it is started.
    emit http.SigGet(kToken, m_server.url(QStringLiteral("/api/ok")), first, 34);
    emit http.SigGet(kToken, m_server.url(QStringLiteral("/api/ok")), second, 34);
    // Both emits have returned and what they posted is handled; the short
    // wait guards against a request sent without the worker's thread.
    QVERIFY(kavolo::test::flushPostedEvents());
    // A short extra wait, so a request that went out without the worker's thread would show up in
    // the spy or on the server.
    QTest::qWait(100);
    QVERIFY(spy.isEmpty());
    QVERIFY(m_server.requests(QStringLiteral("/api/ok")).isEmpty());

    http.startThread();
    // QTRY polls the event loop until both relayed replies arrive or 10 s pass.
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, 10000);
    QList<int> indexes{spy.at(0).at(3).toInt(), spy.at(1).at(3).toInt()};
    // Reply order is not fixed, so the indexes are sorted. The server, however, must receive the
    // requests in emit order, index 1 first.
    std::sort(indexes.begin(), indexes.end());
    QCOMPARE(indexes, (QList<int>{1, 2}));
    const auto requests = m_server.requests(QStringLiteral("/api/ok"));
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(0).urlQuery().queryItemValue(QStringLiteral("index")), QStringLiteral("1"));
}

void TestQHttp::hungReplyEndsAfterTimeout_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("get") << int(Kind::Get) << zorv::QHttp::getFailureText();
    QTest::newRow("json post") << int(Kind::JsonPost) << zorv::QHttp::postFailureText();
    QTest::newRow("form post") << int(Kind::FormPost) << zorv::QHttp::formFailureText();
}

void TestQHttp::hungReplyEndsAfterTimeout()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, expected);

    // The hang route never answers. The slow route answers after 150 ms, well inside the 700 ms
    // time-out set below.
    SchoolRoute hang = SchoolRoute::json(QStringLiteral("/api/hang"), QJsonObject());
    hang.reply.failure = SchoolReply::Failure::Hang;
    m_server.setRoute(hang);
    SchoolRoute slow = SchoolRoute::json(QStringLiteral("/api/slow"), QJsonObject{{QStringLiteral("ok"), 1}});
    slow.reply.delayMs = 150;
    m_server.setRoute(slow);
    zorv::QHttp::setTransferTimeoutMs(700);

    const QVariant param = Kind(kind) == Kind::Get ? QVariant::fromValue(QUrlQuery())
                                                   : Kind(kind) == Kind::JsonPost ? QVariant(QJsonObject())
                                                                                  : QVariant(QStringLiteral("a=1"));
    zorv::QHttp http;
    ReplyRelay relay(&http);
    QSignalSpy spy(&relay, &ReplyRelay::got);
    QElapsedTimer clock;
    clock.start();
    send(http, Kind(kind), kToken, m_server.url(QStringLiteral("/api/hang")), param, 8);
    // A reply that is slow but inside the time-out is not cut.
    send(http, Kind(kind), kToken, m_server.url(QStringLiteral("/api/slow")), param, 9);

    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, 10000);
    // 600 ms is a 100 ms margin under the 700 ms time-out, so a time-out that fired early would
    // fail this check.
    QVERIFY2(clock.elapsed() >= 600, "the time-out must not fire early");
    // The slow reply (netType 9) comes first with errCode 0. The hung one (netType 8) follows with
    // its kind's failure text and errCode 400.
    QCOMPARE(spy.at(0).at(1).toInt(), 9);
    QCOMPARE(spy.at(0).at(2).toInt(), 0);
    QCOMPARE(spy.at(1).at(0).toByteArray(), expected);
    QCOMPARE(spy.at(1).at(1).toInt(), 8);
    QCOMPARE(spy.at(1).at(2).toInt(), 400);
}

void TestQHttp::staticJsonPostBuildsSameRequest()
{
    // The static jsonPost uses the caller's manager and no worker thread; the returned reply is
    // read and released by the caller.
    QNetworkAccessManager manager;
    const QJsonObject param{{QStringLiteral("phone"), QStringLiteral("13800000000")},
                            {QStringLiteral("password"), QStringLiteral("pw-9d8e7f")}};
    QNetworkReply *reply = zorv::QHttp::jsonPost(manager, kToken, m_server.url(QStringLiteral("/api/ok")), param);
    QVERIFY(reply);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(10000));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->readAll(), kReplyBody);
    reply->deleteLater();

    const auto request = m_server.waitForRequest(QStringLiteral("/api/ok"));
    QVERIFY(request);
    QCOMPARE(request->method, QByteArray("POST"));
    QCOMPARE(request->header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(request->header("Authorization"), kToken.toUtf8());
    QCOMPARE(request->header("APP-NAME"), QByteArray("duzare_zur_idev_evudovo"));
    QCOMPARE(request->header("ZORV-ONLINE-VERSION"), QByteArray("2.7.4"));
    // The body must be the compact JSON of the given object, matching the worker's JSON POST.
    QCOMPARE(request->body, QJsonDocument(param).toJson(QJsonDocument::Compact));
}

void TestQHttp::staticJsonPostTimesOut()
{
    SchoolRoute hang = SchoolRoute::json(QStringLiteral("/api/hang"), QJsonObject());
    hang.reply.failure = SchoolReply::Failure::Hang;
    m_server.setRoute(hang);
    // The static path obeys the same static time-out; when it fires, the reply ends with
    // OperationCanceledError.
    zorv::QHttp::setTransferTimeoutMs(500);

    QNetworkAccessManager manager;
    QNetworkReply *reply =
        zorv::QHttp::jsonPost(manager, kToken, m_server.url(QStringLiteral("/api/hang")), QJsonObject());
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(10000));
    QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
    reply->deleteLater();
}

void TestQHttp::deletingWorkerWithRequestInFlightDoesNotWait()
{
    SchoolRoute hang = SchoolRoute::json(QStringLiteral("/api/hang"), QJsonObject());
    hang.reply.failure = SchoolReply::Failure::Hang;
    m_server.setRoute(hang);

    // Held in a unique_ptr so its destruction can be timed with reset.
    auto http = std::make_unique<zorv::QHttp>();
    ReplyRelay relay(http.get());
    QSignalSpy spy(&relay, &ReplyRelay::got);
    send(*http, Kind::Get, kToken, m_server.url(QStringLiteral("/api/hang")), QVariant::fromValue(QUrlQuery()), 2);
    // Waits until the server has the request, so it is truly in flight when the worker is deleted.
    QVERIFY(m_server.waitForRequest(QStringLiteral("/api/hang")));

    QElapsedTimer clock;
    clock.start();
    http.reset();
    // Deleting must return promptly while the hung request is still open, not block until the
    // server answers.
    QVERIFY2(clock.elapsed() < 3000, "the worker must not wait for the reply");
    // Whatever the worker queued to the relay before it went is delivered by now.
    QVERIFY(kavolo::test::flushPostedEvents());
    // The abandoned request delivers no reply to the relay, not even a failure.
    QVERIFY(spy.isEmpty());
}

void TestQHttp::longReplyIsCutInLogAfterMasking()
{
    // The secret straddles the point where the logged text is cut.
    const QByteArray secret = "sts-" + QByteArray(40, 'Q') + "-tail";
    // The pad fills bytes 0 to 8181, so the secret occupies bytes 8182 to 8230 of the 8443-byte
    // body.
    const QByteArray body = "{\"pad\":\"" + QByteArray(8155, 'x') + "\",\"SecurityToken\":\"" + secret + "\",\"more\":\""
        + QByteArray(200, 'y') + "\"}";
    m_server.setRoute(SchoolRoute::custom(QStringLiteral("/api/long"), [body](const SchoolRequest &) {
        return SchoolReply::text(body, "application/json");
    }));
    zorv::QHttp http;
    ReplyRelay relay(&http);
    QSignalSpy spy(&relay, &ReplyRelay::got);
    send(http, Kind::Get, kToken, m_server.url(QStringLiteral("/api/long")), QVariant::fromValue(QUrlQuery()), 28);
    Reply reply;
    QVERIFY(waitForReply(spy, &reply));
    // Only the logged copy is shortened; the reply passes the full body through unchanged.
    QCOMPARE(reply.body, body);

    const QByteArray log = kavolo::test::readFile(QStringLiteral("log.txt"));
    // The log is expected to carry the byte-count marker of a shortened entry.
    QVERIFY(log.contains("bytes)"));
    // Even the secret's first characters, which lie before the cut, are absent: the token value is
    // masked before the text is cut.
    QVERIFY(!log.contains("sts-QQQQ"));
}

void TestQHttp::tokenNeverReachesLog()
{
    // Run last, this test reads the log written by every earlier test, including the static POST
    // that sent the password.
    const QByteArray log = kavolo::test::readFile(QStringLiteral("log.txt"));
    QVERIFY2(log.contains("请求结果"), "the log must hold the request lines");
    QVERIFY(log.contains("JSON POST:"));
    QVERIFY(!log.contains(kToken.toUtf8()));
    QVERIFY(!log.contains("pw-9d8e7f"));
}

QTEST_GUILESS_MAIN(TestQHttp)
#include "tst_qhttp.moc"
