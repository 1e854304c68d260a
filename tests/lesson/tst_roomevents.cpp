// The lesson view's room events on a real display (view 1280 x 720) against
// the school server and its stand-in quiz page: effect overlays with their tip,
// picture and sound, red packets, roll calls and votes, questions with the
// quiz window and its page messages, answer sheets of live lessons and
// replays, the primary-class ranking, replayed red packets and class tests.
// Run once on a 1920 x 1080 screen and once (effects only) on 1280 x 720.
#include "browsertestmain.h"
#include "cefview/ccefmanager.h"
#include "cefview/qcefwebview.h"
#include "classroom/qanswerrankingdlg.h"
#include "classroom/questionframe.h"
#include "classroom/questionframepri.h"
#include "classroom/redpacketdialog.h"
#include "classroom/redpacketprimaryclassdlg.h"
#include "classroom/seffectdialog.h"
#include "classroom/signdialog.h"
#include "classroom/votedialog.h"
#include "common/layoutwidget.h"
#include "common/qmoiveex.h"
#include "context/qthemepath.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "core/schoolhosts.h"
#include "entity/qlessoninfoent.h"
#include "entity/qreplayanswer.h"
#include "fakeengine.h"
#include "include/proinclude/player/player.h"
#include "lesson/videoform.h"
#include "live/liveplayerframe.h"
#include "live/livequiz.h"
#include "platform/av/backendwarmup.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolpagebridge.h"
#include "schoolserver/schoolquizpage.h"
#include "schoolserver/schoolrecordedlesson.h"
#include "schoolserver/schoolserver.h"
#include "screenshots.h"
#include "soundspy.h"
#include "testsupport.h"
#include "webbridge/jsmessagelistenerimpl.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QImage>
#include <QLabel>
#include <QMovie>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <memory>

using kavolo::test::SchoolPageBridge;
using kavolo::test::SchoolQuizPage;
using kavolo::test::SchoolRecordedLesson;
using kavolo::test::SchoolServer;
using kavolo::test::SoundSpy;
using zorv::JsMessageListenerImpl;
using zorv::ServerContext;
using zorv::VideoForm;

namespace shot = kavolo::test::shot;

namespace {

// Drives a lesson view through the room events that the client's message dispatcher emits, and
// checks what appears: effect overlays, red packet, roll call and vote dialogs, the quiz window,
// answer sheets and the ranking window. A local SchoolServer is set up once with the
// configuration, effect, lesson and quiz page routes, and its URL feeds the shared ServerContext.
// Each test builds a fresh view with makeView, which first rewrites the shared lesson entity, so
// the lesson's mode must be set before the view exists. EngineSwap puts a FakeEngine behind the
// view's player so pause and resume can be read without real playback.
constexpr int kPageWaitMs = 20000;
// The quiz page's path on the test server; openQuiz and the request checks use it to tell a quiz
// load from other requests.
const QString kQuizPath = QStringLiteral("/watch-video/question");

// ServerContext is a process-wide singleton, so values written here in one test remain for the
// next unless init resets them.
ServerContext *ctx()
{
    return ServerContext::instance();
}

// The dispatcher's signals are emitted directly to stand in for messages from the page; the view's
// handlers run synchronously on emit.
JsMessageListenerImpl *dispatcher()
{
    return JsMessageListenerImpl::instance();
}

QString effectsDir()
{
    return ctx()->m_effectsDir;
}

// Builds an answer sheet message with a 60 second answer time and two options, where only A is
// marked as the answer; the type and id vary per test.
QJsonObject answerSheetEvent(const QString &type, const QString &id)
{
    return QJsonObject{{QStringLiteral("answer_sheet_id"), id},
                       {QStringLiteral("question_type"), type},
                       {QStringLiteral("answer_time"), QStringLiteral("60")},
                       {QStringLiteral("options"),
                        QJsonArray{QJsonObject{{"value", "A"}, {"name", "A"}, {"is_answer", "1"}},
                                   QJsonObject{{"value", "B"}, {"name", "B"}, {"is_answer", "0"}}}}};
}

// Turns an event object into its one-line JSON text, the form the replay frame's answer sheet slot
// takes.
QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Searches every QLabel below the widget, not only its direct children, and needs an exact text
// match.
bool hasLabelText(QWidget *widget, const QString &text)
{
    const auto labels = widget->findChildren<QLabel *>();
    for (QLabel *label : labels) {
        if (label->text() == text)
            return true;
    }
    return false;
}

// Replaces the facade's current engine by a double while it lives.
class EngineSwap
{
public:
    explicit EngineSwap(VideoForm &view)
        : m_player(view.player())
        , m_saved(view.player()->m_curPlayer)
    {
        m_player->m_curPlayer = &engine;
    }
    ~EngineSwap() { m_player->m_curPlayer = m_saved; }

    FakeEngine engine;

private:
    zorv::Player *m_player;
    zorv::QPlayerBase *m_saved;
};

} // namespace

// Each slot runs against the same server and singletons; init and cleanup reset the state that
// would otherwise carry over between slots.
class TstRoomEvents : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void specialEffect_data();
    void specialEffect();
    void redPackets();
    void signAndVote();
    void question();
    void questionEndAndAnswered();
    void answerSheet();
    void replayedAnswerSheet_data();
    void replayedAnswerSheet();
    void replayedRedPacket_data();
    void replayedRedPacket();
    void minTest_data();
    void minTest();
    void screenshots();

private:
    void setLesson(int playType, const QString &teachType = QStringLiteral("1"));
    std::unique_ptr<VideoForm> makeView(int playType, const QString &teachType = QStringLiteral("1"));
    QStringList quizReceived() const { return SchoolPageBridge::received(m_server, SchoolQuizPage::kPageName); }
    // Opens the quiz window with a question and waits for its page.
    bool openQuiz(VideoForm &view, const QJsonObject &data);
    QCefWebView *quizView(VideoForm &view) const;

    // Started once in initTestCase and kept for the whole run; init clears its request log before
    // each test.
    SchoolServer m_server;
};

// The login user id "1001" set here is what the "flower for me" effect row matches, and the effect
// files written below are what the overlay looks up locally.
void TstRoomEvents::initTestCase()
{
    // Players made outside the client's main: the same process set-up as there, so that
    // making one does not probe video sinks the client never uses.
    QtAV::warmUpMediaBackend();
    // Everything after this needs a listening server, because baseUrl and confJson come from it.
    QVERIFY(m_server.listen());
    for (const auto &route : kavolo::test::SchoolConf::defaultRoutes())
        m_server.setRoute(route);
    m_server.setRoute(SchoolRecordedLesson::effects(m_server.baseUrl()));
    m_server.setRoute(SchoolRecordedLesson::lessonListPage());
    m_server.setRoute(SchoolQuizPage::route());
    // Host settings are read from the same configuration text, so both point at the test server.
    ctx()->m_confJson = m_server.confJson();
    zorv::setSchoolHostsFromConfig(ctx()->m_confJson);
    ctx()->m_loginStorage.user.user_access_token = QStringLiteral("login-token-abc");
    ctx()->m_loginStorage.user.user_id = QStringLiteral("1001");
    ctx()->m_effectsDir = QDir(ServerContext::programDir()).filePath(QStringLiteral("Effects"));
    QDir().mkpath(effectsDir());

    // Effect files as the effect downloads leave them, and one outside the folder.
    const QByteArray gif = kavolo::test::readFile(QDir(kavolo::test::binDir()).filePath(QStringLiteral("Effects/Congratulations.gif")));
    // The sample picture ships next to the test binary; without it the effect rows would have
    // nothing to show.
    QVERIFY(!gif.isEmpty());
    QVERIFY(kavolo::test::writeFile(QDir(effectsDir()).filePath(QStringLiteral("praise.gif")), gif));
    QVERIFY(kavolo::test::writeFile(QDir(effectsDir()).filePath(QStringLiteral("send_flower.gif")), gif));
    // Written to the program folder, one level above the effects folder, so the "../x" row has a
    // real file to reach if the folder rule were not kept.
    QVERIFY(kavolo::test::writeFile(QDir(ServerContext::programDir()).filePath(QStringLiteral("x.gif")), gif));
    const QByteArray wav = kavolo::test::readFile(QDir(kavolo::test::binDir()).filePath(QStringLiteral("Effects/countdown.wav")));
    QVERIFY(kavolo::test::writeFile(QDir(effectsDir()).filePath(QStringLiteral("p.mp3")), wav));
    // A sound whose extension has extra characters after mp3, used by the row where the sound must
    // not play.
    QVERIFY(kavolo::test::writeFile(QDir(effectsDir()).filePath(QStringLiteral("p.mp3abcdefghi")), wav));
}

// Sets a default lesson, so anything the view reads during a test starts from known values even
// when makeView is not called.
void TstRoomEvents::init()
{
    m_server.clearRequests();
    ctx()->m_screenState = zorv::ScreenNormal;
    setLesson(2);
}

// Running the event loop once lets deleteLater'd dialogs go, so a later test's findChildren counts
// do not include them.
void TstRoomEvents::cleanup()
{
    // Dialogs scheduled for deletion go before the next test.
    QTest::qWait(0);
}

// Parses a full lesson body from the server's helpers and then overrides the ids, the mode and the
// teach type. The quiz page messages expect lessonId "9" and student_course_id "5" from here. Mode
// 1 gives a LivePlayerFrame and mode 3 the replay frame, as the tests cast and call them.
void TstRoomEvents::setLesson(int playType, const QString &teachType)
{
    zorv::QLessonInfoEnt *lesson = ctx()->m_lessonInfo;
    lesson->AnalyzeJosnToEntity(SchoolRecordedLesson::lessonInfoBody(
        SchoolRecordedLesson::lessonData(m_server.baseUrl(), QStringLiteral("9"), QStringLiteral("7"))));
    lesson->lesson_id = QStringLiteral("9");
    lesson->student_course_id = QStringLiteral("5");
    lesson->course_mode = playType;
    lesson->teach_type = teachType;
}

// Returns null if the window never gets exposed; callers check with QVERIFY. The explicit
// updateLayout makes child geometries final before any test compares rectangles.
std::unique_ptr<VideoForm> TstRoomEvents::makeView(int playType, const QString &teachType)
{
    setLesson(playType, teachType);
    auto view = std::make_unique<VideoForm>();
    view->resize(1280, 720);
    view->move(0, 0);
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get()))
        return nullptr;
    view->layoutWidget()->updateLayout();
    return view;
}

// Null when no quiz window has been made yet, which is the case until the first question arrives.
QCefWebView *TstRoomEvents::quizView(VideoForm &view) const
{
    auto *quiz = view.findChild<zorv::LiveQuiz *>();
    return quiz ? quiz->webView() : nullptr;
}

// The spy is attached after the emit, which still works because the page finishes loading later
// through the event loop. The result is true only if the load finished within the wait and ended
// on the quiz path, not on some other page.
bool TstRoomEvents::openQuiz(VideoForm &view, const QJsonObject &data)
{
    emit dispatcher()->signalQuestion(data);
    QCefWebView *page = quizView(view);
    if (!page)
        return false;
    QSignalSpy loaded(page, &QCefWebView::loadFinished);
    return loaded.wait(kPageWaitMs) && page->pageUrl().path() == kQuizPath;
}

// Each row gives an effect message and the tip text, local picture file and played sound file
// expected from it; an empty string means none.
void TstRoomEvents::specialEffect_data()
{
    QTest::addColumn<QJsonObject>("effect");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("sound");

    // Remote URLs on the test server. The tests compare against files in the effects folder, so
    // the overlay is expected to use local copies named from the message.
    const QString fx = m_server.baseUrl() + QStringLiteral("/fx/");
    const QString praiseGif = QDir(effectsDir()).filePath(QStringLiteral("praise.gif"));
    const QString pSound = QDir(effectsDir()).filePath(QStringLiteral("p.mp3"));
    QJsonObject praise{{"uuid", "praise"}, {"type", 1}, {"gif_url", fx + "praise.gif"}, {"audio_url", fx + "p.mp3"}};
    QTest::newRow("praise") << praise << QStringLiteral("老师给 你 一个大大的 赞！") << praiseGif << pSound;
    // For another pupil, the expected tip masks part of the name with an asterisk. The picture is
    // send_flower.gif even though the URL names f.gif, so the local file follows the uuid.
    QTest::newRow("flower for another pupil")
        << QJsonObject{{"uuid", "send_flower"}, {"type", 2}, {"student_name", "张三丰李四王五"},
                       {"student_user_id", "2002"}, {"gif_url", fx + "f.gif"}, {"audio_url", ""}}
        << QStringLiteral("老师送张三丰李*五小花花") << QDir(effectsDir()).filePath(QStringLiteral("send_flower.gif"))
        << QString();
    // For the logged-in pupil (id 1001) the tip says "you" instead of a name, and no picture or
    // sound is expected because the row gives no URLs.
    QTest::newRow("flower for me") << QJsonObject{{"uuid", "send_flower"}, {"type", 2}, {"student_name", "张三丰李四王五"},
                                                  {"student_user_id", "1001"}}
                                   << QStringLiteral("老师送你小花花") << QString() << QString();
    // An unknown uuid still gives a visible overlay, as specialEffect checks for every row, but
    // with no tip, picture or sound.
    QTest::newRow("unknown kind") << QJsonObject{{"uuid", "clap"}, {"type", 1}} << QString() << QString() << QString();
    QJsonObject noPicture = praise;
    noPicture.insert("gif_url", "");
    // With an empty gif_url no picture is shown even though praise.gif exists locally, while the
    // sound still plays.
    QTest::newRow("empty gif_url") << noPicture << QStringLiteral("老师给 你 一个大大的 赞！") << QString() << pSound;
    // A uuid climbing out of the effects folder gets nothing shown, even though x.gif exists
    // there.
    QTest::newRow("uuid leaving the folder")
        << QJsonObject{{"uuid", "../x"}, {"type", 1}, {"gif_url", fx + "x.gif"}} << QString() << QString() << QString();
    QJsonObject longExtension = praise;
    longExtension.insert("audio_url", fx + "p.mp3abcdefghi");
    // The picture still shows; only the sound with the over-long extension is dropped.
    QTest::newRow("sound name breaking the rule") << longExtension << QStringLiteral("老师给 你 一个大大的 赞！")
                                                  << praiseGif << QString();
}

// Every row must produce exactly one overlay parented to the layout widget, whatever its content.
void TstRoomEvents::specialEffect()
{
    QFETCH(QJsonObject, effect);
    QFETCH(QString, tip);
    QFETCH(QString, picture);
    QFETCH(QString, sound);

    auto view = makeView(2);
    QVERIFY(view);
    // Created before the emit so that any sound started while handling the effect is recorded.
    SoundSpy sounds;
    emit dispatcher()->signalSpecialEffect(effect);
    const auto overlays = view->findChildren<zorv::SEffectDialog *>();
    QCOMPARE(overlays.size(), 1);
    zorv::SEffectDialog *overlay = overlays.first();
    QCOMPARE(overlay->parentWidget(), view->layoutWidget());
    QVERIFY(overlay->isVisible());
    QCOMPARE(overlay->tipText, tip);
    // The tip label is shown exactly when there is tip text.
    QCOMPARE(overlay->ui->labelTip->isVisible(), !tip.isEmpty());
    // When no picture is chosen, m_movie is null and the expected picture is an empty string.
    const QString shownPicture = overlay->m_movie ? overlay->m_movie->m_movie->fileName() : QString();
    QCOMPARE(shownPicture, picture);
    const auto plays = sounds.plays();
    QCOMPARE(plays.isEmpty() ? QString() : plays.first().file, sound);

    // 600 x 600 on the 1920 x 1080 design, centred over the video columns
    // (1036 x 720 of the view).
    const int screenWidth = overlay->screen()->geometry().width();
    // The side scales with screen width: 1920 gives 600 and 1280 gives 400. On 1280 that is x =
    // (1036 - 400) / 2 = 318 and y = (720 - 400) / 2 = 160. On 1920, x is 218 and y is 60.
    const int side = 600 * screenWidth / 1920;
    QCOMPARE(overlay->geometry(), QRect((1036 - side) / 2, (720 - side) / 2, side, side));
    // The explicit rectangles pin the two supported screens; any other width fails, since the run
    // expects one of the two.
    if (screenWidth == 1920)
        QCOMPARE(overlay->geometry().topLeft(), QPoint(218, 60));
    else if (screenWidth == 1280)
        QCOMPARE(overlay->geometry(), QRect(318, 160, 400, 400));
    else
        QFAIL("screen of 1920 or 1280 pixels expected");
}

// A second red packet replaces the first, a packet's dialog is not deleted twice, and a non-object
// message clears it.
void TstRoomEvents::redPackets()
{
    auto view = makeView(1);
    QVERIFY(view);
    QJsonObject first{{"red_packet_id", "rp-1"}, {"teacher_name", "王老师"}, {"teacher_avatar", ""}};
    QJsonObject second{{"red_packet_id", "rp-2"}, {"teacher_name", "李老师"}, {"teacher_avatar", ""}};
    emit dispatcher()->signalRedPackets(first);
    emit dispatcher()->signalRedPackets(second);
    // The replaced dialog goes through deleteLater; the event loop pass and the deferred delete
    // flush make sure it is gone before counting.
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto dialogs = view->findChildren<zorv::RedPacketDialog *>();
    QCOMPARE(dialogs.size(), 1);
    zorv::RedPacketDialog *dialog = dialogs.first();
    QCOMPARE(dialog->m_redPacket.red_packet_id, QStringLiteral("rp-2"));
    QCOMPARE(dialog->m_redPacket.teacher_name, QStringLiteral("李老师"));
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    // Centred over the 1036 x 720 video area, not the whole 1280 wide view.
    QCOMPARE(dialog->geometry().center(), QRect(0, 0, 1036, 720).center());

    // A dialog gone by other means is not deleted a second time.
    delete dialog;
    emit dispatcher()->signalRedPackets(first);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(view->findChildren<zorv::RedPacketDialog *>().size(), 1);

    // A value that is not an object still removes the dialog.
    emit dispatcher()->signalRedPackets(QJsonValue(QStringLiteral("x")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(view->findChildren<zorv::RedPacketDialog *>().size(), 0);
}

// Roll calls and votes share one slot: a vote replaces an open roll call, and a new roll call
// replaces the vote.
void TstRoomEvents::signAndVote()
{
    auto view = makeView(1);
    QVERIFY(view);
    // Replaced dialogs are removed through deleteLater, so counts are taken only after flushing
    // deferred deletes.
    const auto settle = [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); };
    emit dispatcher()->signalSign(QJsonObject{{"teacher_name", "王老师"}, {"sign_id", "s1"}});
    settle();
    auto signs = view->findChildren<zorv::SignDialog *>();
    QCOMPARE(signs.size(), 1);
    QVERIFY(signs.first()->isVisible());
    QVERIFY(hasLabelText(signs.first(), QStringLiteral("王老师开始点名啦")));

    // The vote's header is the theme's picture: a magenta one here.
    const QString themed = QDir(zorv::QThemePath::instance()->themeDir()).filePath(QStringLiteral("toupiao_bg.png"));
    QImage magenta(390, 182, QImage::Format_RGB32);
    magenta.fill(QColor(255, 0, 255));
    QDir().mkpath(QFileInfo(themed).path());
    QVERIFY(magenta.save(themed));
    emit dispatcher()->signalAddVote(QJsonObject{{"vote_id", "v1"}, {"title", "喜欢吗"}});
    QFile::remove(themed);
    settle();
    QCOMPARE(view->findChildren<zorv::SignDialog *>().size(), 0);
    QCOMPARE(view->findChildren<zorv::VoteDialog *>().size(), 1);
    QPointer<zorv::VoteDialog> vote = view->findChild<zorv::VoteDialog *>();
    QVERIFY(vote->isVisible());
    QCOMPARE(vote->grab().toImage().pixelColor(195, 20), QColor(255, 0, 255));

    emit dispatcher()->signalSign(QJsonObject{{"teacher_name", "李老师"}});
    settle();
    QVERIFY(vote.isNull());
    // A roll call without a sign_id still opens a dialog.
    QPointer<zorv::SignDialog> sign = view->findChild<zorv::SignDialog *>();
    QVERIFY(sign);

    // A roll call that is not an object changes nothing.
    emit dispatcher()->signalSign(QJsonValue(42));
    settle();
    QVERIFY(sign);
    QCOMPARE(view->findChildren<zorv::SignDialog *>().size(), 1);
}

// Covers a live question: the quiz window opens over the view, the page is loaded with its query,
// messages from the page get the stored question back, and questions are ignored while leaving.
void TstRoomEvents::question()
{
    auto view = makeView(1);
    QVERIFY(view);
    auto *frame = qobject_cast<zorv::LivePlayerFrame *>(view->frame());
    QVERIFY(frame);

    // An open answer sheet goes when a question comes.
    emit dispatcher()->signalAnswerSheet(answerSheetEvent(QStringLiteral("1"), QStringLiteral("3")));
    QPointer<zorv::QuestionFrame> sheet = view->findChild<zorv::QuestionFrame *>();
    QVERIFY(sheet);

    const QJsonObject data{{QStringLiteral("a"), QStringLiteral("中")}};
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    QVERIFY(openQuiz(*view, data));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(sheet.isNull());

    const auto request = m_server.waitForRequest(kQuizPath);
    QVERIFY(request);
    const QUrlQuery query = request->urlQuery();
    // The zotimerv query item is compared, in seconds, with the time just before opening; two
    // seconds of slack allow for the page load.
    QVERIFY(qAbs(query.queryItemValue(QStringLiteral("zotimerv")).toLongLong() - before) <= 2);
    // A first showing from the server's question ends the query with is_answered=0 and byButton=0.
    QVERIFY2(request->query.endsWith(QStringLiteral("&is_answered=0&byButton=0")), qPrintable(request->query));

    auto *quiz = view->findChild<zorv::LiveQuiz *>();
    QCOMPARE(quiz->parentWidget(), view->layoutWidget());
    QCOMPARE(quiz->geometry(), QRect(QPoint(0, 0), view->size()));
    QVERIFY(quiz->isVisible());
    QVERIFY(view->IsInLiveQuiz());
    // The frame keeps the question's data so that later requests from the page can be answered
    // with it.
    QCOMPARE(frame->m_lessonTest.json, data);

    // The page's requests for the question and for the answer sheet both get this same reply. Its
    // data field is a string form of the question, not the object, and it carries the ids from
    // setLesson.
    const QJsonObject expected{{QStringLiteral("oper"), QStringLiteral("question")},
                               {QStringLiteral("data"), QStringLiteral("%7B%22a%22%3A%22%E4%B8%AD%22%7D")},
                               {QStringLiteral("live"), true},
                               {QStringLiteral("lessonId"), QStringLiteral("9")},
                               {QStringLiteral("student_course_id"), QStringLiteral("5")}};
    emit dispatcher()->signalGetQuestion(QJsonValue());
    emit dispatcher()->signalGetAnswerSheet(QJsonValue());
    QVERIFY(m_server.waitFor([&] { return quizReceived().size() >= 2; }, kPageWaitMs));
    for (const QString &text : quizReceived())
        QCOMPARE(QJsonDocument::fromJson(text.toUtf8()).object(), expected);

    // Reopened by the pupil's button after answering.
    m_server.clearRequests();
    // A true flag marks the pupil's reopen after answering; the query then ends with is_answered=1
    // and byButton=1, and the window keeps its full size.
    emit frame->SigGetquestionEvent(data, true);
    const auto reopened = m_server.waitForRequest(kQuizPath, kPageWaitMs);
    QVERIFY(reopened);
    QVERIFY2(reopened->query.endsWith(QStringLiteral("&is_answered=1&byButton=1")), qPrintable(reopened->query));
    QCOMPARE(quiz->geometry(), QRect(QPoint(0, 0), view->size()));

    // Leaving after a 401 heartbeat: questions are ignored.
    m_server.clearRequests();
    quiz->hide();
    // State as after a 401 heartbeat: the window hidden, the view out of the quiz, and the frame
    // leaving.
    view->m_inLiveQuiz = false;
    frame->m_bLeaving = true;
    emit dispatcher()->signalQuestion(QJsonObject{{QStringLiteral("b"), 1}});
    emit frame->SigGetquestionEvent(data, false);
    // Both were handled (and declined) on the spot; what they queued has run.
    QVERIFY(kavolo::test::flushPostedEvents());
    QVERIFY(quiz->isHidden());
    QVERIFY(!view->IsInLiveQuiz());
    // Guards against a quiz page load started anyway and still on its way.
    QTest::qWait(500);
    // No quiz request reached the server during the wait, and the window stayed hidden.
    QVERIFY(m_server.requests(kQuizPath).isEmpty());
    QVERIFY(quiz->isHidden());
    QVERIFY(!view->IsInLiveQuiz());
}

// Question end and answered messages: without a quiz window they are not forwarded but still close
// the frame's test strip; with one they reach the page in order.
void TstRoomEvents::questionEndAndAnswered()
{
    auto view = makeView(1);
    QVERIFY(view);
    auto *frame = qobject_cast<zorv::LivePlayerFrame *>(view->frame());
    QVERIFY(frame);

    // Without a quiz window nothing is sent, but the test strip still goes.
    QPointer<QWidget> strip = new QWidget(frame);
    strip->show();
    frame->m_pMinTestDlg = strip;
    emit dispatcher()->signalQuestionEnd(QJsonObject{{"q", 1}});
    emit dispatcher()->signalQuestionAnswered(QJsonValue());
    QVERIFY(strip.isNull());
    QVERIFY(frame->m_pMinTestDlg == nullptr);

    QVERIFY(openQuiz(*view, QJsonObject{{"a", 1}}));
    m_server.clearRequests();
    // Shown first so that the test can see the answered message hide it.
    frame->audioStreamWidget()->show();
    emit dispatcher()->signalQuestionAnswered(QJsonObject{{"x", 1}});
    emit dispatcher()->signalQuestionEnd(QJsonObject{{"q", 1}});
    emit dispatcher()->signalQuestionEnd(QJsonValue(QStringLiteral("not an object")));
    // Answered with object data still sends "data" as an empty string, and a question end with
    // non-object data sends an empty object. The order matches the emits.
    const QStringList expected{QStringLiteral("{\"oper\":\"question_answered\",\"data\":\"\"}"),
                               QStringLiteral("{\"oper\":\"question_end\",\"data\":{\"q\":1}}"),
                               QStringLiteral("{\"oper\":\"question_end\",\"data\":{}}")};
    QVERIFY(m_server.waitFor([&] { return quizReceived().size() >= expected.size(); }, kPageWaitMs));
    QCOMPARE(quizReceived(), expected);
    QVERIFY(frame->audioStreamWidget()->isHidden());
    // The quiz window stays as it was.
    QVERIFY(view->findChild<zorv::LiveQuiz *>()->isVisible());
    QVERIFY(view->IsInLiveQuiz());
}

// A live answer sheet hides the quiz window but keeps the view in the quiz. A second sheet
// replaces the first in both the child list and the layout, and closing a live sheet does not
// resume the engine.
void TstRoomEvents::answerSheet()
{
    auto view = makeView(1);
    QVERIFY(view);
    QVERIFY(openQuiz(*view, QJsonObject{{"a", 1}}));
    auto *quiz = view->findChild<zorv::LiveQuiz *>();

    EngineSwap swap(*view);
    // Paused before the sheet arrives, so the check after SigClose shows the live close left the
    // engine alone.
    swap.engine.paused = true;
    emit dispatcher()->signalAnswerSheet(answerSheetEvent(QStringLiteral("3"), QStringLiteral("11")));
    QVERIFY(quiz->isHidden());
    QVERIFY(view->IsInLiveQuiz());
    QPointer<zorv::QuestionFrame> first = view->findChild<zorv::QuestionFrame *>();
    QVERIFY(first);
    QVERIFY(first->isVisible());
    QCOMPARE(first->geometry(), QRect(622, 161, 379, 398));
    // Question type "3" shows the label 判断; type "1" below shows 单选.
    QVERIFY(hasLabelText(first, QStringLiteral("判断")));

    emit dispatcher()->signalAnswerSheet(answerSheetEvent(QStringLiteral("1"), QStringLiteral("12")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(first.isNull());
    const auto sheets = view->findChildren<zorv::QuestionFrame *>();
    QCOMPARE(sheets.size(), 1);
    // The layout widget must also have dropped the old sheet, or it would keep an item for a
    // deleted widget.
    int items = 0;
    for (const LayoutItem &item : view->layoutWidget()->items())
        items += qobject_cast<zorv::QuestionFrame *>(item.widget.data()) ? 1 : 0;
    QCOMPARE(items, 1);
    QVERIFY(hasLabelText(sheets.first(), QStringLiteral("单选")));

    // Closing a live sheet touches no engine.
    emit sheets.first()->SigClose();
    QVERIFY(swap.engine.paused);

    // A class test's sheet hides the quiz window too.
    quiz->show();
    // The class test close signal comes from the frame, not the dispatcher; it hides the quiz
    // window but leaves the view in the quiz.
    emit qobject_cast<zorv::LivePlayerFrame *>(view->frame())->SigCloseClassTest();
    QVERIFY(quiz->isHidden());
    QVERIFY(view->IsInLiveQuiz());
}

void TstRoomEvents::replayedAnswerSheet_data()
{
    QTest::addColumn<QString>("teachType");
    QTest::newRow("primary class") << QStringLiteral("2");
    QTest::newRow("ordinary class") << QStringLiteral("1");
}

// A replayed answer sheet, called on the replay frame through its meta-object by name. Primary
// classes (teach type "2") get a QuestionFramePri and the top-ten ranking; others get an ordinary
// QuestionFrame. In both cases closing the sheet resumes the paused engine, unlike a live sheet.
void TstRoomEvents::replayedAnswerSheet()
{
    QFETCH(QString, teachType);
    auto view = makeView(3, teachType);
    QVERIFY(view);
    // The page passed in is kept by the sheet as its m_pageView; it must live as long as the
    // sheet.
    QCefWebView page(QStringLiteral("about:blank"));
    EngineSwap swap(*view);
    const QString event = compact(answerSheetEvent(QStringLiteral("1"), QStringLiteral("21")));
    const bool primary = teachType == QLatin1String("2");
    auto *replay = view->frame();

    QMetaObject::invokeMethod(replay, "SidAnswersheetData", Q_ARG(QString, event), Q_ARG(QCefWebView *, &page));

    if (primary) {
        auto *sheet = view->findChild<zorv::QuestionFramePri *>();
        QVERIFY(sheet);
        QVERIFY(view->findChild<zorv::QuestionFrame *>() == nullptr);
        QCOMPARE(sheet->geometry(), QRect(175, 64, 686, 592));
        QCOMPARE(sheet->m_pageView.data(), &page);
        QVERIFY(sheet->isVisible());
        swap.engine.paused = true;
        emit sheet->SigClose();
        QVERIFY(!swap.engine.paused);

        // The top ten: one ranking window, placed from the view's bottom.
        view->resize(1920, 1080);
        QTRY_COMPARE(view->height(), 1080);
        zorv::QRePlayAnswer answer;
        for (int i = 0; i < 12; ++i) {
            zorv::QAnswerOptionTop10 top;
            top.student_name = QStringLiteral("学生%1").arg(i + 1);
            answer.top10.append(top);
        }
        // Sent twice on purpose: the second must reuse the one ranking window, not add another.
        emit sheet->SigRankingTopTen(answer);
        emit sheet->SigRankingTopTen(answer);
        const auto rankings = view->findChildren<zorv::QAnswerRankingDlg *>();
        QCOMPARE(rankings.size(), 1);
        QCOMPARE(rankings.first()->parentWidget(), view.get());
        // The bottom edge sits at 1030 in a 1080 tall view. Only ten of the twelve entries become
        // rows, numbered from "1. 学生1".
        QCOMPARE(rankings.first()->geometry(), QRect(QPoint(103, 562), QPoint(433, 1030)));
        QCOMPARE(rankings.first()->rows().size(), 10);
        QCOMPARE(rankings.first()->rows().first()->text(), QStringLiteral("1. 学生1"));
    } else {
        auto *sheet = view->findChild<zorv::QuestionFrame *>();
        QVERIFY(sheet);
        QCOMPARE(sheet->geometry(), QRect(622, 161, 379, 398));
        QCOMPARE(sheet->m_pageView.data(), &page);
        swap.engine.paused = true;
        emit sheet->SigClose();
        QVERIFY(!swap.engine.paused);
    }
}

void TstRoomEvents::replayedRedPacket_data()
{
    QTest::addColumn<QString>("teachType");
    QTest::newRow("primary class") << QStringLiteral("2");
    QTest::newRow("ordinary class") << QStringLiteral("1");
}

// A replayed red packet opens one dialog: the primary class subtype for teach type "2", the plain
// one otherwise. It keeps the page passed in and is centred on the 1036 x 720 video area. A
// non-object value removes it.
void TstRoomEvents::replayedRedPacket()
{
    QFETCH(QString, teachType);
    auto view = makeView(3, teachType);
    QVERIFY(view);
    QCefWebView page(QStringLiteral("about:blank"));
    const QJsonObject packet{{"red_packet_id", "rp-9"}, {"teacher_name", "王老师"}};
    QMetaObject::invokeMethod(view->frame(), "SidRedpacketData", Q_ARG(QJsonValue, packet),
                              Q_ARG(QCefWebView *, &page));
    const auto dialogs = view->findChildren<zorv::RedPacketDialog *>();
    QCOMPARE(dialogs.size(), 1);
    const bool primary = teachType == QLatin1String("2");
    QCOMPARE(qobject_cast<zorv::RedPacketPrimaryClassDlg *>(dialogs.first()) != nullptr, primary);
    QCOMPARE(dialogs.first()->m_pWebView.data(), &page);
    QCOMPARE(dialogs.first()->m_redPacket.red_packet_id, QStringLiteral("rp-9"));
    QVERIFY(dialogs.first()->isVisible());
    QCOMPARE(dialogs.first()->geometry().center(), QRect(0, 0, 1036, 720).center());

    QMetaObject::invokeMethod(view->frame(), "SidRedpacketData", Q_ARG(QJsonValue, QJsonValue(1)),
                              Q_ARG(QCefWebView *, &page));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(view->findChildren<zorv::RedPacketDialog *>().size(), 0);
}

// For replays (mode 3) the countdown is logged as given. A number 90 gives "90", text stays as it
// is, and a message that is not JSON gives "0" with an empty name. The live row (mode 1) logs
// nothing.
void TstRoomEvents::minTest_data()
{
    QTest::addColumn<int>("playType");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("countDown");
    QTest::addColumn<QString>("name");
    QTest::newRow("number") << 3 << R"({"countdown":90,"name":"x"})" << "90" << "x";
    QTest::newRow("text") << 3 << R"({"countdown":"abc"})" << "abc" << "";
    QTest::newRow("not JSON") << 3 << "oops" << "0" << "";
    QTest::newRow("live") << 1 << R"({"countdown":90,"name":"x"})" << QString() << QString();
}

// A small test message does nothing without a quiz window. With one, it hides the window, takes
// the view out of the quiz, blanks the page and resumes the engine. The frame's show-test signal
// then brings the window back at full size.
void TstRoomEvents::minTest()
{
    QFETCH(int, playType);
    QFETCH(QString, message);
    QFETCH(QString, countDown);
    QFETCH(QString, name);

    auto view = makeView(playType);
    QVERIFY(view);
    EngineSwap swap(*view);
    // No quiz window: nothing.
    swap.engine.paused = true;
    emit dispatcher()->signalMinTest(message);
    QVERIFY(swap.engine.paused);

    QVERIFY(openQuiz(*view, QJsonObject{{"a", 1}}));
    auto *quiz = view->findChild<zorv::LiveQuiz *>();
    // Flushing before reading the size makes the offset cover every earlier entry, so only this
    // message's entries are searched below.
    el::Loggers::flushAll();
    const int logStart = kavolo::test::readFile(QStringLiteral("log.txt")).size();
    emit dispatcher()->signalMinTest(message);
    // Live: the engine resumes; replay: the frame toggles it (paused -> resumed).
    QVERIFY(!swap.engine.paused);
    QVERIFY(quiz->isHidden());
    QVERIFY(!view->IsInLiveQuiz());
    // The quiz page is moved to about:blank rather than the window being destroyed; signalShowTest
    // below needs the same window.
    QTRY_VERIFY_WITH_TIMEOUT(quizView(*view)->pageUrl().toString().startsWith(QStringLiteral("about:blank")),
                             kPageWaitMs);
    el::Loggers::flushAll();
    const QByteArray log = kavolo::test::readFile(QStringLiteral("log.txt")).mid(logStart);
    if (playType == 3) {
        // The replay frame notes what it was given: "<countDown> -- <name>".
        const QByteArray line = "hanldeMinTest -- " + countDown.toUtf8() + " -- " + name.toUtf8();
        QVERIFY2(log.contains(line), log.constData());
    } else {
        QVERIFY(!log.contains("hanldeMinTest"));
    }

    // The frame's test strip brings the quiz back.
    QMetaObject::invokeMethod(view->frame(), "signalShowTest");
    QVERIFY(quiz->isVisible());
    QVERIFY(view->IsInLiveQuiz());
    QCOMPARE(quiz->size(), view->size());
}

// Saves two screenshots: the quiz page once it is really drawn, then the same view with an answer
// sheet and an effect over it.
void TstRoomEvents::screenshots()
{
    auto view = makeView(1);
    QVERIFY(view);
    QVERIFY(openQuiz(*view, QJsonObject{{"a", QStringLiteral("中")}}));
    emit dispatcher()->signalGetQuestion(QJsonValue());
    QVERIFY(m_server.waitFor([&] { return !quizReceived().isEmpty(); }, kPageWaitMs));
    // The quiz page is drawn: mostly its background, with its dark text on it.
    const auto quizDrawn = [](const QImage &image) {
        int dark = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                dark += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
        }
        return shot::colourShare(image, QColor(0xf4, 0xf7, 0xff), 6) > 0.5 && dark > 100;
    };
    QImage quizShot;
    // The comma expression regrabs the view on every retry, and the last grab is what the failure
    // message describes.
    QTRY_VERIFY2_WITH_TIMEOUT((quizShot = view->grab().toImage(), quizDrawn(quizShot)),
                              shot::describe(quizShot).constData(), kPageWaitMs);
    QVERIFY(kavolo::test::saveScreenshot(view.get(), QStringLiteral("roomevents_quiz")));

    emit dispatcher()->signalAnswerSheet(answerSheetEvent(QStringLiteral("1"), QStringLiteral("31")));
    emit dispatcher()->signalSpecialEffect(QJsonObject{{"uuid", "praise"},
                                                       {"type", 1},
                                                       {"gif_url", m_server.baseUrl() + "/fx/praise.gif"}});
    // The sheet and the effect over it are up and drawn: the picture is no
    // longer the quiz page's.
    QTRY_VERIFY_WITH_TIMEOUT(view->findChild<zorv::QuestionFrame *>() && view->findChild<zorv::QuestionFrame *>()->isVisible(),
                             kPageWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(view->findChild<zorv::SEffectDialog *>() && view->findChild<zorv::SEffectDialog *>()->isVisible(),
                             kPageWaitMs);
    // Lets queued painting and layout run before the view is compared with the quiz shot.
    QVERIFY(kavolo::test::flushPostedEvents());
    // More than 1% of the pixels must differ from the quiz shot; the sheet and the effect cover
    // far more than that.
    QTRY_VERIFY_WITH_TIMEOUT(shot::changedShare(quizShot, view->grab().toImage()) > 0.01, kPageWaitMs);
    QVERIFY(kavolo::test::saveScreenshot(view.get(), QStringLiteral("roomevents_sheet_effect")));
}

int main(int argc, char *argv[])
{
    // The working folder is the program folder: the two runs (1920 and 1280
    // pixels wide) keep their effects and logs apart.
    ServerContext::setProgramDir(QDir::currentPath());
    // Removed before logging starts, so the log that minTest reads holds only this run's entries.
    QFile::remove(QStringLiteral("log.txt"));
    zorv::initLogging();
    // Qt applies this attribute only if it is set before the application object is made.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return kavolo::test::runBrowserTest<TstRoomEvents>(argc, argv);
}

#include "tst_roomevents.moc"
