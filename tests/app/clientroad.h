#pragma once

#include "schoolserver/schoolserver.h"
#include "screenshots.h"
#include "startupfixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSet>
#include <QString>
#include <QTemporaryDir>

#include <functional>

namespace kavolo::test {

// One run of the client on the real road: the test build (kavolo_testable)
// in a program folder of its own, driven by the probe's steps on the X
// display, against the local school server with a pupil's login and the
// course pages. The client still running at the end is ended.
//
// No wait of a run outlasts what can still happen: each one stops once the
// client has ended, and once the test program is close to Qt's limit
// (QTEST_FUNCTION_TIMEOUT, counted from the program's start), so that a stall
// fails with the step it stalled at rather than with Qt's fatal timeout.
class ClientRoad
{
public:
    // How long stepDone() waits for a step (at most).
    explicit ClientRoad(int runTimeoutMs);
    ~ClientRoad();
    ClientRoad(const ClientRoad &) = delete;
    ClientRoad &operator=(const ClientRoad &) = delete;

    // Clips made at test time, served as static files once a serve...() call asks.
    QTemporaryDir media;
    SchoolServer server;
    ProgramFolder folder{QStringLiteral("kavolo_testable")};
    QTemporaryDir runtime;
    QProcess client;
    // The probe's screenshots of this run (artifactsDir()/<test program>/).
    RunScreenshots shots;

    // The server listens with the default replies, the login of a pupil whose
    // token is `token` and the course pages; conf.json is in the program folder.
    bool prepare(const QString &token = QStringLiteral("TOK"));
    // A live lesson's clips in `media`, served with its lesson information,
    // the effect resources, the chat page (named `forumPage`, see
    // SchoolReplayLesson::forumPage()) and the analytics reply; the client
    // plays it on the library engine.
    bool serveLiveLesson(const QString &forumPage = QString());
    // A recorded lesson's clips in `media`, served with the effect resources
    // and the lesson-list page.
    bool serveRecordedLesson();

    // Starts the client driven by `steps`, with `extra` added to its environment.
    bool start(const QJsonArray &steps, const QProcessEnvironment &extra = QProcessEnvironment());
    // The environment the client was started with (a second start uses it too).
    QProcessEnvironment environment() const { return m_environment; }

    // The probe steps done so far.
    int stepsDone() const;
    // Waits until step `index` (from 0) has run; a step that failed is warned
    // of once.
    bool stepDone(int index) const;
    // Waits until `condition` holds, for what the steps make happen (a
    // request at the server): it stops as soon as a step failed, the client
    // ended or the test's time is nearly out; true when the condition held.
    bool waitDuringRun(const std::function<bool()> &condition, int timeoutMs) const;
    // Why the run can bring nothing more: the first step that failed, or the
    // client's end, or the test's time nearly out; empty while it can.
    QString runStopped() const;
    // The test program is close to Qt's limit: the waits give up.
    bool outOfTime() const;
    // Waits until step `index` has run; true when it succeeded.
    bool stepOk(int index) const;
    QJsonObject stepEvent(int index) const;
    // Where (in its window) the widget was that the waitWidget step `index`
    // found; invalid when it found none.
    QRect widgetGeometry(int index) const;
    // Where (in its window) the element was that the clickPage step `index`
    // found; invalid when it found none.
    QRect pageBox(int index) const;
    // The first step that failed (see failedStep()).
    QString failedStep() const;
    // Waits until every one of `steps` has run; true when all succeeded, else
    // the first failure, or how many steps ran and the one it stopped at, in
    // *failed. It stops waiting at the first step that failed.
    bool allStepsOk(const QJsonArray &steps, QString *failed) const;

    // A step that holds the probe until the test opens the gate `name`: the
    // steps after it then follow what the test saw (a request at the server),
    // not a length of time.
    QJsonObject gate(const QString &name) const;
    void openGate(const QString &name) const;
    // Waits until the client's log has a line with `text` (a handler it entered).
    bool logShows(const QString &text) const;

    // A command from the course page, as the page sends it.
    void sendToCoursePage(const QString &command);

private:
    // Waits for `condition` up to `timeoutMs` (scaled), or until `stop` holds;
    // then whether the condition holds.
    bool waitUnless(const std::function<bool()> &condition, const std::function<bool()> &stop, int timeoutMs) const;
    bool clientEnded() const;

    int m_runTimeoutMs;
    bool m_started = false;
    QProcessEnvironment m_environment;
    mutable QSet<int> m_toldFailed;
};

// What the probe's screenshots of the client show (see shot:: for the
// measures); a failed check says what the picture holds instead.
namespace roadshot {

// The home window: its dark side bar on the left, the white course page.
bool showsHomeWindow(const QImage &image);
// The lesson window playing the live test clip: its red, green, yellow and
// blue bars side by side in the video.
bool showsLiveClip(const QImage &image);
// A probe step: the screenshot `name` once the lesson window shows the live
// test clip playing (see showsLiveClip), however long its first pictures take.
QJsonObject liveClipScreenshot(const QString &name);
// The lesson window: its white title bar over a view that is not white.
bool showsLessonWindow(const QImage &image);
// `colour` covers most of `area`, as a dialog of that colour does.
bool coveredBy(const QImage &image, const QColor &colour, const QRectF &area);

// The demo school's learning report page as painted: its cream ground (not
// the white of a view that has not painted yet) with text on it, and, at
// `lines` (pixels of the picture), the table of the school's lines with its
// white cells (a page that has its lines but has not painted them yet shows
// only its ground there).
bool showsLearningReport(const QImage &image, const QRect &lines);
// The probe steps that take the screenshot `name` of the learning report
// window: they wait for the page's table of lines (the first step, whose box
// showsLearningReport is given) and then until a grab shows it painted.
QJsonArray learningReportShot(const QString &name);

// The lesson window's video (left of the chat) around a dialog at `dialog`
// (pixels of the pictures), in two pictures of the window taken one after the
// other: the most that `colour` covers of one part of the video beside, above
// or below the dialog, and the most of one part that changed between them.
struct VideoAround
{
    double coloured = 0;
    double changed = 0;
};
VideoAround videoAround(const QImage &first, const QImage &later, const QRect &dialog, const QColor &colour);

} // namespace roadshot

} // namespace kavolo::test
