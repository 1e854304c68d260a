/*
 * Drives the replay request thread against a local school server and checks what it sends and what
 * comes back. Each test builds an Owner, which parents the thread object, queues operations with
 * addRequest and starts the worker. The Owner records each SigTimeLineData reply with its op, its
 * body and the thread the slot ran on. init resets the server's routes and points the shared
 * ServerContext configuration and school hosts at the server before every test; initTestCase sets
 * the token and lesson fields once and starts a fresh log. The server's recorded requests are
 * compared with the expected paths, query text and Authorization header, and the log is checked
 * last.
 */
#include "context/servercontext.h"
#include "core/logging.h"
#include "core/schoolhosts.h"
#include "entity/qlessoninfoent.h"
#include "include/proinclude/qhttp.h"
#include "playback/creplaythread.h"
#include "playback/replaytypes.h"
#include "schoolserver/schoolreplayroutes.h"
#include "schoolserver/schoolserver.h"
#include "testsupport.h"

#include <QApplication>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSet>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

using kavolo::test::SchoolReplayRoutes;
using kavolo::test::SchoolReply;
using kavolo::test::SchoolRequest;
using kavolo::test::SchoolServer;
using zorv::CRePlayThread;

namespace {

// Placed in the shared context once. They come back in query items and in the Authorization
// header, and the last test checks that neither token value reaches the log.
const QString kToken = QStringLiteral("tok-replay-7c41e9a0");
const QString kLessonId = QStringLiteral("4021");
const QString kCourseId = QStringLiteral("sc-88");
const QString kLessonToken = QStringLiteral("slt-secret-55f1d2");

// One delivered SigTimeLineData: the op it answered, the reply body, and the thread the slot ran
// on. The tests compare that thread with the application's thread to show that delivery was
// queued.
struct Emission
{
    int op = -1;
    QString body;
    QThread *thread = nullptr;
};

// Stands in for a replay frame: parent of the thread object, receiver of its
// replies (automatic connection, as the frames connect), and the one that
// quits and waits for the worker before the thread object dies with it.
class Owner : public QObject
{
public:
    // The thread object is a child of the owner, so it is deleted with it. The connection is made
    // before any start, so no reply can come before the slot is in place.
    Owner()
        : thread(new CRePlayThread(this))
    {
        // Automatic connection: the signal is emitted on the worker, so the slot is queued and
        // runs on the owner's thread, where emissions is only ever touched.
        connect(thread, &CRePlayThread::SigTimeLineData, this, [this](int op, const QString &body) {
            emissions.append({op, body, QThread::currentThread()});
        });
    }
    // Stops and joins a worker that is still running before the QObject destructor deletes the
    // child thread object; destroying a QThread that is still running is an error in Qt.
    ~Owner() override
    {
        if (!thread->isFinished()) {
            thread->quit();
            thread->wait();
        }
    }

    // The owners' rule: start only when the thread is not running.
    void addAndStart(int op, qint64 objectId, int type, const QString &video = QStringLiteral("major_first"),
                     const QString &stage = QStringLiteral("1"))
    {
        // The request is queued before the running check, so while isRunning is true it is left
        // for the current run to pick up. requestsAddedWhileRunningAreSent checks that such a
        // request still reaches the server.
        thread->addRequest(op, objectId, type, video, stage);
        if (!thread->isRunning())
            thread->start(QThread::InheritPriority);
    }

    // Emissions for one op, in delivery order; used where replies may come back in any order.
    QVector<Emission> ofOp(int op) const
    {
        QVector<Emission> out;
        for (const Emission &e : emissions) {
            if (e.op == op)
                out.append(e);
        }
        return out;
    }

    CRePlayThread *thread;
    // Grows only on the owner's thread; the QTRY macros poll its size while they spin the event
    // loop.
    QVector<Emission> emissions;
};

// Keys in the order they appear in the URL, so a test can check the order of the query items as
// well as their values.
QStringList queryKeys(const SchoolRequest &request)
{
    QStringList keys;
    for (const auto &item : request.urlQuery().queryItems())
        keys << item.first;
    return keys;
}

// Compact JSON text, the form the forwarded body is expected to take for a good reply, so bodies
// compare as plain strings.
QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Used to compare the log before and after a run, since the log keeps the lines of every earlier
// test.
int countOf(const QByteArray &haystack, const QByteArray &needle)
{
    return haystack.count(needle);
}

} // namespace

// Qt Test runs the private slots in declaration order, and logHoldsNoToken relies on that to find
// every earlier request in the log.
class TestReplayThread : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void timeLineRequest();
    void eventRequests();
    void networkFailureComesBackWithItsOp();
    void timeLineWithoutAddress();
    void unknownOpsSkipped();
    void emptyStartSendsNothing();
    void requestsAddedWhileRunningAreSent();
    void oneEmissionPerTimeLineReply();
    void lateReplyStillForwarded();
    void logHoldsNoToken();

private:
    // The worker has ended (it ends once its queue is empty) and what it
    // sent has been delivered: nothing of it can come later.
    void waitQuiet(Owner &owner)
    {
        // Waits for isFinished rather than !isRunning, so the worker has returned from run. The
        // macro spins the event loop while it polls, so queued emissions are delivered meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(owner.thread->isFinished(), 30000);
        // Delivers whatever is still posted after the worker ended, so a late emission shows up
        // before the test counts.
        QVERIFY(kavolo::test::flushPostedEvents());
    }

    // One server for the whole run; init clears its routes and recorded requests.
    SchoolServer m_server;
};

void TestReplayThread::initTestCase()
{
    // Removes the log before logging starts, so the line counts and the token check see only this
    // run.
    QFile::remove(QStringLiteral("log.txt"));
    zorv::initLogging();
    QVERIFY(m_server.listen());

    // The thread builds its requests from these shared fields: the user token goes into the
    // Authorization header and the three lesson fields go into the query.
    zorv::ServerContext *context = zorv::ServerContext::instance();
    context->m_loginStorage.user.user_access_token = kToken;
    context->m_lessonInfo->lesson_id = kLessonId;
    context->m_lessonInfo->student_course_id = kCourseId;
    context->m_lessonInfo->student_lesson_token = kLessonToken;
}

void TestReplayThread::init()
{
    // Clears the recorded requests and routes, then installs the default event route so that event
    // requests are answered in every test.
    m_server.reset();
    m_server.setRoute(SchoolReplayRoutes::eventData());
    zorv::ServerContext *context = zorv::ServerContext::instance();
    // Points the configuration at this server. timeLineWithoutAddress overwrites it after init to
    // drop the timeline address.
    context->m_confJson = m_server.confJson();
    // The school hosts are taken from the configuration, so they are set again each time it
    // changes.
    zorv::setSchoolHostsFromConfig(context->m_confJson);
}

// Op 0 is the timeline request: one GET whose query carries the device type, the lesson fields,
// and the video and stage strings given to addRequest.
void TestReplayThread::timeLineRequest()
{
    const QJsonObject body = SchoolReplayRoutes::timeLineBody(
        {SchoolReplayRoutes::item(1, QStringLiteral("5000"), QStringLiteral("77"))});
    m_server.setRoute(kavolo::test::SchoolRoute::json(SchoolReplayRoutes::timeLinePath(), body));

    Owner owner;
    owner.thread->addRequest(0, 0, 0, QStringLiteral("major_first"), QStringLiteral("1"));
    owner.thread->start(QThread::InheritPriority);
    QTRY_COMPARE_WITH_TIMEOUT(owner.emissions.size(), 1, 30000);
    waitQuiet(owner);

    const QVector<SchoolRequest> requests = m_server.requests(SchoolReplayRoutes::timeLinePath());
    QCOMPARE(requests.size(), 1);
    const SchoolRequest &request = requests.first();
    QCOMPARE(request.method, QByteArray("GET"));
    // Compared as raw text, so the order of the items is checked along with their values.
    QCOMPARE(request.query, QStringLiteral("device_type=desktop&lesson_id=%1&student_course_id=%2"
                                           "&student_lesson_token=%3&type=major_first&teaching_stage=1")
                                .arg(kLessonId, kCourseId, kLessonToken));
    QCOMPARE(request.header("Authorization"), kToken.toUtf8());

    QCOMPARE(owner.emissions.size(), 1);
    QCOMPARE(owner.emissions.first().op, 0);
    // Parsed back, the forwarded body equals the object the server served.
    QCOMPARE(QJsonDocument::fromJson(owner.emissions.first().body.toUtf8()).object(), body);
    // The slot ran on the main thread even though the worker emitted the signal.
    QCOMPARE(owner.emissions.first().thread, qApp->thread());
}

// Ops 1 to 5 each send one event request whose event_type is the op. Op 4 places the lesson token
// before the event fields; the other ops place it after them.
void TestReplayThread::eventRequests()
{
    struct Expected
    {
        int op;
        QStringList keys;
    };
    const QStringList usual{"lesson_id", "student_course_id", "event_type", "event_object_id", "student_lesson_token"};
    const QStringList effect{"lesson_id", "student_course_id", "student_lesson_token", "event_type", "event_object_id"};
    const QVector<Expected> table{{1, usual}, {2, usual}, {3, usual}, {4, effect}, {5, usual}};

    // Replies come back in an order of their own: the first requests wait longest.
    QMap<int, SchoolReply> byType;
    for (const Expected &row : table) {
        SchoolReply reply = SchoolReply::json(SchoolReplayRoutes::eventBody(row.op, QString::number(900 + row.op)));
        // Op 1 waits 300 ms and op 5 waits 60 ms. Replies are matched by op and object id, so the
        // checks hold in whatever order the replies come back.
        reply.delayMs = (6 - row.op) * 60;
        byType.insert(row.op, reply);
    }
    m_server.setRoute(SchoolReplayRoutes::eventData(byType));

    Owner owner;
    for (const Expected &row : table)
        owner.thread->addRequest(row.op, 900 + row.op, row.op, QStringLiteral("major_first"), QStringLiteral("1"));
    owner.thread->start(QThread::InheritPriority);
    QTRY_COMPARE_WITH_TIMEOUT(owner.emissions.size(), 5, 30000);
    waitQuiet(owner);
    // Still five after the worker has ended, so no op was answered twice.
    QCOMPARE(owner.emissions.size(), 5);

    const QVector<SchoolRequest> requests = m_server.requests(SchoolReplayRoutes::eventDataPath());
    QCOMPARE(requests.size(), 5);
    for (const Expected &row : table) {
        const QString id = QString::number(900 + row.op);
        // Each request is found by its object id, not by its position, because the order of
        // arrival at the server is not checked.
        const auto request = std::find_if(requests.begin(), requests.end(), [&](const SchoolRequest &r) {
            return r.urlQuery().queryItemValue(QStringLiteral("event_object_id")) == id;
        });
        QVERIFY2(request != requests.end(), qPrintable(id));
        QCOMPARE(queryKeys(*request), row.keys);
        const QUrlQuery query = request->urlQuery();
        QCOMPARE(query.queryItemValue(QStringLiteral("event_type")), QString::number(row.op));
        QCOMPARE(query.queryItemValue(QStringLiteral("lesson_id")), kLessonId);
        QCOMPARE(query.queryItemValue(QStringLiteral("student_course_id")), kCourseId);
        QCOMPARE(query.queryItemValue(QStringLiteral("student_lesson_token")), kLessonToken);
        QCOMPARE(request->header("Authorization"), kToken.toUtf8());

        const QVector<Emission> got = owner.ofOp(row.op);
        QCOMPARE(got.size(), 1);
        QCOMPARE(got.first().body, compact(SchoolReplayRoutes::eventBody(row.op, id)));
        QCOMPARE(got.first().thread, qApp->thread());
    }
}

void TestReplayThread::networkFailureComesBackWithItsOp()
{
    // A dropped connection for op 2 still yields one emission for op 2, carrying the failure text,
    // and op 3 is still sent and answered after it.
    m_server.setRoute(SchoolReplayRoutes::eventData({{2, SchoolReplayRoutes::closeConnection()}}));

    Owner owner;
    owner.thread->addRequest(2, 31, 2, QStringLiteral("major_first"), QStringLiteral("1"));
    owner.thread->addRequest(3, 32, 3, QStringLiteral("major_first"), QStringLiteral("1"));
    owner.thread->start(QThread::InheritPriority);
    QTRY_COMPARE_WITH_TIMEOUT(owner.emissions.size(), 2, 15000);

    QCOMPARE(owner.ofOp(2).size(), 1);
    QCOMPARE(owner.ofOp(2).first().body, QString::fromUtf8(zorv::QHttp::getFailureText()));
    QCOMPARE(owner.ofOp(3).size(), 1);
    QCOMPARE(owner.ofOp(3).first().body, compact(SchoolReplayRoutes::eventBody(3, QStringLiteral("32"))));
}

void TestReplayThread::timeLineWithoutAddress()
{
    // The context's conf.json without TimeLineData.
    zorv::ServerContext::instance()->m_confJson = m_server.confJson({{QStringLiteral("TimeLineData"), QJsonValue::Null}});

    Owner owner;
    owner.thread->addRequest(0, 0, 0, QStringLiteral("major_first"), QStringLiteral("1"));
    owner.thread->addRequest(1, 41, 1, QStringLiteral("major_first"), QStringLiteral("1"));
    owner.thread->start(QThread::InheritPriority);
    QTRY_COMPARE_WITH_TIMEOUT(owner.emissions.size(), 1, 30000);
    // The wait shows that the run ended rather than stalling on the missing address.
    QVERIFY(owner.thread->wait(5000));
    waitQuiet(owner);

    QCOMPARE(owner.emissions.size(), 1);
    QCOMPARE(owner.emissions.first().op, 0);
    QCOMPARE(owner.emissions.first().body, QStringLiteral("Error"));
    // Emitted on the worker, delivered on the owner's thread.
    QCOMPARE(owner.emissions.first().thread, qApp->thread());
    // No request on any path: the op 1 queued after op 0 was never sent either.
    QVERIFY(m_server.requests().isEmpty());
}

// Ops -1 and 6 send nothing and emit nothing, and the op 2 queued after them is still sent.
void TestReplayThread::unknownOpsSkipped()
{
    Owner owner;
    owner.thread->addRequest(-1, 51, -1, QStringLiteral("major_first"), QStringLiteral("1"));
    owner.thread->addRequest(6, 52, 6, QStringLiteral("major_first"), QStringLiteral("1"));
    owner.thread->addRequest(2, 53, 2, QStringLiteral("major_first"), QStringLiteral("1"));
    owner.thread->start(QThread::InheritPriority);
    QTRY_COMPARE_WITH_TIMEOUT(owner.emissions.size(), 1, 30000);
    waitQuiet(owner);

    const QVector<SchoolRequest> requests = m_server.requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().urlQuery().queryItemValue(QStringLiteral("event_object_id")), QStringLiteral("53"));
    QCOMPARE(owner.emissions.size(), 1);
    QCOMPARE(owner.emissions.first().op, 2);
}

void TestReplayThread::emptyStartSendsNothing()
{
    // Counted first, because the log still holds the lines of earlier tests.
    const int before = countOf(kavolo::test::readFile(QStringLiteral("log.txt")), "操作类型大小: 0");
    Owner owner;
    owner.thread->start(QThread::InheritPriority);
    QVERIFY(owner.thread->wait(5000));
    waitQuiet(owner);

    QVERIFY(m_server.requests().isEmpty());
    QVERIFY(owner.emissions.isEmpty());
    const QByteArray log = kavolo::test::readFile(QStringLiteral("log.txt"));
    // An empty start sends no request and emits nothing, and the counted line appears exactly once
    // more.
    QCOMPARE(countOf(log, "操作类型大小: 0"), before + 1);
}

void TestReplayThread::requestsAddedWhileRunningAreSent()
{
    constexpr int kRequests = 50;
    m_server.setRoute(SchoolReplayRoutes::eventData({}, 50));

    Owner owner;
    // Fixed seed, so the pauses within each round are the same on every run.
    QRandomGenerator random(4501);
    // Rounds of two: the second request comes a few microseconds after the
    // start, while the worker may be sending or winding down, so its owner
    // does not start the thread for it. Each round must reach the server on
    // its own; nothing later would carry a forgotten request along.
    for (int i = 0; i < kRequests; i += 2) {
        owner.addAndStart(2, 1000 + i, 2);
        // A pause of 0 to 99 microseconds.
        QThread::usleep(random.bounded(100));
        owner.addAndStart(2, 1000 + i + 1, 2);
        // Both requests of the round must reach the server before the next round begins; a request
        // left unsent fails here and reports its round number.
        QVERIFY2(m_server.waitFor([&] { return m_server.requests().size() >= i + 2; }, 5000),
                 qPrintable(QStringLiteral("round %1").arg(i / 2)));
    }

    QTRY_COMPARE_WITH_TIMEOUT(owner.emissions.size(), kRequests, 20000);
    waitQuiet(owner);

    const QVector<SchoolRequest> requests = m_server.requests();
    QCOMPARE(requests.size(), kRequests);
    QSet<QString> ids;
    for (const SchoolRequest &request : requests)
        ids.insert(request.urlQuery().queryItemValue(QStringLiteral("event_object_id")));
    // Fifty distinct ids, so no request was sent twice.
    QCOMPARE(ids.size(), kRequests);
    for (int i = 0; i < kRequests; ++i)
        QVERIFY2(ids.contains(QString::number(1000 + i)), qPrintable(QString::number(1000 + i)));
    QCOMPARE(owner.emissions.size(), kRequests);
}

// Op 0 on one thread object, run three times. Each run sends one timeline request with that run's
// video and stage, and each reply is forwarded once.
void TestReplayThread::oneEmissionPerTimeLineReply()
{
    m_server.setRoute(SchoolReplayRoutes::timeLine({}));

    // Three teacher-video switches on one thread object.
    const QVector<QPair<QString, QString>> videos{{QStringLiteral("assistant_first"), QStringLiteral("1")},
                                                  {QStringLiteral("major_first"), QStringLiteral("1")},
                                                  {QStringLiteral("assistant_second"), QStringLiteral("2")}};
    Owner owner;
    for (int i = 0; i < videos.size(); ++i) {
        owner.addAndStart(0, 0, 0, videos.at(i).first, videos.at(i).second);
        QTRY_COMPARE_WITH_TIMEOUT(owner.emissions.size(), i + 1, 30000);
        // The run must end before the next addAndStart, so that call starts a fresh run.
        QVERIFY(owner.thread->wait(5000));
    }
    waitQuiet(owner);
    QCOMPARE(owner.ofOp(0).size(), 3);

    const QVector<SchoolRequest> requests = m_server.requests(SchoolReplayRoutes::timeLinePath());
    QCOMPARE(requests.size(), 3);
    // The requests follow the queue order, because each run ends before the next one starts.
    for (int i = 0; i < requests.size(); ++i) {
        const QUrlQuery query = requests.at(i).urlQuery();
        QCOMPARE(query.queryItemValue(QStringLiteral("type")), videos.at(i).first);
        QCOMPARE(query.queryItemValue(QStringLiteral("teaching_stage")), videos.at(i).second);
    }
}

void TestReplayThread::lateReplyStillForwarded()
{
    m_server.setRoute(SchoolReplayRoutes::timeLine({}, 400));

    Owner owner;
    // After the wait the worker has ended and nothing has been delivered yet, because wait does
    // not run the event loop. The emission arrives once the loop spins.
    owner.addAndStart(0, 0, 0);
    QVERIFY(owner.thread->wait(5000));
    QVERIFY(owner.thread->isFinished());
    QVERIFY(owner.emissions.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(owner.emissions.size(), 1, 30000);
    QCOMPARE(owner.emissions.first().op, 0);
    QCOMPARE(owner.emissions.first().body, compact(SchoolReplayRoutes::timeLineBody({})));
}

void TestReplayThread::logHoldsNoToken()
{
    // Runs last: the log then holds the lines of every request above.
    const QByteArray log = kavolo::test::readFile(QStringLiteral("log.txt"));
    // All three log markers must be present, the Token label among them, yet neither the user
    // token nor the lesson token appears anywhere.
    QVERIFY2(log.contains("拉取时间轴数据 :"), "the forwarder's line must be there");
    QVERIFY(log.contains("  -------Token:"));
    QVERIFY(log.contains("获取答题卡数据 :"));
    QVERIFY(!log.contains(kToken.toUtf8()));
    QVERIFY(!log.contains(kLessonToken.toUtf8()));
}

QTEST_MAIN(TestReplayThread)
#include "tst_replaythread.moc"
