// The live-lesson frame's notes and snapshots, the chat-picture list, the
// review check with the end of the lesson and leaving, the hand-up and the
// latest-question fetch, against the local school server with its object
// storage stand-in and the chat page as a stand-in school page. Room actions
// go through the page dispatcher as the chat page sends them; data that is no
// object (the dispatcher never forwards it) is handed to the slots.
#include "cefview/qcefwebview.h"
#include "classroom/review.h"
#include "common/notedialog.h"
#include "context/servercontext.h"
#include "entity/qlessoninfoent.h"
#include "entity/qlivedata.h"
#include "home/homewidget.h"
#include "include/proinclude/qhttpclient.h"
#include "lesson/frame/qpublicplayer.h"
#include "live/liveplayerframe.h"
#include "livestage.h"
#include "pageviewmain.h"
#include "schoolserver/ossstandin.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoollivelesson.h"
#include "schoolserver/schoolrecordedlesson.h"
#include "schoolserver/schoolserver.h"
#include "testsupport.h"
#include "ui_liveplayerframe.h"
#include "webbridge/jsmessagelistenerimpl.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>

using kavolo::test::ctx;
using kavolo::test::lesson;
using kavolo::test::requestsLeft;
using kavolo::test::logSince;
using kavolo::test::logSize;
using kavolo::test::OssStandIn;
using kavolo::test::SchoolConf;
using kavolo::test::SchoolLiveLesson;
using kavolo::test::SchoolReply;
using kavolo::test::SchoolRequest;
using kavolo::test::SchoolRoute;
using kavolo::test::SchoolServer;
using zorv::LivePlayerFrame;
using zorv::ServerContext;

namespace {

const QString kToken = QStringLiteral("login-token-notes");
const QString kBucket = QStringLiteral("live-notes");
const QString kKeyId = QStringLiteral("STS.live-key");
const QString kKeySecret = QStringLiteral("live-key-secret-43");
const QString kSecurityToken = QStringLiteral("live-security-token-43");

// Takes the configured address stored under `key` and keeps only its path, so routes and request
// lookups match by path whatever host the configuration names.
QString confPath(const char *key)
{
    return QUrl(ctx()->confValue(QString::fromLatin1(key))).path();
}

// Wraps `data` in the success envelope the school replies use: status_code 200, message "ok", and
// the payload under "data".
QJsonObject ok(const QJsonObject &data)
{
    return QJsonObject{{QStringLiteral("status_code"), 200}, {QStringLiteral("message"), QStringLiteral("ok")},
                       {QStringLiteral("data"), data}};
}

// A reply whose body says status 500 over a good transport.
QJsonObject refused(const QString &message = QStringLiteral("refused"))
{
    // The message is kept per caller because questionFetch expects the frame to show it as the
    // toast text.
    return QJsonObject{{QStringLiteral("status_code"), 500}, {QStringLiteral("message"), message}};
}

// Object data goes through the dispatcher; anything else straight to the slot.
void deliver(LivePlayerFrame *frame, const char *slot, const QString &action, const QJsonValue &data)
{
    // Object data becomes a room message that goes through the dispatcher's `onMessage`, which is
    // the same path the chat page's messages take.
    if (data.isObject()) {
        zorv::JsMessageListenerImpl::instance()->onMessage(SchoolLiveLesson::roomMessage(action, data));
        return;
    }
    // QVERIFY inside this void helper returns only from `deliver`, so a slot that cannot be
    // invoked is recorded as a failure while the calling test goes on. The slot's bool result is
    // not checked.
    bool result = false;
    QVERIFY(QMetaObject::invokeMethod(frame, slot, Q_RETURN_ARG(bool, result), Q_ARG(QJsonValue, data)));
}

// Compares the rendered icon with the resource image, pixel for pixel, at the button's own icon
// size. The check therefore holds however the icon was set.
bool showsIcon(QPushButton *button, const QString &name)
{
    return kavolo::test::iconImage(button, button->iconSize())
           == kavolo::test::resourceImage(name, button->iconSize());
}

// One colour over the whole picture lets a test tell which picture the engine double delivered by
// reading any single pixel of the saved or uploaded snapshot.
QPixmap solidPicture(int width, int height, const QColor &colour)
{
    QPixmap picture(width, height);
    picture.fill(colour);
    return picture;
}

// Parses each text the forum page sent back to the school and keeps those whose "oper" equals
// `oper`, in the order received. A text that is not JSON parses to an empty object, whose oper is
// empty, so it never matches a non-empty oper.
QList<QJsonObject> forumMessages(const SchoolServer &server, const QString &oper)
{
    QList<QJsonObject> found;
    for (const QString &text : SchoolLiveLesson::forumReceived(server)) {
        const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
        if (message.value(QStringLiteral("oper")).toString() == oper)
            found.append(message);
    }
    return found;
}

// Proof that what the frame handed the forum page before the call has reached the page: a marker
// text handed to it afterwards has come back from the page. Until the page's script has run, a
// text handed to it is lost, so the marker is handed again each second.
bool forumCaughtUp(LivePlayerFrame *frame, const SchoolServer &server, const QString &marker)
{
    // The marker is sent as compact JSON `{"oper": marker}`, so forumMessages finds it under that
    // oper.
    const QString text =
        QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("oper"), marker}}).toJson(QJsonDocument::Compact));
    // `sendJsonToWeb` is repeated every 1000 ms until the marker appears among the forum texts.
    // The whole wait is given up after 30000 ms, and the result is false in that case.
    return server.resendUntil([&] { frame->m_pForumView->sendJsonToWeb(text); },
                              [&] { return !forumMessages(server, marker).isEmpty(); }, 1000, 30000);
}

// One lesson window's worth: the facade with the engine double and a host
// holding the frame.
using Stage = kavolo::test::LiveStage;

// Answers every lesson review that opens modally with `button` and counts
// them; `meanwhile` runs while a review is open, before the answer.
class ReviewAnswerer : public QObject
{
public:
    // Defaults to the cancel button, so a review is dismissed without being submitted unless a
    // test names another button.
    explicit ReviewAnswerer(const QString &button = QStringLiteral("CancelMsgBtn"))
        : m_button(button)
    {
        // Polls every 50 ms because the review runs modally in its own event loop. The timer keeps
        // firing inside that loop, so the answer arrives while the frame's call is still blocked
        // in the review.
        connect(&m_poll, &QTimer::timeout, this, [this] {
            auto *review = qobject_cast<zorv::Review *>(QApplication::activeModalWidget());
            // Remembering the last review answered keeps it from being counted or clicked twice
            // while its close is still pending. Because the pointer is guarded, a later review
            // counts anew even if it takes the freed address.
            if (!review || review == m_answered)
                return;
            m_answered = review;
            ++reviews;
            // `meanwhile` runs before the click, so it sees the frame's state while the review is
            // still open.
            if (meanwhile)
                meanwhile(review);
            // The button is found by object name. If the review has no child of that name, nothing
            // is clicked and the review stays open.
            if (auto *button = review->findChild<QPushButton *>(m_button))
                QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        });
        m_poll.start(50);
    }

    // Number of distinct reviews answered since this answerer was made.
    int reviews = 0;
    std::function<void(zorv::Review *)> meanwhile;

private:
    QString m_button;
    QTimer m_poll;
    QPointer<zorv::Review> m_answered;
};

} // namespace

// QtTest runs each private slot as a test, once per `_data` row where there is one, and runs
// `init` before each of them.
class TstLiveNotes : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void snapshot_data();
    void snapshot();
    void snapshotCredentialsRefused();
    void notesButton();

    void chatPictureList();

    void reviewOnLeaving_data();
    void reviewOnLeaving();
    void leavingRunsReviewFirst_data();
    void leavingRunsReviewFirst();
    void reviewAtLiveEnd_data();
    void reviewAtLiveEnd();
    void frameGoneDuringReview();

    void raiseHand();
    void raiseHandFails_data();
    void raiseHandFails();
    void handUpSendsNothing_data();
    void handUpSendsNothing();

    void questionFetch_data();
    void questionFetch();

    void secretsStayOutOfTheLog();

private:
    void waitForForum(LivePlayerFrame *frame);
    void setReviewCheck(const QJsonObject &reply);

    // One school server for the whole suite; `init` resets it before each test.
    SchoolServer m_server;
    // Created once. Its upload and credentials routes are set again in each `init`, after the
    // server reset.
    std::unique_ptr<OssStandIn> m_storage;
};

void TstLiveNotes::initTestCase()
{
    // The lesson context is started once with the login token that secretsStayOutOfTheLog later
    // looks for in the log.
    QVERIFY(kavolo::test::startLessonContext(m_server, kToken));
    m_storage = std::make_unique<OssStandIn>(kBucket, kKeyId, kKeySecret, kSecurityToken);
}

void TstLiveNotes::init()
{
    // The reset comes first so that the routes set after it belong to this test alone. A later
    // `setRoute` for the same path takes the place of these routes; snapshotCredentialsRefused
    // relies on that for the credentials route.
    m_server.reset();
    kavolo::test::resetLiveTest(m_server, SchoolLiveLesson::forumName());
    m_server.setRoute(m_storage->route());
    m_server.setRoute(m_storage->secretRoute(confPath("OssSecret"), m_server.baseUrl()));
    // Loads the default live lesson. Tests that need other lesson options load again with them
    // before building the stage.
    kavolo::test::loadLiveLesson(m_server);
}

void TstLiveNotes::waitForForum(LivePlayerFrame *frame)
{
    QCefWebView *view = frame->m_pForumView;
    QVERIFY(view);
    // Waits up to 30 s for three things in turn: the page has loaded, the page's script was
    // fetched, and the script echoes text back.
    QTRY_VERIFY_WITH_TIMEOUT(view->hasLoadedPage(), 30000);
    // Loading alone does not prove the script was fetched, so this waits for the script's own
    // request.
    QVERIFY(m_server.waitForRequest(QStringLiteral("/pages/school.js"), 30000));
    // The page's script runs: a text handed to it comes back.
    QVERIFY(forumCaughtUp(frame, m_server, QStringLiteral("forum-ready")));
}

void TstLiveNotes::setReviewCheck(const QJsonObject &reply)
{
    // The frame asks this route at build and again at the live end, so a test can swap the reply
    // between the two asks.
    m_server.setRoute(SchoolRoute::json(confPath("checkIsShowComment"), reply));
}

void TstLiveNotes::snapshot_data()
{
    // How the teaching mode and the teacher on the stream decide the snapshot's width.
    QTest::addColumn<int>("teachMode");
    QTest::addColumn<int>("teacherType");
    QTest::addColumn<int>("width");
    // The engine delivers 1000×562 in every row. The first two rows expect the saved file to be
    // 810×562, read at (405, 281). The standing main teacher keeps the full 1000×562, read at
    // (500, 281).
    QTest::newRow("teach mode 2") << 2 << 1 << 810;
    QTest::newRow("tutor on the stream") << 1 << 2 << 810;
    QTest::newRow("standing main teacher") << 1 << 1 << 1000;
}

void TstLiveNotes::snapshot()
{
    QFETCH(int, teachMode);
    QFETCH(int, teacherType);
    QFETCH(int, width);
    SchoolLiveLesson::Options options;
    options.teachMode = teachMode;
    options.teacherType = teacherType;
    // Reloaded with this row's options, replacing the default lesson that `init` loaded, before
    // the frame is built.
    kavolo::test::loadLiveLesson(m_server, options);
    Stage stage;
    // The engine picture is set before the build so the frame has a picture from the start.
    stage.engine.picture = solidPicture(1000, 562, Qt::red);
    LivePlayerFrame *frame = stage.build();
    waitForForum(frame);
    const QString file = QDir(ServerContext::programDir()).filePath(QStringLiteral("Snapshot/snapshot.png"));
    // Counted before the rounds, so each round's upload shows up as one more stored object.
    const int stored = m_storage->objects().size();

    // Two rounds with different colours show that the second snapshot replaces the saved file and
    // adds a second upload, instead of reusing the first one.
    for (const QColor &colour : {QColor(Qt::red), QColor(Qt::blue)}) {
        // Cleared so that the credentials request found below is this round's own.
        m_server.clearRequests();
        stage.engine.picture = solidPicture(1000, 562, colour);
        // The icon is set to the disabled one first, so the later check for "note" proves that the
        // result turned it back.
        zorv::QPublicPlayer::setThemeButtonIcon(stage.ui()->notesBtn, QStringLiteral("note-disable"));
        // Emitted as the dispatcher would emit it for the page's snapshot request.
        emit zorv::JsMessageListenerImpl::instance()->signalSnapshot();

        // Saved at once, replacing the last one.
        const QImage saved(file);
        QCOMPARE(saved.size(), QSize(width, 562));
        // 281 is half of 562, and `width / 2` is the middle column, so this is the centre pixel of
        // the saved picture.
        QCOMPARE(saved.pixelColor(width / 2, 281), colour);

        const auto credentials = m_server.waitForRequest(confPath("OssSecret"));
        QVERIFY(credentials);
        // The credentials are fetched by a bare GET that carries no query.
        QCOMPARE(credentials->method, QByteArray("GET"));
        QVERIFY(credentials->query.isEmpty());
        QVERIFY(m_server.waitFor([&] { return !forumMessages(m_server, QStringLiteral("screenshot")).isEmpty(); },
                                 20000));
        const QList<QJsonObject> results = forumMessages(m_server, QStringLiteral("screenshot"));
        QCOMPARE(results.size(), 1);
        const QVector<kavolo::test::OssStoredObject> objects = m_storage->objects();
        // The red round adds one object and the blue round a second one: stored + 1, then stored +
        // 2.
        QCOMPARE(objects.size(), stored + (colour == Qt::red ? 1 : 2));
        QCOMPARE(QImage::fromData(objects.last().body).pixelColor(width / 2, 281), colour);
        // The address exactly as the uploader reports it.
        const QString fileUrl =
            QStringLiteral(" https://%1.%2/%3 ").arg(kBucket, m_server.baseUrl(), objects.last().key);
        QCOMPARE(results.first(), (QJsonObject{{QStringLiteral("oper"), QStringLiteral("screenshot")},
                                               {QStringLiteral("succeed"), true},
                                               {QStringLiteral("time"), 0},
                                               {QStringLiteral("file_url"), fileUrl}}));
        QVERIFY(showsIcon(stage.ui()->notesBtn, QStringLiteral("note")));
    }
}

void TstLiveNotes::snapshotCredentialsRefused()
{
    // The credentials route answers HTTP 500 with an empty message. The upload then cannot start,
    // and the page must still get a result.
    m_server.setRoute(SchoolRoute::json(confPath("OssSecret"), refused(QString()), 500));
    Stage stage;
    stage.engine.picture = solidPicture(1000, 562, Qt::green);
    LivePlayerFrame *frame = stage.build();
    waitForForum(frame);
    const int stored = m_storage->objects().size();
    zorv::QPublicPlayer::setThemeButtonIcon(stage.ui()->notesBtn, QStringLiteral("note-disable"));

    emit zorv::JsMessageListenerImpl::instance()->signalSnapshot();
    QVERIFY(m_server.waitFor([&] { return !forumMessages(m_server, QStringLiteral("screenshot")).isEmpty(); }, 20000));
    // A failed snapshot still reports to the page, with succeed false and an empty file_url.
    QCOMPARE(forumMessages(m_server, QStringLiteral("screenshot")).first(),
             (QJsonObject{{QStringLiteral("oper"), QStringLiteral("screenshot")},
                          {QStringLiteral("succeed"), false},
                          {QStringLiteral("time"), 0},
                          {QStringLiteral("file_url"), QString()}}));
    // Nothing was uploaded.
    QCOMPARE(m_storage->objects().size(), stored);
    QVERIFY(showsIcon(stage.ui()->notesBtn, QStringLiteral("note")));
}

void TstLiveNotes::notesButton()
{
    Stage stage;
    stage.engine.picture = solidPicture(1000, 562, Qt::yellow);
    LivePlayerFrame *frame = stage.build();
    waitForForum(frame);
    QPushButton *notes = stage.ui()->notesBtn;
    // Waits up to 20 s until at least `rounds` screenshot results have reached the page.
    const auto oneRoundDone = [&](int rounds) {
        return m_server.waitFor(
            [&] { return forumMessages(m_server, QStringLiteral("screenshot")).size() >= rounds; }, 20000);
    };

    // Two clicks in a row: the second lands while the button is disabled by the first.
    notes->click();
    notes->click();
    QVERIFY(showsIcon(notes, QStringLiteral("note-disable")));
    QVERIFY(oneRoundDone(1));
    // The result turns the icon back; the button stays shut until the page's
    // "NoteOver".
    QVERIFY(showsIcon(notes, QStringLiteral("note")));
    notes->click();
    // Whatever that click handed the page or asked the server for has arrived by now.
    QVERIFY(forumCaughtUp(frame, m_server, QStringLiteral("after-shut-click")));
    // `requestsLeft` waits for a request the frame sends after the click. Any request the click
    // itself started has therefore reached the server before the counts below are taken.
    QVERIFY(requestsLeft(frame, m_server));
    // By here one to-notes text, one credentials request and one screenshot result exist. So
    // neither the second quick click nor the click while shut started another round.
    QCOMPARE(forumMessages(m_server, QStringLiteral("to-notes")),
             (QList<QJsonObject>{QJsonObject{{QStringLiteral("oper"), QStringLiteral("to-notes")}}}));
    QCOMPARE(m_server.requests(confPath("OssSecret")).size(), 1);
    QCOMPARE(forumMessages(m_server, QStringLiteral("screenshot")).size(), 1);

    // NoteOver comes as raw dispatcher text with empty data and opens the button again. The next
    // click then starts a second full round.
    zorv::JsMessageListenerImpl::instance()->onMessage(QStringLiteral(R"({"oper":"NoteOver","data":""})"));
    notes->click();
    QVERIFY(showsIcon(notes, QStringLiteral("note-disable")));
    QVERIFY(oneRoundDone(2));
    QCOMPARE(forumMessages(m_server, QStringLiteral("to-notes")).size(), 2);
    QCOMPARE(m_server.requests(confPath("OssSecret")).size(), 2);
}

void TstLiveNotes::chatPictureList()
{
    const QString first = m_server.url(QStringLiteral("/chat/first.png"));
    const QString second = m_server.url(QStringLiteral("/chat/second.png"));
    // A small PNG served for both chat picture paths, so a preview download succeeds.
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    for (const QString &path : {QStringLiteral("/chat/first.png"), QStringLiteral("/chat/second.png")})
        m_server.setRoute(SchoolRoute{"GET", path, false, SchoolReply::text(png, "image/png"), {}});
    // One text message and two pictures. The picture type is given once as a number and once as a
    // string, and both must count as pictures. The text message must be left out.
    const QJsonArray messages{
        QJsonObject{{QStringLiteral("message_type"), 1}, {QStringLiteral("message"), QStringLiteral("你好")}},
        QJsonObject{{QStringLiteral("message_type"), 2}, {QStringLiteral("message"), first}},
        QJsonObject{{QStringLiteral("message_type"), QStringLiteral("2")}, {QStringLiteral("message"), second}}};
    const QString listPath = confPath("getChatImg");
    m_server.setRoute(SchoolRoute::json(listPath, QJsonObject{{QStringLiteral("status_code"), 200},
                                                              {QStringLiteral("data"), messages}}));

    Stage stage;
    LivePlayerFrame *frame = stage.build();
    // The list holds the two pictures, newest first: the second message's picture is at index 0.
    QTRY_COMPARE_WITH_TIMEOUT(frame->m_vecChatImgs.size(), 2, 10000);
    QCOMPARE(frame->m_vecChatImgs.at(0)->url, second);
    QCOMPARE(frame->m_vecChatImgs.at(1)->url, first);
    // The viewer holds the list: a preview downloads and shows from it.
    QMetaObject::invokeMethod(frame, "handlePreview", Q_ARG(QString, second));
    QTRY_VERIFY_WITH_TIMEOUT(frame->m_vecChatImgs.at(0)->loaded, 10000);
    QVERIFY(frame->m_picViewer.showPixmap(0));
    // The pointers are copied so the check below can prove the same records were kept, not
    // rebuilt.
    const QVector<PictureItem *> kept = frame->m_vecChatImgs;

    // A transport failure leaves the list as it is.
    m_server.clearRequests();
    // The server closes the connection with no reply, which is a transport failure.
    SchoolRoute dropped = SchoolRoute::json(listPath, QJsonObject());
    dropped.reply.failure = SchoolReply::Failure::Close;
    m_server.setRoute(dropped);
    QSignalSpy replies(frame->m_pClient, &zorv::QHttpClient::SigChatImg);
    frame->getChatImg();
    QTRY_VERIFY_WITH_TIMEOUT(!replies.isEmpty(), 10000);
    // The client reports the transport failure with code 400 in the signal's second argument.
    QCOMPARE(replies.first().at(1).toInt(), 400);
    QCOMPARE(frame->m_vecChatImgs, kept);
    QVERIFY(frame->m_picViewer.showPixmap(0));

    // A refusal empties it; the viewer lets go of the old records first.
    replies.clear();
    m_server.setRoute(SchoolRoute::json(listPath, refused()));
    frame->getChatImg();
    QTRY_VERIFY_WITH_TIMEOUT(!replies.isEmpty(), 10000);
    // The viewer cannot show index 0 any more, so it no longer holds the freed records.
    QTRY_VERIFY(frame->m_vecChatImgs.isEmpty());
    QVERIFY(!frame->m_picViewer.showPixmap(0));
}

// Each row sets is_show, has_assistant_teacher, teaching_stage, whether a main-teacher notice
// arrives, and the streaming teacher_type, and then gives the expected IsCommentCheck.
void TstLiveNotes::reviewOnLeaving_data()
{
    QTest::addColumn<QString>("isShow");
    QTest::addColumn<QString>("hasAssistant");
    QTest::addColumn<QString>("stage");
    QTest::addColumn<bool>("notice");
    QTest::addColumn<int>("teacherType");
    QTest::addColumn<bool>("review");
    // The rows bear out this rule. A review needs is_show "1". With has_assistant "2" that is
    // enough. With "1", a tutor must be streaming (type 2) and either the stage is "2" or the main
    // teacher's notice arrived. For example, "1, no tutor stage" has stage "1" and no notice, so
    // it gives false.
    QTest::newRow("offered, has_assistant 2") << "1" << "2" << "" << false << 1 << true;
    QTest::newRow("not offered") << "0" << "2" << "2" << true << 2 << false;
    QTest::newRow("1, tutor stage, tutor streaming") << "1" << "1" << "2" << false << 2 << true;
    QTest::newRow("1, main teacher's notice, tutor streaming") << "1" << "1" << "" << true << 2 << true;
    QTest::newRow("1, tutor stage, main teacher streaming") << "1" << "1" << "2" << false << 1 << false;
    QTest::newRow("1, no tutor stage") << "1" << "1" << "1" << false << 2 << false;
    QTest::newRow("other has_assistant") << "1" << "3" << "2" << true << 2 << false;
}

void TstLiveNotes::reviewOnLeaving()
{
    QFETCH(QString, isShow);
    QFETCH(QString, hasAssistant);
    QFETCH(QString, stage);
    QFETCH(bool, notice);
    QFETCH(int, teacherType);
    QFETCH(bool, review);
    // The check, has_assistant and stage are set before the build, because the frame asks the
    // check when it is built.
    setReviewCheck(ok(QJsonObject{{QStringLiteral("is_show"), isShow}}));
    lesson()->has_assistant_teacher = hasAssistant;
    lesson()->live_data->teaching_stage = stage;
    Stage frames;
    LivePlayerFrame *frame = frames.build();
    QSignalSpy checked(frame->m_pClient, &zorv::QHttpClient::SigCheckReview);
    // The first review check has been answered.
    QTRY_COMPARE_WITH_TIMEOUT(checked.size(), 1, 10000);
    QCOMPARE(frame->m_bCommentOffered, isShow == QLatin1String("1"));
    if (notice) {
        // Another stage notice does not count.
        deliver(frame, "handleLiveNotice", QStringLiteral("live_notice"),
                QJsonObject{{QStringLiteral("teacher_type"), QStringLiteral("2")}, {QStringLiteral("type"), QStringLiteral("2")}});
        QVERIFY(!frame->m_bNoticeReceived);
        deliver(frame, "handleLiveNotice", QStringLiteral("live_notice"),
                QJsonObject{{QStringLiteral("teacher_type"), QStringLiteral("1")}, {QStringLiteral("type"), QStringLiteral("2")}});
    }
    // The teacher on the stream is changed only now, just before the check, so IsCommentCheck
    // reads it at the moment it is called.
    lesson()->live_data->teacher_type = teacherType;
    QCOMPARE(frame->IsCommentCheck(), review);
}

void TstLiveNotes::leavingRunsReviewFirst_data()
{
    QTest::addColumn<QString>("isShow");
    QTest::addColumn<int>("reviews");
    QTest::newRow("offered") << "1" << 1;
    QTest::newRow("not offered") << "0" << 0;
}

void TstLiveNotes::leavingRunsReviewFirst()
{
    QFETCH(QString, isShow);
    QFETCH(int, reviews);
    // With has_assistant "2", the rows show that is_show alone decides whether the review opens on
    // leaving.
    setReviewCheck(ok(QJsonObject{{QStringLiteral("is_show"), isShow}}));
    lesson()->has_assistant_teacher = QStringLiteral("2");
    Stage stage;
    LivePlayerFrame *frame = stage.build();
    QSignalSpy checked(frame->m_pClient, &zorv::QHttpClient::SigCheckReview);
    QTRY_COMPARE_WITH_TIMEOUT(checked.size(), 1, 10000);
    QSignalSpy home(ctx()->getHomeWidget(), &zorv::HomeWidget::SigHandleGoback);
    ReviewAnswerer answerer;
    int homeDuringReview = -1;
    // Records how many go-back signals home had while the review was open. Zero means home was
    // told only after the review was answered.
    answerer.meanwhile = [&](zorv::Review *) { homeDuringReview = home.size(); };

    // The review runs modally inside this call, so the count is final as soon as it returns.
    frame->handleGoBack();
    QCOMPARE(answerer.reviews, reviews);
    if (reviews)
        QCOMPARE(homeDuringReview, 0);
    // Home gets exactly one go-back whether or not a review ran, and the host window is then
    // deleted.
    QCOMPARE(home.size(), 1);
    QTRY_VERIFY(!stage.host);
}

void TstLiveNotes::reviewAtLiveEnd_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<int>("reviews");
    QTest::addColumn<bool>("ended");
    // Only the end-time reply varies. A refused check leaves the lesson not ended: no end dialog
    // and no report poll.
    QTest::newRow("offered") << ok(QJsonObject{{QStringLiteral("is_show"), QStringLiteral("1")}}) << 1 << true;
    QTest::newRow("not offered") << ok(QJsonObject{{QStringLiteral("is_show"), QStringLiteral("0")}}) << 0 << true;
    QTest::newRow("check refused") << refused() << 0 << false;
}

void TstLiveNotes::reviewAtLiveEnd()
{
    QFETCH(QJsonObject, reply);
    QFETCH(int, reviews);
    QFETCH(bool, ended);
    // At start the review is offered; the reply at the end decides.
    setReviewCheck(ok(QJsonObject{{QStringLiteral("is_show"), QStringLiteral("1")}}));
    lesson()->has_assistant_teacher = QStringLiteral("2");
    // Each report poll is answered with status "0". The test then expects at least three polls, so
    // with this answer the poll keeps running.
    m_server.setRoute(SchoolRoute::json(confPath("ReportStatus"), ok(QJsonObject{{QStringLiteral("status"), QStringLiteral("0")}})));
    Stage stage;
    LivePlayerFrame *frame = stage.build();
    QSignalSpy checked(frame->m_pClient, &zorv::QHttpClient::SigCheckReview);
    QTRY_COMPARE_WITH_TIMEOUT(checked.size(), 1, 10000);
    // No end dialog before the live end.
    QVERIFY(!frame->m_endDialog.isVisible());
    setReviewCheck(reply);
    ReviewAnswerer answerer;
    bool endShownDuringReview = true;
    answerer.meanwhile = [&](zorv::Review *) { endShownDuringReview = frame->m_endDialog.isVisible(); };
    // Cleared so that the check request found below is the one asked at the live end.
    m_server.clearRequests();

    deliver(frame, "handleLiveEnd", QStringLiteral("live_end"), QJsonObject{{QStringLiteral("teacher_type"), QStringLiteral("2")}});
    QVERIFY(m_server.waitForRequest(confPath("checkIsShowComment")));
    // The second check signal means the end-time reply has arrived.
    QTRY_COMPARE_WITH_TIMEOUT(checked.size(), 2, 10000);
    if (!ended) {
        // The reply has been handled (the frame's handler runs before the spy's record) and left
        // the report poll off: nothing more can come.
        QVERIFY(kavolo::test::flushPostedEvents());
        // The refused check left the report timer off.
        QVERIFY(!frame->m_pReportTimer->isActive());
        QCOMPARE(answerer.reviews, 0);
        QVERIFY(!frame->m_endDialog.isVisible());
        QVERIFY(m_server.requests(confPath("ReportStatus")).isEmpty());
        return;
    }
    // The end dialog shows after the review closes. `meanwhile` recorded that the dialog was still
    // hidden while the review was open.
    QTRY_VERIFY_WITH_TIMEOUT(frame->m_endDialog.isVisible(), 10000);
    QCOMPARE(answerer.reviews, reviews);
    if (reviews)
        QVERIFY(!endShownDuringReview);
    // The report poll: a status request at each tick of a timer that repeats
    // every 2 s (when the requests reach the school depends on the machine).
    QSignalSpy ticks(frame->m_pReportTimer, &QTimer::timeout);
    QVERIFY(frame->m_pReportTimer->isActive());
    QCOMPARE(frame->m_pReportTimer->interval(), 2000);
    QVERIFY(!frame->m_pReportTimer->isSingleShot());
    // Three polls at a 2000 ms interval take about 6 s, inside the 10 s wait.
    QVERIFY(m_server.waitFor([&] { return m_server.requests(confPath("ReportStatus")).size() >= 3; }, 10000));
    // Each poll needs a tick of its own, so polls can never outnumber ticks.
    QVERIFY2(m_server.requests(confPath("ReportStatus")).size() <= ticks.size(),
             qPrintable(QStringLiteral("%1 polls, %2 ticks").arg(m_server.requests(confPath("ReportStatus")).size()).arg(ticks.size())));
    // Leaving after the lesson end shows no review (again).
    QVERIFY(!frame->IsCommentCheck());
    frame->handleGoBack();
    QCOMPARE(answerer.reviews, reviews);
}

void TstLiveNotes::frameGoneDuringReview()
{
    setReviewCheck(ok(QJsonObject{{QStringLiteral("is_show"), QStringLiteral("1")}}));
    Stage stage;
    LivePlayerFrame *frame = stage.build();
    QSignalSpy checked(frame->m_pClient, &zorv::QHttpClient::SigCheckReview);
    QTRY_COMPARE_WITH_TIMEOUT(checked.size(), 1, 10000);
    ReviewAnswerer answerer;
    // The lesson window goes while the review is open.
    answerer.meanwhile = [&](zorv::Review *) { delete stage.host.data(); };
    m_server.clearRequests();
    const qint64 logStart = logSize();

    // teacher_type comes as a number here rather than the string the other live_end test sends.
    deliver(frame, "handleLiveEnd", QStringLiteral("live_end"), QJsonObject{{QStringLiteral("teacher_type"), 2}});
    QTRY_COMPARE_WITH_TIMEOUT(answerer.reviews, 1, 30000);
    // The frame's guarded pointer goes null once the host takes the frame down.
    QTRY_VERIFY(!stage.frame);
    // The review's end was handled: the frame saw it was gone and started nothing (its report
    // poll went with it).
    QVERIFY(kavolo::test::waitForLog(logStart, "课程评价期间直播页面已删除"));
    QVERIFY(kavolo::test::flushPostedEvents());
    // After posted events are flushed, no report poll has reached the server.
    QVERIFY(m_server.requests(confPath("ReportStatus")).isEmpty());
}

void TstLiveNotes::raiseHand()
{
    Stage stage;
    // The host is shown before the build so the window is exposed for the screenshot taken later.
    stage.host->show();
    LivePlayerFrame *frame = stage.build();
    QVERIFY(QTest::qWaitForWindowExposed(stage.host.data()));
    Ui_LivePlayerFrame *ui = stage.ui();
    QVERIFY(ui->handWidget->isHidden());
    // The audio stream widget is shown first so the test can see the hand-up hide it.
    ui->audioStreamWidget->show();

    // The hand-up id arrives as the string "77".
    deliver(frame, "handleOpenHandUp", QStringLiteral("open_hand_up"),
            QJsonObject{{QStringLiteral("hand_up_id"), QStringLiteral("77")}});
    QVERIFY(!ui->handWidget->isHidden());
    QVERIFY(ui->audioStreamWidget->isHidden());
    QVERIFY(frame->m_bHandUpOpen);
    QVERIFY(showsIcon(ui->hand, QStringLiteral("raiseButton")));

    ui->hand->click();
    const auto post = m_server.waitForRequest(confPath("HandUp"));
    QVERIFY(post);
    QCOMPARE(post->method, QByteArray("POST"));
    // The posted body carries hand_up_id as the number 77, though it came in as the string "77".
    // The other fields come from the loaded lesson.
    QCOMPARE(post->bodyJson(), (QJsonObject{{QStringLiteral("lesson_id"), QStringLiteral("123")},
                                            {QStringLiteral("hand_up_id"), 77},
                                            {QStringLiteral("student_course_id"), QStringLiteral("5")},
                                            {QStringLiteral("student_lesson_token"), QStringLiteral("SLT")}}));
    // After a good reply, the button shows the raised-hand icon at 37×37.
    QTRY_VERIFY_WITH_TIMEOUT(showsIcon(ui->hand, QStringLiteral("handAlready")), 10000);
    QCOMPARE(ui->hand->iconSize(), QSize(37, 37));
    // Posted events are flushed so the screenshot shows the settled layout.
    QVERIFY(kavolo::test::flushPostedEvents());
    QVERIFY(kavolo::test::saveScreenshot(stage.host.data(), QStringLiteral("live_hand_raised")));

    // A new hand-up offers the button again with its own id.
    deliver(frame, "handleOpenHandUp", QStringLiteral("open_hand_up"),
            QJsonObject{{QStringLiteral("hand_up_id"), QStringLiteral("78")}});
    // A new hand-up resets the icon and stores its own id as the string "78".
    QVERIFY(showsIcon(ui->hand, QStringLiteral("raiseButton")));
    QCOMPARE(ui->hand->property("hand_up_id").toString(), QStringLiteral("78"));
}

void TstLiveNotes::raiseHandFails_data()
{
    QTest::addColumn<QString>("kind");
    // Three failures: a status 500 body over HTTP 200, an HTTP 500 with the same body, and a
    // connection closed with no reply.
    QTest::newRow("refused") << "refused";
    QTest::newRow("http 500") << "http 500";
    QTest::newRow("connection dropped") << "dropped";
}

void TstLiveNotes::raiseHandFails()
{
    QFETCH(QString, kind);
    // Only the HTTP 500 row changes the transport status. The body is the refusal in every row.
    SchoolRoute route = SchoolRoute::json(confPath("HandUp"), refused(), kind == QLatin1String("http 500") ? 500 : 200);
    if (kind == QLatin1String("dropped"))
        route.reply.failure = SchoolReply::Failure::Close;
    m_server.setRoute(route);
    Stage stage;
    LivePlayerFrame *frame = stage.build();
    deliver(frame, "handleOpenHandUp", QStringLiteral("open_hand_up"),
            QJsonObject{{QStringLiteral("hand_up_id"), QStringLiteral("77")}});
    // The spy starts after the hand-up was opened, so it counts only the replies to the clicks.
    QSignalSpy replies(frame->m_pClient, &zorv::QHttpClient::SigRaiseHand);
    const qint64 start = logSize();

    stage.ui()->hand->click();
    QTRY_VERIFY_WITH_TIMEOUT(!replies.isEmpty(), 10000);
    // The frame logs its hand-up failure line.
    QVERIFY(logSince(start).contains("举手失败！"));
    // On failure, the button returns to its raise icon and stays visible.
    QVERIFY(showsIcon(stage.ui()->hand, QStringLiteral("raiseButton")));
    QVERIFY(!stage.ui()->handWidget->isHidden());
    // The pupil may try again.
    stage.ui()->hand->click();
    // A second click gets a second reply.
    QTRY_COMPARE_WITH_TIMEOUT(replies.size(), 2, 10000);
    // The network layer may send a request again once on a dropped connection.
    QVERIFY(m_server.requests(confPath("HandUp")).size() >= 2);
}

void TstLiveNotes::handUpSendsNothing_data()
{
    // `openId` is the hand_up_id in the open message. `closeData` is the close message's data, and
    // Undefined means no close is sent. `shown` is whether the hand widget is visible after that.
    QTest::addColumn<QJsonValue>("openId");
    QTest::addColumn<QJsonValue>("closeData");
    QTest::addColumn<bool>("shown");
    // A numeric hand_up_id still shows the widget, yet a click must send nothing.
    QTest::newRow("numeric hand_up_id") << QJsonValue(77) << QJsonValue(QJsonValue::Undefined) << true;
    // Object, text and null close data each close the hand-up. Only the object goes through the
    // dispatcher; the text and null go straight to the slot.
    QTest::newRow("closed, object data") << QJsonValue(QStringLiteral("77")) << QJsonValue(QJsonObject()) << false;
    QTest::newRow("closed, text data") << QJsonValue(QStringLiteral("77")) << QJsonValue(QStringLiteral("x")) << false;
    QTest::newRow("closed, null data") << QJsonValue(QStringLiteral("77")) << QJsonValue() << false;
}

void TstLiveNotes::handUpSendsNothing()
{
    QFETCH(QJsonValue, openId);
    QFETCH(QJsonValue, closeData);
    QFETCH(bool, shown);
    Stage stage;
    LivePlayerFrame *frame = stage.build();
    Ui_LivePlayerFrame *ui = stage.ui();
    deliver(frame, "handleOpenHandUp", QStringLiteral("open_hand_up"), QJsonObject{{QStringLiteral("hand_up_id"), openId}});
    if (!closeData.isUndefined()) {
        deliver(frame, "handleCloseHandUp", QStringLiteral("close_hand_up"), closeData);
        // A close sets the button's hand_up_id property to the integer 0.
        QCOMPARE(ui->hand->property("hand_up_id"), QVariant(0));
        QVERIFY(!frame->m_bHandUpOpen);
        QVERIFY(ui->audioStreamWidget->isHidden());
    }
    QCOMPARE(!ui->handWidget->isHidden(), shown);

    // The widget is shown by hand so the click reaches the button even after a close.
    ui->handWidget->show();
    ui->hand->click();
    // A hand-up the click asked for would have left before a marker asked for after it.
    QVERIFY(requestsLeft(frame, m_server));
    // No hand-up request reached the school.
    QVERIFY(m_server.requests(confPath("HandUp")).isEmpty());
}

void TstLiveNotes::questionFetch_data()
{
    // `signal` names the frame signal expected from the reply, and `toast` the text expected in
    // the toast. Empty means none.
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QString>("toast");
    const QJsonObject content{{QStringLiteral("question_id"), QStringLiteral("q-9")}};
    // Only the classroom exercise row emits SigGetquestionEvent, with the content and true.
    QTest::newRow("classroom exercise, answered")
        << ok(QJsonObject{{QStringLiteral("type"), QStringLiteral("classroom_exercise")},
                          {QStringLiteral("is_answered"), true},
                          {QStringLiteral("content"), content}})
        << "exercise answered" << "";
    // An answered h5 question emits nothing and shows this toast.
    QTest::newRow("h5 answered") << ok(QJsonObject{{QStringLiteral("type"), QStringLiteral("h5")},
                                                   {QStringLiteral("is_answered"), true},
                                                   {QStringLiteral("content"), content}})
                                 << "" << QStringLiteral("最近一次已作答");
    // is_answered given as the number 1 does not count as answered, so the h5 signal fires with
    // the content.
    QTest::newRow("h5, is_answered 1") << ok(QJsonObject{{QStringLiteral("type"), QStringLiteral("h5")},
                                                         {QStringLiteral("is_answered"), 1},
                                                         {QStringLiteral("content"), content}})
                                       << "h5" << "";
    // A type the frame does not handle gives neither signal nor toast.
    QTest::newRow("other type") << ok(QJsonObject{{QStringLiteral("type"), QStringLiteral("vote")}}) << "" << "";
    // A refusal shows the reply's message as the toast, word for word.
    QTest::newRow("refused") << refused(QStringLiteral("x")) << "" << "x";
    QTest::newRow("refused, long message")
        << refused(QStringLiteral("题目获取失败，请稍后再试，或者联系辅导老师帮你重新发送题目")) << ""
        << QStringLiteral("题目获取失败，请稍后再试，或者联系辅导老师帮你重新发送题目");
}

void TstLiveNotes::questionFetch()
{
    QFETCH(QJsonObject, reply);
    QFETCH(QString, signal);
    QFETCH(QString, toast);
    m_server.setRoute(SchoolRoute::json(confPath("getQuestionData"), reply));
    Stage stage;
    stage.host->show();
    LivePlayerFrame *frame = stage.build();
    QSignalSpy exercises(frame, &LivePlayerFrame::SigGetquestionEvent);
    QSignalSpy courseware(frame, &LivePlayerFrame::SigGetH5Event);
    QSignalSpy replies(frame->m_pClient, &zorv::QHttpClient::SigGetLivePlayQuestionData);
    // Timed from the reply, right after the frame's own handler started the toast.
    QElapsedTimer shown;
    // This lambda is connected after the frame's own handler, so the timer starts just after the
    // toast was started.
    connect(frame->m_pClient, &zorv::QHttpClient::SigGetLivePlayQuestionData, this, [&shown] { shown.start(); });

    stage.ui()->btn_get_questiondata->click();
    const auto request = m_server.waitForRequest(confPath("getQuestionData"));
    QVERIFY(request);
    QCOMPARE(request->method, QByteArray("GET"));
    // The question is asked by GET, with these three query items in this order.
    QCOMPARE(request->urlQuery().queryItems(),
             (QList<QPair<QString, QString>>{{QStringLiteral("lesson_id"), QStringLiteral("123")},
                                             {QStringLiteral("student_course_id"), QStringLiteral("5")},
                                             {QStringLiteral("student_lesson_token"), QStringLiteral("SLT")}}));
    QTRY_COMPARE_WITH_TIMEOUT(replies.size(), 1, 10000);

    const QJsonValue content = reply.value(QStringLiteral("data")).toObject().value(QStringLiteral("content"));
    QCOMPARE(exercises.size(), signal == QLatin1String("exercise answered") ? 1 : 0);
    if (!exercises.isEmpty()) {
        QCOMPARE(exercises.first().at(0).value<QJsonValue>(), content);
        QCOMPARE(exercises.first().at(1).toBool(), true);
    }
    QCOMPARE(courseware.size(), signal == QLatin1String("h5") ? 1 : 0);
    if (!courseware.isEmpty())
        QCOMPARE(courseware.first().at(0).value<QJsonValue>(), content);

    // A guarded pointer, so it goes null when the toast is deleted.
    QPointer<zorv::NoteDialog> note = frame->m_pToast;
    QVERIFY(note);
    if (toast.isEmpty()) {
        QVERIFY(!note->isVisible());
        // A toast that never showed goes with the frame.
        delete stage.frame.data();
        QVERIFY(!note);
        return;
    }
    QVERIFY(note->isVisible());
    QCOMPARE(note->findChild<QLabel *>(QStringLiteral("label"))->text(), toast);
    const QFontMetrics metrics(QFont(QStringLiteral("微软雅黑"), 18));
    // The toast width is the text's width in a size-18 font plus 104.
    QCOMPARE(note->width(), metrics.boundingRect(toast).width() + 104);
    // The toast deletes itself within 30 s.
    QTRY_VERIFY_WITH_TIMEOUT(!note, 30000);
    // The toast stayed at least 2500 ms after the reply.
    QVERIFY2(shown.elapsed() >= 2500, qPrintable(QString::number(shown.elapsed())));
}

void TstLiveNotes::secretsStayOutOfTheLog()
{
    Stage stage;
    stage.engine.picture = solidPicture(400, 300, Qt::cyan);
    LivePlayerFrame *frame = stage.build();
    const qint64 start = logSize();
    // A hand-up click logs a request carrying the pupil's lesson token.
    deliver(frame, "handleOpenHandUp", QStringLiteral("open_hand_up"),
            QJsonObject{{QStringLiteral("hand_up_id"), QStringLiteral("77")}});
    stage.ui()->hand->click();
    QVERIFY(m_server.waitForRequest(confPath("HandUp")));
    // A snapshot logs a credentials fetch and an upload, which carry the storage keys.
    emit zorv::JsMessageListenerImpl::instance()->signalSnapshot();
    // Taken after the emit; the upload finishes later and is counted against it.
    const int stored = m_storage->objects().size();
    QVERIFY(m_server.waitFor([&] { return m_storage->objects().size() > stored; }, 30000));
    // The upload's answer has been handled and logged.
    QTRY_VERIFY_WITH_TIMEOUT(logSince(start).contains("截图成功，通知Web：") || logSince(start).contains("截图上传失败："),
                             30000);
    const QByteArray log = logSince(start);
    // The hand-up request was logged, and at least one value appears as "***" in its place.
    QVERIFY(log.contains("hand_up_id"));
    QVERIFY(log.contains("***"));
    // None of the lesson token, the storage secret, the security token or the login token appears
    // in what was logged.
    for (const QString &secret : {QStringLiteral("SLT"), kKeySecret, kSecurityToken, kToken})
        QVERIFY2(!log.contains(secret.toUtf8()), qPrintable(secret));
}

KAVOLO_PAGE_VIEW_TEST_MAIN(TstLiveNotes)
#include "tst_livenotes.moc"
