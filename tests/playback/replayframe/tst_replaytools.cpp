// The replay frames' lesson tools against the school server and a second,
// foreign server: key-moment tags with their pictures and the strip, chat
// pictures with the preview window, the lesson-asset relay, the right-hand
// column and the primary class's answer results.
#include "cefview/qcefwebview.h"
#include "common/contentwidget.h"
#include "common/label.h"
#include "common/pictureviewer.h"
#include "common/scrollwidget.h"
#include "common/scrollwidgetw.h"
#include "core/logging.h"
#include "core/schoolhosts.h"
#include "fakeengine.h"
#include "lessoncontext.h"
#include "pageviewmain.h"
#include "replaystage.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolpagebridge.h"
#include "schoolserver/schoolrecordedlesson.h"
#include "schoolserver/schoolreplaylesson.h"
#include "schoolserver/schoolreplayroutes.h"
#include "schoolserver/schoolserver.h"
#include "testsupport.h"
#include "webbridge/jsmessagelistenerimpl.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using kavolo::test::SchoolConf;
using kavolo::test::SchoolPageBridge;
using kavolo::test::SchoolRecordedLesson;
using kavolo::test::SchoolReplayLesson;
using kavolo::test::SchoolReplayRoutes;
using kavolo::test::SchoolRoute;
using kavolo::test::SchoolServer;
using zorv::ReplayFrameBase;
using zorv::ServerContext;

namespace {

// Login token the school server is started with in initTestCase; the lesson token that picture
// requests must carry ("lesson-token-12") is a different value.
const QString kToken = QStringLiteral("login-token-tools");
// Resolved once through SchoolConf, so init, the tests' own routes and waitForRequest all use the
// same path strings for the tags list and the chat-picture list.
const QString kTagsPath = SchoolConf::path(QStringLiteral("ImportantTags"));
const QString kChatPath = SchoolConf::path(QStringLiteral("getChatImg"));

ServerContext *ctx()
{
    return ServerContext::instance();
}

// Returns the messages the school server recorded on the page bridge's "default" channel; tagJump
// and lessonAsset poll this list until the message they expect shows up.
QStringList pageMessages(const SchoolServer &server)
{
    return SchoolPageBridge::received(server, QStringLiteral("default"));
}

// Builds a one-page tags-list reply with count entries: entry i points at base/tags/t<i>.png, sits
// at 65+i seconds, and entry 0 alone carries an 11-character text so that label truncation can be
// checked. For count 2 the durations are "65" and "66".
QJsonObject tagsBody(const QString &base, int count)
{
    QJsonArray tags;
    for (int i = 0; i < count; ++i) {
        tags.append(QJsonObject{{"video_img_url", QStringLiteral("%1/tags/t%2.png").arg(base).arg(i)},
                                {"video_duration", QString::number(65 + i)},
                                {"content", i == 0 ? QStringLiteral("一二三四五六七八九十壹") : QStringLiteral("第%1个").arg(i)}});
    }
    // Pagination values are strings, and one page of 200 covers every count used here (at most 5).
    return QJsonObject{{"status_code", 200},
                       {"message", "ok"},
                       {"data", QJsonObject{{"meta", QJsonObject{{"pagination", QJsonObject{{"total", QString::number(count)},
                                                                                              {"count", QString::number(count)},
                                                                                              {"per_page", "200"},
                                                                                              {"current_page", "1"},
                                                                                              {"total_pages", "1"}}}}},
                                            {"data", tags}}}};
}

// Finds a frame's tool button by its visible text and returns null when no tool button has that
// text.
QToolButton *sideButton(ReplayFrameBase *frame, const QString &text)
{
    for (QToolButton *button : frame->findChildren<QToolButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

} // namespace

class TstReplayTools : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void tags_data();
    void tags();
    void tagJump();
    void chatPictures();
    void lessonAsset();
    void rightColumn();
    void answerResults();

private:
    // A plain private member rather than a slot, so QTest never runs it as a test.
    void loadLesson(const QString &teachType);

    // Serves the lesson routes and the pictures. m_foreign only serves the same static pictures,
    // so chatPictures can check what a request to a host outside the school carries.
    SchoolServer m_server;
    SchoolServer m_foreign;
};

void TstReplayTools::initTestCase()
{
    // Both servers serve one static folder beside the test binary, so t0.png to t4.png resolve on
    // either host. Five pictures cover the largest tags row and the chat URLs t1 to t3.
    const QString programDir = QCoreApplication::applicationDirPath();
    QVERIFY(kavolo::test::startLessonContext(m_server, kToken));
    QVERIFY(m_foreign.listen());
    const QDir staticDir(QDir(programDir).filePath(QStringLiteral("static")));
    QDir().mkpath(staticDir.filePath(QStringLiteral("tags")));
    // Each picture is 320x180 with its own hue (0, 60, ..., 240 degrees), so the strip's items
    // tell apart in screenshots.
    for (int i = 0; i < 5; ++i) {
        QImage picture(320, 180, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(i * 60, 200, 220));
        QVERIFY(picture.save(staticDir.filePath(QStringLiteral("tags/t%1.png").arg(i))));
    }
    m_server.setStaticDir(staticDir.path());
    m_foreign.setStaticDir(staticDir.path());
}

// Runs before each test. Clearing both request logs makes waitForRequest see only this test's
// traffic. The tags route answers with an empty list unless a test replaces it. The lesson context
// is reset and reloaded as teach type "1".
void TstReplayTools::init()
{
    m_server.clearRequests();
    m_foreign.clearRequests();
    for (const auto &route : kavolo::test::SchoolConf::defaultRoutes())
        m_server.setRoute(route);
    m_server.setRoute(SchoolReplayLesson::forumPage());
    m_server.setRoute(SchoolReplayRoutes::timeLine({}));
    m_server.setRoute(SchoolRoute::json(kTagsPath, tagsBody(m_server.baseUrl(), 0)));
    kavolo::test::resetLessonContext();
    loadLesson(QStringLiteral("1"));
}

// answerResults calls this again with teach type "2" to get the primary class instead of init's
// lesson.
void TstReplayTools::loadLesson(const QString &teachType)
{
    SchoolReplayLesson::Options options;
    options.teachType = teachType;
    loadReplayLesson(m_server, options);
}

void TstReplayTools::tags_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("none") << 0;
    QTest::newRow("four") << 4;
    QTest::newRow("five") << 5;
}

void TstReplayTools::tags()
{
    QFETCH(int, count);
    // A pointer leaving the window in normal mode (other tests share the
    // display) would hide the side buttons with the bar.
    ctx()->m_screenState = zorv::ScreenMaximized;
    // Set before the stage is built, so the list request awaited below is answered with count
    // entries instead of init's empty list.
    m_server.setRoute(SchoolRoute::json(kTagsPath, tagsBody(m_server.baseUrl(), count)));
    FakeEngine engine;
    Stage stage(&engine);
    stage.host->show();
    stage.build();
    QVERIFY(m_server.waitForRequest(kTagsPath));
    ScrollWidgetW *strip = stage.frame->findChild<ScrollWidgetW *>();
    QVERIFY(strip);
    QToolButton *tagsButton = sideButton(stage.frame, QStringLiteral("重点标记"));
    QVERIFY(tagsButton);
    if (count == 0) {
        // The reply without tags has been handled.
        QTRY_VERIFY_WITH_TIMEOUT(!stage.probe->tagsAllowed(), 10000);
        QVERIFY(tagsButton->isHidden());
        // Hidden for good: the bar coming back does not bring it.
        stage.frame->handleEnter(true);
        QVERIFY(tagsButton->isHidden());
        // The empty reply leaves the strip with no items at all.
        QCOMPARE(strip->scrollWidget()->items().size(), 0);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(strip->scrollWidget()->items().size(), count, 10000);
    QVERIFY(!tagsButton->isHidden());
    // The strip's arrows appear only when the tags exceed four: they stay hidden for the "four"
    // row and show for the "five" row.
    QCOMPARE(strip->previousButton()->isHidden(), count <= 4);
    QCOMPARE(strip->nextButton()->isHidden(), count <= 4);
    // The pictures come after the list, each with its index.
    for (int i = 0; i < count; ++i) {
        // Each picture request also carries the lesson token, a value other than kToken.
        const auto picture = m_server.waitForRequest(QStringLiteral("/tags/t%1.png").arg(i));
        QVERIFY(picture);
        QCOMPARE(picture->urlQuery().queryItemValue("index"), QString::number(i));
        QCOMPARE(picture->urlQuery().queryItemValue("student_lesson_token"), QStringLiteral("lesson-token-12"));
    }
    ContentWidget *first = strip->scrollWidget()->items().first();
    // The 11-character text of tag 0 is cut to its first nine characters plus "...", and its 65
    // seconds read as 01:05.
    QTRY_COMPARE_WITH_TIMEOUT(first->textLabel()->text(), QStringLiteral("一二三四五六七八九..."), 10000);
    QCOMPARE(first->captionLabel()->text(), QStringLiteral("01:05"));
    QTRY_COMPARE_WITH_TIMEOUT(strip->scrollWidget()->items().at(1)->textLabel()->text(), QStringLiteral("第1个"), 10000);
    // 200x112 matches the 320x180 picture scaled to width 200 with its ratio kept (180 * 200 / 320
    // = 112.5).
    QTRY_COMPARE_WITH_TIMEOUT(first->pictureLabel()->pixmap().size(), QSize(200, 112), 5000);

    // Opening the strip hides the playback bar; tagJump checks that a click on a tag brings the
    // bar back.
    tagsButton->click();
    QVERIFY(!strip->isHidden());
    QVERIFY(stage.child<QWidget>("videoContrl")->isHidden());
    // The screenshot is named after the row's count, so each data row keeps its own file.
    QVERIFY(kavolo::test::saveScreenshot(stage.host.get(), QStringLiteral("replaytools_tags_%1").arg(count)));
}

void TstReplayTools::tagJump()
{
    m_server.setRoute(SchoolRoute::json(kTagsPath, tagsBody(m_server.baseUrl(), 4)));
    FakeEngine engine;
    engine.seekResult = 0;
    Stage stage(&engine);
    stage.host->show();
    stage.build();
    stage.waitForPage(m_server);
    ScrollWidgetW *strip = stage.frame->findChild<ScrollWidgetW *>();
    QTRY_COMPARE_WITH_TIMEOUT(strip->scrollWidget()->items().size(), 4, 10000);
    // The opened signal announces a 120-second length, longer than the first tag's 65 seconds.
    engine.durationMs = 120000;
    emit stage.player.opened();
    sideButton(stage.frame, QStringLiteral("重点标记"))->click();
    QVERIFY(!strip->isHidden());
    m_server.clearRequests();

    // Clicking tag 0 seeks the engine to 65000 ms (65 s), sets the player's target and time label
    // to match, closes the strip and shows the bar again. The page is told the time in whole
    // seconds.
    emit strip->imageClicked(0);
    QCOMPARE(engine.seeks.last(), qint64(65000));
    QCOMPARE(stage.player.m_seekTarget, qint64(65000));
    QCOMPARE(stage.child<QLabel>("timeLabel")->text(), QStringLiteral("01:05"));
    QVERIFY(strip->isHidden());
    QVERIFY(!stage.child<QWidget>("videoContrl")->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(pageMessages(m_server).contains("{\"oper\":\"play-time\",\"time\":65}"), 10000);
    // The click's play time reached the page; guards against a seek message
    // sent on its heels.
    QTest::qWait(500);
    QVERIFY(pageMessages(m_server).filter("play-seek").isEmpty());

    // A bad index only closes the strip.
    sideButton(stage.frame, QStringLiteral("重点标记"))->click();
    // Index 9 is past the four tags, so the number of seeks must stay the same.
    const int seeks = engine.seeks.size();
    emit strip->imageClicked(9);
    QCOMPARE(engine.seeks.size(), seeks);
    QVERIFY(strip->isHidden());
}

void TstReplayTools::chatPictures()
{
    const QString school = m_server.baseUrl() + QStringLiteral("/tags/t1.png");
    const QString foreign = m_foreign.baseUrl() + QStringLiteral("/tags/t2.png");
    // Only records with message_type 2 count as pictures. School, foreign and local take indexes
    // 0, 1 and 2, and the text record is left out, so a picture added later becomes index 3.
    const QString local = QStringLiteral("file:///etc/hostname");
    const QJsonArray records{QJsonObject{{"message_type", 2}, {"message", school}},
                             QJsonObject{{"message_type", 1}, {"message", "大家好"}},
                             QJsonObject{{"message_type", 2}, {"message", foreign}},
                             QJsonObject{{"message_type", 2}, {"message", local}}};
    m_server.setRoute(SchoolRoute::json(kChatPath, QJsonObject{{"status_code", 200}, {"message", "ok"}, {"data", records}}));
    FakeEngine engine;
    Stage stage(&engine);
    stage.build();
    QVERIFY(m_server.waitForRequest(kChatPath));
    // The reply's three picture records (of four) are the viewer's list.
    QTRY_COMPARE_WITH_TIMEOUT(stage.probe->chatPictureCount(), 3, 10000);
    PictureViewer *viewer = nullptr;
    zorv::JsMessageListenerImpl *listener = zorv::JsMessageListenerImpl::instance();

    // Previewing fetches the pictures with their list index. Only the request to the school host
    // carries the lesson token; the foreign host gets neither the token nor an Authorization
    // header.
    emit listener->signalPreview(school);
    const auto schoolPicture = m_server.waitForRequest(QStringLiteral("/tags/t1.png"));
    QVERIFY(schoolPicture);
    QCOMPARE(schoolPicture->urlQuery().queryItemValue("index"), QStringLiteral("0"));
    QCOMPARE(schoolPicture->urlQuery().queryItemValue("student_lesson_token"), QStringLiteral("lesson-token-12"));
    const auto foreignPicture = m_foreign.waitForRequest(QStringLiteral("/tags/t2.png"));
    QVERIFY(foreignPicture);
    QCOMPARE(foreignPicture->urlQuery().queryItemValue("index"), QStringLiteral("1"));
    QVERIFY(!foreignPicture->urlQuery().hasQueryItem("student_lesson_token"));
    QVERIFY(foreignPicture->header("Authorization").isEmpty());
    // The viewer is not reachable from the stage, so it is looked up as a visible top-level
    // PictureViewer. It opens at the previewed picture's index, 0.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *candidate = qobject_cast<PictureViewer *>(window))
            if (candidate->isVisible())
                viewer = candidate;
    }
    QVERIFY(viewer);
    QCOMPARE(viewer->currentIndex(), 0);

    // A known picture, now loaded, is selected; a new one is appended and
    // fetched.
    QTRY_VERIFY_WITH_TIMEOUT(stage.probe->chatPictureLoaded(1), 10000);
    emit listener->signalPreview(foreign);
    QCOMPARE(viewer->currentIndex(), 1);
    m_server.clearRequests();
    // This URL is not among the three records, so it is appended as index 3 and requested from the
    // school server.
    const QString added = m_server.baseUrl() + QStringLiteral("/tags/t3.png");
    emit listener->signalPreview(added);
    QCOMPARE(viewer->currentIndex(), 3);
    QVERIFY(m_server.waitForRequest(QStringLiteral("/tags/t3.png")));
    viewer->close();
}

// The lesson-asset message is compared with the relayed copy as parsed JSON objects, so key order
// and whitespace in the relayed text do not matter.
void TstReplayTools::lessonAsset()
{
    FakeEngine engine;
    Stage stage(&engine);
    stage.host->show();
    stage.build();
    stage.waitForPage(m_server);
    const QString asset = QStringLiteral("{\"oper\":\"lesson-asset\",\"score\":5,\"red_packet_id\":\"rp-9\"}");
    emit zorv::JsMessageListenerImpl::instance()->signlaLessonAsset(QJsonValue(asset));
    QTRY_VERIFY_WITH_TIMEOUT(!pageMessages(m_server).filter("lesson-asset").isEmpty(), 10000);
    QCOMPARE(QJsonDocument::fromJson(pageMessages(m_server).filter("lesson-asset").last().toUtf8()).object(),
             QJsonDocument::fromJson(asset.toUtf8()).object());
}

void TstReplayTools::rightColumn()
{
    FakeEngine engine;
    Stage stage(&engine);
    stage.build();
    // Records each HideRightCtrl emission. After hiding, its first argument is false; its second
    // argument is true on both clicks.
    QSignalSpy layout(stage.frame.data(), &ReplayFrameBase::HideRightCtrl);
    QPushButton *button = stage.child<QPushButton>("BtnRightCtr");
    QGridLayout *grid = stage.child<QGridLayout>("mainlayout");
    QWidget *bar = stage.child<QWidget>("videoContrl");
    QWidget *right = stage.child<QWidget>("rightWidget");
    // Reads a widget's column span in the main grid. getItemPosition fills all four values, but
    // only the span is used.
    auto columnSpan = [grid](QWidget *widget) {
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(grid->indexOf(widget), &row, &column, &rowSpan, &columnSpan);
        return columnSpan;
    };
    // The icon is captured before any click, so that after a hide-and-show pair it can be compared
    // with the button's icon again.
    const QImage shrink = button->icon().pixmap(16, 16).toImage();
    button->click();
    QVERIFY(right->isHidden());
    // With the right column hidden, the bar spans more than one grid column; showing the column
    // returns the span to 1, as mainGrid expects of the fresh form.
    QVERIFY(columnSpan(bar) > 1);
    QCOMPARE(layout.last().at(0).toBool(), false);
    QCOMPARE(layout.last().at(1).toBool(), true);
    button->click();
    QVERIFY(!right->isHidden());
    QCOMPARE(columnSpan(bar), 1);
    QCOMPARE(layout.last().at(1).toBool(), true);
    QCOMPARE(button->icon().pixmap(16, 16).toImage(), shrink);
    // Exactly one emission per click.
    QCOMPARE(layout.count(), 2);
}

void TstReplayTools::answerResults()
{
    // Reloads the lesson as teach type "2" before the stage is built.
    loadLesson(QStringLiteral("2"));
    FakeEngine engine;
    Stage stage(&engine);
    stage.build();
    // Flushing before measuring, and again after the signal, makes the bytes after before hold
    // exactly what handling the answer wrote to log.txt.
    el::Loggers::flushAll();
    const qint64 before = QFileInfo(QStringLiteral("log.txt")).size();
    emit zorv::JsMessageListenerImpl::instance()->signalAnswerResult(QJsonObject{{"answer", "A"}});
    el::Loggers::flushAll();
    const QByteArray log = kavolo::test::readFile(QStringLiteral("log.txt")).mid(int(before));
    QVERIFY2(log.contains("handleAnswerResult"), log.constData());
}

KAVOLO_PAGE_VIEW_TEST_MAIN(TstReplayTools)
#include "tst_replaytools.moc"
