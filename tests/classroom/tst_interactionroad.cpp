#include <QtTest>

#include <QApplication>
#include <QBuffer>
#include <QJsonArray>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QPushButton>

#include "browsertestmain.h"
#include "cefview/ccefmanager.h"
#include "cefview/qcefwebview.h"
#include "classroom/redpacketdialog.h"
#include "classroom/redpacketprimaryclassdlg.h"
#include "classroom/signdialog.h"
#include "classroom/votedialog.h"
#include "classroom/voteresultwnd.h"
#include "classroomfixture.h"
#include "common/label.h"
#include "context/qthemepath.h"
#include "context/servercontext.h"
#include "core/schoolhosts.h"
#include "entity/qlessoninfoent.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolserver.h"
#include "soundspy.h"
#include "testsupport.h"

using namespace kavolo::test;

namespace {

// Requests logged on this path carry the messages the page received; the tests count them and
// parse their bodies as JSON objects.
const QString kReceivedPath = QStringLiteral("/page-bridge/received");

// Builds a 120x120 single-colour PNG in memory, so the avatar route serves real image bytes that
// decode into a non-null pixmap on the teacher label.
QByteArray avatarPng()
{
    QImage image(120, 120, QImage::Format_ARGB32);
    image.fill(QColor(250, 200, 80));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Body of a successful open reply, with both fields as strings; for example openReply("1", "8")
// gives data {packet_type "1", num "8"}, and the dialog is expected to show "8".
QJsonObject openReply(const QString &type, const QString &num)
{
    return QJsonObject{{"status_code", 200}, {"data", QJsonObject{{"packet_type", type}, {"num", num}}}};
}

// Blocks on a local event loop until the reply finishes or 10 s pass, then parses the body; a
// timeout or a body that is not a JSON array gives an empty array, so the caller's QCOMPARE fails
// rather than hanging.
QJsonArray httpGetArray(const QUrl &url)
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(url));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return QJsonDocument::fromJson(body).array();
}

// Sends a real press and release at the widget's centre through QTest, so the widget's mouse
// handling runs as for a user instead of calling click().
void realClick(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Fixes the current size, keeps the dialog on top and centres it on the point (960, 540); a
// 400x300 dialog, for example, moves to (760, 390).
void showAsLessonView(QWidget *dialog)
{
    dialog->setFixedSize(dialog->size());
    dialog->setWindowFlags(dialog->windowFlags() | Qt::WindowStaysOnTopHint);
    dialog->move(QPoint(960, 540) - QPoint(dialog->width() / 2, dialog->height() / 2));
    dialog->show();
}

} // namespace

// Red packet, sign-in and vote on a real screen: the replay's page message to
// a real page, screenshots, and the pupil's road against the school server
// program.
class TestInteractionRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void redPacketPageMessage_data();
    void redPacketPageMessage();
    void screenshots();
    void pupilsRoad();

private:
    SchoolServer m_server;
    std::unique_ptr<SoundSpy> m_spy;
    // Created in initTestCase and deleted in cleanupTestCase; lent to replay red packet dialogs as
    // their web view.
    QCefWebView *m_page = nullptr;
};

void TestInteractionRoad::initTestCase()
{
    QVERIFY(classroom::makeEffectFiles(2));
    QVERIFY(m_server.listen());
    for (const SchoolRoute &route : SchoolConf::defaultRoutes())
        m_server.setRoute(route);
    m_server.setRoute(SchoolRoute{"GET", "/avatars/li.png", false, SchoolReply::text(avatarPng(), "image/png"), {}});
    classroom::addPageStandIn(m_server);
    classroom::setUpContext(m_server, 3);
    m_spy = std::make_unique<SoundSpy>();
    m_page = new QCefWebView(m_server.url(classroom::pageStandInPath()));
    m_page->resize(300, 120);
    QSignalSpy loaded(m_page, &QCefWebView::loadFinished);
    m_page->show();
    // Waits up to 30 s for the first loadFinished, so message tests never post to a page that is
    // still loading.
    QTRY_VERIFY_WITH_TIMEOUT(loaded.count() > 0, 30000);
}

void TestInteractionRoad::cleanupTestCase()
{
    delete m_page;
}

// Replay rows (playType 3) expect exactly one lesson-asset message carrying the amount in
// integral_num for type "1" and in coin_num for type "2"; the live row expects none.
void TestInteractionRoad::redPacketPageMessage_data()
{
    QTest::addColumn<int>("playType");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QJsonObject>("message"); // empty: none
    QTest::newRow("replay, points") << 3 << "1"
                                    << QJsonObject{{"oper", "lesson-asset"}, {"integral_num", "5"}, {"coin_num", "0"}};
    QTest::newRow("replay, coins") << 3 << "2"
                                   << QJsonObject{{"oper", "lesson-asset"}, {"integral_num", "0"}, {"coin_num", "5"}};
    QTest::newRow("live") << 1 << "1" << QJsonObject{};
}

void TestInteractionRoad::redPacketPageMessage()
{
    QFETCH(int, playType);
    QFETCH(QString, type);
    QFETCH(QJsonObject, message);
    classroom::setPlayType(playType);
    // Clears the log so each row counts only the messages its own dialog caused.
    m_server.clearRequests();
    // playType 1 answers on the live route, any other value on the record route.
    m_server.setRoute(SchoolRoute::json(playType == 1 ? "/api/live/openRedPacket" : "/api/record/openRedPacket",
                                        openReply(type, "5")));
    zorv::RedPacketDialog dialog;
    dialog.m_redPacket.AnalyzeData({{"red_packet_id", "rp1"}, {"teacher_name", "王老师"},
                                    {"teacher_avatar", m_server.url("/avatars/li.png")}});
    // Only the replay dialog gets the page; the live dialog is given no web view.
    if (playType == 3)
        dialog.m_pWebView = m_page;
    dialog.show();
    realClick(dialog.ui->btnOpen);
    // The amount label showing means the open reply has been handled, which is when a message
    // would have been sent.
    QTRY_VERIFY(!dialog.ui->number->isHidden());
    if (message.isEmpty()) {
        // The amount is shown where the message would have been sent: a message queued to the page
        // after it arrives first and alone.
        m_page->sendJsonToWeb(QStringLiteral(R"({"oper":"test-marker"})"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_server.requests(kReceivedPath).isEmpty(), 30000);
        // Had the dialog sent anything, it would be the first logged body and the count would
        // exceed one, so both checks fail.
        QCOMPARE(m_server.requests(kReceivedPath).size(), 1);
        QCOMPARE(QJsonDocument::fromJson(m_server.requests(kReceivedPath).first().body).object(),
                 QJsonObject({{"oper", "test-marker"}}));
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requests(kReceivedPath).size(), 1, 30000);
        const QByteArray body = m_server.requests(kReceivedPath).first().body;
        QCOMPARE(QJsonDocument::fromJson(body).object(), message);
        // The message must arrive as compact JSON, with no spaces between keys and values.
        QVERIFY(!body.contains(' '));
    }
}

void TestInteractionRoad::screenshots()
{
    classroom::setPlayType(1);
    m_server.setRoute(SchoolRoute::json("/api/live/openRedPacket", openReply("1", "8")));
    // Runs once for the plain dialog and once for the primary class variant, which is held through
    // the base pointer.
    for (bool primary : {false, true}) {
        std::unique_ptr<zorv::RedPacketDialog> dialog(primary ? new zorv::RedPacketPrimaryClassDlg
                                                              : new zorv::RedPacketDialog);
        dialog->m_redPacket.AnalyzeData({{"red_packet_id", "rp1"}, {"teacher_name", "王老师"},
                                         {"teacher_avatar", m_server.url("/avatars/li.png")}});
        // A 60 s auto close keeps the dialog open across both grabs.
        dialog->setAutoCloseMs(60000);
        showAsLessonView(dialog.get());
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        const QString name = primary ? "red-packet-primary" : "red-packet";
        QVERIFY(saveScreenshot(dialog.get(), name + "-closed"));
        realClick(dialog->ui->btnOpen);
        QTRY_VERIFY(!dialog->ui->number->isHidden());
        // Waits for the avatar download to land so the opened grab shows the teacher picture.
        QTRY_VERIFY(!dialog->ui->label_TchImg->pixmap(Qt::ReturnByValue).isNull());
        // The layouts the opened look asked for are done before the grab.
        QVERIFY(flushPostedEvents());
        QVERIFY(saveScreenshot(dialog.get(), name + "-opened"));
    }

    m_server.setRoute(SchoolRoute::json("/api/live/sign", QJsonObject{{"status_code", 200},
                                                                       {"data", QJsonObject{{"integral_num", "2"}}}}));
    zorv::SignDialog sign;
    // Keeps the sign dialog open after the reply for the confirmed grab.
    sign.setHideAfterReplyMs(60000);
    sign.setSignInfo({{"teacher_name", "李老师"}, {"sign_id", "s1"}});
    showAsLessonView(&sign);
    QVERIFY(QTest::qWaitForWindowExposed(&sign));
    QVERIFY(saveScreenshot(&sign, "sign-in"));
    realClick(sign.ui->btnSign);
    QTRY_VERIFY(!sign.ui->signOk->isHidden());
    // Polled, so the grab waits until signOk has reached this geometry.
    QTRY_COMPARE(sign.ui->signOk->geometry(), QRect(0, 50, 464, 392));
    QVERIFY(saveScreenshot(&sign, "sign-in-confirmed"));

    zorv::VoteDialog vote(zorv::QThemePath::instance()->resourcePath("toupiao_bg", "png"));
    vote.setVoteInfo({{"vote_id", 9},
                      {"content", QJsonArray{QJsonObject{{"option_id", 1}, {"option_name", "喜欢"}},
                                             QJsonObject{{"option_id", 2}, {"option_name", "一般"}}}}});
    showAsLessonView(&vote);
    QVERIFY(QTest::qWaitForWindowExposed(&vote));
    // Picks the first option button before the colour checks.
    realClick(vote.ui->voteWidget->findChildren<QPushButton *>().first());
    const QImage shot = vote.grab().toImage();
    // The white body starts at y 169, below the header picture.
    QCOMPARE(shot.pixelColor(20, 175), QColor(Qt::white));
    // A non-white pixel in the header band shows the header picture drew.
    QVERIFY(shot.pixelColor(20, 100) != QColor(Qt::white));
    QVERIFY(saveScreenshot(&vote, "vote"));
}

void TestInteractionRoad::pupilsRoad()
{
    QProcess server;
    // Scenario for the server process: the open returns amount 6, the sign-in 0 points, and the
    // avatar answers 404.
    const QJsonArray routes{
        QJsonObject{{"method", "POST"}, {"path", "/api/live/openRedPacket"}, {"body", openReply("1", "6")}},
        QJsonObject{{"method", "POST"}, {"path", "/api/live/sign"},
                    {"body", QJsonObject{{"status_code", 200}, {"data", QJsonObject{{"integral_num", "0"}}}}}},
        QJsonObject{{"method", "GET"}, {"path", "/avatars/road.png"}, {"status", 404}, {"body", "missing"}}};
    const QString scenario = QDir::current().filePath("interaction-road.json");
    QVERIFY(writeFile(scenario, QJsonDocument(routes).toJson()));
    const QString conf = QDir::current().filePath("conf.json");
    const quint16 port = startSchoolServer(server, {"--scenario", scenario, "--write-conf", conf});
    // startSchoolServer returns port 0 when the process did not come up.
    QVERIFY(port != 0);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);

    zorv::ServerContext *context = zorv::ServerContext::instance();
    // The configuration the process wrote is loaded into the context, so the school hosts the
    // dialogs use point at that process.
    context->m_confJson = QJsonDocument::fromJson(readFile(conf)).object();
    zorv::setSchoolHostsFromConfig(context->m_confJson);
    context->m_lessonInfo->course_mode = 1;
    context->m_lessonInfo->student_course_id = "456";

    auto *packet = new zorv::RedPacketDialog;
    QPointer<zorv::RedPacketDialog> packetGuard(packet);
    packet->m_redPacket.AnalyzeData({{"red_packet_id", "rp9"}, {"teacher_name", "王老师"},
                                     {"teacher_avatar", base + "/avatars/road.png"}});
    showAsLessonView(packet);
    QVERIFY(QTest::qWaitForWindowExposed(packet));
    realClick(packet->ui->btnOpen);
    QTRY_COMPARE(packet->ui->number->text(), QStringLiteral("6"));
    // The avatar route answers 404: the theme's logo stands in.
    QTRY_VERIFY(!packet->ui->label_TchImg->pixmap(Qt::ReturnByValue).isNull());
    // No close is sent: the dialog must hide itself within 20 s.
    QTRY_VERIFY_WITH_TIMEOUT(!packet->isVisible(), 20000);

    auto *sign = new zorv::SignDialog;
    sign->setSignInfo({{"teacher_name", "李老师"}, {"sign_id", "s9"}});
    showAsLessonView(sign);
    QVERIFY(QTest::qWaitForWindowExposed(sign));
    realClick(sign->ui->btnSign);
    QTRY_VERIFY(!sign->ui->signOk->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(!sign->isVisible(), 20000);

    auto *vote = new zorv::VoteDialog(zorv::QThemePath::instance()->resourcePath("toupiao_bg", "png"));
    // Ids are strings here, while the screenshot vote uses integers.
    vote->setVoteInfo({{"vote_id", "4"},
                       {"content", QJsonArray{QJsonObject{{"option_id", "1"}, {"option_name", "是"}},
                                              QJsonObject{{"option_id", "2"}, {"option_name", "否"}}}}});
    showAsLessonView(vote);
    QVERIFY(QTest::qWaitForWindowExposed(vote));
    // Selects the second option, then sends.
    realClick(vote->ui->voteWidget->findChildren<QPushButton *>().at(1));
    realClick(vote->ui->sendBtn);
    QTRY_VERIFY(!vote->isVisible());
    QVERIFY(!QApplication::topLevelWidgets().isEmpty());
    QPointer<VoteResultWnd> result;
    // Scans the top-level windows for the result window the vote opened; if several match, the
    // last one wins.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<VoteResultWnd *>(widget))
            result = window;
    }
    QVERIFY(result);
    // The result window must go away on its own within 20 s.
    QTRY_VERIFY_WITH_TIMEOUT(result.isNull(), 20000);

    const QJsonArray posts = httpGetArray(QUrl(base + "/__requests"));
    QStringList paths;
    for (const QJsonValue &request : posts)
        paths.append(request.toObject().value("method").toString() + " " + request.toObject().value("path").toString());
    // Expects each request once, in click order, with the avatar GET after the open that revealed
    // it.
    QCOMPARE(paths, QStringList({"POST /api/live/openRedPacket", "GET /avatars/road.png", "POST /api/live/sign",
                                 "POST /api/live/addVote"}));
    delete packet;
    delete sign;
    delete vote;
    // Stops the server process and waits up to 5 s for it to exit.
    server.terminate();
    server.waitForFinished(5000);
}

int main(int argc, char **argv)
{
    return kavolo::test::runBrowserTest<TestInteractionRoad>(argc, argv);
}

#include "tst_interactionroad.moc"
