// The home window on a real X display with the local school server: its
// construction (public-course switch, screen gamma, title), the course page
// (address, cookies, watchdog, the local 404 page), the page buttons and the
// page's "web-type" answer, back, forward and refresh, the window states, the
// button pictures, the account menu and a second window after the first.
#include "browsertestmain.h"
#include "cefview/ccefmanager.h"
#include "cefview/qcefwebview.h"
#include "context/qthemepath.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "home/homewidget.h"
#include "home/qtloginform.h"
#include "include/proinclude/qhttpclient.h"
#include "recordinggamma.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolcoursepages.h"
#include "schoolserver/schoolpagebridge.h"
#include "schoolserver/schoolserver.h"
#include "services/screengamma.h"
#include "testsupport.h"
#include "webbridge/jsmessagelistenerimpl.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QScopeGuard>
#include <QToolButton>
#include <QUrlQuery>

#include <optional>

using namespace kavolo::test;
using zorv::HomeWidget;
using zorv::ServerContext;

namespace {

constexpr int kPageWaitMs = 30000;
// Set as the login access token in init(); construction() expects it as the whole Authorization
// header.
const QString kToken = QStringLiteral("TOK");
// Sent by waitForPage until the page records it.
const QString kReadyMarker = QStringLiteral(R"({"oper":"test-ready"})");

// The 404 page and log.txt that these tests check are looked for next to the test program.
QString programFile(const QString &name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

QString courseMessage(const char *oper)
{
    return QStringLiteral("{\"oper\":\"%1\"}").arg(QLatin1String(oper));
}

// Copies the shipped 404.html of the build into the program folder.
bool putShipped404Page()
{
    const QByteArray page = readFile(QDir(binDir()).filePath(QStringLiteral("404.html")));
    return !page.isEmpty() && writeFile(programFile(QStringLiteral("404.html")), page);
}

// Waits up to 2 s for a connection, then aborts it at once. It serves both to wait until a port
// listens and to show that a port was closed.
bool portAccepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    const bool connected = socket.waitForConnected(2000);
    socket.abort();
    return connected;
}

} // namespace

// Each test opens the window through openHome(), and cleanup() deletes it again, so every test
// starts without a home window.
class TestHomeWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void construction_data();
    void construction();
    void coursePageAddress_data();
    void coursePageAddress();
    void formerCookiesAreGone();
    void emptyPageIsLoadedAgain();
    void unreachablePageShowsLocal404();
    void missing404PageIsNotLoadedInALoop();
    void webType_data();
    void webType();
    void pageButtonsAndNavigation();
    void windowStates_data();
    void windowStates();
    void closeKeepsWindow();
    void buttonPictures();
    void isNumber_data();
    void isNumber();
    void accountMenu();
    void secondWindowAfterFirst();

private:
    HomeWidget *openHome();
    void closeHome();
    bool waitForPage(HomeWidget *home, const QString &page = SchoolCoursePages::kCoursePage);
    QVector<SchoolRequest> courseRequests() const { return m_school.requests(SchoolCoursePages::kCourseList); }

    // m_context is the shared ServerContext instance. m_conf keeps its configuration as loaded in
    // initTestCase, so that init() can undo rows that change "CourseList" or "RemoteHost".
    SchoolServer m_school;
    ServerContext *m_context = nullptr;
    QJsonObject m_conf;
};

// The routes and the school conf are written before the context loads its online environment. The
// login form is created once here and is never deleted by these tests.
void TestHomeWidget::initTestCase()
{
    QVERIFY(m_school.listen());
    for (const SchoolRoute &route : SchoolConf::defaultRoutes())
        m_school.setRoute(route);
    // The local page as the build ships it, whatever an earlier run (one
    // stopped inside the missing-page case) left in the program folder.
    QVERIFY(putShipped404Page());
    QVERIFY(m_school.writeConf());
    m_context = ServerContext::instance();
    QVERIFY(m_context->initOnLineEnv());
    m_conf = m_context->m_confJson;
    // The dispatcher answers "getcookie" only while the login window exists.
    m_context->m_loginWidget = new zorv::QtLoginForm;
}

// Puts back the course-page routes that a test may have replaced, then the configuration and the
// token. It also clears requests and recorded gamma ramps, so that each test counts only its own.
void TestHomeWidget::init()
{
    for (const SchoolRoute &route : SchoolCoursePages::routes())
        m_school.setRoute(route);
    m_context->m_confJson = m_conf;
    m_context->m_loginStorage.user.user_access_token = kToken;
    m_school.clearRequests();
    clearRecordedGammaRamps();
}

void TestHomeWidget::cleanup()
{
    closeHome();
}

// Only warns on a window that was never exposed, because QVERIFY can only return from a void
// function.
HomeWidget *TestHomeWidget::openHome()
{
    HomeWidget *home = m_context->getHomeWidget();
    home->show();
    if (!QTest::qWaitForWindowExposed(home))
        qWarning("home window not exposed");
    return home;
}

// Deleting the window must also clear the context's pointer and HomeWidget::current(). Deleting a
// null pointer, when a test has already deleted the window, does nothing.
void TestHomeWidget::closeHome()
{
    delete m_context->m_homeWidget;
    QVERIFY(!m_context->m_homeWidget);
    QVERIFY(!HomeWidget::current());
}

bool TestHomeWidget::waitForPage(HomeWidget *home, const QString &page)
{
    // The page runs once it records what it gets; the marker is then
    // forgotten with the other requests.
    const bool ready = kavolo::test::waitForPageScript(m_school, home->m_courseView, page, kReadyMarker, kPageWaitMs);
    if (ready)
        m_school.clearRequests();
    return ready;
}

// Status comes as a number or as text. With "fail" the server closes the connection, and
// "shownBefore" presets the button so that the error rows show that a failed reply leaves its
// visibility as it was.
void TestHomeWidget::construction_data()
{
    QTest::addColumn<QJsonValue>("status");
    QTest::addColumn<bool>("fail");
    QTest::addColumn<bool>("shownBefore");
    QTest::addColumn<bool>("shown");
    QTest::newRow("0 hides") << QJsonValue(0) << false << true << false;
    QTest::newRow("text 0 hides") << QJsonValue(QStringLiteral("0")) << false << true << false;
    QTest::newRow("1 shows") << QJsonValue(1) << false << false << true;
    QTest::newRow("text 1 shows") << QJsonValue(QStringLiteral("1")) << false << false << true;
    QTest::newRow("error leaves it hidden") << QJsonValue(1) << true << false << false;
    QTest::newRow("error leaves it shown") << QJsonValue(0) << true << true << true;
}

void TestHomeWidget::construction()
{
    QFETCH(QJsonValue, status);
    QFETCH(bool, fail);
    QFETCH(bool, shownBefore);
    QFETCH(bool, shown);
    SchoolRoute route = SchoolRoute::json(
        SchoolCoursePages::kPublicCourseSite,
        QJsonObject{{QStringLiteral("status_code"), 200},
                    {QStringLiteral("data"), QJsonObject{{QStringLiteral("public_lesson_status"), status}}}});
    if (fail)
        route.reply.failure = SchoolReply::Failure::Close;
    // Late enough to set the button up before the reply comes.
    route.reply.delayMs = 2000;
    m_school.setRoute(route);

    HomeWidget *home = m_context->getHomeWidget();
    QSignalSpy replies(home->m_requestClient, &zorv::QHttpClient::SigGetPublicCourseList);
    home->show();
    home->publiccurriculum->setVisible(shownBefore);
    const std::optional<SchoolRequest> request = m_school.waitForRequest(SchoolCoursePages::kPublicCourseSite, 10000);
    QVERIFY(request);
    QCOMPARE(request->method, QByteArray("GET"));
    QCOMPARE(request->header("Authorization"), QByteArray("TOK"));
    QTRY_COMPARE_WITH_TIMEOUT(replies.count(), 1, 10000);
    // The signal's second argument is non-zero exactly when the request failed.
    QCOMPARE(replies.first().at(1).toInt() != 0, fail);
    QCOMPARE(!home->publiccurriculum->isHidden(), shown);

    // One neutral ramp per window.
    const QVector<RecordedGammaRamp> ramps = recordedGammaRamps();
    QCOMPARE(ramps.size(), 1);
    // One ramp per window is expected, equal to screenGammaRamp(255, 0).
    const zorv::GammaRamp neutral = zorv::screenGammaRamp(255, 0);
    QVERIFY(ramps.first().red == neutral.red && ramps.first().green == neutral.green
            && ramps.first().blue == neutral.blue);

    QCOMPARE(home->windowTitle(), QStringLiteral("Vantrel"));
    QCOMPARE(home->objectName(), QStringLiteral("homewidget"));
    QCOMPARE(home->minimumSize(), QSize(1300, 720));
    QVERIFY(!home->parentWidget());
    QCOMPARE(m_context->m_screenState, int(zorv::ScreenNormal));
    QCOMPARE(m_context->m_downloadServer, home->m_downloadServer);
    QCOMPARE(HomeWidget::current(), home);
}

// With a query already in the path, the timestamp follows it after "&": "from=home&zotimerv=…";
// otherwise the query starts with "zotimerv=".
void TestHomeWidget::coursePageAddress_data()
{
    QTest::addColumn<QString>("courseList");
    QTest::addColumn<QString>("queryBefore");
    QTest::newRow("plain path") << SchoolCoursePages::kCourseList << QString();
    QTest::newRow("path with a query") << SchoolCoursePages::kCourseList + QStringLiteral("?from=home")
                                       << QStringLiteral("from=home&");
}

void TestHomeWidget::coursePageAddress()
{
    QFETCH(QString, courseList);
    QFETCH(QString, queryBefore);
    m_context->m_confJson.insert(QStringLiteral("CourseList"), courseList);
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    HomeWidget *home = openHome();
    const std::optional<SchoolRequest> request = m_school.waitForRequest(SchoolCoursePages::kCourseList, kPageWaitMs);
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    QVERIFY(request);
    QCOMPARE(request->method, QByteArray("GET"));
    QVERIFY2(request->query.startsWith(queryBefore + QStringLiteral("zotimerv=")), qPrintable(request->query));
    // Nine is the length of "zotimerv="; with "from=home&" before it the number starts at offset
    // 10 + 9 = 19.
    const qint64 sent = request->query.mid(queryBefore.size() + 9).toLongLong();
    // Two seconds of slack on each side allow for clock rounding between the window and the test.
    QVERIFY2(sent >= before - 2 && sent <= after + 2, qPrintable(request->query));
    QVERIFY(home->m_courseView->parentWidget());
    QVERIFY(home->isAncestorOf(home->m_courseView));
}

// A cookie that an earlier pupil's pages left is gone before the course page loads.
void TestHomeWidget::formerCookiesAreGone()
{
    // One cookie is named "zorv_edu" and one is not; the request must carry neither value.
    QVERIFY(CCefManager::setCookie(m_school.baseUrl(), QStringLiteral("zorv_edu"), QStringLiteral("former")));
    QVERIFY(CCefManager::setCookie(m_school.baseUrl(), QStringLiteral("other"), QStringLiteral("former")));
    openHome();
    const std::optional<SchoolRequest> request = m_school.waitForRequest(SchoolCoursePages::kCourseList, kPageWaitMs);
    QVERIFY(request);
    QVERIFY2(!request->header("Cookie").contains("former"), request->header("Cookie").constData());
}

void TestHomeWidget::emptyPageIsLoadedAgain()
{
    // An empty page makes the view's load watch load the course list again, so at least two
    // requests must come within three watch periods plus the page wait.
    m_school.setRoute(SchoolRoute{QByteArrayLiteral("GET"), SchoolCoursePages::kCourseList, false,
                                  SchoolReply::text("<html></html>", "text/html"), {}});
    openHome();
    QVERIFY(m_school.waitFor([&] { return courseRequests().size() >= 2; }, 3 * QCefWebView::kLoadWatchIntervalMs + kPageWaitMs));
}

void TestHomeWidget::unreachablePageShowsLocal404()
{
    // Points the remote host at a free loopback port where nothing listens, so the course page's
    // load fails.
    m_context->m_confJson.insert(QStringLiteral("RemoteHost"),
                                 QStringLiteral("http://127.0.0.1:%1").arg(freeLoopbackPort()));
    HomeWidget *home = openHome();
    const QUrl notFound = QUrl::fromLocalFile(programFile(QStringLiteral("404.html")));
    QTRY_COMPARE_WITH_TIMEOUT(home->m_courseView->pageUrl(), notFound, kPageWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(home->m_courseView->hasLoadedPage(), kPageWaitMs);
    // It stays there: the local page loads. The view's load watch looks at
    // what it shows every few seconds and loads the course page again while
    // that is empty; it ends once it has seen a page with content. A reload
    // it made on the way ends on the local page again.
    QTRY_VERIFY_WITH_TIMEOUT(!loadWatchRunning(home->m_courseView), 3 * QCefWebView::kLoadWatchIntervalMs + kPageWaitMs);
    QVERIFY(flushPostedEvents());
    QTRY_COMPARE_WITH_TIMEOUT(home->m_courseView->pageUrl(), notFound, kPageWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(home->m_courseView->hasLoadedPage(), kPageWaitMs);
    // The watch has ended; guards against anything else sending the view
    // elsewhere again.
    QTest::qWait(500);
    QCOMPARE(home->m_courseView->pageUrl(), notFound);
    QVERIFY(saveScreenshot(home, QStringLiteral("home-404")));
    // The title bar shows drawn pictures: the product mark at the logo, and a
    // grey glyph on the bar's ground on each window button (not a grey box).
    QVERIFY(showsProductMark(grabWindowArea(home->findChild<QPushButton *>(QStringLiteral("logo"))), 15));
    for (const char *name : {"minimize", "maximize", "close"}) {
        const QImage button = grabWindowArea(home->findChild<QPushButton *>(QString::fromLatin1(name)))
                                  .convertToFormat(QImage::Format_RGB32);
        int glyph = 0;
        int ground = 0;
        for (int y = 0; y < button.height(); ++y) {
            for (int x = 0; x < button.width(); ++x) {
                const QColor c = button.pixelColor(x, y);
                // A pixel counts as glyph when each channel is within 30 of (129, 138, 146). At
                // least 8 glyph pixels and 8 other pixels rule out a blank button and a solid grey
                // one.
                const bool grey = qAbs(c.red() - 129) < 30 && qAbs(c.green() - 138) < 30 && qAbs(c.blue() - 146) < 30;
                (grey ? glyph : ground) += 1;
            }
        }
        QVERIFY2(glyph >= 8 && ground >= 8, name);
    }

    el::Loggers::flushAll();
    const QString log = QString::fromUtf8(readFile(programFile(QStringLiteral("log.txt"))));
    const QString line = QStringLiteral("******************************  404  ********");
    QVERIFY(log.contains(line));
    // Only the line of the last 404 entry is checked; it must name the local page's path.
    QVERIFY(log.mid(log.lastIndexOf(line)).section(QLatin1Char('\n'), 0, 0).contains(programFile(QStringLiteral("404.html"))));
}

// Without its local page the view stays on the failed load instead of
// failing on the missing page again and again.
void TestHomeWidget::missing404PageIsNotLoadedInALoop()
{
    const QString page = programFile(QStringLiteral("404.html"));
    QVERIFY(QFile::remove(page));
    // The guard puts the shipped page back even when a failed check leaves this test early.
    auto restore = qScopeGuard([] { putShipped404Page(); });
    m_context->m_confJson.insert(QStringLiteral("RemoteHost"),
                                 QStringLiteral("http://127.0.0.1:%1").arg(freeLoopbackPort()));
    HomeWidget *home = openHome();
    QSignalSpy errors(home->m_courseView, &QCefWebView::loadError);
    // The view's load watch loads the course page again each time it finds
    // the view empty (on a loaded machine, before the failure's page shows);
    // each such load may fail once more. Its looks are counted.
    QTimer *watch = nullptr;
    // The load-watch timer is the direct child timer whose interval equals kLoadWatchIntervalMs.
    for (QTimer *timer : home->m_courseView->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (timer->interval() == QCefWebView::kLoadWatchIntervalMs)
            watch = timer;
    }
    QVERIFY(watch);
    QSignalSpy looks(watch, &QTimer::timeout);
    QTRY_VERIFY_WITH_TIMEOUT(errors.count() >= 1, kPageWaitMs);
    // The watch ends once it has seen the failure's page: no reload comes
    // from it afterwards.
    QTRY_VERIFY_WITH_TIMEOUT(!loadWatchRunning(home->m_courseView), 3 * QCefWebView::kLoadWatchIntervalMs + kPageWaitMs);
    QVERIFY(flushPostedEvents());
    const int failures = errors.count();
    // One failure of the first load and at most one for each reload the watch made.
    QVERIFY2(failures <= 1 + looks.count(),
             qPrintable(QStringLiteral("%1 failures, %2 looks").arg(failures).arg(looks.count())));
    // The next 3 s show whether it loops: a loop fails many times a second.
    QTest::qWait(3000);
    QVERIFY2(errors.count() == failures, qPrintable(QString::number(errors.count())));
    QVERIFY(home->m_courseView->pageUrl() != QUrl::fromLocalFile(page));
}

// Only a JSON boolean true selects the open-course look; a missing key or the text "true" selects
// the course look.
void TestHomeWidget::webType_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("myOpen");
    QTest::newRow("is-my-open true") << QStringLiteral(R"({"oper":"web-type","is-my-open":true})") << true;
    QTest::newRow("is-my-open false") << QStringLiteral(R"({"oper":"web-type","is-my-open":false})") << false;
    QTest::newRow("no key") << QStringLiteral(R"({"oper":"web-type"})") << false;
    QTest::newRow("text true is no boolean") << QStringLiteral(R"({"oper":"web-type","is-my-open":"true"})") << false;
}

void TestHomeWidget::webType()
{
    QFETCH(QString, message);
    QFETCH(bool, myOpen);
    HomeWidget *home = openHome();
    // Start from the other look, so each row shows a change.
    home->handleWebType(myOpen ? QStringLiteral("{}") : QStringLiteral(R"({"is-my-open":true})"));
    // The message goes through the shared JS message listener, as a page's message would.
    zorv::JsMessageListenerImpl::instance()->onMessage(message);

    const QString course = home->curriculum->styleSheet();
    const QString open = home->publiccurriculum->styleSheet();
    for (const QString &style : {course, open}) {
        for (const char *part : {"background: transparent", "qproperty-iconSize:33px 33px", "font-size:12px",
                                 "font-family:PingFang SC", "font-weight:400"})
            QVERIFY2(style.contains(QLatin1String(part)), part);
    }
    QVERIFY(course.contains(QStringLiteral("qproperty-text: '我的课程'")));
    QVERIFY(open.contains(QStringLiteral("qproperty-text: '我的公开课'")));
    const QString green = QStringLiteral("rgba(8,188,149,1)");
    const QString grey = QStringLiteral("rgba(153,153,153,1)");
    // The selected button shows its hover picture in green, and the other one shows its plain
    // picture in grey.
    if (myOpen) {
        QVERIFY(open.contains(QStringLiteral(":/icon/playres/myopenclasss_hover.png")) && open.contains(green));
        QVERIFY(course.contains(QStringLiteral(":/icon/playres/myclass.png")) && course.contains(grey));
    } else {
        QVERIFY(course.contains(QStringLiteral(":/icon/playres/myclass_hover.png")) && course.contains(green));
        QVERIFY(open.contains(QStringLiteral(":/icon/playres/myopenclasss.png")) && open.contains(grey));
    }
    QVERIFY(!home->curriculum->icon().isNull());
}

void TestHomeWidget::pageButtonsAndNavigation()
{
    HomeWidget *home = openHome();
    QVERIFY(waitForPage(home));
    const QString courseLook = home->curriculum->styleSheet();
    const QString openLook = home->publiccurriculum->styleSheet();

    // What the page got, without the readiness markers of waitForPage.
    auto received = [&](const QString &page) {
        QStringList texts = SchoolPageBridge::received(m_school, page);
        texts.removeAll(kReadyMarker);
        return texts;
    };
    QTest::mouseClick(home->curriculum, Qt::LeftButton);
    QVERIFY(m_school.waitFor([&] { return received(SchoolCoursePages::kCoursePage).size() >= 1; }, kPageWaitMs));
    QTest::mouseClick(home->publiccurriculum, Qt::LeftButton);
    QVERIFY(m_school.waitFor([&] { return received(SchoolCoursePages::kCoursePage).size() >= 2; }, kPageWaitMs));
    QCOMPARE(received(SchoolCoursePages::kCoursePage),
             (QStringList{courseMessage("to-live-lesson"), courseMessage("to-my-open")}));
    // The look follows the page's answer, not the click.
    QCOMPARE(home->curriculum->styleSheet(), courseLook);
    QCOMPARE(home->publiccurriculum->styleSheet(), openLook);
    QVERIFY(saveScreenshot(home, QStringLiteral("home-course-page")));

    // History: the course page, then a second page.
    const QUrl coursePage = home->m_courseView->pageUrl();
    const QString second = m_school.url(SchoolPageBridge::pagePath(QStringLiteral("second")));
    home->m_courseView->LoadUrl(second);
    QTRY_COMPARE_WITH_TIMEOUT(home->m_courseView->pageUrl(), QUrl(second), kPageWaitMs);
    QVERIFY(waitForPage(home, QStringLiteral("second")));

    // Back sends "backward" to the page shown at the click, here the second page, and the view
    // ends on the course page.
    home->findChild<QPushButton *>(QStringLiteral("back"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(home->m_courseView->pageUrl(), coursePage, kPageWaitMs);
    QVERIFY(m_school.waitFor([&] { return !received(QStringLiteral("second")).isEmpty(); }, kPageWaitMs));
    QCOMPARE(received(QStringLiteral("second")), QStringList{courseMessage("backward")});

    // After going back the course page runs again, and the ready wait clears the requests before
    // forward is clicked.
    QVERIFY(waitForPage(home));
    // Forward sends "forward" to the course page and ends on the second page.
    home->findChild<QPushButton *>(QStringLiteral("forward"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(home->m_courseView->pageUrl(), QUrl(second), kPageWaitMs);
    QVERIFY(m_school.waitFor([&] { return !received(SchoolCoursePages::kCoursePage).isEmpty(); }, kPageWaitMs));
    QCOMPARE(received(SchoolCoursePages::kCoursePage), QStringList{courseMessage("forward")});

    // Refresh loads the page it shows again.
    QVERIFY(waitForPage(home, QStringLiteral("second")));
    home->findChild<QPushButton *>(QStringLiteral("refresh"))->click();
    // The refresh must bring exactly one request for "/pages/school.html", and no request for the
    // course list.
    QVERIFY(m_school.waitFor([&] {
        return m_school.requests(QStringLiteral("/pages/school.html")).size() == 1;
    }, kPageWaitMs));
    // The refresh's request came; guards against a second one on its heels.
    QTest::qWait(500);
    QCOMPARE(m_school.requests(QStringLiteral("/pages/school.html")).size(), 1);
    QVERIFY(courseRequests().isEmpty());
}

void TestHomeWidget::windowStates_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("expectedState");
    QTest::addColumn<int>("expectedScreen");
    QTest::addColumn<QString>("picture");
    const int none = Qt::WindowNoState;
    const int min = Qt::WindowMinimized;
    const int max = Qt::WindowMaximized;
    // Qt::WindowActive alone counts here as a start state of its own.
    const int active = Qt::WindowActive;
    // -1: the screen state is left as it was (preset to 7 before the step).
    QTest::newRow("min from normal") << none << "min" << min << 3 << QString();
    QTest::newRow("min again changes nothing") << min << "min" << min << 7 << QString();
    QTest::newRow("min from maximised") << max << "min" << min << 3 << QString();
    QTest::newRow("max from normal") << none << "max" << max << 2 << "restore";
    QTest::newRow("max when maximised: normal") << max << "max" << none << 0 << "max";
    QTest::newRow("max from minimised maximises") << min << "max" << max << 2 << "restore";
    QTest::newRow("max with the active flag: normal first") << active << "max" << none << 0 << "max";
    QTest::newRow("restore to empty") << max << "restore" << none << 0 << QString();
}

void TestHomeWidget::windowStates()
{
    QFETCH(int, start);
    QFETCH(QString, op);
    QFETCH(int, expectedState);
    QFETCH(int, expectedScreen);
    QFETCH(QString, picture);
    HomeWidget *home = openHome();
    home->setWindowState(Qt::WindowStates(start));
    QCOMPARE(int(home->windowState()), start);
    // Presetting 7 shows which steps write the screen state.
    m_context->m_screenState = 7;
    auto maximize = home->findChild<QPushButton *>(QStringLiteral("maximize"));
    const QString styleBefore = maximize->styleSheet();

    if (op == QLatin1String("min"))
        home->handleMin();
    else if (op == QLatin1String("max"))
        home->handleMax();
    else
        home->setWindowState(Qt::WindowNoState);

    QCOMPARE(int(home->windowState()), expectedState);
    QCOMPARE(m_context->m_screenState, expectedScreen);
    // An empty picture means the maximise button's style must stay exactly as it was; otherwise it
    // must point at the named theme picture.
    if (picture.isEmpty()) {
        QCOMPARE(maximize->styleSheet(), styleBefore);
    } else {
        const QString file = zorv::QThemePath::instance()->resourcePath(picture, QStringLiteral("png"));
        QVERIFY2(maximize->styleSheet().contains(QStringLiteral("url(%1)").arg(file)), qPrintable(maximize->styleSheet()));
    }
    // The active flag goes first, the second click maximises.
    if (start == Qt::WindowActive) {
        home->handleMax();
        QCOMPARE(int(home->windowState()), int(Qt::WindowMaximized));
        QCOMPARE(m_context->m_screenState, 2);
    }
}

// Every close request (the button, close(), the window manager) leaves the window open.
void TestHomeWidget::closeKeepsWindow()
{
    HomeWidget *home = openHome();
    // close() reports that the window refused to close.
    QVERIFY(!home->close());
    QVERIFY(home->isVisible());
    home->findChild<QPushButton *>(QStringLiteral("close"))->click();
    QVERIFY(home->isVisible());
    QCOMPARE(m_context->m_homeWidget, home);
}

void TestHomeWidget::buttonPictures()
{
    HomeWidget *home = openHome();
    auto close = home->findChild<QPushButton *>(QStringLiteral("close"));
    zorv::QThemePath *theme = zorv::QThemePath::instance();
    const QString p = theme->resourcePath(QStringLiteral("close"), QStringLiteral("png"));
    const QString h = theme->resourcePath(QStringLiteral("close-hover"), QStringLiteral("png"));
    close->setStyleSheet(QString());
    // The style names the button's object name, with the normal picture and the hover picture.
    home->SetBtnStyleSheet(close, QStringLiteral("close"));
    QCOMPARE(close->styleSheet(), QStringLiteral("QPushButton#close{ border-image:url(%1); }\t\t"
                                                 "QPushButton#close:hover{\t\tborder-image: url(%2); }")
                                      .arg(p, h));
    const QString before = close->styleSheet();
    // An empty picture name leaves the style as it was, and a null button must be handled without
    // a crash.
    home->SetBtnStyleSheet(close, QString());
    QCOMPARE(close->styleSheet(), before);
    home->SetBtnStyleSheet(nullptr, QStringLiteral("close"));

    // The pictures of the top bar exist (theme or compiled-in).
    for (const char *name : {"min", "max", "restore", "close", "left", "right", "refresh"}) {
        for (const QString &file : {theme->resourcePath(QString::fromLatin1(name), QStringLiteral("png")),
                                    theme->resourcePath(QString::fromLatin1(name) + "-hover", QStringLiteral("png"))})
            QVERIFY2(QFileInfo::exists(file), qPrintable(file));
    }
    for (const char *name : {"back", "forward", "refresh", "minimize", "maximize", "close"})
        QCOMPARE(home->findChild<QPushButton *>(QString::fromLatin1(name))->size(), QSize(24, 24));
}

void TestHomeWidget::isNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("number");
    // Empty text counts as a number; any sign, blank, letter or full-width digit does not.
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("leading zero") << QStringLiteral("0123") << true;
    QTest::newRow("letter") << QStringLiteral("12a") << false;
    QTest::newRow("full-width digits") << QStringLiteral("１２") << false;
    QTest::newRow("sign") << QStringLiteral("-1") << false;
    QTest::newRow("blank") << QStringLiteral("1 2") << false;
}

void TestHomeWidget::isNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, number);
    HomeWidget *home = openHome();
    QCOMPARE(home->IsNumber(text), number);
}

void TestHomeWidget::accountMenu()
{
    HomeWidget *home = openHome();
    QVERIFY(waitForPage(home));
    QToolButton *account = home->accountsetting;
    QCOMPARE(account->menu(), home->m_accountMenu);
    QCOMPARE(home->m_menuEx.parentWidget(), static_cast<QWidget *>(home->m_accountMenu));

    QRect opened;
    QPixmap shot;
    int openedCount = 0;
    // handleAccountAndSetting must not return before the menu closes. This timer polls every 20 ms
    // for the open popup, stops after finding it, and 300 ms later records its geometry, grabs the
    // screen and closes it, which lets the call return.
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        QWidget *popup = QApplication::activePopupWidget();
        if (!popup || !popup->isVisible())
            return;
        ++openedCount;
        poll.stop();
        QTimer::singleShot(300, popup, [&, popup] {
            opened = popup->geometry();
            const QRect area = home->frameGeometry().united(popup->geometry());
            shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
            popup->close();
        });
    });
    poll.start(20);
    QSignalSpy about(&home->m_menuEx, &zorv::QZorvMenuEx::SigBtnAboutus);
    home->handleAccountAndSetting();
    // The menu opened exactly once.
    QCOMPARE(openedCount, 1);
    QVERIFY(!shot.isNull());
    QVERIFY(shot.save(QDir(artifactsDir()).filePath(QStringLiteral("home-account-menu.png"))));

    // The menu's left edge is the button's x + width − 8 in the button's own coordinates, and its
    // top is raised by the menu's height. Its bottom must therefore line up with the button's
    // bottom row.
    const int menuHeight = home->m_accountMenu->sizeHint().height();
    const QPoint expected = account->mapToGlobal(
        QPoint(account->x() + account->width() - 8, account->height() - menuHeight));
    QCOMPARE(opened.topLeft(), expected);
    QCOMPARE(opened.bottom(), account->mapToGlobal(QPoint(0, account->height() - 1)).y());
    // Closing the menu without a choice must not emit the about signal.
    QCOMPARE(about.count(), 0);
}

// The next login's window works after the first was deleted; the first's
// classroom port is closed with it.
void TestHomeWidget::secondWindowAfterFirst()
{
    HomeWidget *first = openHome();
    // The classroom link's callback reaches the living window...
    QSignalSpy commands(first, &HomeWidget::SigClientCmd);
    ZORVMSG message;
    qstrcpy(message.action, "home");
    // The static callback hands the message to the living window as SigClientCmd.
    HomeWidget::handleSocketCallback(&message);
    QCOMPARE(commands.count(), 1);
    QCOMPARE(QByteArray(commands.first().first().value<ZORVMSG>().action), QByteArray("home"));

    const quint16 port = freeLoopbackPort();
    // The window's socket server is started on a free port; polling until it accepts shows that it
    // listens.
    emit first->m_socketServer.SigStartServer(port);
    QTRY_VERIFY_WITH_TIMEOUT(portAccepts(port), 10000);
    delete first;
    QVERIFY(!m_context->m_homeWidget);
    QVERIFY(!HomeWidget::current());
    // Deleting the window must close that port and clear both references to the window.
    QVERIFY(!portAccepts(port));
    // ...and nothing once it is gone.
    HomeWidget::handleSocketCallback(&message);

    // Requests and ramps are cleared so that the second window must make its own page load and its
    // own single ramp.
    m_school.clearRequests();
    clearRecordedGammaRamps();
    HomeWidget *second = openHome();
    QVERIFY(second->isVisible());
    QCOMPARE(HomeWidget::current(), second);
    QVERIFY(waitForPage(second));
    QCOMPARE(recordedGammaRamps().size(), 1);
}

KAVOLO_BROWSER_TEST_MAIN(TestHomeWidget)

#include "tst_homewidget.moc"
