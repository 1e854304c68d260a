/*
 * Checks the watch-log posts that zorv::QWatchManager sends when its event slots run: the form
 * body and its field order, the JSON content built from the current lesson, and the reply signal
 * on QHttpClient. A local SchoolServer is set as both the Api host and the lesson's log address.
 * init restores the shared lesson in the ServerContext singleton before each test, because some
 * rows change its course id and mode. Slots are called by name through QMetaObject::invokeMethod,
 * so a renamed slot fails the QVERIFY rather than the build.
 */
#include "context/servercontext.h"
#include "core/logging.h"
#include "core/schoolhosts.h"
#include "entity/qlessoninfoent.h"
#include "include/proinclude/qhttpclient.h"
#include "schoolserver/schoolserver.h"
#include "services/qwatchmanager.h"

#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using kavolo::test::SchoolRequest;
using kavolo::test::SchoolRoute;
using kavolo::test::SchoolServer;
using zorv::QWatchManager;
using zorv::ServerContext;

namespace {

// The lesson's log_address points at this path.
const QString kPath = QStringLiteral("/api/log/collect");

} // namespace

class TestWatchManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QFile::remove(QStringLiteral("log.txt"));
        zorv::initLogging();
        QVERIFY(m_server.listen());
        // Every post gets a reply carrying status_code 200 unless a test changes the route.
        m_server.setRoute(SchoolRoute::json(kPath, QJsonObject{{QStringLiteral("status_code"), 200}}));
        // The Api host gets the server's base URL with a trailing slash.
        zorv::setSchoolHostsFromConfig(QJsonObject{{QStringLiteral("Api"), m_server.baseUrl() + QStringLiteral("/")}});
        // The Authorization header must carry this login token, not the lesson's log_token.
        ServerContext::instance()->m_loginStorage.user.user_access_token = QStringLiteral("login-token");
    }

    void init()
    {
        m_server.clearRequests();
        zorv::QLessonInfoEnt *lesson = ServerContext::instance()->m_lessonInfo;
        lesson->course_id = QStringLiteral("101");
        lesson->lesson_id = QStringLiteral("2002");
        lesson->course_mode = 1;
        // Posts go to log_address, while log_token travels inside the form body.
        lesson->log_address = m_server.url(kPath);
        lesson->log_token = QStringLiteral("log-tok");
    }

    void postsFormBody_data()
    {
        QTest::addColumn<QByteArray>("slot");
        QTest::addColumn<QString>("courseId");
        QTest::addColumn<int>("courseMode");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("description");
        QTest::addColumn<int>("expectedCourseId");
        QTest::addColumn<QString>("learnType");

        // In these rows course mode maps to learn_type as 1 live, 2 record, 3 replay and 4 an
        // empty string.
        QTest::newRow("live start") << QByteArray("handleLiveStart") << "101" << 1 << "live_start" << "直播开始" << 101 << "live";
        QTest::newRow("red packet") << QByteArray("handleRedPacket") << "101" << 2 << "red_packet" << "收到红包消息" << 101
                                    << "record";
        QTest::newRow("test") << QByteArray("handleTest") << "101" << 3 << "classroom_exercise" << "收到课堂测试消息" << 101
                              << "replay";
        // A course id that is not a number becomes 0 in the content. The lesson id "2002" becomes
        // the number 2002 in every row.
        QTest::newRow("answer sheet, course id not numeric")
            << QByteArray("hanldeAnswerSheet") << "c-17" << 1 << "lesson_answer_sheet" << "收到答题卡消息" << 0 << "live";
        QTest::newRow("invite, public course") << QByteArray("handleInviteStudentSpeak") << "101" << 4
                                               << "invite_student_speak" << "收到上提问席消息" << 101 << "";
        QTest::newRow("video stalled") << QByteArray("handleVideo10sHold") << "101" << 1 << "video_10s_hold" << "卡顿10秒"
                                       << 101 << "live";
        QTest::newRow("vote") << QByteArray("handleAddVote") << "101" << 1 << "vote" << "投票" << 101 << "live";
    }
    void postsFormBody()
    {
        QFETCH(QByteArray, slot);
        QFETCH(QString, courseId);
        QFETCH(int, courseMode);
        QFETCH(QString, type);
        QFETCH(QString, description);
        QFETCH(int, expectedCourseId);
        QFETCH(QString, learnType);

        zorv::QLessonInfoEnt *lesson = ServerContext::instance()->m_lessonInfo;
        lesson->course_id = courseId;
        lesson->course_mode = courseMode;

        zorv::QHttpClient client;
        // The spy is set up before the slot runs, so a reply that arrives early is not missed.
        QSignalSpy replies(&client, &zorv::QHttpClient::SigWatchLog);
        // Built with the client, so replies come back through its SigWatchLog signal.
        QWatchManager manager(&client);
        // The manager lives on this thread, so the call runs the slot directly.
        QVERIFY(QMetaObject::invokeMethod(&manager, slot.constData()));

        const auto request = m_server.waitForRequest(kPath);
        QVERIFY(request);
        QCOMPARE(request->method, QByteArray("POST"));
        QVERIFY(request->header("Content-Type").startsWith("application/x-www-form-urlencoded"));
        QCOMPARE(request->header("Authorization"), QByteArray("login-token"));
        // The body ends in CRLF, and those two bytes are chopped off before the fields are split.
        QVERIFY(request->body.endsWith("\r\n"));

        const QString body = QString::fromUtf8(request->body.chopped(2));
        QStringList keys;
        for (const QString &item : body.split(QLatin1Char('&')))
            keys << item.section(QLatin1Char('='), 0, 0);
        // The field order is fixed, so keys are read from the raw body. QUrlQuery below is used
        // only for the values.
        QCOMPARE(keys, QStringList({"log_token", "system_version", "system_datetime", "content", "remark"}));

        const QUrlQuery form(body);
        QCOMPARE(form.queryItemValue(QStringLiteral("log_token"), QUrl::FullyDecoded), QStringLiteral("log-tok"));
        QCOMPARE(form.queryItemValue(QStringLiteral("remark"), QUrl::FullyDecoded), QStringLiteral("观看日志提交"));
        QVERIFY(!form.queryItemValue(QStringLiteral("system_version")).isEmpty());
        // The timestamp is local time in this format. Allowing 60 seconds from now covers slow
        // runs.
        const QDateTime sent = QDateTime::fromString(form.queryItemValue(QStringLiteral("system_datetime"), QUrl::FullyDecoded),
                                                     QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QVERIFY(sent.isValid());
        QVERIFY(qAbs(sent.secsTo(QDateTime::currentDateTime())) < 60);

        // content is a JSON object sent URL-encoded as a single form field.
        const QByteArray contentText = form.queryItemValue(QStringLiteral("content"), QUrl::FullyDecoded).toUtf8();
        const QJsonObject content = QJsonDocument::fromJson(contentText).object();
        QCOMPARE(content.value(QStringLiteral("type")), QJsonValue(type));
        // course_id and lesson_id are numbers in the content, even though the lesson holds them as
        // strings.
        QCOMPARE(content.value(QStringLiteral("course_id")), QJsonValue(expectedCourseId));
        QCOMPARE(content.value(QStringLiteral("lesson_id")), QJsonValue(2002));
        QCOMPARE(content.value(QStringLiteral("learn_type")), QJsonValue(learnType));
        QCOMPARE(content.value(QStringLiteral("description")), QJsonValue(description));

        // The reply came back under request code 27.
        QVERIFY(replies.wait(30000) || replies.count() == 1);
        // wait() returns false if the signal came before the wait started, hence the count check.
        // Either way, exactly one reply is expected.
        QCOMPARE(replies.count(), 1);
        QCOMPARE(replies.first().at(1).toInt(), 0);
    }

    void postsNothing_data()
    {
        QTest::addColumn<bool>("withLesson");
        QTest::addColumn<QByteArray>("slot");
        // These slots handle results or withdrawals and must post nothing even with a lesson
        // loaded.
        for (const char *slot : {"handleRedPacketRes", "handleAnswerSheetRes", "handleUnInviteStudentSpeak"})
            QTest::newRow(slot) << true << QByteArray(slot);
        // These slots post normally but must not post when there is no lesson.
        for (const char *slot : {"handleLiveStart", "handleRedPacket", "handleAddVote"})
            QTest::newRow(qPrintable(QStringLiteral("no lesson: %1").arg(slot))) << false << QByteArray(slot);
    }
    void postsNothing()
    {
        QFETCH(bool, withLesson);
        QFETCH(QByteArray, slot);
        ServerContext *context = ServerContext::instance();
        zorv::QLessonInfoEnt *lesson = context->m_lessonInfo;
        // A null lesson pointer is the no-lesson case. The original pointer is kept so it can be
        // put back.
        if (!withLesson)
            context->m_lessonInfo = nullptr;
        // There is no client here, so only the server's request log shows what was sent.
        QWatchManager manager;
        QVERIFY(QMetaObject::invokeMethod(&manager, slot.constData()));
        // Restored before the next call so that handleLiveStart has a lesson to post from.
        context->m_lessonInfo = lesson;
        // A later event that posts goes out after anything the one before it
        // sent: once it is there, the first sent nothing.
        QVERIFY(QMetaObject::invokeMethod(&manager, "handleLiveStart"));
        QVERIFY(m_server.waitForRequest(kPath, 30000));
        const QVector<kavolo::test::SchoolRequest> posted = m_server.requests(kPath);
        // Exactly one post must be recorded, and its type must be live_start.
        QCOMPARE(posted.size(), 1);
        // trimmed() drops the trailing CRLF before the form is parsed.
        const QUrlQuery form(QString::fromUtf8(posted.first().body.trimmed()));
        const QJsonObject content =
            QJsonDocument::fromJson(form.queryItemValue(QStringLiteral("content"), QUrl::FullyDecoded).toUtf8()).object();
        QCOMPARE(content.value(QStringLiteral("type")), QJsonValue(QStringLiteral("live_start")));
    }

private:
    SchoolServer m_server;
};

QTEST_GUILESS_MAIN(TestWatchManager)
#include "tst_watchmanager.moc"
