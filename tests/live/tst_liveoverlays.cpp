// The live-lesson frame's overlay buttons (raise hand, latest question,
// notes) answer a person's click in every layout the frame takes: the pointer
// is put on the button's screen point, the widget found there is the button,
// and a click through the top-level window at that point reaches the school
// server or the chat page. The right panel's toggle is clicked the same way.
#include "cefview/qcefwebview.h"
#include "cefview/qcefwebview.h"
#include "context/servercontext.h"
#include "context/servercontext.h"
#include "entity/qlessoninfoent.h"
#include "entity/qlessoninfoent.h"
#include "faketrtccloud.h"
#include "live/liveplayerframe.h"
#include "livestage.h"
#include "overlayfixture.h"
#include "pageviewmain.h"
#include "schoolserver/ossstandin.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoollivelesson.h"
#include "schoolserver/schoolserver.h"
#include "testsupport.h"
#include "ui_liveplayerframe.h"
#include "webbridge/jsmessagelistenerimpl.h"
#include "webbridge/jsmessagelistenerimpl.h"

#include <QApplication>
#include <QCursor>
#include <QJsonDocument>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

using kavolo::test::ctx;
using kavolo::test::FakeRtcScript;
using kavolo::test::FakeTRTCCloud;
using kavolo::test::OssStandIn;
using kavolo::test::SchoolLiveLesson;
using kavolo::test::SchoolRoute;
using kavolo::test::SchoolServer;
using zorv::LivePlayerFrame;

namespace {

const QString kToken = QStringLiteral("login-token-overlays");

enum class Layout {
    None,
    Start,               // as built
    TutorStart,          // the tutor's live start: teacher-video layout, panel shown
    FullScreen,          // the lesson window in full screen
    BackFromFullScreen,  // full screen and back
    PanelFolded,         // the right panel folded by its toggle
    PanelUnfolded,       // folded and unfolded again
    SpeakingSeat,        // the pupil on the speaking seat
};

QString confPath(const char *key)
{
    return QUrl(ctx()->confValue(QString::fromLatin1(key))).path();
}

void deliver(const QString &action, const QJsonObject &data)
{
    zorv::JsMessageListenerImpl::instance()->onMessage(SchoolLiveLesson::roomMessage(action, data));
}

int forumMessages(const SchoolServer &server, const QString &oper)
{
    int found = 0;
    for (const QString &text : SchoolLiveLesson::forumReceived(server)) {
        if (QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("oper")).toString() == oper)
            ++found;
    }
    return found;
}

FakeRtcScript quietScript()
{
    FakeRtcScript script;
    script.sendLocalFrames = false;
    script.answerFirstFrame = false;
    return script;
}

using Stage = kavolo::test::LiveStage;

} // namespace

Q_DECLARE_METATYPE(Layout)

class TstLiveOverlays : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void overlaysTakeClicks_data();
    void overlaysTakeClicks();

private:
    // Brings the overlays up as a pointer over the frame does, then puts the
    // pointer on `button` and clicks there through the top-level window.
    void clickOnScreen(LivePlayerFrame *frame, QPushButton *button);
    // A real click on the right panel's toggle; the panel ends `shown`.
    void togglePanel(LivePlayerFrame *frame, bool shown);

    SchoolServer m_server;
    std::unique_ptr<OssStandIn> m_storage;
};

void TstLiveOverlays::initTestCase()
{
    QVERIFY(kavolo::test::startOverlayContext(m_server, kToken));
    m_storage = std::make_unique<OssStandIn>(QStringLiteral("live-overlays"), QStringLiteral("STS.overlay-key"),
                                             QStringLiteral("overlay-secret-58"), QStringLiteral("overlay-token-58"));
    FakeTRTCCloud::install(quietScript());
}

void TstLiveOverlays::init()
{
    m_server.reset();
    kavolo::test::resetLiveTest(m_server, SchoolLiveLesson::forumName());
    m_server.setRoute(m_storage->route());
    m_server.setRoute(m_storage->secretRoute(confPath("OssSecret"), m_server.baseUrl()));
    // A question type that shows nothing over the frame.
    m_server.setRoute(SchoolRoute::json(
        confPath("getQuestionData"),
        QJsonObject{{QStringLiteral("status_code"), 200},
                    {QStringLiteral("data"), QJsonObject{{QStringLiteral("type"), QStringLiteral("vote")}}}}));
    FakeTRTCCloud::install(quietScript());
    ctx()->m_screenState = zorv::ScreenNormal;
}

void TstLiveOverlays::clickOnScreen(LivePlayerFrame *frame, QPushButton *button)
{
    QWidget *window = frame->window();
    const QRect onScreen(window->mapToGlobal(QPoint(0, 0)), window->size());
    const QRect screen = window->screen()->geometry();
    // Outside the window first where there is room, so that coming back in
    // is an entry into the frame; in full screen a move over it is what
    // brings the overlays back.
    if (!onScreen.contains(screen.bottomRight())) {
        QCursor::setPos(screen.bottomRight());
        QTRY_VERIFY(!frame->underMouse());
    }
    const QPoint centre = frame->mapToGlobal(frame->rect().center());
    QCursor::setPos(centre);
    QTRY_VERIFY2(button->isVisible(), qPrintable(button->objectName()));

    // Layouts settle after the overlays show; the pointer follows the button.
    kavolo::test::clickOnScreen(button);
}

void TstLiveOverlays::togglePanel(LivePlayerFrame *frame, bool shown)
{
    Ui_LivePlayerFrame *ui = frame->ui;
    QSignalSpy panel(frame, &LivePlayerFrame::HideRightCtrl);
    clickOnScreen(frame, ui->BtnCtlRight);
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE(panel.size(), 1);
    QCOMPARE(panel.first().first().toBool(), shown);
    QCOMPARE(ui->rightWidget->isHidden(), !shown);
}

void TstLiveOverlays::overlaysTakeClicks_data()
{
    QTest::addColumn<int>("teachMode");
    QTest::addColumn<int>("teacherType");
    QTest::addColumn<Layout>("layout");
    // The hand-up id the teacher opens, one per row.
    QTest::addColumn<int>("handUpId");

    QTest::newRow("start, teacher-video layout") << 2 << 1 << Layout::Start << 301;
    QTest::newRow("start, standing teacher") << 1 << 1 << Layout::Start << 302;
    QTest::newRow("tutor's live start") << 1 << 1 << Layout::TutorStart << 303;
    QTest::newRow("full screen") << 2 << 1 << Layout::FullScreen << 304;
    QTest::newRow("full screen and back") << 1 << 1 << Layout::BackFromFullScreen << 305;
    QTest::newRow("right panel folded") << 1 << 1 << Layout::PanelFolded << 306;
    QTest::newRow("right panel folded and shown") << 1 << 1 << Layout::PanelUnfolded << 307;
    QTest::newRow("speaking seat") << 2 << 1 << Layout::SpeakingSeat << 308;
}

void TstLiveOverlays::overlaysTakeClicks()
{
    QFETCH(int, teachMode);
    QFETCH(int, teacherType);
    QFETCH(Layout, layout);
    QFETCH(int, handUpId);
    SchoolLiveLesson::Options options;
    options.teachMode = teachMode;
    options.teacherType = teacherType;
    kavolo::test::loadLiveLesson(m_server, options);

    Stage stage;
    QPixmap picture(640, 360);
    picture.fill(Qt::darkCyan);
    stage.engine.picture = picture;
    stage.host->move(0, 0);
    stage.host->show();
    LivePlayerFrame *frame = stage.build();
    QVERIFY(frame->m_pForumView);
    // The chat page takes the notes message once its scripts have run.
    QSignalSpy pageLoaded(frame->m_pForumView, &QCefWebView::loadFinished);
    QVERIFY(QTest::qWaitForWindowExposed(stage.host.data()));
    Ui_LivePlayerFrame *ui = stage.ui();
    QTRY_VERIFY_WITH_TIMEOUT(!pageLoaded.isEmpty(), 30000);
    QVERIFY(m_server.waitForRequest(QStringLiteral("/pages/school.js"), 30000));

    const QRect normalGeometry = stage.host->geometry();
    const auto goFullScreen = [&](bool full) {
        ctx()->m_screenState = full ? zorv::ScreenFull : zorv::ScreenNormal;
        stage.host->setGeometry(full ? stage.host->screen()->geometry() : normalGeometry);
        frame->setFullScreen(full);
        QTRY_COMPARE(frame->size(), (full ? stage.host->screen()->geometry() : normalGeometry).size());
    };
    switch (layout) {
    case Layout::None:
    case Layout::Start:
        break;
    case Layout::TutorStart:
        deliver(QStringLiteral("live_start"), QJsonObject{{QStringLiteral("teacher_type"), QStringLiteral("2")}});
        QCOMPARE(frame->m_iTeacherType, 2);
        QVERIFY(!ui->rightWidget->isHidden());
        break;
    case Layout::FullScreen:
        goFullScreen(true);
        break;
    case Layout::BackFromFullScreen:
        goFullScreen(true);
        goFullScreen(false);
        break;
    case Layout::PanelFolded:
        togglePanel(frame, false);
        break;
    case Layout::PanelUnfolded:
        togglePanel(frame, false);
        if (QTest::currentTestFailed())
            return;
        togglePanel(frame, true);
        break;
    case Layout::SpeakingSeat: {
        deliver(QStringLiteral("invite_speak"),
                QJsonObject{{QStringLiteral("invite_id"), QStringLiteral("inv-58")},
                            {QStringLiteral("teacher_rtc_user_id"), QStringLiteral("teacher-58")},
                            {QStringLiteral("web_rtc"),
                             QJsonObject{{QStringLiteral("rtc_user_id"), QStringLiteral("pupil-58")},
                                         {QStringLiteral("room_id"), QStringLiteral("5858")},
                                         {QStringLiteral("user_sign"), QStringLiteral("sign-58")},
                                         {QStringLiteral("sdk_app_id"), QStringLiteral("1458")}}}});
        QVERIFY(FakeTRTCCloud::current()->waitForCall(QStringLiteral("startLocalAudio"), 10000));
        QVERIFY(frame->m_bInvited);
        QVERIFY(!ui->usrVideoWidget->isHidden());
        break;
    }
    }
    if (QTest::currentTestFailed())
        return;

    // The teacher opens hand raising; the pupil raises the hand.
    deliver(QStringLiteral("open_hand_up"), QJsonObject{{QStringLiteral("hand_up_id"), QString::number(handUpId)}});
    clickOnScreen(frame, ui->hand);
    if (QTest::currentTestFailed())
        return;
    const auto handUp = m_server.waitForRequest(confPath("HandUp"));
    QVERIFY(handUp);
    QCOMPARE(handUp->bodyJson().value(QStringLiteral("hand_up_id")).toInt(), handUpId);

    clickOnScreen(frame, ui->btn_get_questiondata);
    if (QTest::currentTestFailed())
        return;
    const auto question = m_server.waitForRequest(confPath("getQuestionData"));
    QVERIFY(question);
    QCOMPARE(question->method, QByteArray("GET"));

    clickOnScreen(frame, ui->notesBtn);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_server.waitFor([&] { return forumMessages(m_server, QStringLiteral("to-notes")) == 1; }, 20000));
    // The notes round ends with the snapshot's result on the chat page.
    QVERIFY(m_server.waitFor([&] { return forumMessages(m_server, QStringLiteral("screenshot")) == 1; }, 20000));
    QCOMPARE(m_server.requests(confPath("HandUp")).size(), 1);
    QCOMPARE(m_server.requests(confPath("getQuestionData")).size(), 1);
    QVERIFY(kavolo::test::saveScreenshot(stage.host.data(), QStringLiteral("liveoverlays_%1").arg(handUpId)));

    ctx()->m_screenState = zorv::ScreenNormal;
}

KAVOLO_PAGE_VIEW_TEST_MAIN(TstLiveOverlays)
#include "tst_liveoverlays.moc"
