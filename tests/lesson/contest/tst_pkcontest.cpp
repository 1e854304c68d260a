// The lesson view's team contest against the school server on a real X
// display: the pupil's team and the two team pictures (the foreign one without
// the school's credentials), the start dialog, the score strip, the points of
// one contest question, the final result, re-fitting to a new size, and a
// screenshot of the dialogs over the video.
#include "classroom/dialog_pk.h"
#include "classroom/dialog_pk_getpoints.h"
#include "classroom/dialog_pk_progresswnd.h"
#include "classroom/dialog_pk_result.h"
#include "classroom/lprogress.h"
#include "common/layoutwidget.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "core/schoolhosts.h"
#include "entity/qlessoninfoent.h"
#include "lesson/videoform.h"
#include "lessoncontext.h"
#include "platform/av/backendwarmup.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoollivecontest.h"
#include "schoolserver/schoolserver.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QUrlQuery>

#include <memory>
#include <optional>

using kavolo::test::SchoolLiveContest;
using kavolo::test::SchoolServer;
using zorv::ServerContext;
using zorv::VideoForm;
using Team = SchoolLiveContest::Team;

namespace {

const QString kToken = QStringLiteral("TOK-login");
const QString kLessonQuery = QStringLiteral("lesson_id=9&student_course_id=7&student_lesson_token=SLT");
const QString kRedPath = QStringLiteral("/pics/red.png");
const QString kBluePath = QStringLiteral("/pics/blue.png");

ServerContext *ctx()
{
    return ServerContext::instance();
}

std::optional<LayoutItem> itemOf(LayoutWidget *grid, QWidget *widget)
{
    const auto items = grid->items();
    for (const LayoutItem &item : items) {
        if (item.widget == widget)
            return item;
    }
    return std::nullopt;
}

QColor centreColour(const QLabel *label)
{
    const QPixmap pixmap = label->pixmap(Qt::ReturnByValue);
    if (pixmap.isNull())
        return {};
    return pixmap.toImage().pixelColor(2, 2);
}

// The shown dialogs of one kind among the grid's children.
template<typename Dialog>
QList<Dialog *> dialogs(VideoForm &view)
{
    return view.layoutWidget()->findChildren<Dialog *>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

class TstPkContest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void ownTeamAndPictures_data();
    void ownTeamAndPictures();
    void startDialog();
    void pictureAddresses();
    void failedTeamReply_data();
    void failedTeamReply();
    void scoreUpdate();
    void questionPoints_data();
    void questionPoints();
    void finalResult_data();
    void finalResult();
    void refitAndScreenshot();

private:
    std::unique_ptr<VideoForm> openView(const QSize &size = QSize(1280, 720));
    Team red() const { return {7, QStringLiteral("红队"), m_server.url(kRedPath), 12}; }
    // The foreign host: the same server under the name localhost.
    Team blue() const
    {
        return {9, QStringLiteral("蓝队"), QStringLiteral("http://localhost:%1%2").arg(m_server.port()).arg(kBluePath), 8};
    }
    bool waitForTeamReply(VideoForm &view);

    SchoolServer m_server;
    QString m_programDir;
};

void TstPkContest::initTestCase()
{
    // Players made outside the client's main: the same process set-up as there, so that
    // making one does not probe video sinks the client never uses.
    QtAV::warmUpMediaBackend();
    zorv::initLogging();
    m_programDir = QCoreApplication::applicationDirPath();
    QVERIFY(m_server.listen());
    const QString staticDir = QDir(m_programDir).filePath(QStringLiteral("static"));
    QVERIFY(SchoolLiveContest::writePicture(staticDir + kRedPath, QColor(220, 30, 30)));
    QVERIFY(SchoolLiveContest::writePicture(staticDir + kBluePath, QColor(30, 60, 220)));
    const QString photo = QDir(staticDir).filePath(QStringLiteral("me.png"));
    QVERIFY(SchoolLiveContest::writePicture(photo, QColor(30, 180, 60), 48));
    m_server.setStaticDir(staticDir);

    ServerContext *context = ctx();
    context->m_confJson = m_server.confJson();
    zorv::setSchoolHostsFromConfig(context->m_confJson);
    context->m_loginStorage.user.user_access_token = kToken;
    context->m_effectsDir = QDir(m_programDir).filePath(QStringLiteral("Effects"));
    context->m_photoPath = photo;
    QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), QSize(1920, 1080));
}

void TstPkContest::init()
{
    m_server.reset();
    for (const auto &route : kavolo::test::SchoolConf::defaultRoutes())
        m_server.setRoute(route);
    m_server.setRoute(SchoolLiveContest::teamId(SchoolLiveContest::contestBody(7, red(), blue())));
    ctx()->m_screenState = zorv::ScreenNormal;

    zorv::QLessonInfoEnt *lesson = ctx()->m_lessonInfo;
    lesson->lesson_id = QStringLiteral("9");
    lesson->course_id = QStringLiteral("7");
    // The contest sends the course id; the student course id must not show up.
    lesson->student_course_id = QStringLiteral("34");
    lesson->student_lesson_token = QStringLiteral("SLT");
    lesson->course_mode = 1;
}

void TstPkContest::cleanup()
{
    QTest::qWait(0);
}

std::unique_ptr<VideoForm> TstPkContest::openView(const QSize &size)
{
    auto view = std::make_unique<VideoForm>();
    view->resize(size);
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get()))
        return nullptr;
    return view;
}

// The reply to the team-id request of the view's construction has arrived
// and been handled (the strip exists).
bool TstPkContest::waitForTeamReply(VideoForm &view)
{
    return QTest::qWaitFor([&] { return !dialogs<Dialog_PK_progressWnd>(view).isEmpty(); }, 30000);
}

void TstPkContest::ownTeamAndPictures_data()
{
    QTest::addColumn<int>("firstId");
    QTest::addColumn<int>("secondId");
    QTest::addColumn<bool>("firstIsOwn");
    QTest::newRow("teams 7, 9") << 7 << 9 << true;
    QTest::newRow("teams 9, 7") << 9 << 7 << false;
    QTest::newRow("teams 8, 9: neither, the second") << 8 << 9 << false;
}

void TstPkContest::ownTeamAndPictures()
{
    QFETCH(int, firstId);
    QFETCH(int, secondId);
    QFETCH(bool, firstIsOwn);
    Team first = red();
    first.id = firstId;
    Team second = blue();
    second.id = secondId;
    m_server.setRoute(SchoolLiveContest::teamId(SchoolLiveContest::contestBody(7, first, second)));

    auto view = openView();
    QVERIFY(view);
    const auto teamRequest = m_server.waitForRequest(SchoolLiveContest::teamIdPath());
    QVERIFY(teamRequest);
    QCOMPARE(teamRequest->method, QByteArray("GET"));
    QCOMPARE(teamRequest->query, kLessonQuery);
    QCOMPARE(teamRequest->header("Authorization"), kToken.toUtf8());

    // Both pictures, the own team's as index 0.
    const auto redGet = m_server.waitForRequest(kRedPath);
    const auto blueGet = m_server.waitForRequest(kBluePath);
    QVERIFY(redGet && blueGet);
    QCOMPARE(redGet->query, firstIsOwn ? QStringLiteral("index=0") : QStringLiteral("index=1"));
    QCOMPARE(blueGet->query, firstIsOwn ? QStringLiteral("index=1") : QStringLiteral("index=0"));
    // The school's host gets the login; the foreign one gets neither it nor the lesson token.
    QCOMPARE(redGet->header("Authorization"), kToken.toUtf8());
    QVERIFY(blueGet->header("Host").startsWith("localhost"));
    QVERIFY(!blueGet->hasHeader("Authorization"));
    QVERIFY(!blueGet->query.contains(QStringLiteral("SLT")));

    // The strip at the top right, own points on the left; no start dialog
    // before a contest started.
    QVERIFY(waitForTeamReply(*view));
    QCOMPARE(dialogs<Dialog_PK_progressWnd>(*view).size(), 1);
    Dialog_PK_progressWnd *strip = dialogs<Dialog_PK_progressWnd>(*view).first();
    QVERIFY(strip->isVisible());
    QCOMPARE(strip->ui->label_3->text(), firstIsOwn ? QStringLiteral("12") : QStringLiteral("8"));
    QCOMPARE(strip->ui->label_4->text(), firstIsOwn ? QStringLiteral("8") : QStringLiteral("12"));
    QCOMPARE(strip->ui->progressBar->m_leftValue, firstIsOwn ? 12 : 8);
    const auto item = itemOf(view->layoutWidget(), strip);
    QVERIFY(item);
    QCOMPARE(item->xOffset, -266);
    QCOMPARE(item->yOffset, 0);
    QCOMPARE(item->columnSpan, 3);
    QCOMPARE(item->alignment, Qt::AlignRight | Qt::AlignTop);
    QCOMPARE(strip->geometry().right(), 1279 - 266);
    QCOMPARE(strip->y(), 0);
    QVERIFY(dialogs<Dialog_PK>(*view).isEmpty());
}

void TstPkContest::startDialog()
{
    auto view = openView();
    QVERIFY(view);
    QVERIFY(waitForTeamReply(*view));
    QVERIFY(dialogs<Dialog_PK>(*view).isEmpty());
    m_server.clearRequests();

    view->handlePKStart(QJsonObject{{QStringLiteral("pk_id"), 1}});
    const auto request = m_server.waitForRequest(SchoolLiveContest::teamIdPath());
    QVERIFY(request);
    QCOMPARE(request->query, kLessonQuery);
    QTRY_COMPARE_WITH_TIMEOUT(dialogs<Dialog_PK>(*view).size(), 1, 30000);
    Dialog_PK *start = dialogs<Dialog_PK>(*view).first();
    QCOMPARE(start->ui->label_2->text(), QStringLiteral("红队"));
    QCOMPARE(start->ui->label_3->text(), QStringLiteral("蓝队"));
    const auto item = itemOf(view->layoutWidget(), start);
    QVERIFY(item);
    QCOMPARE(item->xOffset, 28);
    QCOMPARE(item->yOffset, 83);
    QCOMPARE(item->alignment, Qt::AlignLeft | Qt::AlignTop);
    QCOMPARE(start->pos(), QPoint(28, 83));
    QVERIFY(start->isVisible());
    // Scaled from its 1920 x 1080 design to the 1280 x 720 view.
    QCOMPARE(start->size(), QSize(987, 557));

    // Each picture reaches only its own team's place.
    QTRY_VERIFY_WITH_TIMEOUT(centreColour(start->ui->ourTeamPho).isValid()
                                 && centreColour(start->ui->theirTeamPho).isValid(),
                             30000);
    QCOMPARE(centreColour(start->ui->ourTeamPho), QColor(220, 30, 30));
    QCOMPARE(centreColour(start->ui->theirTeamPho), QColor(30, 60, 220));

    // A second start brings a second dialog; the first is left to close itself.
    QPointer<Dialog_PK> first = start;
    view->handlePKStart(QJsonValue());
    QTRY_COMPARE_WITH_TIMEOUT(dialogs<Dialog_PK>(*view).size(), 2, 30000);
    QVERIFY(first);
    QVERIFY(first->isVisible());
}

void TstPkContest::pictureAddresses()
{
    // A local file is never fetched; a signed address keeps its own items.
    Team first = red();
    first.image = QUrl::fromLocalFile(QDir(m_programDir).filePath(QStringLiteral("static") + kRedPath)).toString();
    Team second = blue();
    second.image = m_server.url(kBluePath + QStringLiteral("?sig=a%2Bb&exp=9"));
    m_server.setRoute(SchoolLiveContest::teamId(SchoolLiveContest::contestBody(7, first, second)));
    const qint64 logStart = kavolo::test::logSize();
    auto view = openView();
    QVERIFY(view);
    QVERIFY(waitForTeamReply(*view));
    view->handlePKStart(QJsonValue());
    QTRY_COMPARE_WITH_TIMEOUT(dialogs<Dialog_PK>(*view).size(), 1, 30000);
    Dialog_PK *start = dialogs<Dialog_PK>(*view).first();
    QTRY_VERIFY_WITH_TIMEOUT(centreColour(start->ui->theirTeamPho).isValid(), 30000);
    // The local file was passed over when the pictures were asked for (before the foreign one's
    // request, whose reply is in), so no reply for it can come.
    QVERIFY(kavolo::test::logSince(logStart).contains("战队头像地址无效，已跳过："));
    QVERIFY(!centreColour(start->ui->ourTeamPho).isValid());
    QVERIFY(m_server.requests(kRedPath).isEmpty());
    const auto blueGets = m_server.requests(kBluePath);
    QVERIFY(!blueGets.isEmpty());
    QCOMPARE(blueGets.first().query, QStringLiteral("sig=a%2Bb&exp=9&index=1"));
}

void TstPkContest::failedTeamReply_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("httpStatus");
    QTest::newRow("status_code 500") << 500 << 200;
    QTest::newRow("HTTP 500") << 200 << 500;
}

void TstPkContest::failedTeamReply()
{
    QFETCH(int, status);
    QFETCH(int, httpStatus);
    m_server.setRoute(
        SchoolLiveContest::teamId(SchoolLiveContest::contestBody(7, red(), blue(), 0, 0, status), httpStatus));
    const qint64 logStart = kavolo::test::logSize();
    auto view = openView();
    QVERIFY(view);
    QVERIFY(m_server.waitForRequest(SchoolLiveContest::teamIdPath()));
    // The reply has been handled.
    QVERIFY(kavolo::test::waitForLog(logStart, "handlePKMyTeamID"));
    QVERIFY(kavolo::test::flushPostedEvents());
    // A failed reply shows nothing and leaves the team unknown.
    QVERIFY(dialogs<Dialog_PK_progressWnd>(*view).isEmpty());
    QVERIFY(m_server.requests(kRedPath).isEmpty());

    // So a score update asks for the team again, and only that.
    m_server.clearRequests();
    const QJsonObject scores = SchoolLiveContest::contestBody(7, red(), blue()).value(QStringLiteral("data")).toObject();
    const qint64 updateStart = kavolo::test::logSize();
    view->handlePKintegral(scores);
    QVERIFY(m_server.waitForRequest(SchoolLiveContest::teamIdPath()));
    // Its reply (failed again) has been handled, and a marker request the client asks for after
    // the update (a contest end, which this server does not answer) has arrived: whatever the
    // update asked for came before it.
    QVERIFY(kavolo::test::waitForLog(updateStart, "handlePKMyTeamID"));
    QVERIFY(kavolo::test::flushPostedEvents());
    view->handlePKEnd(QJsonObject{{QStringLiteral("pk_id"), 1}});
    QVERIFY(m_server.waitForRequest(SchoolLiveContest::endResultPath(), 30000));
    QCOMPARE(m_server.requests(SchoolLiveContest::teamIdPath()).size(), 1);
    for (const QString &path : {kRedPath, kBluePath, SchoolLiveContest::resultPath()})
        QVERIFY2(m_server.requests(path).isEmpty(), qPrintable(path));
    // The marker's only.
    QCOMPARE(m_server.requests(SchoolLiveContest::endResultPath()).size(), 1);
    QVERIFY(dialogs<Dialog_PK_progressWnd>(*view).isEmpty());

    // Once the server answers, that reply brings the strip with its scores.
    m_server.setRoute(SchoolLiveContest::teamId(SchoolLiveContest::contestBody(7, red(), blue())));
    view->handlePKintegral(scores);
    QVERIFY(waitForTeamReply(*view));
    QCOMPARE(dialogs<Dialog_PK_progressWnd>(*view).first()->ui->label_3->text(), QStringLiteral("12"));
}

void TstPkContest::scoreUpdate()
{
    auto view = openView();
    QVERIFY(view);
    QVERIFY(waitForTeamReply(*view));
    Dialog_PK_progressWnd *strip = dialogs<Dialog_PK_progressWnd>(*view).first();
    strip->hide();
    m_server.clearRequests();

    // The update's teams in the other order: the pupil's team is still 7.
    Team first = blue();
    first.points = 20;
    Team second = red();
    second.points = 30;
    QJsonObject update = SchoolLiveContest::contestBody(0, first, second).value(QStringLiteral("data")).toObject();
    view->handlePKintegral(update);
    QCOMPARE(strip->ui->label_3->text(), QStringLiteral("30"));
    QCOMPARE(strip->ui->label_4->text(), QStringLiteral("20"));
    QVERIFY(strip->isVisible());
    // A marker request the client asks for after the update (a contest end, which this server
    // does not answer) has arrived: whatever the update asked for came before it.
    QVERIFY(kavolo::test::flushPostedEvents());
    view->handlePKEnd(QJsonObject{{QStringLiteral("pk_id"), 1}});
    QVERIFY(m_server.waitForRequest(SchoolLiveContest::endResultPath(), 30000));
    QVERIFY(m_server.requests(SchoolLiveContest::teamIdPath()).isEmpty());

    // Without a strip an update creates none.
    delete strip;
    view->handlePKintegral(update);
    QVERIFY(dialogs<Dialog_PK_progressWnd>(*view).isEmpty());
}

void TstPkContest::questionPoints_data()
{
    QTest::addColumn<QJsonValue>("objectId");
    QTest::addColumn<QJsonValue>("eventType");
    QTest::addColumn<QString>("eventQuery");
    QTest::addColumn<int>("studentPoints");
    QTest::addColumn<QString>("star");
    QTest::newRow("ids as text, 100000 points")
        << QJsonValue(QStringLiteral("77")) << QJsonValue(QStringLiteral("2"))
        << QStringLiteral("event_type=2&event_object_id=77") << 100000 << QStringLiteral("100000");
    QTest::newRow("object id as number, 100001 points")
        << QJsonValue(77) << QJsonValue(QStringLiteral("2")) << QStringLiteral("event_type=2&event_object_id=77")
        << 100001 << QStringLiteral("10");
    QTest::newRow("type as number, -1 points")
        << QJsonValue(QStringLiteral("x")) << QJsonValue(2) << QStringLiteral("event_type=&event_object_id=0") << -1
        << QStringLiteral("10");
}

void TstPkContest::questionPoints()
{
    QFETCH(QJsonValue, objectId);
    QFETCH(QJsonValue, eventType);
    QFETCH(QString, eventQuery);
    QFETCH(int, studentPoints);
    QFETCH(QString, star);
    m_server.setRoute(SchoolLiveContest::result(SchoolLiveContest::contestBody(0, red(), blue(), studentPoints)));
    auto view = openView();
    QVERIFY(view);
    QVERIFY(waitForTeamReply(*view));
    m_server.clearRequests();

    view->handlePKEventclose(
        QJsonObject{{QStringLiteral("event_type"), eventType}, {QStringLiteral("event_object_id"), objectId}});
    const auto request = m_server.waitForRequest(SchoolLiveContest::resultPath());
    QVERIFY(request);
    QCOMPARE(request->method, QByteArray("GET"));
    QCOMPARE(request->query, kLessonQuery + QLatin1Char('&') + eventQuery);

    QTRY_COMPARE_WITH_TIMEOUT(dialogs<Dialog_PK_GetPoints>(*view).size(), 1, 30000);
    Dialog_PK_GetPoints *points = dialogs<Dialog_PK_GetPoints>(*view).first();
    QCOMPARE(points->ui->label_2->text(), QStringLiteral("本队+12"));
    QCOMPARE(points->ui->label_3->text(), QStringLiteral("对方+8"));
    QCOMPARE(points->ui->ourTeamName->text(), QStringLiteral("红队"));
    QCOMPARE(points->ui->theirTeamName->text(), QStringLiteral("蓝队"));
    QCOMPARE(points->ui->star->text(), star);
    QVERIFY(!points->ui->userPho->pixmap(Qt::ReturnByValue).isNull());
    // Centred over the video, off the right-hand panel.
    const auto item = itemOf(view->layoutWidget(), points);
    QVERIFY(item);
    QCOMPARE(item->columnSpan, 2);
    QCOMPARE(item->alignment, Qt::Alignment(Qt::AlignCenter));
    QVERIFY(points->isVisible());
    QVERIFY(qAbs(points->geometry().center().x() - 1036 / 2) <= 1);
    QVERIFY(qAbs(points->geometry().center().y() - 720 / 2) <= 1);
    // The team pictures reach the dialog (at once when they are already in).
    QTRY_VERIFY_WITH_TIMEOUT(!points->ui->ourPho->pixmap(Qt::ReturnByValue).isNull(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(centreColour(points->ui->theirPho), QColor(30, 60, 220), 30000);
}

void TstPkContest::finalResult_data()
{
    QTest::addColumn<int>("own");
    QTest::addColumn<int>("other");
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::newRow("30:20 own team won") << 30 << 20 << 200 << 1 << 30 << 20;
    QTest::newRow("20:20 tie") << 20 << 20 << 200 << 2 << 20 << 20;
    QTest::newRow("0:5 other team won") << 0 << 5 << 200 << 0 << 0 << 5;
    QTest::newRow("0:0 tie on an even bar") << 0 << 0 << 200 << 2 << 1 << 1;
    QTest::newRow("server error") << 30 << 20 << 500 << -1 << 0 << 0;
}

void TstPkContest::finalResult()
{
    QFETCH(int, own);
    QFETCH(int, other);
    QFETCH(int, httpStatus);
    QFETCH(int, result);
    QFETCH(int, left);
    QFETCH(int, right);
    Team first = red();
    first.points = own;
    Team second = blue();
    second.points = other;
    m_server.setRoute(
        SchoolLiveContest::endResult(SchoolLiveContest::contestBody(0, first, second, 40, 66), httpStatus));
    auto view = openView();
    QVERIFY(view);
    QVERIFY(waitForTeamReply(*view));
    Dialog_PK_progressWnd *strip = dialogs<Dialog_PK_progressWnd>(*view).first();
    QVERIFY(strip->isVisible());

    const qint64 endStart = kavolo::test::logSize();
    view->handlePKEnd(QJsonObject{{QStringLiteral("pk_id"), 1}});
    const auto request = m_server.waitForRequest(SchoolLiveContest::endResultPath());
    QVERIFY(request);
    QCOMPARE(request->method, QByteArray("POST"));
    QCOMPARE(request->header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(request->body, (kLessonQuery + QStringLiteral("\r\n")).toUtf8());

    if (result < 0) {
        // The failed reply has been handled.
        QVERIFY(kavolo::test::waitForLog(endStart, "PK最终结果"));
        QVERIFY(kavolo::test::flushPostedEvents());
        QVERIFY(dialogs<Dialog_PK_Result>(*view).isEmpty());
        QVERIFY(strip->isVisible());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(dialogs<Dialog_PK_Result>(*view).size(), 1, 30000);
    Dialog_PK_Result *dialog = dialogs<Dialog_PK_Result>(*view).first();
    QCOMPARE(dialog->m_result, result);
    QCOMPARE(dialog->ui->progressBar->m_leftValue, left);
    QCOMPARE(dialog->ui->progressBar->m_rightValue, right);
    QCOMPARE(dialog->ui->ourScore->text(), QString::number(own));
    QCOMPARE(dialog->ui->theirScore->text(), QString::number(other));
    QCOMPARE(dialog->ui->star->text(), QStringLiteral("40"));
    QCOMPARE(dialog->m_boxScore, 66);
    QVERIFY(dialog->isVisible());
    QVERIFY(!strip->isVisible());
    const auto item = itemOf(view->layoutWidget(), dialog);
    QVERIFY(item);
    QCOMPARE(item->columnSpan, 2);
    QCOMPARE(item->alignment, Qt::Alignment(Qt::AlignCenter));
}

void TstPkContest::refitAndScreenshot()
{
    m_server.setRoute(SchoolLiveContest::result(SchoolLiveContest::contestBody(7, red(), blue(), 25)));
    auto view = openView();
    QVERIFY(view);
    QVERIFY(waitForTeamReply(*view));
    view->handlePKStart(QJsonValue());
    QTRY_COMPARE_WITH_TIMEOUT(dialogs<Dialog_PK>(*view).size(), 1, 30000);
    Dialog_PK *start = dialogs<Dialog_PK>(*view).first();
    Dialog_PK_progressWnd *strip = dialogs<Dialog_PK_progressWnd>(*view).first();

    view->resize(1920, 1080);
    view->handlePKdlg();
    const auto startItem = itemOf(view->layoutWidget(), start);
    const auto stripItem = itemOf(view->layoutWidget(), strip);
    QVERIFY(startItem && stripItem);
    QCOMPARE(QPoint(startItem->xOffset, startItem->yOffset), QPoint(43, 125));
    QCOMPARE(QPoint(stripItem->xOffset, stripItem->yOffset), QPoint(-400, 0));
    QCOMPARE(start->m_lastSize, QSize(1920, 1080));
    QCOMPARE(start->pos(), QPoint(43, 125));

    // The dialogs over the video: start, strip and the points of a question.
    QTRY_VERIFY_WITH_TIMEOUT(centreColour(start->ui->theirTeamPho).isValid(), 30000);
    view->handlePKEventclose(QJsonObject{{QStringLiteral("event_type"), QStringLiteral("2")},
                                         {QStringLiteral("event_object_id"), QStringLiteral("77")}});
    QTRY_COMPARE_WITH_TIMEOUT(dialogs<Dialog_PK_GetPoints>(*view).size(), 1, 30000);
    // The points dialog has both team pictures (already in) and has been laid out and painted.
    Dialog_PK_GetPoints *points = dialogs<Dialog_PK_GetPoints>(*view).first();
    QTRY_VERIFY_WITH_TIMEOUT(!points->ui->ourPho->pixmap(Qt::ReturnByValue).isNull()
                                 && !points->ui->theirPho->pixmap(Qt::ReturnByValue).isNull(),
                             30000);
    QVERIFY(kavolo::test::flushPostedEvents());
    QVERIFY(kavolo::test::saveScreenshot(view.get(), QStringLiteral("pk-dialogs-over-video")));
}

QTEST_MAIN(TstPkContest)
#include "tst_pkcontest.moc"
