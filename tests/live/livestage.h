#pragma once

// What the live frame's tests share: one lesson window's worth of player
// facade and container around the frame, and the school server and context
// every test program of the frame sets up.
#include "fakeengine.h"
#include "include/proinclude/player/player.h"
#include "lessoncontext.h"
#include "schoolserver/schoollivelesson.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>

class QPushButton;
class Ui_LivePlayerFrame;

namespace zorv {
class LivePlayerFrame;
class QLessonInfoEnt;
class QPlayerBase;
class ServerContext;
}

namespace kavolo::test {

class SchoolServer;

// The facade over an engine, and a 1280x720 container for the frame. Leaving
// closes the container: one that is a window of its own is deleted with it,
// so it is held by a guarded pointer; one inside a lesson window stays (and
// with it the frame) until the stage goes.
struct LiveStage
{
    enum class Engine {
        Double,  // the stage's own double; its widget stays out of the container
        Library, // the facade's library engine, its picture under the frame
    };
    enum class Container {
        Window,       // a window of its own
        LessonWindow, // inside a lesson window
    };

    explicit LiveStage(Engine kind = Engine::Double, Container container = Container::Window);
    // A given engine, its picture under the frame.
    explicit LiveStage(zorv::QPlayerBase *given);
    ~LiveStage();
    LiveStage(const LiveStage &) = delete;
    LiveStage &operator=(const LiveStage &) = delete;

    zorv::LivePlayerFrame *build();
    // The frame on its own at a size of the test's choosing.
    zorv::LivePlayerFrame *buildLoose(const QSize &size);
    Ui_LivePlayerFrame *ui() const;
    // Runs one of the frame's timer slots.
    void tick(const char *slot);

    FakeEngine engine;
    zorv::Player player;
    // The lesson window around the container (Container::LessonWindow only).
    std::unique_ptr<QWidget> window;
    QPointer<QWidget> host;
    QPointer<zorv::LivePlayerFrame> frame;

private:
    void setUp(zorv::QPlayerBase *playing, bool pictureUnderFrame, Container container);
};

zorv::ServerContext *ctx();
zorv::QLessonInfoEnt *lesson();

// Proof that what the frame asked its request client for before the call has left: a marker the
// frame asks for afterwards through the same client (a seat pupil's avatar) has arrived.
bool requestsLeft(zorv::LivePlayerFrame *frame, const SchoolServer &server);

// Before each test: the server's requests cleared, its default replies, no
// effect resources and the chat page (named `forumPage`, see
// SchoolReplayLesson::forumPage()); the context at the server's conf.json and
// as resetLessonContext() leaves it.
void resetLiveTest(SchoolServer &server, const QString &forumPage = QString());
// The live lesson of `options` as the context's lesson, in course "5".
void loadLiveLesson(const SchoolServer &server, const SchoolLiveLesson::Options &options = SchoolLiveLesson::Options());

// A button's icon, and a picture of the frame's resources (":/icon/playres/<name>.png"),
// drawn at `size` in one format so that they compare.
QImage iconImage(QPushButton *button, const QSize &size);
QImage resourceImage(const QString &name, const QSize &size);

} // namespace kavolo::test
