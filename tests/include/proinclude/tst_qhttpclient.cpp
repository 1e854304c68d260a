/*
 * Tests zorv::QHttpClient, which takes each reply its QHttp worker emits on SigGetNetRes and
 * re-emits it on the result signal chosen by the reply's netType code. ResultSpies attaches a
 * QSignalSpy to every signal the client class itself declares, so a test can see which signals
 * fired and with what arguments. Some tests emit SigGetNetRes directly to check the mapping from
 * codes to signals; others send real requests through the worker to a local SchoolServer. Further
 * tests check that a deleted client delivers nothing more, and that clients sharing one worker
 * thread each get only their own replies.
 */
#include "core/logging.h"
#include "core/schoolhosts.h"
#include "include/proinclude/nettype.h"
#include "include/proinclude/qhttp.h"
#include "include/proinclude/qhttpclient.h"
#include "schoolserver/schoolserver.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QThread>
#include <QUrlQuery>
#include <QtTest>

#include <atomic>
#include <memory>
#include <vector>

using kavolo::test::SchoolReply;
using kavolo::test::SchoolRoute;
using kavolo::test::SchoolServer;

namespace {

const QString kToken = QStringLiteral("tok-client-51c2e0");

// Spies on every result signal ("Sig...") of a client.
class ResultSpies
{
public:
    // Starting at methodOffset skips the signals inherited from QObject, so only the client's own
    // signals are spied. The "2" prefix is what the SIGNAL() macro adds, and QSignalSpy's string
    // constructor needs it.
    explicit ResultSpies(zorv::QHttpClient *client)
    {
        const QMetaObject *meta = client->metaObject();
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() != QMetaMethod::Signal)
                continue;
            const QByteArray name = method.name();
            m_spies.emplace_back(name, std::make_unique<QSignalSpy>(client, QByteArray("2" + method.methodSignature()).constData()));
        }
    }

    // Compared with 44 in replyReachesResultSignal, the number of codes in its table (1 to 45
    // without 11).
    int signalCount() const { return int(m_spies.size()); }

    // Names of the signals that fired, in declaration order, with their counts.
    QStringList fired() const
    {
        // Names are grouped by signal in declaration order, each repeated once per emission; the
        // order of emission is lost.
        QStringList names;
        for (const auto &entry : m_spies) {
            for (int i = 0; i < entry.second->count(); ++i)
                names << QString::fromLatin1(entry.first);
        }
        return names;
    }

    // Returns the first recorded call's arguments, or an empty list when that signal never fired.
    QList<QVariant> firstArgs(const QByteArray &name) const
    {
        for (const auto &entry : m_spies) {
            if (entry.first == name && !entry.second->isEmpty())
                return entry.second->first();
        }
        return {};
    }

private:
    // QSignalSpy cannot be copied, so each spy is held by unique_ptr next to the signal's name.
    std::vector<std::pair<QByteArray, std::unique_ptr<QSignalSpy>>> m_spies;
};

} // namespace

class TestQHttpClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void replyReachesResultSignal_data();
    void replyReachesResultSignal();
    void roundTripThroughWorker_data();
    void roundTripThroughWorker();
    void deletedClientDeliversNothing_data();
    void deletedClientDeliversNothing();
    void sharedWorkerThreadKeepsRepliesApart_data();
    void sharedWorkerThreadKeepsRepliesApart();

private:
    SchoolServer m_server;
};

void TestQHttpClient::initTestCase()
{
    QFile::remove(QStringLiteral("log.txt"));
    zorv::initLogging();
    QVERIFY(m_server.listen());
    zorv::setSchoolHostsFromConfig(QJsonObject{{QStringLiteral("Api"), m_server.baseUrl() + QStringLiteral("/")}});
}

void TestQHttpClient::init()
{
    m_server.reset();
}

void TestQHttpClient::replyReachesResultSignal_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("expected");

    // The request codes and their result signals, as the server protocol names them.
    const QList<QPair<int, const char *>> table = {
        {1, "WebPhoto"}, {2, "LessonInfo"}, {3, "RemoteSource"}, {4, "SpkRspHeadImg"}, {5, "Screenshot"},
        {6, "RaiseHand"}, {7, "ReportStatus"}, {8, "LessonReport"}, {9, "Heartbeat"}, {10, "NextLession"},
        {12, "TimeLine"}, {13, "TimeLineEvent"}, {14, "RecEventData"}, {15, "OpenRedPacket"}, {16, "Sign"},
        {17, "AnswerSheet"}, {18, "DwonloadFile"}, {19, "RedPacketsEvent"}, {20, "AnswerCardEvent"},
        {21, "LessonTestEvent"}, {22, "EffectEvent"}, {23, "AddVoteEvent"}, {24, "AddLessonCommentEvent"},
        {25, "ImportantTagsEvent"}, {26, "ImportantImageEvent"}, {27, "WatchLog"}, {28, "OssSecret"},
        {29, "CheckReview"}, {30, "ChatImg"}, {31, "DownloadChatImg"}, {32, "AppUrl"}, {33, "AppImg"},
        {34, "TeamPho"}, {35, "PKresult"}, {36, "PKendresult"}, {37, "PKMyTeamID"}, {38, "GetPublicCourseList"},
        {39, "LiveTestRanking"}, {40, "RecordTestRanking"}, {41, "H5CourseEvent"}, {42, "GetLivePlayQuestionData"},
        {43, "PostSensorsStudentVideo"}, {44, "PostConfirmPwd"}, {45, "PostSetDefaultPwd"},
    };
    // Each code maps to the signal named "Sig" plus the table entry; the names are used exactly as
    // the client declares them.
    for (const auto &entry : table) {
        QStringList expected{QStringLiteral("Sig") + QLatin1String(entry.second)};
        // Refused credentials end the snapshot attempt with a Screenshot result.
        if (entry.first == zorv::OssSecret)
            expected = QStringList{QStringLiteral("SigScreenshot"), QStringLiteral("SigOssSecret")};
        QTest::newRow(entry.second) << entry.first << expected;
    }
    // Codes outside the table, including the gap at 11, negative and large values, give no signal
    // at all.
    for (int code : {0, 11, 46, -1, 1000})
        QTest::newRow(qPrintable(QStringLiteral("dropped %1").arg(code))) << code << QStringList();
}

void TestQHttpClient::replyReachesResultSignal()
{
    QFETCH(int, code);
    QFETCH(QStringList, expected);

    zorv::QHttpClient client;
    ResultSpies spies(&client);
    QCOMPARE(spies.signalCount(), 44);

    // A refusal with a message of its own, so that an OssSecret reply gives one known Screenshot.
    const QByteArray body = QByteArrayLiteral("{\"status_code\":401,\"message\":\"refused\"}");
    // Replies arrive from the worker thread, queued.
    emit client.http()->SigGetNetRes(body, code, 400, 3);
    QCOMPARE(spies.fired(), QStringList());
    // The queued reply has been handled.
    QVERIFY(kavolo::test::flushPostedEvents());
    QTRY_COMPARE_WITH_TIMEOUT(spies.fired().size(), expected.size(), 5000);
    QCOMPARE(spies.fired(), expected);
    if (expected.isEmpty())
        return;
    const QByteArray name = expected.last().toLatin1();
    // The body, errCode 400 and index 3 are passed to the result signal unchanged.
    QCOMPARE(spies.firstArgs(name), (QList<QVariant>{body, 400, 3}));
    if (code == zorv::OssSecret)
        QCOMPARE(spies.firstArgs("SigScreenshot"), (QList<QVariant>{body, 0, 0}));
}

void TestQHttpClient::roundTripThroughWorker_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("signalName");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("isErr");
    QTest::addColumn<int>("index");

    QTest::newRow("image event with index 3") << QStringLiteral("/api/image") << int(zorv::ImportantImageEvent)
                                              << QByteArray("SigImportantImageEvent")
                                              << QByteArray("{\"status_code\":200}") << 0 << 3;
    // A 404 gives the fixed GET failure text and errCode 400, and index 0 even though the query
    // carries index=3.
    QTest::newRow("failed chat picture") << QStringLiteral("/api/missing") << int(zorv::DownloadChatImg)
                                         << QByteArray("SigDownloadChatImg") << zorv::QHttp::getFailureText() << 400
                                         << 0;
}

void TestQHttpClient::roundTripThroughWorker()
{
    QFETCH(QString, path);
    QFETCH(int, code);
    QFETCH(QByteArray, signalName);
    QFETCH(QByteArray, body);
    QFETCH(int, isErr);
    QFETCH(int, index);

    // Both routes are installed for every row; the row's path selects which one is used.
    m_server.setRoute(SchoolRoute::json(QStringLiteral("/api/image"), QJsonObject{{QStringLiteral("status_code"), 200}}));
    m_server.setRoute(SchoolRoute::json(QStringLiteral("/api/missing"), QJsonObject(), 404));

    zorv::QHttpClient client;
    ResultSpies spies(&client);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("index"), QStringLiteral("3"));
    client.http()->startThread();
    emit client.http()->SigGet(kToken, m_server.url(path), query, code);

    QTRY_COMPARE_WITH_TIMEOUT(spies.fired(), QStringList{QString::fromLatin1(signalName)}, 10000);
    QCOMPARE(spies.firstArgs(signalName), (QList<QVariant>{body, isErr, index}));
}

void TestQHttpClient::deletedClientDeliversNothing_data()
{
    QTest::addColumn<bool>("hang");
    // The reply never comes: deleting must not wait for it.
    QTest::newRow("reply outstanding") << true;
    // The reply is already queued to the client when it goes.
    QTest::newRow("reply already queued") << false;
}

void TestQHttpClient::deletedClientDeliversNothing()
{
    QFETCH(bool, hang);

    SchoolRoute route = SchoolRoute::json(QStringLiteral("/api/lesson"), QJsonObject{{QStringLiteral("status_code"), 200}});
    if (hang)
        route.reply.failure = SchoolReply::Failure::Hang;
    m_server.setRoute(route);

    // Created with new so its deletion can be timed.
    auto client = new zorv::QHttpClient;
    int delivered = 0;
    QObject receiver;
    connect(client, &zorv::QHttpClient::SigLessonInfo, &receiver, [&delivered] { ++delivered; });
    // Set on the worker's thread as it hands a reply over (after the client's
    // own connection has queued it).
    auto handedOver = std::make_shared<std::atomic<bool>>(false);
    // A receiver-less connection runs on the emitting worker thread. The atomic flag lets the test
    // thread read it safely.
    connect(client->http(), &zorv::QHttp::SigGetNetRes, [handedOver] { *handedOver = true; });
    client->http()->startThread();
    emit client->http()->SigGet(kToken, m_server.url(QStringLiteral("/api/lesson")), QUrlQuery(), zorv::LessonInfo);
    QVERIFY(m_server.waitForRequest(QStringLiteral("/api/lesson")));
    if (!hang) {
        // The worker hands the reply over; the test thread's events do not run meanwhile.
        QElapsedTimer handing;
        handing.start();
        // Sleeps instead of processing events, so the client's queued reply stays pending until
        // after the delete; it gives up after 30 s.
        while (!*handedOver && handing.elapsed() < 30000)
            QThread::msleep(10);
        QVERIFY(*handedOver);
    }

    QElapsedTimer clock;
    clock.start();
    delete client;
    QVERIFY2(clock.elapsed() < 3000, "deleting a client must not wait for its replies");
    // What was queued to the client before it went is handled by now.
    QVERIFY(kavolo::test::flushPostedEvents());
    // Neither the outstanding nor the already-queued reply reached SigLessonInfo.
    QCOMPARE(delivered, 0);
}

void TestQHttpClient::sharedWorkerThreadKeepsRepliesApart_data()
{
    QTest::addColumn<bool>("deleteThird");
    QTest::newRow("both clients live") << false;
    // A client that goes hands its worker to the shared thread to be deleted
    // there; the thread and the other workers go on.
    QTest::newRow("a third client deleted meanwhile") << true;
}

void TestQHttpClient::sharedWorkerThreadKeepsRepliesApart()
{
    QFETCH(bool, deleteThird);

    // The same request code for both: only the worker tells the replies apart.
    m_server.setRoute(SchoolRoute::json(QStringLiteral("/api/first"), QJsonObject{{QStringLiteral("lesson"), QStringLiteral("first-4711")}}));
    m_server.setRoute(SchoolRoute::json(QStringLiteral("/api/second"), QJsonObject{{QStringLiteral("lesson"), QStringLiteral("second-0815")}}));
    SchoolRoute third = SchoolRoute::json(QStringLiteral("/api/third"), QJsonObject());
    third.reply.failure = SchoolReply::Failure::Hang;
    m_server.setRoute(third);

    zorv::QHttpClient first;
    zorv::QHttpClient second;
    auto *going = new zorv::QHttpClient;
    // All clients are expected to share one worker thread.
    QCOMPARE(first.http()->workerThread(), second.http()->workerThread());
    QCOMPARE(going->http()->workerThread(), first.http()->workerThread());
    QSignalSpy firstSpy(&first, &zorv::QHttpClient::SigLessonInfo);
    QSignalSpy secondSpy(&second, &zorv::QHttpClient::SigLessonInfo);

    // The third client's hung request keeps a request in flight on the shared thread while the
    // other two work.
    going->http()->startThread();
    emit going->http()->SigGet(kToken, m_server.url(QStringLiteral("/api/third")), QUrlQuery(), zorv::LessonInfo);
    QVERIFY(m_server.waitForRequest(QStringLiteral("/api/third")));
    if (deleteThird)
        delete going;

    // The second asks first; each reply reaches the client that asked.
    second.http()->startThread();
    emit second.http()->SigGet(kToken, m_server.url(QStringLiteral("/api/second")), QUrlQuery(), zorv::LessonInfo);
    first.http()->startThread();
    emit first.http()->SigGet(kToken, m_server.url(QStringLiteral("/api/first")), QUrlQuery(), zorv::LessonInfo);
    QTRY_COMPARE_WITH_TIMEOUT(firstSpy.count(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(secondSpy.count(), 1, 10000);
    // Each client's reply carries the marker from its own route.
    QVERIFY(firstSpy.first().first().toByteArray().contains("first-4711"));
    QVERIFY(secondSpy.first().first().toByteArray().contains("second-0815"));
    // Nothing more came to either once both replies were handled.
    QVERIFY(kavolo::test::flushPostedEvents());
    QCOMPARE(firstSpy.count(), 1);
    QCOMPARE(secondSpy.count(), 1);
    // Deleted here only in the row where it was not deleted earlier.
    if (!deleteThird)
        delete going;
}

QTEST_GUILESS_MAIN(TestQHttpClient)
#include "tst_qhttpclient.moc"
