// The live-lesson frame against the local school server: its construction
// requests and the chat page, the lesson-start analytics event, the stream
// choice and Play, the initial state by the lesson's status, the effect
// resources, the process-wide current frame and the chat pictures at
// destruction, the live-ended dialog, and screenshots over a playing clip.
#include "cefview/qcefwebview.h"
#include "common/qmoiveex.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "core/schoolhosts.h"
#include "entity/qlessoninfoent.h"
#include "entity/qlivedata.h"
#include "include/proinclude/player/player.h"
#include "live/liveenddialog.h"
#include "live/liveplayerframe.h"
#include "livestage.h"
#include "pageviewmain.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoollivelesson.h"
#include "schoolserver/schoollogin.h"
#include "schoolserver/schoolrecordedlesson.h"
#include "schoolserver/schoolreplaylesson.h"
#include "schoolserver/schoolserver.h"
#include "services/qsensorsmanger.h"
#include "services/qtrackdata.h"
#include "testsupport.h"
#include "ui_liveenddialog.h"
#include "ui_liveplayerframe.h"
#include "webbridge/jsmessagelistenerimpl.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <functional>
#include <memory>

using kavolo::test::ctx;
using kavolo::test::lesson;
using kavolo::test::logSince;
using kavolo::test::logSize;
using kavolo::test::pngBytes;
using kavolo::test::SchoolLiveLesson;
using kavolo::test::SchoolLogin;
using kavolo::test::SchoolRecordedLesson;
using kavolo::test::SchoolReplayLesson;
using kavolo::test::SchoolRoute;
using kavolo::test::SchoolServer;
using zorv::LiveEndDialog;
using zorv::LivePlayerFrame;
using zorv::ServerContext;

namespace {

// The login token the shared lesson context is started with; each request the frame makes with it
// is expected to carry these bytes, as the effect request's Authorization header check shows.
const QString kToken = QStringLiteral("login-token-live");
// The analytics path; init routes it to a JSON reply with code 0, so every tracked event the frame
// posts gets an accepted answer and the analytics records can be read back.
const QString kSensorsPath = QStringLiteral("/sa");

using Stage = kavolo::test::LiveStage;

// Turns "definition=url" texts into play entries, keeping their order. The definition is the text
// before the first '=' and the url is all that follows it, so "HD=r-hd?a=b" gives "HD" and
// "r-hd?a=b". A text with no '=' gives the whole text as definition and an empty url.
QList<zorv::QPlayUrl> urls(const QStringList &pairs)
{
    QList<zorv::QPlayUrl> list;
    for (const QString &pair : pairs) {
        zorv::QPlayUrl url;
        url.definition = pair.section(QLatin1Char('='), 0, 0);
        url.play_url = pair.section(QLatin1Char('='), 1);
        list.append(url);
    }
    return list;
}

} // namespace

// Each test builds its frame through a stage on a fake or library engine, so every frame it makes
// is deleted when its stage is.
class TstLivePlayerFrame : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void constructionRequests_data();
    void constructionRequests();
    void beginCourse();
    void wiring_data();
    void wiring();
    void streamChoice_data();
    void streamChoice();
    void play();
    void startState_data();
    void startState();
    void effectResources_data();
    void effectResources();
    void currentFrame();
    void chatPictureDownload();
    void chatPicturesAtDestruction();
    void endDialog();
    void endDialogCentredOnFrame();
    void screenshots();

private:
    void loadLesson(const SchoolLiveLesson::Options &options);

    SchoolServer m_server;
    QString m_programDir;
};

// Runs once: starts the lesson context on the local server with the token and serves the live and
// recorded media. The program folder is kept for the file: effect folder and for the x.gif check
// in effectResources; a media error is printed with the failure.
void TstLivePlayerFrame::initTestCase()
{
    QVERIFY(kavolo::test::startLessonContext(m_server, kToken));
    m_programDir = QCoreApplication::applicationDirPath();
    QString error;
    QVERIFY2(kavolo::test::serveLessonMedia(m_server, kavolo::test::LiveMedia | kavolo::test::RecordedMedia, &error),
             qPrintable(error));
}

// Runs before each test function and each of its data rows: clears the live state, routes
// analytics again and loads the default lesson, so a test that needs other lesson options must
// call loadLesson itself before building its frame.
void TstLivePlayerFrame::init()
{
    kavolo::test::resetLiveTest(m_server);
    m_server.setRoute(SchoolRoute::json(kSensorsPath, QJsonObject{{QStringLiteral("code"), 0}}));
    loadLesson(SchoolLiveLesson::Options());
}

// Loads the lesson with the given options on the server; later frames read the lesson from it.
void TstLivePlayerFrame::loadLesson(const SchoolLiveLesson::Options &options)
{
    kavolo::test::loadLiveLesson(m_server, options);
}

// Two rows: the Forum address as configured, and the same path with "room=9" appended, to check
// where the frame puts its time parameter.
void TstLivePlayerFrame::constructionRequests_data()
{
    QTest::addColumn<QString>("forumQuery");
    QTest::newRow("plain address") << QString();
    QTest::newRow("address with a query") << QStringLiteral("room=9");
}

void TstLivePlayerFrame::constructionRequests()
{
    QFETCH(QString, forumQuery);
    // The configured path is read first and kept, since the request is waited for by this path
    // even after the query row rewrites the Forum value.
    const QString forumPath = ctx()->confValue(QStringLiteral("Forum"));
    if (!forumQuery.isEmpty())
        ctx()->m_confJson.insert(QStringLiteral("Forum"), forumPath + QLatin1Char('?') + forumQuery);
    // Flushing writes pending log lines out, so the size taken next marks where this
    // construction's own lines begin in log.txt.
    el::Loggers::flushAll();
    const qint64 logStart = QFileInfo(QStringLiteral("log.txt")).size();

    FakeEngine engine;
    Stage stage(&engine);
    stage.host->show();
    // The seconds before and after construction bracket the time the frame puts in the chat
    // address; the stamp may stray 2 seconds either way, so a construction taking 1 second allows
    // stamps from before-2 to before+3.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    LivePlayerFrame *frame = stage.build();
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    QCOMPARE(frame->objectName(), QStringLiteral("playerdialog"));
    QCOMPARE(frame->windowTitle(), QStringLiteral("Vantrel"));

    // The chat page: RemoteHost + Forum with the time, in webViewWidget.
    const auto forum = m_server.waitForRequest(forumPath, 30000);
    QVERIFY(forum);
    // The time travels as the zotimerv query item, read here as whole seconds.
    const qint64 stamp = forum->urlQuery().queryItemValue(QStringLiteral("zotimerv")).toLongLong();
    QVERIFY2(stamp >= before - 2 && stamp <= after + 2, forum->target.constData());
    // With a plain address the time item comes first; with a query, the configured "room=9" stays
    // the first item, as in "room=9&zotimerv=...".
    if (forumQuery.isEmpty())
        QVERIFY2(forum->query.startsWith(QLatin1String("zotimerv=")), forum->target.constData());
    else
        QCOMPARE(forum->query.section(QLatin1Char('&'), 0, 0), forumQuery);
    auto *view = frame->findChild<QCefWebView *>();
    QVERIFY(view);
    // The chat view must sit directly in webViewWidget, not only somewhere below the frame.
    QCOMPARE(view->parentWidget(), frame->ui->webViewWidget);

    // Effect resources: a GET with no query.
    const auto effects = m_server.waitForRequest(QStringLiteral("/api/video/specialEffects"));
    QVERIFY(effects);
    QCOMPARE(effects->method, QByteArray("GET"));
    QVERIFY2(effects->query.isEmpty(), effects->target.constData());
    // The request carries the login token unchanged in its Authorization header.
    QCOMPARE(effects->header("Authorization"), kToken.toUtf8());

    // Review check: the lesson id as a number.
    const auto review = m_server.waitForRequest(QStringLiteral("/api/video/checkIsShowComment"));
    QVERIFY(review);
    QCOMPARE(review->method, QByteArray("POST"));
    // Whole-object comparison: lesson_id must be 123, the lesson token "SLT" and the course id the
    // text "5".
    QCOMPARE(review->bodyJson(), (QJsonObject{{QStringLiteral("lesson_id"), 123},
                                              {QStringLiteral("student_lesson_token"), QStringLiteral("SLT")},
                                              {QStringLiteral("student_course_id"), QStringLiteral("5")}}));
    // Checked again as a number, so a lesson_id sent as the text "123" fails here.
    QVERIFY(review->bodyJson().value(QStringLiteral("lesson_id")).isDouble());

    // Chat pictures: a form post.
    const auto chat = m_server.waitForRequest(QStringLiteral("/api/live/chatImages"));
    QVERIFY(chat);
    QCOMPARE(chat->method, QByteArray("POST"));
    QVERIFY(chat->header("Content-Type").startsWith("application/x-www-form-urlencoded"));
    // The exact form body, including the CRLF that closes it.
    QCOMPARE(chat->body, QByteArray("lesson_id=123&student_lesson_token=SLT&student_course_id=5\r\n"));

    el::Loggers::flushAll();
    QFile log(QStringLiteral("log.txt"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    // Only the lines after logStart count; the completion message must come after the start
    // message, not merely appear somewhere.
    log.seek(logStart);
    const QByteArray text = log.readAll();
    const int start = text.indexOf("初始化 LivePlayerFrame!");
    QVERIFY(start >= 0);
    QVERIFY(text.indexOf("初始化 LivePlayerFrame 完成!", start) > start);
}

void TstLivePlayerFrame::beginCourse()
{
    // One fake engine is shared by both stages below, so the second frame is built on the same
    // engine after the first is gone.
    FakeEngine engine;
    {
        Stage stage(&engine);
        stage.build();
        // Waits up to 15 seconds for the first begin_course record on the server.
        QVERIFY(m_server.waitFor(
            [&] { return !SchoolLogin::analyticsRecords(m_server, QStringLiteral("begin_course")).isEmpty(); }, 15000));
        // Deleting the frame sends nothing more.
    }
    // A marker event tracked after the deletion reaches the server: whatever the deletion
    // tracked would have been sent before it.
    QVERIFY(kavolo::test::flushPostedEvents());
    zorv::QTrackData marker;
    marker.eventName = QStringLiteral("frame_deleted_marker");
    zorv::QSensorsManger::instance()->track(marker);
    QVERIFY(m_server.waitFor(
        [&] { return !SchoolLogin::analyticsRecords(m_server, QStringLiteral("frame_deleted_marker")).isEmpty(); },
        30000));
    // Exactly one begin_course from the first frame, so neither a repeat nor its deletion sent
    // another.
    const QJsonArray records = SchoolLogin::analyticsRecords(m_server, QStringLiteral("begin_course"));
    QCOMPARE(records.size(), 1);
    const QJsonObject properties = records.at(0).toObject().value(QStringLiteral("properties")).toObject();
    // The expected properties, all drawn from the lesson the server serves by default;
    // total_lesson is 0 there.
    const QJsonObject expected{{QStringLiteral("lesson_number"), 3},
                               {QStringLiteral("total_lesson"), 0},
                               {QStringLiteral("course_grade"), QStringLiteral("四年级")},
                               {QStringLiteral("course_subject"), QStringLiteral("数学")},
                               {QStringLiteral("course_first_category"), QStringLiteral("专题课")},
                               {QStringLiteral("course_second_category"), QStringLiteral("提高")},
                               {QStringLiteral("course_form"), QStringLiteral("直播")},
                               {QStringLiteral("course_id"), QStringLiteral("77")},
                               {QStringLiteral("course_name"), QStringLiteral("四年级数学提高班")},
                               {QStringLiteral("teacher_id"), QStringLiteral("t-1")},
                               {QStringLiteral("teacher"), QStringLiteral("王老师")},
                               {QStringLiteral("tutor_id"), QStringLiteral("t-2")},
                               {QStringLiteral("tutor"), QStringLiteral("李老师")},
                               {QStringLiteral("course_date"), QStringLiteral("12.01-12.31")},
                               {QStringLiteral("course_time"), QStringLiteral("19:00-20:30")},
                               {QStringLiteral("course_week"), QStringLiteral("每周一")}};
    // Only these keys are compared; other properties in the record are allowed.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QCOMPARE(properties.value(it.key()), it.value());
    // Both counts must be JSON numbers, so the same digits sent as text fail.
    QVERIFY(properties.value(QStringLiteral("lesson_number")).isDouble());
    QVERIFY(properties.value(QStringLiteral("total_lesson")).isDouble());
    // The common properties follow.
    QVERIFY(properties.contains(QStringLiteral("plat")));

    // A second frame sends its own event.
    {
        Stage stage(&engine);
        stage.build();
        // The count rises to 2, so the second frame's event is not folded into the first.
        QVERIFY(m_server.waitFor(
            [&] { return SchoolLogin::analyticsRecords(m_server, QStringLiteral("begin_course")).size() == 2; },
            15000));
    }
}

namespace {

// The frame's protected slots, reachable for disconnecting.
struct SlotAccess : LivePlayerFrame
{
    using LivePlayerFrame::handleAnswerSheet;
    using LivePlayerFrame::handleCloseHandUp;
    using LivePlayerFrame::handleFlower;
    using LivePlayerFrame::handleGetQuestion;
    using LivePlayerFrame::handleHandUp;
    using LivePlayerFrame::handleInviteSpeak;
    using LivePlayerFrame::handleInviteSpeakCLose;
    using LivePlayerFrame::handleInviteSpeakConfirm;
    using LivePlayerFrame::handleInviteSpeakMessage;
    using LivePlayerFrame::handleInviteSpeakResponse;
    using LivePlayerFrame::handleLiveEnd;
    using LivePlayerFrame::handleLiveNotice;
    using LivePlayerFrame::handleLiveStart;
    using LivePlayerFrame::handleLiveUnpushed;
    using LivePlayerFrame::handleOpenHandUp;
    using LivePlayerFrame::handleOutSide;
    using LivePlayerFrame::handlePlayerStart;
    using LivePlayerFrame::handlePlayerStop;
    using LivePlayerFrame::handlePreview;
    using LivePlayerFrame::handlePublicChat;
    using LivePlayerFrame::handleQuestion;
    using LivePlayerFrame::handleQuestionAnswered;
    using LivePlayerFrame::handleQuestionEnd;
    using LivePlayerFrame::handleRedPackets;
    using LivePlayerFrame::handleSign;
    using LivePlayerFrame::handleSnapshot;
    using LivePlayerFrame::handleSpecialEffect;
    using LivePlayerFrame::handlebufferProgressChanged;
    using LivePlayerFrame::handlemediaStatusChanged;
};

// Takes one connection of the frame down; true when it existed.
using Unwire = std::function<bool(zorv::JsMessageListenerImpl *, zorv::Player *, LivePlayerFrame *)>;

// The using-declarations in SlotAccess make the protected slots nameable while the pointers stay
// members of LivePlayerFrame, so they match the frame's connections. QObject::disconnect returns
// true only when such a connection existed, and removes it.
template<typename Signal, typename Slot>
Unwire roomLink(Signal signal, Slot slot)
{
    return [signal, slot](zorv::JsMessageListenerImpl *room, zorv::Player *, LivePlayerFrame *frame) {
        return QObject::disconnect(room, signal, frame, slot);
    };
}

// The same for the player's signals; the player comes from the stage, the listener argument is
// ignored.
template<typename Signal, typename Slot>
Unwire playerLink(Signal signal, Slot slot)
{
    return [signal, slot](zorv::JsMessageListenerImpl *, zorv::Player *player, LivePlayerFrame *frame) {
        return QObject::disconnect(player, signal, frame, slot);
    };
}

} // namespace

// Registers the callable type so it can serve as a data column.
Q_DECLARE_METATYPE(Unwire)

void TstLivePlayerFrame::wiring_data()
{
    using L = zorv::JsMessageListenerImpl;
    using F = SlotAccess;
    using P = zorv::Player;
    // Each row gives one signal and slot pair and whether the built frame is expected to have it
    // connected.
    QTest::addColumn<Unwire>("unwire");
    QTest::addColumn<bool>("connected");
    QTest::newRow("out_side") << roomLink(&L::signalOutSide, &F::handleOutSide) << true;
    QTest::newRow("flower") << roomLink(&L::signalFlower, &F::handleFlower) << true;
    QTest::newRow("hand_up") << roomLink(&L::signalHandUp, &F::handleHandUp) << true;
    QTest::newRow("open_hand_up") << roomLink(&L::signalOpenHandUp, &F::handleOpenHandUp) << true;
    QTest::newRow("close_hand_up") << roomLink(&L::signalCloseHandUp, &F::handleCloseHandUp) << true;
    QTest::newRow("NoteOver") << roomLink(&L::signalNoteOver, &LivePlayerFrame::handleNoteOver) << true;
    QTest::newRow("live_start") << roomLink(&L::signalLiveStart, &F::handleLiveStart) << true;
    QTest::newRow("live_end") << roomLink(&L::signalLiveEnd, &F::handleLiveEnd) << true;
    QTest::newRow("invite_speak") << roomLink(&L::signalInviteSpeak, &F::handleInviteSpeak) << true;
    QTest::newRow("invite_speak_confirm")
        << roomLink(&L::signalInviteSpeakConfirm, &F::handleInviteSpeakConfirm) << true;
    QTest::newRow("invite_speak_message")
        << roomLink(&L::signalInviteSpeakMessage, &F::handleInviteSpeakMessage) << true;
    QTest::newRow("invite_speak_response")
        << roomLink(&L::signalInviteSpeakResponse, &F::handleInviteSpeakResponse) << true;
    QTest::newRow("invite_speak_close") << roomLink(&L::signalInviteSpeakClose, &F::handleInviteSpeakCLose) << true;
    QTest::newRow("screenshot") << roomLink(&L::signalSnapshot, &F::handleSnapshot) << true;
    QTest::newRow("live_stream_unpushed") << roomLink(&L::signalLiveStreamUnpushed, &F::handleLiveUnpushed) << true;
    QTest::newRow("preview") << roomLink(&L::signalPreview, &F::handlePreview) << true;
    QTest::newRow("public_chat") << roomLink(&L::signalPublicChat, &F::handlePublicChat) << true;
    QTest::newRow("live_notice") << roomLink(&L::signalLiveNotice, &F::handleLiveNotice) << true;
    // The lesson view's events: never the frame's.
    QTest::newRow("not sign") << roomLink(&L::signalSign, &F::handleSign) << false;
    QTest::newRow("not answer_sheet") << roomLink(&L::signalAnswerSheet, &F::handleAnswerSheet) << false;
    QTest::newRow("not question") << roomLink(&L::signalQuestion, &F::handleQuestion) << false;
    QTest::newRow("not get_question") << roomLink(&L::signalGetQuestion, &F::handleGetQuestion) << false;
    QTest::newRow("not question_answered")
        << roomLink(&L::signalQuestionAnswered, &F::handleQuestionAnswered) << false;
    QTest::newRow("not question_end") << roomLink(&L::signalQuestionEnd, &F::handleQuestionEnd) << false;
    QTest::newRow("not red_packets") << roomLink(&L::signalRedPackets, &F::handleRedPackets) << false;
    QTest::newRow("not special_effect") << roomLink(&L::signalSpecialEffect, &F::handleSpecialEffect) << false;
    // The player's signals, each expected to reach the frame.
    QTest::newRow("player started") << playerLink(&P::started, &F::handlePlayerStart) << true;
    QTest::newRow("player stopped") << playerLink(&P::stopped, &F::handlePlayerStop) << true;
    QTest::newRow("player status") << playerLink(&P::playerstatuschange, &F::handlemediaStatusChanged) << true;
    QTest::newRow("player buffering") << playerLink(&P::buffing, &F::handlebufferProgressChanged) << true;
    QTest::newRow("player opened") << playerLink(&P::opened, &LivePlayerFrame::handleOpened) << true;
}

void TstLivePlayerFrame::wiring()
{
    QFETCH(Unwire, unwire);
    QFETCH(bool, connected);
    FakeEngine engine;
    Stage stage(&engine);
    // Each row builds its own frame, since a true row removes the connection it checks.
    LivePlayerFrame *frame = stage.build();
    // A connection exists exactly when it can be taken down.
    QCOMPARE(unwire(frame->m_pListener, &stage.player, frame), connected);
}

void TstLivePlayerFrame::streamChoice_data()
{
    // streams maps a format number, written as text, to its "definition=url" list. The rows pair
    // LD and LSD with rate 0 or 1 as shown, SD with 1, HD with 2, OD and NORMAL with 3. offered is
    // the rates the frame lists, played the url opened, and finalRate and buttonText the result.
    QTest::addColumn<QVariantMap>("streams");
    QTest::addColumn<int>("storedRate");
    QTest::addColumn<QString>("played");
    QTest::addColumn<QVector<int>>("offered");
    QTest::addColumn<int>("finalRate");
    QTest::addColumn<QString>("buttonText");

    const QStringList allFour{"LD=f-ld", "SD=f-sd", "HD=f-hd", "OD=f-od"};
    // Format 0 has LD and HD, so only 0 and 2 are offered and format 1 is not used; the stored
    // rate 1 is not offered, and the frame plays HD and stores 2.
    QTest::newRow("rtmp LD and HD win over flv")
        << QVariantMap{{"0", QStringList{"LD=r-ld", "HD=r-hd"}}, {"1", allFour}} << 1 << "r-hd" << QVector<int>{0, 2}
        << 2 << "高清";
    QTest::newRow("stored quality offered")
        << QVariantMap{{"1", allFour}} << 0 << "f-ld" << QVector<int>{0, 1, 2, 3} << 0 << "流畅";
    // Only SD exists; the stored 3 is not offered, so SD plays and 1 is stored.
    QTest::newRow("only m3u8") << QVariantMap{{"3", QStringList{"SD=m-sd"}}} << 3 << "m-sd" << QVector<int>{1} << 1
                               << "标清";
    // Case is ignored for "hd" while XD is not a known definition, so only rate 2 is offered and
    // the stored 0 gives way to it.
    QTest::newRow("lower-case hd, XD skipped")
        << QVariantMap{{"1", QStringList{"XD=f-xd", "hd=f-hd"}}} << 0 << "f-hd" << QVector<int>{2} << 2 << "高清";
    // Format 0 offers nothing usable, so format 2 is taken: LSD gives 1, NORMAL gives 3, and the
    // stored 3 is offered, so m4-od plays.
    QTest::newRow("format without a known definition is passed over")
        << QVariantMap{{"0", QStringList{"XD=r-xd"}}, {"2", QStringList{"LSD=m4-sd", "NORMAL=m4-od"}}} << 3 << "m4-od"
        << QVector<int>{1, 3} << 3 << "原画";
    // Nothing is offered or played, the stored 3 stays and the button reads as for 3.
    QTest::newRow("empty map") << QVariantMap{} << 3 << "" << QVector<int>{} << 3 << "原画";
}

void TstLivePlayerFrame::streamChoice()
{
    QFETCH(QVariantMap, streams);
    QFETCH(int, storedRate);
    QFETCH(QString, played);
    QFETCH(QVector<int>, offered);
    QFETCH(int, finalRate);
    QFETCH(QString, buttonText);

    // Before the live: no stream at construction.
    SchoolLiveLesson::Options options;
    // Status "4" is one of the before-the-live states in startState_data, so the frame opens
    // nothing while it is built.
    options.videoStatus = QStringLiteral("4");
    loadLesson(options);
    FakeEngine engine;
    Stage stage(&engine);
    LivePlayerFrame *frame = stage.build();
    QVERIFY(engine.opens.isEmpty());

    zorv::QPlayUrlMap map;
    // Format keys are turned back into numbers; the urls go into the live data the frame reads.
    for (auto it = streams.begin(); it != streams.end(); ++it)
        map.insert(it.key().toInt(), urls(it.value().toStringList()));
    lesson()->live_data->play_urls = map;
    ctx()->setRate(storedRate);
    // Stops are counted from here, so only stops caused by the two calls below are compared.
    const int stopsBefore = engine.stops;

    // The offered list is checked after both calls: the first reads the play urls, the second
    // chooses one by the stored rate.
    frame->loadPlayUrls();
    frame->handlePlayByRate();

    QVector<int> rates;
    for (zorv::VideoRateEM rate : qAsConst(frame->m_vecRates))
        rates.append(int(rate));
    QCOMPARE(rates, offered);
    QCOMPARE(engine.opens, played.isEmpty() ? QStringList() : QStringList{played});
    // The engine is stopped before an open, and only when something is played.
    QCOMPARE(engine.stops > stopsBefore, !played.isEmpty());
    QCOMPARE(ctx()->getRate(), finalRate);
    QCOMPARE(frame->ui->streamControlBtn->text(), buttonText);
    if (!played.isEmpty())
        QCOMPARE(frame->ui->streamControlBtn->property("play_url").toString(), played);
    // The fallback becomes the stored quality in kavolo.ini.
    ctx()->m_settings->sync();
    QSettings ini(ctx()->m_settings->fileName(), QSettings::IniFormat);
    QCOMPARE(ini.value(QStringLiteral("config/rate")).toInt(), finalRate);
}

void TstLivePlayerFrame::play()
{
    SchoolLiveLesson::Options options;
    // Status "5" is a before-the-live state, so building the frame plays nothing and the engine
    // starts clean for the calls below.
    options.videoStatus = QStringLiteral("5");
    loadLesson(options);
    FakeEngine engine;
    Stage stage(&engine);
    LivePlayerFrame *frame = stage.build();
    ctx()->setRate(0);

    // An empty url is refused: nothing opens, the stored rate stays 0 and the audio widget remains
    // shown.
    frame->ui->audioStreamWidget->show();
    frame->Play(QString(), zorv::VR_HD);
    QVERIFY(engine.opens.isEmpty());
    QCOMPARE(ctx()->getRate(), 0);
    QVERIFY(!frame->ui->audioStreamWidget->isHidden());

    // A real url stops the engine once, then opens it; the button keeps the url and reads as for
    // SD, the stored rate becomes 1, the popup flag is cleared and the audio widget is hidden.
    const int stops = engine.stops;
    frame->m_bPopupShown = true;
    const QString url = SchoolLiveLesson::url(m_server.baseUrl(), SchoolLiveLesson::sdPath());
    frame->Play(url, zorv::VR_SD);
    QCOMPARE(engine.stops, stops + 1);
    QCOMPARE(engine.opens, QStringList{url});
    QCOMPARE(frame->ui->streamControlBtn->property("play_url").toString(), url);
    QCOMPARE(frame->ui->streamControlBtn->text(), QStringLiteral("标清"));
    QCOMPARE(ctx()->getRate(), 1);
    QVERIFY(!frame->m_bPopupShown);
    QVERIFY(frame->ui->audioStreamWidget->isHidden());
}

void TstLivePlayerFrame::startState_data()
{
    // status is the lesson's video status as text; picture names the player background, empty
    // meaning transparent; handUpId set shows the hand widget; playing says whether the frame
    // plays at once.
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("teachMode");
    QTest::addColumn<int>("teacherType");
    QTest::addColumn<QString>("handUpId");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<bool>("playing");

    // Status "6" is the running live, the only row that plays and the only one with a transparent
    // player.
    QTest::newRow("live running") << "6" << 2 << 1 << "h1" << "" << true;
    // Teach mode 1 with teacher type 1 gives the standing picture and the teacher info; type 2 in
    // mode 1 and mode 2 give the plain background.
    QTest::newRow("before, standing teacher") << "4" << 1 << 1 << "" << "liveStand" << false;
    QTest::newRow("before, tutor in teach mode 1") << "5" << 1 << 2 << "h2" << "background" << false;
    QTest::newRow("before, teach mode 2") << "5" << 2 << 1 << "" << "background" << false;
    // Status "7", the ended live: no picture, nothing played.
    QTest::newRow("ended") << "7" << 2 << 1 << "" << "" << false;
}

void TstLivePlayerFrame::startState()
{
    QFETCH(QString, status);
    QFETCH(int, teachMode);
    QFETCH(int, teacherType);
    QFETCH(QString, handUpId);
    QFETCH(QString, picture);
    QFETCH(bool, playing);

    SchoolLiveLesson::Options options;
    options.videoStatus = status;
    options.teachMode = teachMode;
    options.teacherType = teacherType;
    options.handUpId = handUpId;
    loadLesson(options);
    // Only text is converted: the status arrives as "6".
    QCOMPARE(lesson()->lesson_video_status, status.toInt());
    // The stored rate 2 makes the running row open the HD path; the stored sound 35 must reach
    // both the slider and the engine.
    ctx()->setRate(2);
    ctx()->setSound(35);

    FakeEngine engine;
    Stage stage(&engine);
    LivePlayerFrame *frame = stage.build();
    Ui_LivePlayerFrame *ui = frame->ui;

    // A loading movie exists only when the frame plays, and it is then running and shown.
    QCOMPARE(frame->m_pLoadingMovie != nullptr, playing);
    if (playing) {
        QVERIFY(!ui->videoLoading->isHidden());
        QVERIFY(frame->m_pLoadingMovie->m_movie->state() == QMovie::Running);
    }
    QCOMPARE(!ui->notesBtn->isHidden(), playing);
    QCOMPARE(!ui->widget_get_event->isHidden(), playing);
    QCOMPARE(engine.opens,
             playing ? QStringList{SchoolLiveLesson::url(m_server.baseUrl(), SchoolLiveLesson::hdPath())} : QStringList());
    // The expected style is the transparent background or a border image from the playres
    // resources, as "border-image: url(:/icon/playres/liveStand.png);".
    const QString style = picture.isEmpty() ? QStringLiteral("background:transparent;")
                                            : QStringLiteral("border-image: url(:/icon/playres/") + picture
                                                  + QStringLiteral(".png);");
    QCOMPARE(ui->player->styleSheet(), style);
    // The named picture must exist in the resources, not only in the style text.
    if (!picture.isEmpty())
        QVERIFY(QFile::exists(QStringLiteral(":/icon/playres/") + picture + QStringLiteral(".png")));

    QCOMPARE(ui->hand->property("hand_up_id").toString(), handUpId);
    // The hand widget is hidden exactly when the lesson has no hand-up id, and the hand-up is
    // never open at start.
    QCOMPARE(ui->handWidget->isHidden(), handUpId.isEmpty());
    QVERIFY(!frame->m_bHandUpOpen);
    QCOMPARE(ui->volumSlider->value(), 35);
    QVERIFY(engine.volumes.contains(35));
    // The flower count and teacher name come from the lesson the server serves.
    QCOMPARE(ui->flowerNum->text(), QStringLiteral("12"));
    QCOMPARE(ui->flowerNum_2->text(), QStringLiteral("12"));
    QCOMPARE(ui->teacherName_2->text(), QStringLiteral("王老师"));
    // The teacher info shows only for teach mode 1 with teacher type 1; every other row hides it.
    QCOMPARE(ui->widgetTechInfo->isHidden(), !(teachMode == 1 && teacherType == 1));
    QCOMPARE(frame->m_iTeachMode, teachMode);
    QCOMPARE(frame->m_iTeacherType, teacherType);
}

void TstLivePlayerFrame::effectResources_data()
{
    // body and status form the server's reply; stored is the sorted file list expected in the
    // effects folder; kept is the number of resources the frame keeps.
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<int>("kept");
    const QString base = m_server.baseUrl();
    // Each named resource brings a gif and a wav, so two names give four files and two kept
    // resources.
    QTest::newRow("two resources") << SchoolRecordedLesson::effectsBody(base, {"star", "flower"}) << 200
                                   << QStringList{"flower.gif", "flower.wav", "star.gif", "star.wav"} << 2;
    // The "../x" name yields no file in the effects folder, and the test also checks that no x.gif
    // appears in the program folder; only cloud is stored and kept.
    QTest::newRow("name leaving the folder")
        << SchoolRecordedLesson::effectsBody(base, {"../x", "cloud"}) << 200 << QStringList{"cloud.gif", "cloud.wav"}
        << 1;
    // Moon's audio address is changed to one without an extension: only its gif is stored, yet the
    // resource is still kept.
    QJsonObject noExtension = SchoolRecordedLesson::effectsBody(base, {"moon"});
    QJsonArray resources = noExtension.value(QStringLiteral("data")).toArray();
    QJsonObject moon = resources.at(0).toObject();
    moon.insert(QStringLiteral("audio_url"), base + QStringLiteral("/recorded/effects/praise"));
    resources[0] = moon;
    noExtension.insert(QStringLiteral("data"), resources);
    QTest::newRow("address without an extension") << noExtension << 200 << QStringList{"moon.gif"} << 1;
    // A body built over the program's static folder with file: and ftp: addresses; the row expects
    // sun.gif and sun.wav stored and two resources kept.
    QTest::newRow("file: and ftp: addresses")
        << SchoolRecordedLesson::nonWebEffectsBody(base, QDir(m_programDir).filePath(QStringLiteral("static"))) << 200
        << QStringList{"sun.gif", "sun.wav"} << 2;
    // An error status or a data field that is no array stores nothing and keeps nothing.
    QTest::newRow("status 500") << QJsonObject{{"status_code", 500}, {"message", "boom"}} << 500 << QStringList{}
                                << 0;
    QTest::newRow("data not an array") << QJsonObject{{"status_code", 200}, {"data", QJsonObject{{"a", 1}}}} << 200
                                       << QStringList{} << 0;
}

void TstLivePlayerFrame::effectResources()
{
    QFETCH(QJsonObject, body);
    QFETCH(int, status);
    QFETCH(QStringList, stored);
    QFETCH(int, kept);
    // The folder is emptied and made again and any stale x.gif removed, so the file checks below
    // see only this row's work.
    QDir effectsDir(ctx()->m_effectsDir);
    effectsDir.removeRecursively();
    QDir().mkpath(ctx()->m_effectsDir);
    QFile::remove(QDir(m_programDir).filePath(QStringLiteral("x.gif")));
    m_server.setRoute(SchoolRoute::json(QStringLiteral("/api/video/specialEffects"), body, status));

    FakeEngine engine;
    Stage stage(&engine);
    // The log size is taken before building, so the wait below matches only the line written for
    // this reply.
    const qint64 logStart = kavolo::test::logSize();
    LivePlayerFrame *frame = stage.build();
    QVERIFY(m_server.waitForRequest(QStringLiteral("/api/video/specialEffects")));
    if (stored.isEmpty()) {
        // The reply has been handled.
        QVERIFY(kavolo::test::waitForLog(logStart, "远程资源信息:"));
        QVERIFY(kavolo::test::flushPostedEvents());
        QVERIFY(frame->m_vecEffects.isEmpty());
    } else {
        for (const QString &name : qAsConst(stored))
            QTRY_VERIFY2_WITH_TIMEOUT(effectsDir.exists(name), qPrintable(name), 20000);
        QTRY_COMPARE(frame->m_vecEffects.size(), kept);
    }
    QStringList present = effectsDir.entryList(QDir::Files);
    present.sort();
    // The folder must hold exactly the expected files, nothing more.
    QCOMPARE(present, stored);
    QVERIFY(!QFile::exists(QDir(m_programDir).filePath(QStringLiteral("x.gif"))));

    // A failing reply leaves a list filled before as it is.
    if (stored.isEmpty()) {
        // The slot is called by name on the same thread with the same failing body, so it runs at
        // once; a list of two entries must come out unchanged.
        frame->m_vecEffects = {zorv::QEffectResource{"a", "", "", "", ""},
                               zorv::QEffectResource{"b", "", "", "", ""}};
        const QByteArray reply = QJsonDocument(body).toJson();
        QMetaObject::invokeMethod(frame, "SltRemoteSource", Q_ARG(QByteArray, reply), Q_ARG(int, 0), Q_ARG(int, 0));
        QCOMPARE(frame->m_vecEffects.size(), 2);
        QCOMPARE(frame->m_vecEffects.at(0).uuid, QStringLiteral("a"));
    }
}

// The newest built frame is the current one, and deleting it clears the pointer rather than
// restoring an older frame.
void TstLivePlayerFrame::currentFrame()
{
    FakeEngine engine;
    // Starts with no current frame, so a frame left over from an earlier test fails here.
    QVERIFY(!LivePlayerFrame::s_pCurrent);
    auto older = std::make_unique<Stage>(&engine);
    older->build();
    QCOMPARE(LivePlayerFrame::s_pCurrent, older->frame.data());
    auto newer = std::make_unique<Stage>(&engine);
    newer->build();
    QCOMPARE(LivePlayerFrame::s_pCurrent, newer->frame.data());

    // The older frame leaves the newer one current.
    older.reset();
    QCOMPARE(LivePlayerFrame::s_pCurrent, newer->frame.data());
    newer.reset();
    QVERIFY(!LivePlayerFrame::s_pCurrent);
}

void TstLivePlayerFrame::chatPictureDownload()
{
    FakeEngine engine;
    Stage stage(&engine);
    LivePlayerFrame *frame = stage.build();
    for (int i = 0; i < 2; ++i) {
        // Two records with only an address; nothing is loaded yet.
        auto *item = new PictureItem;
        item->url = QStringLiteral("http://127.0.0.1/chat/%1.png").arg(i);
        frame->m_vecChatImgs.append(item);
    }
    frame->m_picViewer.setPixmapList(frame->m_vecChatImgs);
    QCOMPARE(frame->m_picViewer.currentIndex(), 0);
    // Calls the download slot by name on the same thread, so its result can be checked on the next
    // line.
    auto download = [frame](const QByteArray &bytes, int isErr, int index) {
        QMetaObject::invokeMethod(frame, "SltDownloadChatImg", Q_ARG(QByteArray, bytes), Q_ARG(int, isErr),
                                  Q_ARG(int, index));
    };
    // The viewer's picture label may be absent, so its pixel check only runs when it is found.
    auto *label = frame->m_picViewer.findChild<QLabel *>(QStringLiteral("labelPicture"));

    // Errors and positions outside the list change nothing.
    download(pngBytes(Qt::red), 400, 0);
    download(pngBytes(Qt::red), 0, 2);
    download(pngBytes(Qt::red), 0, -1);
    QVERIFY(!frame->m_vecChatImgs.at(0)->loaded);
    QVERIFY(!frame->m_vecChatImgs.at(0)->picture);

    // A picture the viewer does not show is stored quietly.
    download(pngBytes(Qt::blue), 0, 1);
    QVERIFY(frame->m_vecChatImgs.at(1)->loaded);
    QVERIFY(frame->m_vecChatImgs.at(1)->picture && !frame->m_vecChatImgs.at(1)->picture->isNull());
    QCOMPARE(frame->m_picViewer.currentIndex(), 0);

    // The shown one is shown again; a second download replaces the first.
    download(pngBytes(Qt::red), 0, 0);
    download(pngBytes(Qt::green), 0, 0);
    QVERIFY(frame->m_vecChatImgs.at(0)->loaded);
    QCOMPARE(frame->m_vecChatImgs.at(0)->picture->toImage().pixelColor(5, 5), QColor(Qt::green));
    if (label) {
        QVERIFY(!label->pixmap(Qt::ReturnByValue).isNull());
        // The label's centre pixel is green as well, so the shown record was painted again.
        QCOMPARE(label->pixmap(Qt::ReturnByValue).toImage().pixelColor(label->pixmap(Qt::ReturnByValue).width() / 2,
                                                                        label->pixmap(Qt::ReturnByValue).height() / 2),
                 QColor(Qt::green));
    }

    // Bytes that are no picture still mark the record loaded.
    download(QByteArray("not a picture"), 0, 1);
    QVERIFY(frame->m_vecChatImgs.at(1)->loaded);
}

void TstLivePlayerFrame::chatPicturesAtDestruction()
{
    FakeEngine engine;
    auto stage = std::make_unique<Stage>(&engine);
    LivePlayerFrame *frame = stage->build();
    // Three records, each with a decoded picture and marked loaded, so the viewer has something to
    // paint.
    for (int i = 0; i < 3; ++i) {
        auto *item = new PictureItem;
        item->url = QStringLiteral("http://127.0.0.1/chat/%1.png").arg(i);
        item->picture = new QPixmap(QPixmap::fromImage(QImage::fromData(pngBytes(Qt::yellow))));
        item->loaded = true;
        frame->m_vecChatImgs.append(item);
    }
    frame->m_picViewer.setPixmapList(frame->m_vecChatImgs);
    // The viewer shows the middle record and is on screen when the frame is deleted.
    QVERIFY(frame->m_picViewer.showPixmap(1));
    frame->m_picViewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame->m_picViewer));
    // The viewer is still showing a chat picture when the frame goes; it must
    // not paint from freed records (the sanitizer build reports it if so).
    stage.reset();
    // The viewer's pending paints and deletions have run.
    QVERIFY(kavolo::test::flushPostedEvents());
    // Deleting the frame also cleared the current-frame pointer.
    QVERIFY(!LivePlayerFrame::s_pCurrent);
}

void TstLivePlayerFrame::endDialog()
{
    // A dialog on its own, with no frame; its fixed size, its flags and its title are checked
    // first.
    LiveEndDialog dialog;
    QCOMPARE(dialog.size(), QSize(654, 328));
    QVERIFY(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Vantrel"));
    // At first the report is not ready and only the no-look button is visible.
    QVERIFY(!dialog.m_bReportReady);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.ui->btnNoLook->isVisible());
    QVERIFY(!dialog.ui->btnLookat->isVisible());
    QVERIFY(!dialog.ui->btnClose->isVisible());
    QCOMPARE(dialog.ui->labLiveEnd->text(), QStringLiteral("直播已结束"));
    QCOMPARE(dialog.ui->labReport->text(), QStringLiteral("点击查看【学习报告】"));

    // The report has arrived: the frame swaps the buttons.
    dialog.ui->btnLookat->show();
    dialog.ui->btnNoLook->hide();
    QVERIFY(kavolo::test::saveScreenshot(&dialog, QStringLiteral("liveframe_enddialog")));
    // One click on the look button emits SinLookReport once, marks the report ready, shows the
    // close button and hides the dialog.
    QSignalSpy look(&dialog, &LiveEndDialog::SinLookReport);
    QTest::mouseClick(dialog.ui->btnLookat, Qt::LeftButton);
    QCOMPARE(look.count(), 1);
    QVERIFY(dialog.m_bReportReady);
    QVERIFY(!dialog.ui->btnClose->isHidden());
    QVERIFY(dialog.isHidden());

    // Shown again after the report window: a further click emits once more;
    // the close button closes it.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(dialog.ui->btnLookat, Qt::LeftButton);
    QCOMPARE(look.count(), 2);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(dialog.ui->btnClose, Qt::LeftButton);
    QVERIFY(dialog.isHidden());
    // The close button hides the dialog without emitting SinLookReport, so the count stays at 2.
    QCOMPARE(look.count(), 2);
}

void TstLivePlayerFrame::endDialogCentredOnFrame()
{
    FakeEngine engine;
    Stage stage(&engine);
    // The host is moved off the origin so a dialog placed at a default spot would not pass.
    stage.host->move(100, 50);
    stage.host->show();
    LivePlayerFrame *frame = stage.build();
    QVERIFY(QTest::qWaitForWindowExposed(stage.host.data()));
    QVERIFY(frame->m_endDialog.isHidden());
    frame->showEndDialog();
    QVERIFY(QTest::qWaitForWindowExposed(&frame->m_endDialog));
    // Both centres are global; up to 4 pixels of combined x and y drift pass, so a frame centre at
    // (500,400) with the dialog's at (502,401) passes.
    const QPoint frameCentre = frame->mapToGlobal(frame->rect().center());
    const QPoint dialogCentre = frame->m_endDialog.frameGeometry().center();
    QVERIFY2((frameCentre - dialogCentre).manhattanLength() <= 4,
             qPrintable(QStringLiteral("%1,%2 vs %3,%4")
                            .arg(frameCentre.x())
                            .arg(frameCentre.y())
                            .arg(dialogCentre.x())
                            .arg(dialogCentre.y())));
}

void TstLivePlayerFrame::screenshots()
{
    // The library engine plays the live clip in the frame's host, with the
    // chat page on the right.
    Stage stage(Stage::Engine::Library);
    stage.host->resize(1600, 900);
    stage.host->show();
    LivePlayerFrame *frame = stage.build();
    zorv::QPlayerBase *engine = stage.player.m_curPlayer;
    // Waits up to a minute until the engine plays and its position has passed 1000.
    QTRY_VERIFY_WITH_TIMEOUT(engine->isPlaying() && engine->position() > 1000, 60000);
    // The engine plays the HD path of the live clip on the local server.
    QCOMPARE(engine->url(), SchoolLiveLesson::url(m_server.baseUrl(), SchoolLiveLesson::hdPath()));
    auto *view = frame->findChild<QCefWebView *>();
    // The chat page has loaded and asked the server for its script.
    QTRY_VERIFY_WITH_TIMEOUT(view->hasLoadedPage(), 30000);
    QVERIFY(m_server.waitForRequest(QStringLiteral("/pages/school.js"), 30000));
    // The clip goes on playing after the chat page came in.
    const qint64 pageAt = engine->position();
    QTRY_VERIFY_WITH_TIMEOUT(engine->position() > pageAt + 1000, 60000);
    // Pending paints run before the host is saved as a picture.
    QVERIFY(kavolo::test::flushPostedEvents());
    QVERIFY(kavolo::test::saveScreenshot(stage.host.data(), QStringLiteral("liveframe_playing")));
}

// Builds the test program's main for this class.
KAVOLO_PAGE_VIEW_TEST_MAIN(TstLivePlayerFrame)
#include "tst_liveplayerframe.moc"
