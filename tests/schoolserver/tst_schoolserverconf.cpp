/*
 * Tests that the school server builds the client's configuration object with exactly the expected
 * keys and values, and that overrides can replace, add or remove single keys. It also checks that
 * writing the configuration replaces the file whole, and that the default routes answer each
 * API-URL key. One shared server is started in initTestCase and serves the in-process slots, with
 * the key table feeding both the per-key rows and the exact key-set check. The program slots
 * launch the server as a separate process through startSchoolServer and talk to it over raw HTTP
 * with httpGet.
 */
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolserver.h"
#include "testsupport.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using namespace kavolo::test;

namespace {

// The client's key names and the paths it expects. "%1" stands for the server's base URL.
struct Expected
{
    // Key name, used both as the QTest row name and as the object key looked up in the
    // configuration.
    const char *key;
    // Expected value; strings may hold "%1" for the base URL, while RecPlayChatTime is a number
    // and must compare as one.
    QJsonValue value;
};

// Function-local static, built on first call and shared by reference; adding a row here extends
// both the per-key comparison and the exact key-set check in addressesPointAtTheServer.
const QVector<Expected> &expectedConf()
{
    // Entries without "%1", such as "/h5course/", stay relative and contain no "://", so the host
    // check skips them; player sizes are strings, not numbers.
    static const QVector<Expected> table{
        {"RemoteHost", "%1"},
        {"WebHost", "%1"},
        {"UpdateLive", "%1/kavolo/"},
        {"h5course", "/h5course/"},
        {"Forum", "/watch-video/dt/"},
        {"Quiz", "/watch-video/question"},
        {"lessonReport", "/study-center/lesson-report/"},
        {"LessonList", "/watch-video/lesson-list/"},
        {"CourseList", "/study-center/courses"},
        {"PubLive", "/watch-video/pub/live/"},
        {"PubReplay", "/watch-video/pub/live-playback/"},
        {"PubRecord", "/watch-video/pub/video/"},
        {"Register", "%1/login/?action=registerAction"},
        {"FindPwd", "%1/login?action=loginAction&redirectURL=%2F"},
        {"Helpcenter", "%1/help"},
        {"Feedback", "%1/opinions"},
        {"ClientDown", "%1/client-download"},
        {"Answer-Sheet", "/watch-video/answer-sheet"},
        {"OpenCourse", "/study-center/my-open"},
        {"PublicCourse", "/study-center/my-open"},
        {"Login", "/login/?action=loginAction&redirectURL=%2F"},
        {"ALiveCourse", "%1/alive-course"},
        {"zorvProtocol", "%1/article/termService"},
        {"zorvPrivacy", "%1/article/privacyRights"},
        {"LogUpload", "%1/api/common/uploadClientLog"},
        {"UploadImg", "%1/api/video/uploadBase64Image"},
        {"PlayerWidth", "1920"},
        {"PlayerHeight", "1080"},
        {"TargetPlayerWidth", "1920"},
        {"TargetPlayerHeight", "1080"},
        {"TargetPlayerRTWidth", "348"},
        {"TargetPlayerRTHeight", "226"},
        {"TargetPlayerRTMargin", "14"},
        {"TargetPlayerLBMargin", "17"},
        {"RecPlayChatTime", 500},
        {"LessonInfo", "%1/api/video/lessonInfo"},
        {"Heartbeat", "%1/api/video/heartbeat"},
        {"Effects", "%1/api/video/specialEffects"},
        {"FinishWatch", "%1/api/video/finishWatch"},
        {"checkIsShowComment", "%1/api/video/checkIsShowComment"},
        {"AddLessonComment", "%1/api/video/addLessonComment"},
        {"HandUp", "%1/api/live/handUp"},
        {"Sign", "%1/api/live/sign"},
        {"RedPacket", "%1/api/live/openRedPacket"},
        {"AnswerSheet", "%1/api/live/answerSheet"},
        {"InvSpeak", "%1/api/live/responseInvite"},
        {"ReportStatus", "%1/api/live/lessonReportStatus"},
        {"AddVote", "%1/api/live/addVote"},
        {"Report", "%1/api/student/learn/course/lesson/report"},
        {"TimeLineData", "%1/api/record/timeLineData"},
        {"RecEventData", "%1/api/record/eventData"},
        {"RecOpenRedPacket", "%1/api/record/openRedPacket"},
        {"ImportantTags", "%1/api/record/importantTags"},
        {"PingNetAddr", "%1/api/teacher/config"},
        {"OssSecret", "%1/api/student/learn/course/task/getOssSecret"},
        {"PostLogin", "%1/api/student/login"},
        {"PostLoginSM", "%1/api/student/loginBySmsCode"},
        {"getImgCode", "%1/api/student/imgCode"},
        {"getShortMessage", "%1/api/student/sendSmsCode"},
        {"getAppImg", "%1/api/home/sidebar/appDownLoad"},
        {"sensorsSerevrUrl", "%1/sa"},
        {"getPKresult", "%1/api/live/pkResult"},
        {"getPKendresult", "%1/api/live/pkEndResult"},
        {"getPKMyTeamID", "%1/api/live/pkMyTeamId"},
        {"getChatImg", "%1/api/live/chatImages"},
        {"ReplayAnswerSheet", "%1/api/record/answerSheet"},
        {"getQuestionData", "%1/api/live/questionData"},
        {"getpubliccoursesite", "%1/api/home/publicCourseSite"},
        {"confirmPwd", "%1/api/student/confirmPwd"},
        {"setDefaultPwd", "%1/api/student/setDefaultPwd"},
        {"sensorsStudentVideo", "%1/api/student/videoReport"},
    };
    return table;
}

// Every "%1" in a string is replaced and other values pass unchanged;
// "%1/login?action=loginAction&redirectURL=%2F" keeps "%2F" intact, because only the exact "%1"
// text matches.
QJsonValue expand(const QJsonValue &value, const QString &base)
{
    return value.isString() ? QJsonValue(value.toString().replace(QLatin1String("%1"), base)) : value;
}

// One request on a fresh connection; returns the status and fills the body.
int httpGet(quint16 port, const QByteArray &path, QByteArray *body = nullptr)
{
    // A failed connect within 3 seconds yields 0, which every status comparison below then fails
    // on.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(3000))
        return 0;
    // "Connection: close" lets the read loop end when the server closes the socket, instead of
    // waiting out the timeout.
    socket.write("GET " + path + " HTTP/1.1\r\nConnection: close\r\n\r\n");
    QByteArray all;
    // Reads until the socket leaves ConnectedState or 3 seconds pass with no data; the readAll
    // after the loop picks up bytes buffered when the peer closed.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(3000))
        all += socket.readAll();
    all += socket.readAll();
    if (body)
        *body = all.mid(all.indexOf("\r\n\r\n") + 4);
    // The status is the second space-separated token, so "HTTP/1.1 200 OK" gives 200; an empty
    // reply gives an empty token and toInt returns 0.
    return all.split(' ').value(1).toInt();
}

} // namespace

class TestSchoolServerConf : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyKey_data();
    void everyKey();
    void addressesPointAtTheServer();
    void overrides_data();
    void overrides();
    void writeReplacesTheFileWhole();
    void defaultRoutesAnswerEveryRestKey();
    void program();
    void programRejectsABadScenario();

private:
    // Shared by the in-process slots; defaultRoutesAnswerEveryRestKey uses its own server so its
    // routes stay separate.
    SchoolServer m_server;
    QTemporaryDir m_dir;
};

void TestSchoolServerConf::initTestCase()
{
    // Runs before any other slot, including the _data functions, which read m_server.baseUrl(), so
    // the server listens here first.
    QVERIFY(m_dir.isValid());
    QVERIFY(m_server.listen());
}

void TestSchoolServerConf::everyKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("expected");
    for (const Expected &entry : expectedConf())
        QTest::newRow(entry.key) << QString::fromLatin1(entry.key) << expand(entry.value, m_server.baseUrl());
}

void TestSchoolServerConf::everyKey()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, expected);
    // An absent key gives Undefined from value(), which never equals a table entry, so a missing
    // key fails here.
    QCOMPARE(m_server.confJson().value(key), expected);
}

void TestSchoolServerConf::addressesPointAtTheServer()
{
    const QJsonObject conf = m_server.confJson();
    // DownloadDir is the one key outside the table, because its value depends on the folder the
    // client runs from.
    QStringList expectedKeys{"DownloadDir"};
    for (const Expected &entry : expectedConf())
        expectedKeys.append(entry.key);
    QStringList keys = conf.keys();
    expectedKeys.sort();
    keys.sort();
    // Sorting makes the comparison order-free, while any extra or missing key still fails it.
    QCOMPARE(keys, expectedKeys);

    for (auto it = conf.begin(); it != conf.end(); ++it) {
        const QString value = it.value().toString();
        // Only values with a scheme are checked; relative paths and the numeric RecPlayChatTime,
        // whose toString is empty, are skipped.
        if (!value.contains("://"))
            continue;
        const QUrl url(value);
        QVERIFY2(url.host() == "127.0.0.1" && url.port() == m_server.port(), qPrintable(it.key()));
    }
    // The client's own default download folder, "download/" where it runs.
    QCOMPARE(conf.value("DownloadDir").toString(), QCoreApplication::applicationDirPath() + "/download/");
}

void TestSchoolServerConf::overrides_data()
{
    QTest::addColumn<QJsonObject>("overrides");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("expected");

    QTest::newRow("replace") << QJsonObject{{"LessonInfo", "http://127.0.0.1:1/x"}} << "LessonInfo" << QJsonValue("http://127.0.0.1:1/x");
    QTest::newRow("add") << QJsonObject{{"Extra", 3}} << "Extra" << QJsonValue(3);
    // Per the row name, a null override deletes the key, so the lookup yields Undefined rather
    // than Null.
    QTest::newRow("null removes") << QJsonObject{{"Heartbeat", QJsonValue::Null}} << "Heartbeat" << QJsonValue(QJsonValue::Undefined);
}

void TestSchoolServerConf::overrides()
{
    QFETCH(QJsonObject, overrides);
    QFETCH(QString, key);
    QFETCH(QJsonValue, expected);

    const QJsonObject plain = m_server.confJson();
    QJsonObject conf = m_server.confJson(overrides);
    QCOMPARE(conf.value(key), expected);
    // With the key removed from both objects, the rest must equal the plain configuration, so an
    // override may touch only its own key.
    conf.remove(key);
    QJsonObject rest = plain;
    rest.remove(key);
    QCOMPARE(conf, rest);
}

void TestSchoolServerConf::writeReplacesTheFileWhole()
{
    const QString folder = m_dir.filePath("bin");
    const QString path = folder + "/conf.json";
    QVERIFY(m_server.writeConf(path, {{"Quiz", "/q"}}));
    // The second, plain write must replace the whole file, so Quiz returns to its default instead
    // of keeping the earlier "/q".
    QVERIFY(m_server.writeConf(path));
    const QJsonObject written = QJsonDocument::fromJson(readFile(path)).object();
    QCOMPARE(written.value("Quiz").toString(), QString("/watch-video/question"));
    // DownloadDir follows the written file's folder, not the test binary's folder, so the expected
    // object is adjusted to match.
    QCOMPARE(written.value("DownloadDir").toString(), folder + "/download/");
    QJsonObject expected = m_server.confJson();
    expected.insert("DownloadDir", folder + "/download/");
    QCOMPARE(written, expected);
    // Hidden files are listed too, so any temporary or backup file left by the write would fail
    // this.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"conf.json"});

    // A path that cannot be written fails and leaves nothing behind.
    QVERIFY(QDir().mkpath(folder + "/taken/conf.json"));
    // A directory sitting at the target path makes the write fail, and the enclosing folder must
    // then hold no files at all.
    QVERIFY(!m_server.writeConf(folder + "/taken/conf.json"));
    QCOMPARE(QDir(folder + "/taken").entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestSchoolServerConf::defaultRoutesAnswerEveryRestKey()
{
    SchoolServer server;
    for (const SchoolRoute &route : SchoolConf::defaultRoutes())
        server.setRoute(route);
    QVERIFY(server.listen());
    const QJsonObject conf = server.confJson();
    int checked = 0;
    for (const SchoolConf::Key &key : SchoolConf::keys()) {
        // Only API URLs are requested; page paths such as Forum's are not expected to be routed.
        if (key.kind != SchoolConf::Kind::ApiUrl)
            continue;
        QByteArray body;
        const QUrl url(conf.value(key.name).toString());
        // Only the path is sent, since httpGet always targets localhost on the given port.
        QCOMPARE(httpGet(server.port(), url.path().toLatin1(), &body), 200);
        QCOMPARE(body, QByteArray(R"({"data":{},"message":"ok","status_code":200})"));
        ++checked;
    }
    // Guards against the loop passing trivially: more than 30 ApiUrl keys must have been
    // requested.
    QVERIFY(checked > 30);
    QCOMPARE(httpGet(server.port(), "/watch-video/dt/"), 404);
}

void TestSchoolServerConf::program()
{
    const QString folder = m_dir.filePath("program");
    QVERIFY(writeFile(folder + "/www/page.html", "<p>page</p>"));
    // The scenario gives lessonInfo a custom body and adds a delayed "/slow" route; the www folder
    // is served as static files.
    QVERIFY(writeFile(folder + "/scenario.json",
                      R"({"routes": [{"path": "/api/video/lessonInfo", "body": {"status_code": 200, "data": {"lesson_id": 9}}},
                                     {"path": "/slow", "delayMs": 10}]})"));
    QProcess process;
    // The returned port is 0 when the server does not start, as the bad-scenario test relies on.
    const quint16 port = startSchoolServer(process, {"--write-conf", folder + "/conf.json", "--scenario",
                                                     folder + "/scenario.json", "--static", folder + "/www"});
    QVERIFY(port > 0);

    const QJsonObject conf = QJsonDocument::fromJson(readFile(folder + "/conf.json")).object();
    QCOMPARE(conf.value("RemoteHost").toString(), QString("http://127.0.0.1:%1").arg(port));
    // The download folder the client takes when started beside its conf.json (as ./run.sh does).
    QCOMPARE(conf.value("DownloadDir").toString(), folder + "/download/");
    QByteArray body;
    QCOMPARE(httpGet(port, "/api/video/lessonInfo", &body), 200);
    QCOMPARE(QJsonDocument::fromJson(body).object().value("data").toObject().value("lesson_id").toInt(), 9);
    // Heartbeat is not named in the scenario, yet the test expects it to still answer "ok".
    QCOMPARE(httpGet(port, "/api/video/heartbeat", &body), 200);
    QCOMPARE(QJsonDocument::fromJson(body).object().value("message").toString(), QString("ok"));
    QCOMPARE(httpGet(port, "/page.html", &body), 200);
    QCOMPARE(body, QByteArray("<p>page</p>"));

    // The server must exit normally with code 0 within 5 seconds after being asked to terminate.
    process.terminate();
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

void TestSchoolServerConf::programRejectsABadScenario()
{
    const QString scenario = m_dir.filePath("bad.json");
    // The route path lacks a leading slash, which the program is expected to reject.
    QVERIFY(writeFile(scenario, R"({"routes": [{"path": "no-slash"}]})"));
    QProcess process;
    QCOMPARE(startSchoolServer(process, {"--scenario", scenario}, 3000), quint16(0));
    // The process may already have exited; otherwise it is given 3 seconds, so the exit code read
    // next is final.
    QVERIFY(process.state() == QProcess::NotRunning || process.waitForFinished(3000));
    QCOMPARE(process.exitCode(), 2);
}

// Runs the tests under a QCoreApplication without a GUI, and the moc include is needed because
// Q_OBJECT sits in this .cpp.
QTEST_GUILESS_MAIN(TestSchoolServerConf)
#include "tst_schoolserverconf.moc"
