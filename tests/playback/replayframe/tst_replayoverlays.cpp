// The replay frames' buttons over the picture (notes, the right column's
// toggle, play again at the end) answer a person's click: the widget at each
// button's screen point is the button, and a click through the top-level
// window there has the button's effect, with the right column shown and
// folded.
#include "fakeengine.h"
#include "lessoncontext.h"
#include "overlayfixture.h"
#include "pageviewmain.h"
#include "replaystage.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolpagebridge.h"
#include "schoolserver/schoolreplaylesson.h"
#include "schoolserver/schoolreplayroutes.h"
#include "schoolserver/schoolserver.h"
#include "testsupport.h"
#include "webbridge/jsmessagelistenerimpl.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using kavolo::test::clickOnScreen;
using kavolo::test::SchoolConf;
using kavolo::test::SchoolPageBridge;
using kavolo::test::SchoolReplayLesson;
using kavolo::test::SchoolReplayRoutes;
using kavolo::test::SchoolRoute;
using kavolo::test::SchoolServer;

namespace {

const QString kToken = QStringLiteral("login-token-replay-overlays");

int notesSent(const SchoolServer &server)
{
    return SchoolPageBridge::received(server, QStringLiteral("default")).filter(QStringLiteral("to-notes")).size();
}

} // namespace

class TstReplayOverlays : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void overlaysTakeClicks_data();
    void overlaysTakeClicks();

private:
    SchoolServer m_server;
};

void TstReplayOverlays::initTestCase()
{
    QVERIFY(kavolo::test::startOverlayContext(m_server, kToken));
}

void TstReplayOverlays::init()
{
    m_server.clearRequests();
    for (const auto &route : SchoolConf::defaultRoutes())
        m_server.setRoute(route);
    m_server.setRoute(SchoolReplayLesson::forumPage());
    m_server.setRoute(SchoolReplayRoutes::timeLine({}));
    // No lesson review at the end: its window would lie over the frame.
    m_server.setRoute(SchoolRoute::json(
        SchoolConf::path(QStringLiteral("checkIsShowComment")),
        QJsonObject{{QStringLiteral("status_code"), 200},
                    {QStringLiteral("data"), QJsonObject{{QStringLiteral("is_show"), QStringLiteral("0")}}}}));
    kavolo::test::resetLessonContext();
}

void TstReplayOverlays::overlaysTakeClicks_data()
{
    QTest::addColumn<QString>("teachType");
    QTest::newRow("ordinary") << "1";
    QTest::newRow("primary class") << "2";
}

void TstReplayOverlays::overlaysTakeClicks()
{
    QFETCH(QString, teachType);
    SchoolReplayLesson::Options options;
    options.teachType = teachType;
    // The standing teacher's lesson, whose right column has its toggle.
    options.teachMode = 1;
    loadReplayLesson(m_server, options);

    FakeEngine engine;
    QPixmap picture(640, 360);
    picture.fill(Qt::darkMagenta);
    engine.picture = picture;
    engine.playing = true;
    Stage stage(&engine);
    stage.host->move(0, 0);
    stage.host->show();
    zorv::ReplayFrameBase *frame = stage.build();
    QVERIFY(QTest::qWaitForWindowExposed(stage.host.get()));
    stage.waitForPage(m_server);
    // The clip plays: the loading picture goes.
    emit stage.player.opened();
    emit stage.player.started();
    emit stage.player.playerstatuschange(PS_Playing);
    QTRY_VERIFY(stage.child<QWidget>("videoLoading")->isHidden());

    QToolButton *note = nullptr;
    for (QToolButton *button : frame->findChildren<QToolButton *>()) {
        if (button->text() == QStringLiteral("记笔记"))
            note = button;
    }
    QVERIFY(note);
    auto *toggle = stage.child<QPushButton>("BtnRightCtr");
    QVERIFY(toggle);
    auto *rightColumn = stage.child<QWidget>("rightWidget");
    QSignalSpy column(frame, &zorv::ReplayFrameBase::HideRightCtrl);

    clickOnScreen(note);
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE_WITH_TIMEOUT(notesSent(m_server), 1, 10000);

    // The right column folded: the overlays moved with the picture.
    clickOnScreen(toggle);
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE(column.size(), 1);
    QCOMPARE(column.first().first().toBool(), false);
    QVERIFY(rightColumn->isHidden());
    emit zorv::JsMessageListenerImpl::instance()->signalNoteOver(QStringLiteral("done"));
    clickOnScreen(note);
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE_WITH_TIMEOUT(notesSent(m_server), 2, 10000);

    clickOnScreen(toggle);
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE(column.size(), 2);
    QCOMPARE(column.at(1).first().toBool(), true);
    QVERIFY(!rightColumn->isHidden());

    // At the end of the clip the frame offers to play it again.
    stage.probe->playOver();
    auto *again = stage.child<QPushButton>("btnPlayAgain");
    QVERIFY(again);
    const int opened = engine.opens.size();

    clickOnScreen(again);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY(again->isHidden());
    QTRY_VERIFY(engine.opens.size() > opened);
}

KAVOLO_PAGE_VIEW_TEST_MAIN(TstReplayOverlays)
#include "tst_replayoverlays.moc"
