// The open-course window on a real X display with the local school server:
// the public-course command opens it on the page address of the command with
// the login cookies and the lesson's display name, its page commands (title,
// full screen, end, details), the eye-care tint, going back to the home window
// and the local error page for a page that stays empty.
#include "context/servercontext.h"
#include "core/logging.h"
#include "entity/qlessoninfoent.h"
#include "home/homewidget.h"
#include "lesson/opencourseframe.h"
#include "openingfixture.h"
#include "pageviewmain.h"
#include "recordinggamma.h"
#include "schoolserver/schoolcoursepages.h"
#include "services/screengamma.h"
#include "testsupport.h"
#include "webbridge/webview.h"

#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <QWebEnginePage>

#include <memory>
#include <optional>

using namespace kavolo::test;
using zorv::HomeWidget;
using zorv::OpenCourseFrame;

namespace {

constexpr int kWaitMs = 30000;
const QString kReplayPage = QStringLiteral("/watch-video/pub/live-playback/");

bool lastRampIs(unsigned short scale, int level)
{
    const QVector<RecordedGammaRamp> ramps = recordedGammaRamps();
    if (ramps.isEmpty())
        return false;
    const zorv::GammaRamp expected = zorv::screenGammaRamp(scale, level);
    const RecordedGammaRamp &last = ramps.constLast();
    return last.red == expected.red && last.green == expected.green && last.blue == expected.blue;
}

QString titleOf(OpenCourseFrame *frame)
{
    auto label = frame->findChild<QLabel *>(QStringLiteral("titleLabel"));
    return label ? label->text() : QStringLiteral("<no title label>");
}

// The page's markup as the empty-page check sees it, fetched in place. The reply is kept in a
// shared slot: a late one must not write into a frame that has returned.
bool bodyIsEmpty(QWebEnginePage *page)
{
    auto html = std::make_shared<std::optional<QString>>();
    page->toHtml([html](const QString &text) { *html = text; });
    if (!QTest::qWaitFor([&] { return html->has_value(); }, 30000))
        return true;
    const QString &text = **html;
    const int open = text.indexOf(QLatin1String("<body"));
    return open < 0 || text.indexOf(QLatin1String("</body>"), open) - text.indexOf(QLatin1Char('>'), open) <= 1;
}

} // namespace

class TestOpenCourse : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void opensOnCommandPage_data();
    void opensOnCommandPage();
    void pageCommands();
    void gammaButton();
    void goingBack_data();
    void goingBack();
    void emptyPageGivesErrorPage();
    void filledPageStays();

private:
    // Opens the window for "topubreplay" 123 (course 9) and waits until it shows.
    OpenCourseFrame *openCourse(HomeWidget *home, const QString &oper = QStringLiteral("topubreplay"),
                                const QString &courseId = QStringLiteral("9"));

    OpeningFixture m_fx;
    QJsonObject m_conf;
};

void TestOpenCourse::initTestCase()
{
    QVERIFY(m_fx.start(false));
    m_fx.server().setRoute(SchoolCoursePages::emptyOpenPage());
    m_conf = m_fx.context()->m_confJson;
    QVERIFY(QFile::exists(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("404.html"))));
}

void TestOpenCourse::init()
{
    m_fx.context()->m_confJson = m_conf;
    m_fx.setSetting(QStringLiteral("config/gamma"), QStringLiteral("0"));
    m_fx.replyLessonInfo({{QStringLiteral("status_code"), 200},
                          {QStringLiteral("data"), QJsonObject{{QStringLiteral("lesson_name_custom_show"),
                                                                QStringLiteral("公开课A")}}}});
    m_fx.server().clearRequests();
    OpeningFixture::clearOpenedUrls();
    clearRecordedGammaRamps();
}

void TestOpenCourse::cleanup()
{
    m_fx.closeHome();
}

OpenCourseFrame *TestOpenCourse::openCourse(HomeWidget *home, const QString &oper, const QString &courseId)
{
    OpeningFixture::dispatch(OpeningFixture::command({{QStringLiteral("oper"), oper},
                                                      {QStringLiteral("lesson_id"), QStringLiteral("123")},
                                                      {QStringLiteral("student_course_id"), courseId}}));
    if (!QTest::qWaitFor([home] { return home->m_lessonWindow && home->m_lessonWindow->isVisible(); }, kWaitMs))
        return nullptr;
    return qobject_cast<OpenCourseFrame *>(home->m_lessonWindow.data());
}

void TestOpenCourse::opensOnCommandPage_data()
{
    QTest::addColumn<QString>("courseId");
    QTest::addColumn<QString>("sentCourseId");
    QTest::newRow("course 9") << "9" << "9";
    QTest::newRow("empty course id") << "" << "\"\"";
}

void TestOpenCourse::opensOnCommandPage()
{
    QFETCH(QString, courseId);
    QFETCH(QString, sentCourseId);
    HomeWidget *home = m_fx.openHome();
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    OpenCourseFrame *frame = openCourse(home, QStringLiteral("topubreplay"), courseId);
    QVERIFY(frame);
    // On a slow machine the page may still be loading, its body empty, when the empty-page
    // check's time is up: its notice would then stand in for the school's page, and the reload
    // below would reload the notice (emptyPageGivesErrorPage covers that rule).
    frame->setEmptyPageCheck(5000, 24 * 3600);
    QVERIFY(home->isHidden());
    QCOMPARE(frame->windowTitle(), QStringLiteral("Vantrel"));
    QCOMPARE(m_fx.context()->m_lessonInfo->course_mode, 4);
    QCOMPARE(frame->webView()->objectName(), QStringLiteral("openCourseBlock"));

    const std::optional<SchoolRequest> page = m_fx.server().waitForRequest(kReplayPage + QStringLiteral("123"), kWaitMs);
    QVERIFY(page);
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    const QUrlQuery query(page->query);
    QCOMPARE(query.queryItems(QUrl::FullyDecoded).size(), 2);
    QCOMPARE(query.queryItems().at(0).first, QStringLiteral("student_course_id"));
    QCOMPARE(query.queryItemValue(QStringLiteral("student_course_id"), QUrl::FullyDecoded), sentCourseId);
    const qint64 time = query.queryItemValue(QStringLiteral("zorvdtTime")).toLongLong();
    QVERIFY2(time >= before - 2 && time <= after + 2, qPrintable(page->query));

    // The lesson's display name from the lesson information.
    const std::optional<SchoolRequest> info = m_fx.server().waitForRequest(OpeningFixture::kLessonInfoPath, kWaitMs);
    QVERIFY(info);
    QCOMPARE(info->header("Authorization"), QByteArray("TOK"));
    QTRY_COMPARE_WITH_TIMEOUT(titleOf(frame), QStringLiteral("公开课A"), kWaitMs);

    // Later requests of the page carry the login cookies.
    m_fx.server().clearRequests();
    frame->webView()->reload();
    const std::optional<SchoolRequest> again = m_fx.server().waitForRequest(kReplayPage + QStringLiteral("123"), kWaitMs);
    QVERIFY(again);
    QVERIFY2(again->header("Cookie").contains("zorv_edu_user_storage_token=TOK"), again->header("Cookie").constData());
    QVERIFY(again->header("Cookie").contains("zorv_edu_user_storage_user="));
    if (courseId == QLatin1String("9"))
        saveScreenshot(frame, QStringLiteral("open-course-window"));
}

void TestOpenCourse::pageCommands()
{
    HomeWidget *home = m_fx.openHome();
    OpenCourseFrame *frame = openCourse(home);
    QVERIFY(frame);

    OpeningFixture::dispatch(QStringLiteral(R"({"oper":"set-title","title":"X"})"));
    QCOMPARE(titleOf(frame), QStringLiteral("X"));

    OpeningFixture::dispatch(QStringLiteral(R"({"oper":"fullscreen","full":true})"));
    QTRY_VERIFY(frame->isFullScreen());
    OpeningFixture::dispatch(QStringLiteral(R"({"oper":"fullscreen","full":false})"));
    QTRY_VERIFY(!frame->isFullScreen());
    OpeningFixture::dispatch(QStringLiteral(R"({"oper":"fullscreen"})"));
    QVERIFY(!frame->isFullScreen());

    frame->showMaximized();
    QTRY_VERIFY(frame->isMaximized());
    OpeningFixture::dispatch(QStringLiteral(R"({"oper":"open-end"})"));
    QTRY_VERIFY(!frame->isMaximized());
    OpeningFixture::dispatch(QStringLiteral(R"({"oper":"open-end"})"));
    QVERIFY(!frame->isMaximized() && !frame->isFullScreen());

    // Details open below the school's web address, with one slash between.
    const QString web = m_fx.server().baseUrl();
    m_fx.context()->m_confJson.insert(QStringLiteral("WebHost"), web + QStringLiteral("/"));
    OpeningFixture::dispatch(QStringLiteral(R"({"oper":"open-details","url":"/detail/5"})"));
    m_fx.context()->m_confJson.insert(QStringLiteral("WebHost"), web);
    OpeningFixture::dispatch(QStringLiteral(R"({"oper":"open-details","url":"detail/5"})"));
    m_fx.context()->m_confJson.insert(QStringLiteral("WebHost"), QStringLiteral("http://127.0.0.1:1"));
    OpeningFixture::dispatch(QStringLiteral(R"({"oper":"open-details","url":"@evil.example/x"})"));
    const QVector<QUrl> opened = OpeningFixture::openedUrls();
    QCOMPARE(opened.size(), 3);
    QCOMPARE(opened.at(0), QUrl(web + QStringLiteral("/detail/5")));
    QCOMPARE(opened.at(1), QUrl(web + QStringLiteral("/detail/5")));
    // A path that merely looks like a host stays a path on the school's host.
    QCOMPARE(opened.at(2), QUrl(QStringLiteral("http://127.0.0.1:1/@evil.example/x")));
}

void TestOpenCourse::gammaButton()
{
    HomeWidget *home = m_fx.openHome();
    OpenCourseFrame *frame = openCourse(home);
    QVERIFY(frame);
    // Off from the saved setting.
    QVERIFY(!frame->gammaOn());
    QVERIFY(lastRampIs(255, 0));
    clearRecordedGammaRamps();

    auto button = frame->findChild<QPushButton *>(QStringLiteral("btnGamma"));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(frame->gammaOn());
    QCOMPARE(m_fx.setting(QStringLiteral("config/gamma")), QStringLiteral("1"));
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!frame->gammaOn());
    const QVector<RecordedGammaRamp> ramps = recordedGammaRamps();
    QCOMPARE(ramps.size(), 2);
    const zorv::GammaRamp warm = zorv::screenGammaRamp(255, 251);
    QVERIFY(ramps.at(0).red == warm.red && ramps.at(0).blue == warm.blue);
    QVERIFY(lastRampIs(255, 0));
    QCOMPARE(m_fx.setting(QStringLiteral("config/gamma")), QStringLiteral("0"));
}

void TestOpenCourse::goingBack_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("page command goback") << "goback";
    QTest::newRow("back button") << "backBtn";
    QTest::newRow("close button") << "closeBtn";
}

void TestOpenCourse::goingBack()
{
    QFETCH(QString, how);
    // The saved tint is applied by the window and kept when it goes.
    m_fx.setSetting(QStringLiteral("config/gamma"), QStringLiteral("1"));
    HomeWidget *home = m_fx.openHome();
    QVERIFY(QTest::qWaitFor([&] { return !m_fx.server().requests(SchoolCoursePages::kCourseList).isEmpty(); }, kWaitMs));
    const QPointer<OpenCourseFrame> frame = openCourse(home);
    QVERIFY(frame);
    QVERIFY(frame->gammaOn());
    QVERIFY(lastRampIs(255, 251));
    m_fx.server().clearRequests();

    if (how == QLatin1String("goback"))
        OpeningFixture::dispatch(QStringLiteral(R"({"oper":"goback"})"));
    else
        QTest::mouseClick(frame->findChild<QPushButton *>(how), Qt::LeftButton);
    QVERIFY(lastRampIs(255, 0));
    QVERIFY(home->isVisible());
    QTRY_VERIFY(!frame);
    QVERIFY(!home->m_lessonWindow);
    QCOMPARE(m_fx.setting(QStringLiteral("config/gamma")), QStringLiteral("1"));
    QVERIFY(m_fx.server().waitForRequest(SchoolCoursePages::kCourseList, kWaitMs));
}

void TestOpenCourse::emptyPageGivesErrorPage()
{
    m_fx.context()->m_confJson.insert(QStringLiteral("PubRecord"), SchoolCoursePages::kEmptyOpenPath);
    HomeWidget *home = m_fx.openHome();
    QElapsedTimer clock;
    clock.start();
    OpenCourseFrame *frame = openCourse(home, QStringLiteral("topubrecord"));
    QVERIFY(frame);
    // The short check starts once the page was asked for: a slow browser
    // start is not what is checked here.
    QVERIFY(m_fx.server().waitForRequest(SchoolCoursePages::kEmptyOpenPath + QStringLiteral("123"), kWaitMs));
    frame->setEmptyPageCheck(250, 4);
    QTRY_VERIFY_WITH_TIMEOUT(frame->webView()->url().isLocalFile(), kWaitMs);
    // Whole seconds: at least three of the four have passed.
    QVERIFY2(clock.elapsed() >= 3000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(frame->webView()->url().fileName(), QStringLiteral("404.html"));
}

void TestOpenCourse::filledPageStays()
{
    HomeWidget *home = m_fx.openHome();
    OpenCourseFrame *frame = openCourse(home);
    QVERIFY(frame);
    QTRY_VERIFY_WITH_TIMEOUT(frame->webView()->url().path().startsWith(kReplayPage), kWaitMs);
    // A slow machine may not have drawn the page yet: the short check starts once it has a body,
    // so what is checked is that a filled page is left alone, not how fast the page loads.
    QVERIFY(QTest::qWaitFor([frame] { return !bodyIsEmpty(frame->webView()->page()); }, kWaitMs));
    frame->setEmptyPageCheck(250, 1);
    // The check looks at the page every 250 ms and acts once it was empty
    // for 1 s: a dozen looks (3 s) show that it leaves a filled page alone.
    QTimer *check = nullptr;
    for (QTimer *timer : frame->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (timer->interval() == 250 && timer->isActive())
            check = timer;
    }
    QVERIFY(check);
    QSignalSpy looks(check, &QTimer::timeout);
    QTRY_VERIFY_WITH_TIMEOUT(looks.count() >= 12, kWaitMs);
    QVERIFY(flushPostedEvents());
    QVERIFY(!frame->webView()->url().isLocalFile());
    QVERIFY(frame->webView()->url().path().startsWith(kReplayPage));
}

KAVOLO_PAGE_VIEW_TEST_MAIN(TestOpenCourse)
#include "tst_opencourse.moc"
