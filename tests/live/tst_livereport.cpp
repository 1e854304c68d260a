// The live-lesson frame's heartbeat, report polling and learning report
// against the local school server, and the quiz window's lesson-report page:
// which player states send a heartbeat and its body, the expired login that
// leaves the lesson once, failures that change nothing, the report-status
// poll through its states, the report offered in the end dialog, and the
// report window opened, closed and opened afresh. No token reaches the log.
#include "cefview/qcefwebview.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "core/schoolhosts.h"
#include "entity/qlessoninfoent.h"
#include "entity/qlivedata.h"
#include "home/homewidget.h"
#include "include/proinclude/player/player.h"
#include "include/proinclude/qhttpclient.h"
#include "live/liveenddialog.h"
#include "live/liveplayerframe.h"
#include "live/livequiz.h"
#include "livestage.h"
#include "pageviewmain.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoollivelesson.h"
#include "schoolserver/schoolrecordedlesson.h"
#include "schoolserver/schoolreplaylesson.h"
#include "schoolserver/schoolreportpage.h"
#include "schoolserver/schoolserver.h"
#include "testsupport.h"
#include "ui_liveenddialog.h"
#include "ui_liveplayerframe.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QJsonArray>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using kavolo::test::ctx;
using kavolo::test::lesson;
using kavolo::test::requestsLeft;
using kavolo::test::logSince;
using kavolo::test::logSize;
using kavolo::test::pngBytes;
using kavolo::test::SchoolLiveLesson;
using kavolo::test::SchoolRecordedLesson;
using kavolo::test::SchoolReplayLesson;
using kavolo::test::SchoolReportPage;
using kavolo::test::SchoolRoute;
using kavolo::test::SchoolServer;
using zorv::LiveEndDialog;
using zorv::LivePlayerFrame;
using zorv::LiveQuiz;
using zorv::ServerContext;

namespace {

const QString kToken = QStringLiteral("login-token-report-5c1d");
const QString kLessonToken = QStringLiteral("lesson-token-report-9e2b");
const QString kHeartbeatPath = QStringLiteral("/api/video/heartbeat");
const QString kStatusPath = QStringLiteral("/api/live/lessonReportStatus");
const QString kReportPath = QStringLiteral("/api/student/learn/course/lesson/report");
const QString kReportPagePath = QStringLiteral("/study-center/lesson-report/");

QJsonObject reply(int status, const QJsonValue &data = QJsonObject())
{
    return QJsonObject{{QStringLiteral("status_code"), status},
                       {QStringLiteral("message"), QStringLiteral("ok")},
                       {QStringLiteral("data"), data}};
}

// The frame in a lesson view's container inside the lesson window: leaving
// closes the container but the window (and with it the frame) stays until
// the test ends, so later replies still reach the frame.
struct Stage : kavolo::test::LiveStage
{
    Stage()
        : LiveStage(Engine::Double, Container::LessonWindow)
    {
    }
};

} // namespace

class TstLiveReport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void reportPage_data();
    void reportPage();
    void reportWindowPages();
    void heartbeat_data();
    void heartbeat();
    void pausedEngine();
    void loginExpired();
    void heartbeatFailure();
    void reportStatusBody_data();
    void reportStatusBody();
    void reportPoll_data();
    void reportPoll();
    void reportFetchFailed();
    void learningReport();
    void noTokenInLog();

private:
    void loadLesson();
    // Runs the poll until the report is offered in the end dialog.
    bool offerReport(Stage &stage);

    SchoolServer m_server;
};

void TstLiveReport::initTestCase()
{
    QVERIFY(kavolo::test::startLessonContext(m_server, kToken));
}

void TstLiveReport::init()
{
    kavolo::test::resetLiveTest(m_server);
    m_server.setRoute(SchoolReportPage::route());
    loadLesson();
}

void TstLiveReport::loadLesson()
{
    kavolo::test::loadLiveLesson(m_server);
    lesson()->student_lesson_token = kLessonToken;
}

void TstLiveReport::reportPage_data()
{
    QTest::addColumn<QString>("reportPath");
    QTest::addColumn<QString>("expectedQueryStart");
    QTest::newRow("plain path") << kReportPagePath << QStringLiteral("zotimerv=");
    QTest::newRow("path with a query") << kReportPagePath + QStringLiteral("?from=live&id=")
                                       << QStringLiteral("from=live&id=123&zotimerv=");
}

void TstLiveReport::reportPage()
{
    QFETCH(QString, reportPath);
    QFETCH(QString, expectedQueryStart);
    ctx()->m_confJson.insert(QStringLiteral("lessonReport"), reportPath);
    const qint64 logStart = logSize();

    LiveQuiz quiz;
    QVERIFY(quiz.windowFlags() & Qt::FramelessWindowHint);
    quiz.setWindowTitle(QStringLiteral("学习报告"));
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    quiz.loadReport(QStringLiteral("123"));
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    // An ordinary framed window now, with its caller's title.
    QVERIFY(!(quiz.windowFlags() & Qt::FramelessWindowHint));
    QVERIFY(quiz.isWindow());
    QCOMPARE(quiz.windowTitle(), QStringLiteral("学习报告"));
    QVERIFY(quiz.webView());

    const QString pagePath = reportPath.section(QLatin1Char('?'), 0, 0) + (reportPath.contains(QLatin1Char('?'))
                                                                              ? QString()
                                                                              : QStringLiteral("123"));
    const auto request = m_server.waitForRequest(pagePath, 30000);
    QVERIFY(request);
    QVERIFY2(request->query.startsWith(expectedQueryStart), qPrintable(request->query));
    const qint64 stamp = request->urlQuery().queryItemValue(QStringLiteral("zotimerv")).toLongLong();
    QVERIFY2(stamp >= before - 2 && stamp <= after + 2, request->target.constData());

    const QByteArray log = logSince(logStart);
    const int entry = log.indexOf(" 进入 loadReport :");
    QVERIFY(entry >= 0);
    QVERIFY(log.indexOf("123", entry) > entry);
    QVERIFY(log.indexOf("  :Thread Id:", entry) > entry);
    QVERIFY(log.indexOf(" loadReport 完成", entry) > entry);
}

void TstLiveReport::reportWindowPages()
{
    // The report page comes up in the window's one view; a later page reuses
    // it, and the window keeps its frame.
    LiveQuiz quiz;
    quiz.setWindowTitle(QStringLiteral("学习报告"));
    quiz.loadReport(QStringLiteral("123"));
    quiz.show();
    QCefWebView *view = quiz.webView();
    QVERIFY(view);
    QTRY_VERIFY_WITH_TIMEOUT(view->pageUrl().path() == kReportPagePath + QStringLiteral("123"), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(view->hasLoadedPage(), 30000);
    quiz.loadReport(QStringLiteral("124"));
    QCOMPARE(quiz.webView(), view);
    QTRY_VERIFY_WITH_TIMEOUT(view->pageUrl().path() == kReportPagePath + QStringLiteral("124"), 30000);
    QCOMPARE(quiz.findChildren<QCefWebView *>().size(), 1);
    QVERIFY(!(quiz.windowFlags() & Qt::FramelessWindowHint));
}

void TstLiveReport::heartbeat_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("sent");
    for (int status : {-1, 0, 1, 3, 4, 10, 11, 12, 15, 17, 18})
        QTest::newRow(qPrintable(QStringLiteral("status %1").arg(status))) << status << false;
    for (int status : {2, 5, 6, 7, 8, 13, 14, 16})
        QTest::newRow(qPrintable(QStringLiteral("status %1").arg(status))) << status << true;
}

void TstLiveReport::heartbeat()
{
    QFETCH(int, status);
    QFETCH(bool, sent);
    Stage stage;
    LivePlayerFrame *frame = stage.build();
    QCOMPARE(frame->m_pHeartbeatTimer->interval(), 15000);
    QVERIFY(frame->m_pHeartbeatTimer->isActive());
    QCOMPARE(frame->m_iPlayerStatus, -1);
    const qint64 logStart = logSize();

    frame->m_iPlayerStatus = status;
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    stage.tick("handleHeartbeat");
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    // A playing tick afterwards: once it has arrived, the first one would
    // have arrived before it.
    frame->m_iPlayerStatus = PS_Playing;
    stage.tick("handleHeartbeat");
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requests(kHeartbeatPath).size(), sent ? 2 : 1, 30000);
    // Requests on separate connections may arrive out of order: room for one that lags the marker.
    QTest::qWait(100);
    const auto requests = m_server.requests(kHeartbeatPath);
    QCOMPARE(requests.size(), sent ? 2 : 1);
    QCOMPARE(logSince(logStart).contains("do not send heart beat;"), !sent);
    if (!sent)
        return;

    const kavolo::test::SchoolRequest &first = requests.first();
    QCOMPARE(first.method, QByteArray("POST"));
    QCOMPARE(first.header("Authorization"), kToken.toUtf8());
    const QJsonObject body = first.bodyJson();
    QCOMPARE(body.keys(), (QStringList{"batch_id", "lesson_id", "student_course_id", "student_lesson_token",
                                       "teaching_stage_type", "video_second"}));
    QCOMPARE(body.value(QStringLiteral("lesson_id")), QJsonValue(QStringLiteral("123")));
    QCOMPARE(body.value(QStringLiteral("student_lesson_token")), QJsonValue(kLessonToken));
    QCOMPARE(body.value(QStringLiteral("student_course_id")), QJsonValue(QStringLiteral("5")));
    QCOMPARE(body.value(QStringLiteral("teaching_stage_type")), QJsonValue(QString()));
    const QJsonValue batch = body.value(QStringLiteral("batch_id"));
    QVERIFY(batch.isDouble());
    QVERIFY2(batch.toDouble() >= before - 2 && batch.toDouble() <= after + 2, first.body.constData());
    QCOMPARE(double(batch.toInt()), batch.toDouble());
    QCOMPARE(body.value(QStringLiteral("video_second")), batch);
}

void TstLiveReport::pausedEngine()
{
    Stage stage;
    LivePlayerFrame *frame = stage.build();
    const qint64 logStart = logSize();
    frame->m_iPlayerStatus = PS_Playing;
    stage.engine.paused = true;
    stage.tick("handleHeartbeat");
    stage.engine.paused = false;
    stage.tick("handleHeartbeat");
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requests(kHeartbeatPath).size(), 1, 30000);
    // Requests on separate connections may arrive out of order: room for one that lags the marker.
    QTest::qWait(100);
    QCOMPARE(m_server.requests(kHeartbeatPath).size(), 1);
    QVERIFY(logSince(logStart).contains("do not send heart beat;"));

    // Without an engine only the status decides.
    stage.player.m_curPlayer = nullptr;
    stage.tick("handleHeartbeat");
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requests(kHeartbeatPath).size(), 2, 10000);
    stage.player.m_curPlayer = &stage.engine;
}

void TstLiveReport::loginExpired()
{
    m_server.setRoute(SchoolRoute::json(kHeartbeatPath, reply(401)));
    Stage stage;
    stage.window->show();
    LivePlayerFrame *frame = stage.build();
    QVERIFY(QTest::qWaitForWindowExposed(stage.window.get()));
    QSignalSpy home(ctx()->getHomeWidget(), &zorv::HomeWidget::SigHandleGoback);
    frame->m_iPlayerStatus = PS_Playing;
    frame->m_pHeartbeatTimer->setInterval(200);
    frame->m_pHeartbeatTimer->start();
    const int stops = stage.engine.stops;

    // Two heartbeats under way: both come back 401.
    QSignalSpy answered(frame->m_pClient, &zorv::QHttpClient::SigHeartbeat);
    stage.tick("handleHeartbeat");
    stage.tick("handleHeartbeat");
    QTRY_COMPARE_WITH_TIMEOUT(home.count(), 1, 30000);
    QVERIFY(m_server.waitFor([&] { return m_server.requests(kHeartbeatPath).size() >= 2; }));
    // Both replies have been handled (the frame's handler runs before the spy's record).
    QTRY_VERIFY_WITH_TIMEOUT(answered.count() >= 2, 30000);
    QVERIFY(kavolo::test::flushPostedEvents());
    QVERIFY(frame->m_bLeaving);
    QVERIFY(!frame->m_pHeartbeatTimer->isActive());
    QCOMPARE(home.count(), 1);
    // The expired login stops the player; leaving closes it once more.
    QVERIFY(stage.engine.stops > stops);
    const int stopsAfterLeaving = stage.engine.stops;
    const int heartbeats = m_server.requests(kHeartbeatPath).size();

    // A late 401 changes nothing; no heartbeat follows.
    QVERIFY(QMetaObject::invokeMethod(frame, "handlePostHeartbeat",
                                      Q_ARG(QByteArray, QByteArray("{\"status_code\":401}")), Q_ARG(int, 0),
                                      Q_ARG(int, 0)));
    QVERIFY(kavolo::test::flushPostedEvents());
    // Four intervals of the heartbeat timer: a heartbeat that still followed would leave in them.
    QTest::qWait(800);
    QCOMPARE(home.count(), 1);
    QCOMPARE(stage.engine.stops, stopsAfterLeaving);
    QCOMPARE(m_server.requests(kHeartbeatPath).size(), heartbeats);
    QVERIFY(!stage.host->isVisible());
}

void TstLiveReport::heartbeatFailure()
{
    m_server.setRoute(SchoolRoute::json(kHeartbeatPath, reply(500)));
    Stage stage;
    LivePlayerFrame *frame = stage.build();
    QSignalSpy home(ctx()->getHomeWidget(), &zorv::HomeWidget::SigHandleGoback);
    const qint64 logStart = logSize();
    const int stops = stage.engine.stops;
    frame->m_iPlayerStatus = PS_Playing;
    stage.tick("handleHeartbeat");
    QVERIFY(m_server.waitForRequest(kHeartbeatPath, 10000));
    QTRY_VERIFY_WITH_TIMEOUT(logSince(logStart).contains(" 心跳出问题了:"), 10000);
    QVERIFY(logSince(logStart).contains("\"status_code\":500"));

    // Nothing changed: the next tick sends again, and a network failure
    // takes the same path.
    QVERIFY(frame->m_pHeartbeatTimer->isActive());
    QVERIFY(!frame->m_bLeaving);
    stage.tick("handleHeartbeat");
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requests(kHeartbeatPath).size(), 2, 10000);
    QVERIFY(QMetaObject::invokeMethod(
        frame, "handlePostHeartbeat",
        Q_ARG(QByteArray, QByteArray("{\"status_code\": 400,\"message\": \"失败\",\"data\" : \"网络异常\"}")),
        Q_ARG(int, 400), Q_ARG(int, 0)));
    QVERIFY(frame->m_pHeartbeatTimer->isActive());
    QCOMPARE(home.count(), 0);
    QCOMPARE(stage.engine.stops, stops);
}

void TstLiveReport::reportStatusBody_data()
{
    QTest::addColumn<QString>("lessonId");
    QTest::addColumn<QString>("sentId");
    QTest::newRow("number") << QStringLiteral("123") << QStringLiteral("123");
    QTest::newRow("leading zero") << QStringLiteral("0123") << QStringLiteral("123");
    QTest::newRow("not a number") << QStringLiteral("12a") << QStringLiteral("0");
    QTest::newRow("empty") << QString() << QStringLiteral("0");
}

void TstLiveReport::reportStatusBody()
{
    QFETCH(QString, lessonId);
    QFETCH(QString, sentId);
    Stage stage;
    LivePlayerFrame *frame = stage.build();
    QCOMPARE(frame->m_pReportTimer->interval(), 2000);
    QVERIFY(!frame->m_pReportTimer->isActive());
    lesson()->lesson_id = lessonId;
    stage.tick("handleReport");
    const auto request = m_server.waitForRequest(kStatusPath, 10000);
    QVERIFY(request);
    QCOMPARE(request->method, QByteArray("POST"));
    QCOMPARE(request->header("Authorization"), kToken.toUtf8());
    QCOMPARE(request->bodyJson(), (QJsonObject{{QStringLiteral("lesson_id"), sentId},
                                               {QStringLiteral("student_course_id"), QStringLiteral("5")}}));
}

void TstLiveReport::reportPoll_data()
{
    QTest::addColumn<QJsonObject>("notReady");
    QTest::newRow("status as a number") << reply(200, QJsonObject{{QStringLiteral("status"), 1}});
    QTest::newRow("status 0") << reply(200, QJsonObject{{QStringLiteral("status"), QStringLiteral("0")}});
    QTest::newRow("no status") << reply(200);
    QTest::newRow("failed") << reply(500, QJsonObject{{QStringLiteral("status"), QStringLiteral("1")}});
}

void TstLiveReport::reportPoll()
{
    QFETCH(QJsonObject, notReady);
    m_server.setRoute(SchoolRoute::json(kStatusPath, notReady));
    Stage stage;
    LivePlayerFrame *frame = stage.build();
    Ui_LivePlayerFrame *ui = frame->ui;
    frame->showVideoLoading(true);
    QVERIFY(!ui->videoLoading->isHidden());

    // A tick asks once; a tick while the answer is on its way asks nothing.
    stage.tick("handleReport");
    stage.tick("handleReport");
    QVERIFY(ui->videoLoading->isHidden());
    QVERIFY(m_server.waitForRequest(kStatusPath, 10000));
    QTRY_VERIFY_WITH_TIMEOUT(!frame->m_bReportPending, 10000);
    QCOMPARE(m_server.requests(kStatusPath).size(), 1);

    // Not ready: asked again on the next tick.
    stage.tick("handleReport");
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requests(kStatusPath).size(), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!frame->m_bReportPending, 10000);

    // Ready: one report request with the lesson query, no more status requests.
    m_server.setRoute(SchoolRoute::json(kStatusPath, reply(200, QJsonObject{{QStringLiteral("status"),
                                                                             QStringLiteral("1")}})));
    m_server.setRoute(SchoolRoute::json(kReportPath, reply(200)));
    stage.tick("handleReport");
    const auto report = m_server.waitForRequest(kReportPath, 10000);
    QVERIFY(report);
    QCOMPARE(report->method, QByteArray("GET"));
    QCOMPARE(report->query, QStringLiteral("lesson_id=123&student_course_id=5&student_lesson_token=") + kLessonToken);
    QCOMPARE(report->header("Authorization"), kToken.toUtf8());
    QTRY_VERIFY_WITH_TIMEOUT(!frame->m_endDialog.ui->btnLookat->isHidden(), 10000);
    QVERIFY(frame->m_endDialog.ui->btnNoLook->isHidden());
    QVERIFY(frame->m_endDialog.m_bReportReady);
    QVERIFY(frame->m_bReportPending);
    for (int i = 0; i < 3; ++i)
        stage.tick("handleReport");
    // Whatever the three ticks asked for would have left before a marker asked for after them.
    QVERIFY(requestsLeft(frame, m_server));
    QCOMPARE(m_server.requests(kStatusPath).size(), 3);
    QCOMPARE(m_server.requests(kReportPath).size(), 1);
}

void TstLiveReport::reportFetchFailed()
{
    m_server.setRoute(SchoolRoute::json(kStatusPath, reply(200, QJsonObject{{QStringLiteral("status"),
                                                                             QStringLiteral("1")}})));
    m_server.setRoute(SchoolRoute::json(kReportPath, reply(500)));
    Stage stage;
    LivePlayerFrame *frame = stage.build();
    frame->m_pReportTimer->setInterval(100);
    frame->m_pReportTimer->start();
    QSignalSpy reports(frame->m_pClient, &zorv::QHttpClient::SigLessonReport);
    QVERIFY(m_server.waitForRequest(kReportPath, 30000));
    // The failed reply has been handled ...
    QTRY_VERIFY_WITH_TIMEOUT(reports.count() >= 1, 30000);
    QVERIFY(kavolo::test::flushPostedEvents());
    // ... and the 100 ms timer has had eight turns in which it could ask again.
    QTest::qWait(800);
    // The report is not asked for again; the dialog keeps "not now".
    QCOMPARE(m_server.requests(kReportPath).size(), 1);
    QCOMPARE(m_server.requests(kStatusPath).size(), 1);
    QVERIFY(frame->m_endDialog.ui->btnLookat->isHidden());
    QVERIFY(!frame->m_endDialog.ui->btnNoLook->isHidden());
    QVERIFY(frame->m_pReportTimer->isActive());
}

bool TstLiveReport::offerReport(Stage &stage)
{
    m_server.setRoute(SchoolRoute::json(kStatusPath, reply(200, QJsonObject{{QStringLiteral("status"),
                                                                             QStringLiteral("1")}})));
    m_server.setRoute(SchoolRoute::json(kReportPath, reply(200)));
    stage.frame->m_pReportTimer->setInterval(100);
    stage.frame->m_pReportTimer->start();
    return QTest::qWaitFor([&] { return !stage.frame->m_endDialog.ui->btnLookat->isHidden(); }, 10000);
}

void TstLiveReport::learningReport()
{
    Stage stage;
    stage.window->show();
    LivePlayerFrame *frame = stage.build();
    QVERIFY(QTest::qWaitForWindowExposed(stage.window.get()));
    QVERIFY(offerReport(stage));
    LiveEndDialog &dialog = frame->m_endDialog;
    frame->showEndDialog();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    m_server.clearRequests();

    // "立即查看": the report window with the report page; the poll stops.
    QTest::mouseClick(dialog.ui->btnLookat, Qt::LeftButton);
    QVERIFY(dialog.isHidden());
    QPointer<LiveQuiz> first = frame->m_pReportWnd;
    QVERIFY(first);
    QVERIFY(!frame->m_pReportTimer->isActive());
    QCOMPARE(first->windowTitle(), QStringLiteral("学习报告"));
    QVERIFY(!(first->windowFlags() & Qt::FramelessWindowHint));
    QVERIFY(first->parentWidget() == nullptr);
    QVERIFY(first->isVisible());
    QVERIFY(m_server.waitForRequest(kReportPagePath + QStringLiteral("123"), 30000));
    QVERIFY(QTest::qWaitForWindowExposed(first.data()));
    QTRY_VERIFY_WITH_TIMEOUT(first->webView() && first->webView()->hasLoadedPage(), 30000);
    QVERIFY(m_server.waitForRequest(QStringLiteral("/pages/school.js"), 30000));
    // The page has drawn two frames since it loaded: it tells the server so.
    first->webView()->implementation()->runJavaScript(QStringLiteral(
        "requestAnimationFrame(function () { requestAnimationFrame(function () {"
        " var shown = new XMLHttpRequest(); shown.open('POST', '/page-bridge/received?page=report-drawn');"
        " shown.send('drawn'); }); });"));
    QVERIFY(m_server.waitFor(
        [&] {
            for (const auto &request : m_server.requests(QStringLiteral("/page-bridge/received"))) {
                if (request.query == QLatin1String("page=report-drawn"))
                    return true;
            }
            return false;
        },
        30000));
    QVERIFY(kavolo::test::saveScreenshot(first.data(), QStringLiteral("livereport_window")));

    // Closing it brings the end dialog back, still offering the report.
    first->close();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isVisible(), 5000);
    QVERIFY(!dialog.ui->btnLookat->isHidden());

    // The next click opens a fresh window and deletes the old one.
    QTest::mouseClick(dialog.ui->btnLookat, Qt::LeftButton);
    QVERIFY(!first);
    QVERIFY(frame->m_pReportWnd);
    QVERIFY(frame->m_pReportWnd->isVisible());
    QCOMPARE(frame->m_pReportWnd->windowTitle(), QStringLiteral("学习报告"));
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requests(kReportPagePath + QStringLiteral("123")).size(), 2, 30000);
    QVERIFY(!frame->m_pReportTimer->isActive());

    // The report window goes with the frame.
    QPointer<LiveQuiz> second = frame->m_pReportWnd;
    delete frame;
    QVERIFY(!second);
}

void TstLiveReport::noTokenInLog()
{
    // Everything this program did went through the log: neither the login
    // token nor the lesson token is in it.
    el::Loggers::flushAll();
    QFile log(QStringLiteral("log.txt"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    QVERIFY(text.contains(" 进入 handleHeartbeat。"));
    QVERIFY(text.contains("\"student_lesson_token\":\"***\""));
    QVERIFY(!text.contains(kToken.toUtf8()));
    QVERIFY(!text.contains(kLessonToken.toUtf8()));
}

KAVOLO_PAGE_VIEW_TEST_MAIN(TstLiveReport)
#include "tst_livereport.moc"
