// Room events on the real road: the test build of the client (kavolo_testable)
// on the X display against the local school server. The pupil logs in and the
// course page opens a recorded lesson; then the course page relays a praise
// effect, a red packet and a question from the class. The lesson window shows
// the overlay and the red packet over the video; the quiz page is fetched and
// answered when it asks for its question, and its class test folds it away.
#include "schoolconf.h"
#include "schoolcoursepages.h"
#include "schoollogin.h"
#include "schoolpagebridge.h"
#include "schoolquizpage.h"
#include "schoolrecordedlesson.h"
#include "schoolserver.h"
#include "startupfixture.h"
#include "testsupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace kavolo::test;

namespace {

constexpr int kRunTimeoutMs = 120000;
constexpr int kStepTimeoutMs = 60000;
const QString kQuizPath = QStringLiteral("/watch-video/question");

QJsonObject op(const QString &name, const QJsonObject &fields = {})
{
    QJsonObject step = fields;
    step.insert(QStringLiteral("op"), name);
    return step;
}

QJsonObject waitWindow(const QString &className)
{
    return op(QStringLiteral("wait"), {{"class", className}, {"timeoutMs", kStepTimeoutMs}});
}

QJsonObject waitWidget(const QString &className, bool visible = true)
{
    return op(QStringLiteral("waitWidget"), {{"class", className}, {"visible", visible}, {"timeoutMs", kStepTimeoutMs}});
}

QString roomMessage(const QString &action, const QJsonObject &data)
{
    const QJsonObject message{{"oper", "websocket"}, {"message", QJsonObject{{"action", action}, {"data", data}}}};
    return QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

} // namespace

class TestRoomEventsRoad : public QObject
{
    Q_OBJECT

private slots:
    void effectRedPacketAndQuestion();
};

void TestRoomEventsRoad::effectRedPacketAndQuestion()
{
    QTemporaryDir media;
    SchoolServer server;
    ProgramFolder folder(QStringLiteral("kavolo_testable"));
    QTemporaryDir runtime;
    QVERIFY(folder.isValid());
    QString error;
    QVERIFY2(SchoolRecordedLesson(media.path()).makeMedia(&error), qPrintable(error));
    QVERIFY(server.listen());
    for (const SchoolRoute &route : SchoolConf::defaultRoutes())
        server.setRoute(route);
    for (const SchoolRoute &route : SchoolLogin::routes(QStringLiteral("TOK")))
        server.setRoute(route);
    for (const SchoolRoute &route : SchoolCoursePages::routes())
        server.setRoute(route);
    server.setStaticDir(media.path());
    server.setRoute(SchoolRecordedLesson::effects(server.baseUrl()));
    server.setRoute(SchoolRecordedLesson::lessonListPage());
    server.setRoute(SchoolQuizPage::route());
    QJsonObject lesson = SchoolRecordedLesson::lessonData(server.baseUrl(), QStringLiteral("12"), QStringLiteral("5"));
    lesson.insert(QStringLiteral("course_mode"), 2);
    server.setRoute(SchoolRoute::json(QStringLiteral("/api/video/lessonInfo"), SchoolRecordedLesson::lessonInfoBody(lesson)));
    QVERIFY(server.writeConf(folder.filePath(QStringLiteral("conf.json"))));
    // The praise picture, as the effect downloads leave it.
    QVERIFY(writeFile(folder.filePath(QStringLiteral("Effects/praise.gif")),
                      readFile(QDir(binDir()).filePath(QStringLiteral("Effects/Congratulations.gif")))));

    const QJsonArray steps{
        waitWindow(QStringLiteral("zorv::QtLoginForm")),
        op(QStringLiteral("waitText"), {{"object", "LoginBtn"}, {"text", "立即登录"}, {"timeoutMs", kStepTimeoutMs}}),
        op(QStringLiteral("type"), {{"object", "phoneNumberEdit"}, {"text", "13800000000"}}),
        op(QStringLiteral("type"), {{"object", "PasswordEdit"}, {"text", "pw"}}),
        op(QStringLiteral("key"), {{"key", "Return"}}),
        waitWindow(QStringLiteral("zorv::HomeWidget")),          // 5: the lesson is sent
        waitWindow(QStringLiteral("zorv::QVideDlg")),            // 6: the room events are sent
        waitWidget(QStringLiteral("zorv::SEffectDialog")),       // 7
        waitWidget(QStringLiteral("zorv::RedPacketDialog")),     // 8
        op(QStringLiteral("pause"), {{"ms", 400}}),
        op(QStringLiteral("screenshot"), {{"name", "roomevents-road-effect"}}),
        waitWidget(QStringLiteral("zorv::LiveQuiz")),            // 11: the quiz page asks
        op(QStringLiteral("pause"), {{"ms", 1500}}),
        op(QStringLiteral("screenshot"), {{"name", "roomevents-road-quiz"}}),
        waitWidget(QStringLiteral("zorv::LiveQuiz"), false),     // 14: its class test folds it away
        op(QStringLiteral("screenshot"), {{"name", "roomevents-road-folded"}}),
    };
    QProcess client;
    QProcessEnvironment env = clientEnvironment(runtime.path(), folder.probeFile());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/kavolo-no-bus"));
    env.insert(QStringLiteral("KAVOLO_TEST_STEPS"), QString::fromUtf8(QJsonDocument(steps).toJson(QJsonDocument::Compact)));
    client.setProcessEnvironment(env);
    client.setWorkingDirectory(folder.path());
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    client.start(folder.program(), {});
    QVERIFY(client.waitForStarted(10000));
    const auto stepDone = [&](int index) {
        return server.waitFor([&] { return folder.probeEvents(QStringLiteral("step")).size() > index; }, kRunTimeoutMs);
    };
    const auto cleanup = qScopeGuard([&] {
        if (client.state() == QProcess::NotRunning)
            return;
        client.terminate();
        if (!client.waitForFinished(5000)) {
            client.kill();
            client.waitForFinished(5000);
        }
    });

    QVERIFY(stepDone(5));
    server.queuePageMessages(SchoolCoursePages::kCoursePage,
                             {QStringLiteral(R"({"oper":"torecord","lesson_id":"12","student_course_id":"5","teach_type":"1"})")});
    QVERIFY(stepDone(6));
    const QJsonObject question{{"exercise", QJsonObject{{"exercise_id", "88"}, {"name", "分数"}}}};
    server.queuePageMessages(
        SchoolCoursePages::kCoursePage,
        {roomMessage(QStringLiteral("special_effect"),
                     {{"uuid", "praise"}, {"type", 1}, {"gif_url", server.baseUrl() + "/fx/praise.gif"}}),
         roomMessage(QStringLiteral("red_packets"),
                     {{"red_packet_id", "rp-1"}, {"teacher_name", "王老师"}, {"teacher_avatar", ""}})});
    // The question once the overlay is on the screenshot (the quiz covers the view).
    QVERIFY(stepDone(10));
    server.queuePageMessages(SchoolCoursePages::kCoursePage, {roomMessage(QStringLiteral("question"), question)});

    // The quiz page is fetched with the time and both flags clear.
    const auto quizGet = server.waitForRequest(kQuizPath, kRunTimeoutMs);
    QVERIFY(quizGet);
    QVERIFY2(quizGet->query.endsWith(QStringLiteral("&is_answered=0&byButton=0")), qPrintable(quizGet->query));

    // The page asks for its question and gets the record of the lesson.
    server.queuePageMessages(SchoolQuizPage::kPageName, {QStringLiteral(R"({"oper":"get-question"})")});
    QVERIFY(server.waitFor([&] { return !SchoolPageBridge::received(server, SchoolQuizPage::kPageName).isEmpty(); },
                           kRunTimeoutMs));
    const QJsonObject record =
        QJsonDocument::fromJson(SchoolPageBridge::received(server, SchoolQuizPage::kPageName).first().toUtf8()).object();
    QCOMPARE(record.value(QStringLiteral("oper")).toString(), QStringLiteral("question"));
    QCOMPARE(record.value(QStringLiteral("lessonId")).toString(), QStringLiteral("12"));
    QCOMPARE(record.value(QStringLiteral("student_course_id")).toString(), QStringLiteral("5"));
    QCOMPARE(record.value(QStringLiteral("live")).toBool(), true);
    QCOMPARE(QUrl::fromPercentEncoding(record.value(QStringLiteral("data")).toString().toLatin1()),
             QString::fromUtf8(QJsonDocument(question).toJson(QJsonDocument::Compact)));

    QVERIFY(stepDone(13));
    server.queuePageMessages(SchoolQuizPage::kPageName,
                             {QStringLiteral(R"({"oper":"minTest","countdown":90,"name":"分数"})")});
    QVERIFY(stepDone(steps.size() - 1));
    for (const QJsonObject &done : folder.probeEvents(QStringLiteral("step")))
        QVERIFY2(done.value(QStringLiteral("ok")).toBool(), QJsonDocument(done).toJson().constData());

    // The overlay and the red packet lie over the video (left of the panel).
    const QList<QJsonObject> widgets = folder.probeEvents(QStringLiteral("widget"));
    QCOMPARE(widgets.size(), 3);
    for (int i = 0; i < 2; ++i) {
        const QJsonArray geometry = widgets.at(i).value(QStringLiteral("geometry")).toArray();
        QVERIFY(geometry.at(2).toInt() > 0 && geometry.at(3).toInt() > 0);
        QVERIFY2(geometry.at(0).toInt() + geometry.at(2).toInt() <= 1280 * 1036 / 1280,
                 QJsonDocument(widgets.at(i)).toJson().constData());
    }
    for (const char *name : {"roomevents-road-effect", "roomevents-road-quiz", "roomevents-road-folded"})
        QVERIFY(QFile::exists(QDir(artifactsDir()).filePath(QString::fromLatin1(name) + QStringLiteral(".png"))));
}

QTEST_GUILESS_MAIN(TestRoomEventsRoad)
#include "tst_roomeventsroad.moc"
