// The lesson-material commands on the home window's real course page: the
// stand-in course page (WebEngine, on the X display) sends "download-file",
// "download-list", "abort-download" and "open-download-file" through the page
// bridge, and what the page gets back is recorded by the local school server.
#include "browsertestmain.h"
#include "cefview/ccefmanager.h"
#include "cefview/qcefwebview.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "home/homewidget.h"
#include "home/qtloginform.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolcoursepages.h"
#include "schoolserver/schoolpagebridge.h"
#include "schoolserver/schoolserver.h"
#include "testsupport.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace kavolo::test;
using zorv::HomeWidget;
using zorv::ServerContext;

namespace {

constexpr int kPageWaitMs = 30000;
// Upper bound in milliseconds for every wait here: the page becoming ready, each batch of bridge
// replies, and the two calls to the file URL handler.
const QString kToken = QStringLiteral("TOK");
// Server path that initTestCase routes to a small PDF body; the download step reads that body back
// from disk and counts the GETs made to this path.
const QString kMaterial = QStringLiteral("/materials/lesson.pdf");
// Sent by waitForPage until the page records it.
const QString kReadyMarker = QStringLiteral(R"({"oper":"test-ready"})");

// Builds the exact JSON text of a download-status reply, so received() can be compared string for
// string; key order must match the bridge's, and the course may be empty, as in the abort step.
QString statusMessage(const QString &id, const QString &lesson, const QString &status, const QString &course)
{
    return QStringLiteral(R"({"oper":"download-status","id":"%1","lesson_id":"%2","status":"%3","course_id":"%4"})")
        .arg(id, lesson, status, course);
}

// Stands in for the desktop's file manager.
class UrlLog : public QObject
{
    Q_OBJECT
public:
    // Every URL opened through QDesktopServices for the file scheme, in call order; the
    // open-download-file step expects the folder URL first, then the stored file.
    QStringList urls;
public slots:
    // Registered by its name as a string in setUrlHandler, so renaming this slot stops the
    // recording without a compile error.
    void openUrl(const QUrl &url) { urls << url.toString(); }
};

} // namespace

// One test function drives the real home widget; initTestCase must run first because it starts the
// school server, sets the download root and installs the URL handler.
class TestHomeDownload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pageDownloadsAndAsksForTheList();

private:
    bool waitForPage(HomeWidget *home);
    QStringList received() const;
    bool waitForReceived(int count) const;

    SchoolServer m_school;
    ServerContext *m_context = nullptr;
    // Download root for this run only; files stored by the test are removed when the test object
    // goes away.
    QTemporaryDir m_downloads;
    UrlLog m_urls;
};

void TestHomeDownload::initTestCase()
{
    // The server must be listening before routes are set and the conf is written, so the conf
    // points at a bound port.
    QVERIFY(m_school.listen());
    for (const SchoolRoute &route : SchoolConf::defaultRoutes())
        m_school.setRoute(route);
    for (const SchoolRoute &route : SchoolCoursePages::routes())
        m_school.setRoute(route);
    SchoolRoute material;
    material.path = kMaterial;
    material.reply = SchoolReply::text(QByteArray("%PDF-1.4 lesson material\n"), "application/pdf");
    m_school.setRoute(material);
    QVERIFY(m_school.writeConf());
    m_context = ServerContext::instance();
    QVERIFY(m_context->initOnLineEnv());
    m_context->m_loginWidget = new zorv::QtLoginForm;
    // The home window starts with a logged-in token, yet the material GET is later checked to
    // carry no Authorization header.
    m_context->m_loginStorage.user.user_access_token = kToken;
    QVERIFY(m_downloads.isValid());
    // With the trailing slash, the stored path is root + course id + "/" + lesson id + "/" + a
    // fixed folder + "/" + id + "-" + name, as checked below.
    m_context->setDownloadPath(m_downloads.path() + QLatin1Char('/'));
    // Sends every file: URL opened through QDesktopServices to m_urls, so open-download-file is
    // checked without the desktop opening anything.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_urls, "openUrl");
}

void TestHomeDownload::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // getHomeWidget builds the widget on the singleton; only the widget is freed here, not the
    // context.
    delete m_context->m_homeWidget;
}

bool TestHomeDownload::waitForPage(HomeWidget *home)
{
    // The page runs once it records what it gets; the marker is then
    // forgotten with the other requests.
    const bool ready = kavolo::test::waitForPageScript(m_school, home->m_courseView, SchoolCoursePages::kCoursePage,
                                                       kReadyMarker, kPageWaitMs);
    // Clearing on success makes later request counts and received() start from zero.
    if (ready)
        m_school.clearRequests();
    return ready;
}

QStringList TestHomeDownload::received() const
{
    QStringList texts = SchoolPageBridge::received(m_school, SchoolCoursePages::kCoursePage);
    // Any copy of the marker recorded after clearRequests is dropped, so only the page's real
    // replies remain.
    texts.removeAll(kReadyMarker);
    return texts;
}

bool TestHomeDownload::waitForReceived(int count) const
{
    // Waits for at least count replies rather than exactly count; the QCOMPARE after each wait
    // checks the precise list.
    return m_school.waitFor([&] { return received().size() >= count; }, kPageWaitMs);
}

void TestHomeDownload::pageDownloadsAndAsksForTheList()
{
    HomeWidget *home = m_context->getHomeWidget();
    home->show();
    QVERIFY(QTest::qWaitForWindowExposed(home));
    // Messages may be queued only once the page runs; before that, nothing would be recorded.
    QVERIFY(waitForPage(home));

    // "download-file": "2" at once, "1" once stored, one GET without the token.
    const QString url = m_school.url(kMaterial);
    m_school.queuePageMessages(
        SchoolCoursePages::kCoursePage,
        {QStringLiteral(R"({"oper":"download-file","id":"77","lesson_id":"12","course_id":"5","name":"lesson.pdf",)"
                        R"("download-type":"3","download_url":"%1"})")
             .arg(url)});
    QVERIFY(waitForReceived(2));
    QCOMPARE(received(), (QStringList{statusMessage("77", "12", "2", "5"), statusMessage("77", "12", "1", "5")}));
    // With course 5, lesson 12, id 77 and name lesson.pdf, the file lands under
    // root/5/12/<folder>/77-lesson.pdf.
    const QString stored = QDir(m_downloads.path()).filePath(QStringLiteral("5/12/作业/77-lesson.pdf"));
    QCOMPARE(readFile(stored), QByteArray("%PDF-1.4 lesson material\n"));
    const QVector<SchoolRequest> gets = m_school.requests(kMaterial);
    QCOMPARE(gets.size(), 1);
    QVERIFY(!gets.first().hasHeader("Authorization"));

    // "download-list": the stored file "1", another one "0", in request order.
    m_school.clearRequests();
    m_school.queuePageMessages(
        SchoolCoursePages::kCoursePage,
        {QStringLiteral(R"({"oper":"download-list","list":[)"
                        R"({"id":"77","name":"lesson.pdf","lesson_id":"12","course_id":"5","download-type":"3"},)"
                        R"({"id":"78","name":"notes.pdf","lesson_id":"12","course_id":"5","download-type":"3"}]})")});
    QVERIFY(waitForReceived(1));
    // The reply reorders keys to id, lesson_id, name, status, course_id and drops download-type;
    // 77 is on disk from the step above, 78 never was.
    QCOMPARE(received(),
             QStringList{QStringLiteral(R"({"oper":"download-list","list":[)"
                                        R"({"id":"77","lesson_id":"12","name":"lesson.pdf","status":"1","course_id":"5"},)"
                                        R"({"id":"78","lesson_id":"12","name":"notes.pdf","status":"0","course_id":"5"}]})")});
    // Answering the list reads only the disk and fetches nothing.
    QVERIFY(m_school.requests(kMaterial).isEmpty());

    // "abort-download" of an id that is neither running nor waiting: "0",
    // the lesson from "lessonid", no course.
    m_school.clearRequests();
    m_school.queuePageMessages(SchoolCoursePages::kCoursePage,
                               {QStringLiteral(R"({"oper":"abort-download","id":"78","lessonid":"12","name":"notes.pdf"})")});
    QVERIFY(waitForReceived(1));
    QCOMPARE(received(), QStringList{statusMessage("78", "12", "0", "")});

    // "open-download-file": the folder with op-type 1, the file itself with 0;
    // a file not on disk answers "0".
    m_school.clearRequests();
    m_school.queuePageMessages(
        SchoolCoursePages::kCoursePage,
        {QStringLiteral(R"({"oper":"open-download-file","id":"77","name":"lesson.pdf","lesson_id":"12","course_id":"5",)"
                        R"("download-type":"3","op-type":1})"),
         QStringLiteral(R"({"oper":"open-download-file","id":"77","name":"lesson.pdf","lesson_id":"12","course_id":"5",)"
                        R"("download-type":"3","op-type":0})"),
         QStringLiteral(R"({"oper":"open-download-file","id":"78","name":"notes.pdf","lesson_id":"12","course_id":"5",)"
                        R"("download-type":"3","op-type":0})")});
    // Only the missing file's reply reaches the page; the two opens of 77 go to the URL handler
    // instead.
    QVERIFY(waitForReceived(1));
    // The handler calls may come after the page's reply, so this polls rather than compares once.
    QTRY_COMPARE_WITH_TIMEOUT(m_urls.urls.size(), 2, kPageWaitMs);
    QCOMPARE(m_urls.urls,
             (QStringList{QUrl::fromLocalFile(QDir(m_downloads.path()).filePath(QStringLiteral("5/12/作业/"))).toString(),
                          QUrl::fromLocalFile(stored).toString()}));
    QCOMPARE(received(), QStringList{statusMessage("78", "12", "0", "5")});
}

KAVOLO_BROWSER_TEST_MAIN(TestHomeDownload)

#include "tst_homedownload.moc"
