// The way into the home window on the real road: the test build of the client
// (kavolo_testable) on the X display against the local school server. The
// probe logs a pupil in; the home window comes up with the course page, which
// asks for the login cookie through the page bridge.
#include "clientroad.h"
#include "schoolserver/schoolcoursepages.h"
#include "schoolserver/schoolpagebridge.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace kavolo::test;

namespace {

constexpr int kRunTimeoutMs = 90000;
// What the course page sends through the bridge once it runs.
const QString kAskCookie = QStringLiteral(R"({"oper":"getcookie"})");

} // namespace

class TestHomeRoad : public QObject
{
    Q_OBJECT

private slots:
    void loginShowsHomeWithCoursePage();
};

void TestHomeRoad::loginShowsHomeWithCoursePage()
{
    ClientRoad road(kRunTimeoutMs);
    SchoolServer &server = road.server;
    const ProgramFolder &folder = road.folder;
    QVERIFY(road.prepare());
    server.queuePageMessages(SchoolCoursePages::kCoursePage, {kAskCookie});

    const QJsonArray steps = probe::login() + QJsonArray{
        // A loaded machine may take a while over the login and the page views.
        probe::waitWindow(probe::kHomeWindow),
        probe::pause(8000),
        probe::screenshot(QStringLiteral("home-road")),
    };
    QVERIFY(road.start(steps));

    QString failed;
    QVERIFY2(road.allStepsOk(steps, &failed), qPrintable(failed));

    // The home window "Vantrel" came, the login window went.
    bool homeShown = false;
    QString lastLoginEvent;
    for (const QJsonObject &event : folder.probeEvents()) {
        const QString className = event.value(QStringLiteral("class")).toString();
        if (className == probe::kHomeWindow && event.value(QStringLiteral("event")) == QLatin1String("shown"))
            homeShown = event.value(QStringLiteral("title")).toString() == QLatin1String("Vantrel");
        if (className == QLatin1String("zorv::QtLoginForm"))
            lastLoginEvent = event.value(QStringLiteral("event")).toString();
    }
    QVERIFY(homeShown);
    QCOMPARE(lastLoginEvent, QStringLiteral("hidden"));

    // The course page was asked for and answered the pupil's cookie with the token.
    const QVector<SchoolRequest> course = server.requests(SchoolCoursePages::kCourseList);
    QVERIFY(!course.isEmpty());
    QVERIFY(course.first().query.startsWith(QStringLiteral("zotimerv=")));
    // A school's course page asks for the cookie each time it loads. The
    // home window may load the course page again (its load watch, on a slow
    // machine before the first load has shown anything). An ask that a
    // replaced load never sent goes to the next load, but a load replaced
    // after sending it never gets or passes on the client's reply: each new
    // load of the course page asks again, as the school's does.
    int loadsAsked = 1;
    const bool answered = server.waitFor([&] {
        const int loads = server.requests(SchoolCoursePages::kCourseList).size();
        if (loads > loadsAsked) {
            loadsAsked = loads;
            server.queuePageMessages(SchoolCoursePages::kCoursePage, {kAskCookie});
        }
        for (const QString &text : SchoolPageBridge::received(server, SchoolCoursePages::kCoursePage)) {
            const QJsonObject cookie = QJsonDocument::fromJson(text.toUtf8()).object();
            if (cookie.value(QStringLiteral("oper")) == QLatin1String("cookie")
                && cookie.value(QStringLiteral("zorv_edu_user_storage_token")) == QLatin1String("TOK"))
                return true;
        }
        return false;
    }, kRunTimeoutMs);
    if (!answered) {
        // The client's log goes with the program folder: keep it beside the screenshots.
        QFile::copy(folder.filePath(QStringLiteral("log.txt")), QDir(road.shots.path()).filePath(QStringLiteral("client-log.txt")));
    }
    QVERIFY2(answered, "no cookie reply reached the course page (the client's log: client-log.txt beside the screenshots)");
    const QImage home = road.shots.image(QStringLiteral("home-road"));
    QVERIFY2(roadshot::showsHomeWindow(home), shot::describe(home).constData());
}

QTEST_GUILESS_MAIN(TestHomeRoad)
#include "tst_homeroad.moc"
