/*
 * Builds the stage a live frame test runs on: a player facade pointed at an engine and marked
 * live, and a 1280x720 container with a grid layout, into whose one cell build() puts the frame.
 * The constructors choose the engine and container and share setUp(), which must run before
 * build() because build() uses host's layout; ui() and tick() in turn need build() to have run.
 * The destructor takes the frame, the engine's widget and the containers apart, then runs deferred
 * deletes. Free helpers reset the school server and context between tests, load a live lesson,
 * draw icons in one format for comparison and check that earlier requests have left.
 */
#include "livestage.h"

#include "context/servercontext.h"
#include "entity/qlessoninfoent.h"
#include "include/proinclude/player/qplayerbase.h"
#include "live/liveplayerframe.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolrecordedlesson.h"
#include "schoolserver/schoolreplaylesson.h"
#include "schoolserver/schoolserver.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QIcon>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QTest>

namespace kavolo::test {

LiveStage::LiveStage(Engine kind, Container container)
{
    // The library engine is the facade's engine(1); otherwise the stage's FakeEngine is played.
    // Only the library engine's picture goes under the frame.
    const bool library = kind == Engine::Library;
    setUp(library ? player.engine(1) : &engine, library, container);
}

LiveStage::LiveStage(zorv::QPlayerBase *given)
{
    // A given engine always gets its picture in the container, and the container is a window of
    // its own.
    setUp(given, true, Container::Window);
}

void LiveStage::setUp(zorv::QPlayerBase *playing, bool pictureUnderFrame, Container container)
{
    player.m_curPlayer = playing;
    player.m_isLive = true;
    // In a lesson window, host is a child of window and is deleted with it; otherwise host is a
    // top-level widget reached only through the guarded pointer.
    if (container == Container::LessonWindow) {
        window = std::make_unique<QWidget>();
        window->resize(1280, 720);
        auto *outer = new QGridLayout(window.get());
        outer->setContentsMargins(0, 0, 0, 0);
        host = new QWidget(window.get());
        outer->addWidget(host, 0, 0);
    } else {
        host = new QWidget;
        host->resize(1280, 720);
    }
    // The engine's picture and, later, the frame share cell 0,0 of this grid, so they overlap.
    auto *layout = new QGridLayout(host.data());
    layout->setContentsMargins(0, 0, 0, 0);
    if (pictureUnderFrame)
        layout->addWidget(player.m_curPlayer->widget(), 0, 0);
}

LiveStage::~LiveStage()
{
    // If the frame was never built or already went with its parent, data() is null and this delete
    // does nothing.
    delete frame.data();
    // The engine's widget belongs to the facade, not to the container.
    if (host && player.m_curPlayer && player.m_curPlayer->widget()->parentWidget() == host)
        player.m_curPlayer->widget()->setParent(nullptr);
    // Done before window.reset(): deleting host first takes it out of window's children, so window
    // does not delete it a second time.
    delete host.data();
    window.reset();
    // Objects scheduled with deleteLater() by the frame and its children are destroyed here, not
    // in a later event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

zorv::LivePlayerFrame *LiveStage::build()
{
    frame = new zorv::LivePlayerFrame(&player, host.data());
    // The cast holds because setUp() gave host a QGridLayout; the frame joins the engine's picture
    // in cell 0,0.
    static_cast<QGridLayout *>(host->layout())->addWidget(frame, 0, 0);
    // raise() keeps the frame above the picture added to the same cell before it.
    frame->raise();
    return frame;
}

zorv::LivePlayerFrame *LiveStage::buildLoose(const QSize &size)
{
    build();
    // The frame stays a child of host but the layout no longer sizes it, so the size below sticks.
    host->layout()->removeWidget(frame);
    frame->resize(size);
    return frame;
}

Ui_LivePlayerFrame *LiveStage::ui() const
{
    // Only valid after build(): frame is null until then.
    return frame->ui;
}

void LiveStage::tick(const char *slot)
{
    // invokeMethod by name reaches the frame's private slots; an unknown slot name fails the test.
    QVERIFY(QMetaObject::invokeMethod(frame, slot));
}

zorv::ServerContext *ctx()
{
    return zorv::ServerContext::instance();
}

zorv::QLessonInfoEnt *lesson()
{
    return ctx()->m_lessonInfo;
}

void resetLiveTest(SchoolServer &server, const QString &forumPage)
{
    // Requests from earlier tests go first, so counts taken with requests() start from this test.
    server.clearRequests();
    for (const auto &route : SchoolConf::defaultRoutes())
        server.setRoute(route);
    // No effect resources unless a test asks for them: downloads still on
    // their way would land in a later test's effects folder.
    server.setRoute(SchoolRoute::json(QStringLiteral("/api/video/specialEffects"),
                                      QJsonObject{{QStringLiteral("status_code"), 200},
                                                  {QStringLiteral("data"), QJsonArray()}}));
    server.setRoute(SchoolReplayLesson::forumPage(forumPage));
    // The context takes the server's conf before resetLessonContext() runs.
    ctx()->m_confJson = server.confJson();
    resetLessonContext();
}

void loadLiveLesson(const SchoolServer &server, const SchoolLiveLesson::Options &options)
{
    lesson()->AnalyzeJosnToEntity(
        SchoolRecordedLesson::lessonInfoBody(SchoolLiveLesson::lessonData(server.baseUrl(), options)));
    // Set after parsing, so it replaces whatever course id the lesson body carried.
    lesson()->student_course_id = QStringLiteral("5");
}

QImage iconImage(QPushButton *button, const QSize &size)
{
    // Both helpers convert to ARGB32 so that two images compare equal regardless of the format the
    // pixmap was drawn in.
    return button->icon().pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage resourceImage(const QString &name, const QSize &size)
{
    return QIcon(QStringLiteral(":/icon/playres/") + name + QStringLiteral(".png"))
        .pixmap(size)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

bool requestsLeft(zorv::LivePlayerFrame *frame, const SchoolServer &server)
{
    const QString path = QStringLiteral("/avatar/marker.png");
    // Counted before the call, so only a request made after it passes the wait below.
    const int before = server.requests(path).size();
    const QJsonValue seat(QJsonObject{{QStringLiteral("student_name"), QStringLiteral("小刚")},
                                      {QStringLiteral("student_avatar"), server.url(path)}});
    bool handled = false;
    // Returns false if the handler cannot be invoked or reports the seat response as not handled;
    // no marker request would follow then.
    if (!QMetaObject::invokeMethod(frame, "handleInviteSpeakResponse", Q_RETURN_ARG(bool, handled),
                                   Q_ARG(QJsonValue, seat))
        || !handled)
        return false;
    // Waits up to 30 s for the marker's count to rise above the one taken before the call.
    return server.waitFor([&] { return server.requests(path).size() > before; }, 30000);
}

} // namespace kavolo::test
