/*
 * Runs QuestionFrame and QuestionFramePri against a local SchoolServer, with one shared
 * QCefWebView page that reports each message it receives back to the server at kReceivedPath. Each
 * test sets the answer-sheet reply route, builds a sheet, and clicks an option and then submit. It
 * then checks whether a lesson-asset message with the reply's points reached the page; when none
 * should, a marker message shows that nothing earlier arrived. screenshots saves images of the
 * sheets, the answer effect and the statistics view. The page lives for the whole case, while
 * cleanup deletes each test's sheet through m_sheet.
 */
#include <QtTest>

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

#include "browsertestmain.h"
#include "cefview/ccefmanager.h"
#include "cefview/qcefwebview.h"
#include "classroom/qanswerresultstatistics.h"
#include "classroom/qeffectanswerdlg.h"
#include "classroom/questionframe.h"
#include "classroom/questionframepri.h"
#include "classroomfixture.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolserver.h"
#include "soundspy.h"
#include "testsupport.h"

using namespace kavolo::test;
using zorv::QuestionFrame;
using zorv::QuestionFramePri;

namespace {

const QString kReceivedPath = QStringLiteral("/page-bridge/received");

// Builds an answer-sheet reply whose points and answered flag are strings. Option A is the right
// one, at 60 percent.
QJsonObject reply(const QString &points, const QString &answered)
{
    return QJsonObject{{"status_code", 200},
                       {"data", QJsonObject{{"integral_num", points},
                                            {"is_answered", answered},
                                            {"answer_option_percent",
                                             QJsonArray{QJsonObject{{"option_value", "A"}, {"percent", "60"}, {"is_answer", "1"}},
                                                        QJsonObject{{"option_value", "B"}, {"percent", "40"}, {"is_answer", "0"}}}}}}};
}

} // namespace

// The answer sheets on a real screen: the "lesson-asset" message reaches a
// real page, and screenshots of each state are kept as artefacts.
class TestAnswerPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void lessonAssetMessage_data();
    void lessonAssetMessage();
    void primaryLessonAssetMessage_data();
    void primaryLessonAssetMessage();
    void screenshots();

private:
    void verifyOnlyMarkerReached();

    // One server for the whole case; init resets its routes and request log before each test.
    SchoolServer m_server;
    // Created once before the page and kept until the case ends.
    std::unique_ptr<SoundSpy> m_spy;
    // Raw pointer, deleted only in cleanupTestCase.
    QCefWebView *m_page = nullptr;
    // A QPointer, so cleanup's delete does nothing when a test has already deleted its sheet.
    QPointer<QWidget> m_sheet;
};

void TestAnswerPage::initTestCase()
{
    QVERIFY(classroom::makeEffectFiles(4));
    QVERIFY(m_server.listen());
    classroom::addPageStandIn(m_server);
    m_spy = std::make_unique<SoundSpy>();
    m_page = new QCefWebView(m_server.url(classroom::pageStandInPath()));
    m_page->resize(400, 200);
    QSignalSpy loaded(m_page, &QCefWebView::loadFinished);
    m_page->show();
    // The 30 s timeout allows the browser to start and load the page.
    QTRY_VERIFY_WITH_TIMEOUT(loaded.count() > 0, 30000);
}

void TestAnswerPage::init()
{
    // Default routes are restored every time, so a reply route set by one test does not leak into
    // the next; the cleared log makes request counts start at zero.
    for (const SchoolRoute &route : SchoolConf::defaultRoutes())
        m_server.setRoute(route);
    m_server.clearRequests();
    // Play type 3 is the default; lessonAssetMessage and screenshots change it with setPlayType.
    classroom::setUpContext(m_server, 3);
}

void TestAnswerPage::cleanup()
{
    delete m_sheet;
}

void TestAnswerPage::cleanupTestCase()
{
    delete m_page;
}

// Proof that the page got every message sent to it so far: a marker sent now reaches the school
// server, and nothing sent before it did.
void TestAnswerPage::verifyOnlyMarkerReached()
{
    // The marker is sent last, so its arrival means any earlier message would also have reached
    // the server.
    m_page->sendJsonToWeb(QStringLiteral(R"({"oper":"test-marker"})"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_server.requests(kReceivedPath).isEmpty(), 30000);
    const auto received = m_server.requests(kReceivedPath);
    // Exactly one request, the marker, means nothing sent before it reached the page.
    QCOMPARE(received.size(), 1);
    QCOMPARE(QJsonDocument::fromJson(received.first().body).object(), QJsonObject({{"oper", "test-marker"}}));
}

void TestAnswerPage::lessonAssetMessage_data()
{
    QTest::addColumn<int>("playType");
    QTest::addColumn<QString>("click");
    QTest::addColumn<bool>("sent");
    // Only a right answer in replay (play type 3) sends lesson-asset. A wrong answer, or a live
    // lesson, sends nothing.
    QTest::newRow("replay, right") << 3 << "A" << true;
    QTest::newRow("replay, wrong") << 3 << "B" << false;
    QTest::newRow("live, right") << 1 << "A" << false;
}

void TestAnswerPage::lessonAssetMessage()
{
    QFETCH(int, playType);
    QFETCH(QString, click);
    QFETCH(bool, sent);
    classroom::setPlayType(playType);
    // Play type 3 posts the answer to the record path, and any other type to the live path.
    const QString path = playType == 3 ? "/api/record/answerSheet" : "/api/live/answerSheet";
    m_server.setRoute(SchoolRoute::json(path, reply("5", "1")));

    auto *sheet = new QuestionFrame;
    m_sheet = sheet;
    // The sheet sends its page messages through the shared page.
    sheet->m_pageView = m_page;
    sheet->sendQuestionMsg(classroom::sheetMessage(1, 30, {"A", "B"}, {"A"}));
    sheet->show();
    QTest::mouseClick(sheet->findChild<QPushButton *>("selection" + click), Qt::LeftButton);
    QTest::mouseClick(sheet->findChild<QPushButton *>("answerPushBtn"), Qt::LeftButton);
    // The visible result label shows that the reply was handled. The next wait lets any modal run,
    // such as the answer effect, finish before the page is checked.
    QTRY_VERIFY(!sheet->findChild<QWidget *>("rightResponseLabel")->isHidden());
    QTRY_VERIFY(!QApplication::activeModalWidget());
    if (sent) {
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requests(kReceivedPath).size(), 1, 30000);
        const QByteArray body = m_server.requests(kReceivedPath).first().body;
        QCOMPARE(QJsonDocument::fromJson(body).object(),
                 QJsonObject({{"oper", "lesson-asset"}, {"integral_num", "5"}}));
        // The body must be compact JSON such as {"oper":"lesson-asset","integral_num":"5"}, with
        // no spaces or newlines. On failure the body is printed.
        QVERIFY2(!body.contains(' ') && !body.contains('\n'), body.constData());
    } else {
        // The result above is shown where the message would have been sent: a message queued to
        // the page after it arrives first and alone.
        verifyOnlyMarkerReached();
    }
}

void TestAnswerPage::primaryLessonAssetMessage_data()
{
    QTest::addColumn<QString>("click");
    QTest::addColumn<bool>("sent");
    QTest::newRow("right") << "A" << true;
    QTest::newRow("wrong") << "B" << false;
}

void TestAnswerPage::primaryLessonAssetMessage()
{
    QFETCH(QString, click);
    QFETCH(bool, sent);
    // No setPlayType call here, so the context from init keeps play type 3, and the reply goes on
    // the record path with is_answered "0".
    m_server.setRoute(SchoolRoute::json("/api/record/answerSheet", reply("7", "0")));
    auto *sheet = new QuestionFramePri;
    m_sheet = sheet;
    sheet->m_pageView = m_page;
    sheet->sendQuestionMsg(classroom::sheetMessage(1, 30, {"A", "B"}, {"A"}));
    sheet->show();
    QTest::mouseClick(sheet->findChild<QPushButton *>("selection" + click), Qt::LeftButton);
    QTest::mouseClick(sheet->findChild<QPushButton *>("answerPushBtn"), Qt::LeftButton);
    // The primary sheet shows its result in widget_Res instead of rightResponseLabel.
    QTRY_VERIFY(!sheet->findChild<QWidget *>("widget_Res")->isHidden());
    if (sent) {
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requests(kReceivedPath).size(), 1, 30000);
        QCOMPARE(QJsonDocument::fromJson(m_server.requests(kReceivedPath).first().body).object(),
                 QJsonObject({{"oper", "lesson-asset"}, {"integral_num", "7"}}));
    } else {
        verifyOnlyMarkerReached();
    }
}

void TestAnswerPage::screenshots()
{
    classroom::setPlayType(1);
    m_server.setRoute(SchoolRoute::json("/api/live/answerSheet", reply("5", "0")));
    auto *sheet = new QuestionFrame;
    m_sheet = sheet;
    // A fixed size keeps the screenshots the same size from run to run.
    sheet->setFixedSize(379, 398);
    // Four options, with A and C passed as the right ones; the clicks below choose exactly those
    // two.
    sheet->sendQuestionMsg(classroom::sheetMessage(2, 30, {"A", "B", "C", "D"}, {"A", "C"}));
    sheet->show();
    QVERIFY(QTest::qWaitForWindowExposed(sheet));
    QTest::mouseClick(sheet->findChild<QPushButton *>("selectionA"), Qt::LeftButton);
    QTest::mouseClick(sheet->findChild<QPushButton *>("selectionC"), Qt::LeftButton);
    // The countdown shows its first tick.
    QTRY_VERIFY_WITH_TIMEOUT(!sheet->findChild<QLabel *>("countdownLabel")->text().isEmpty(), 15000);
    QVERIFY(saveScreenshot(sheet, "answer-sheet"));
    QTest::mouseClick(sheet->findChild<QPushButton *>("answerPushBtn"), Qt::LeftButton);
    QTRY_VERIFY(!sheet->findChild<QWidget *>("rightResponseLabel")->isHidden());
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QVERIFY(saveScreenshot(sheet, "answer-sheet-result"));
    // Deleting the sheet nulls m_sheet, so cleanup does not delete it a second time.
    delete sheet;

    auto *effect = new zorv::QEffectAnswerDlg(5);
    // Calling handleHalf directly shows the half-way texts without running the animation.
    effect->handleHalf();
    effect->show();
    QVERIFY(QTest::qWaitForWindowExposed(effect));
    QVERIFY(saveScreenshot(effect, "answer-effect"));
    // The effect is not tracked by m_sheet, so it is deleted here.
    delete effect;

    classroom::setPlayType(3);
    m_server.setRoute(SchoolRoute::json("/api/record/answerSheet", reply("6", "0")));
    auto *primary = new QuestionFramePri;
    m_sheet = primary;
    // The result stays up for 60 s, long enough for the grab after the submit.
    primary->setResultShowMs(60000);
    primary->sendQuestionMsg(classroom::sheetMessage(2, 30, {"A", "B", "C", "D"}, {"A", "C"}));
    primary->show();
    QVERIFY(QTest::qWaitForWindowExposed(primary));
    QTest::mouseClick(primary->findChild<QPushButton *>("selectionB"), Qt::LeftButton);
    QVERIFY(saveScreenshot(primary, "answer-sheet-primary"));
    QTest::mouseClick(primary->findChild<QPushButton *>("answerPushBtn"), Qt::LeftButton);
    QTRY_VERIFY(!primary->findChild<QWidget *>("widget_Res")->isHidden());
    // The layouts the result row asked for are done before the grab.
    QVERIFY(flushPostedEvents());
    QVERIFY(saveScreenshot(primary, "answer-sheet-primary-result"));
    delete primary;

    auto *timedOut = new QuestionFramePri;
    m_sheet = timedOut;
    // No option is clicked, so the countdown, stepping every 50 ms, runs out. The result goes
    // after 100 ms, and the statistics widget then stays for 60 s to be grabbed.
    timedOut->setResultShowMs(100);
    timedOut->setStatisticsShowMs(60000);
    timedOut->setCountdownIntervalMs(50);
    timedOut->sendQuestionMsg(classroom::sheetMessage(1, 1, {"A", "B"}, {"A"}));
    timedOut->show();
    QTRY_VERIFY(timedOut->findChild<zorv::QAnswerResultStatistics *>());
    QVERIFY(flushPostedEvents());
    // m_sheet still holds this sheet, so cleanup deletes it.
    QVERIFY(saveScreenshot(timedOut, "answer-statistics"));
}

int main(int argc, char **argv)
{
    // The case runs through runBrowserTest instead of QTEST_MAIN, as required by the CEF web view
    // used above.
    return kavolo::test::runBrowserTest<TestAnswerPage>(argc, argv);
}

#include "tst_answerpage.moc"
