/*
 * Drives an end-to-end run of the client against a local test server. prepare starts the server
 * with config, login and course-page routes, a serve call adds one kind of lesson, and start
 * launches the client with probe steps. The client reports progress as probe events in the test
 * folder. The wait methods wait through server.waitFor until an event appears, the client exits,
 * or a deadline shared by the whole test program passes. The roadshot functions judge screenshots
 * by colour shares in areas given as fractions of the image.
 */
#include "clientroad.h"

#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolcoursepages.h"
#include "schoolserver/schoollivelesson.h"
#include "schoolserver/schoollogin.h"
#include "schoolserver/schoolrecordedlesson.h"
#include "schoolserver/schoolreplaylesson.h"
#include "testsupport.h"
#include "timescale.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QDeadlineTimer>
#include <QtGlobal>

namespace kavolo::test {

namespace {

// Qt's limit for one test function (its own default when the variable is not set).
qint64 functionTimeoutMs()
{
    bool ok = false;
    // An unset, non-numeric, zero or negative value falls back to 5 minutes; e.g.
    // QTEST_FUNCTION_TIMEOUT=600000 gives 600000 ms.
    const int set = qEnvironmentVariableIntValue("QTEST_FUNCTION_TIMEOUT", &ok);
    return ok && set > 0 ? set : 5 * 60 * 1000;
}

// What a test still does after its run's waits: its checks, and ending a
// client that is still running (endClient() gives it up to 10 s).
constexpr int kAfterRunMs = 30000;

// When the waits of every road give up: Qt's limit less the time the checks
// after a run and ending the client take. Qt's limit is meant for one test
// function, but its watchdog can count on from an earlier function's start
// (it misses the step between two functions when its thread does not run in
// between), so the time is counted from the test program's start.
const QDeadlineTimer g_lastWait(qMax<qint64>(0, functionTimeoutMs() - scaledMs(kAfterRunMs)));

} // namespace

// m_runTimeoutMs bounds each single wait; the shared deadline bounds them all together.
ClientRoad::ClientRoad(int runTimeoutMs)
    : shots(QCoreApplication::applicationName())
    , m_runTimeoutMs(runTimeoutMs)
{
}

ClientRoad::~ClientRoad()
{
    // The client is ended here as well, so a test that returns early leaves no client running.
    endClient(client);
}

bool ClientRoad::prepare(const QString &token)
{
    // Preparation fails at the first unusable temporary folder or a server that cannot listen,
    // before any route is set.
    if (!media.isValid() || !runtime.isValid() || !folder.isValid() || !server.listen())
        return false;
    for (const SchoolRoute &route : SchoolConf::defaultRoutes())
        server.setRoute(route);
    for (const SchoolRoute &route : SchoolLogin::routes(token))
        server.setRoute(route);
    for (const SchoolRoute &route : SchoolCoursePages::routes())
        server.setRoute(route);
    return server.writeConf(folder.filePath(QStringLiteral("conf.json")));
}

bool ClientRoad::serveLiveLesson(const QString &forumPage)
{
    QString error;
    // The lesson's media files are written into the media folder, which is then served as the
    // static folder.
    if (!SchoolLiveLesson(media.path()).makeMedia(&error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    server.setStaticDir(media.path());
    server.setRoute(SchoolLiveLesson::lessonInfo(server.baseUrl(), SchoolLiveLesson::Options()));
    server.setRoute(SchoolRecordedLesson::effects(server.baseUrl()));
    server.setRoute(SchoolReplayLesson::forumPage(forumPage));
    server.setRoute(SchoolRoute::json(QStringLiteral("/sa"), QJsonObject{{QStringLiteral("code"), 0}}));
    return folder.writeSettings({{QStringLiteral("config/player"), QStringLiteral("1")}});
}

bool ClientRoad::serveRecordedLesson()
{
    QString error;
    if (!SchoolRecordedLesson(media.path()).makeMedia(&error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    server.setStaticDir(media.path());
    server.setRoute(SchoolRecordedLesson::effects(server.baseUrl()));
    server.setRoute(SchoolRecordedLesson::lessonListPage());
    return true;
}

bool ClientRoad::start(const QJsonArray &steps, const QProcessEnvironment &extra)
{
    // The probe environment is built anew on each start; the artifacts path and then the caller's
    // extra variables go on top, and a same-named extra variable overrides the earlier value.
    m_environment = probedClientEnvironment(runtime.path(), folder.probeFile(), steps);
    m_environment.insert(QStringLiteral("KAVOLO_TEST_ARTIFACTS"), shots.path());
    m_environment.insert(extra);
    // clientEnded reads m_started, so a client that never started does not count as ended.
    m_started = startClient(client, folder, m_environment);
    return m_started;
}

int ClientRoad::stepsDone() const
{
    return folder.probeEvents(QStringLiteral("step")).size();
}

bool ClientRoad::clientEnded() const
{
    return m_started && client.state() == QProcess::NotRunning;
}

bool ClientRoad::outOfTime() const
{
    return g_lastWait.hasExpired();
}

bool ClientRoad::waitUnless(const std::function<bool()> &condition, const std::function<bool()> &stop,
                            int timeoutMs) const
{
    // condition() || stop() ends the wait early, but only condition decides the result, so a
    // client that ended or a deadline that passed counts as success only when the condition also
    // holds by then.
    server.waitFor([&] { return condition() || stop(); }, timeoutMs);
    // The client's last records are on disk once it has ended.
    return condition();
}

bool ClientRoad::stepDone(int index) const
{
    // Step index N is done once more than N step events exist; e.g. step 0 needs one event.
    const bool done =
        waitUnless([&] { return stepsDone() > index; }, [&] { return clientEnded() || outOfTime(); }, m_runTimeoutMs);
    for (const QJsonObject &step : folder.probeEvents(QStringLiteral("step"))) {
        const int at = step.value(QStringLiteral("index")).toInt();
        // m_toldFailed makes each failed step warn only once, however often stepDone is called.
        if (!step.value(QStringLiteral("ok")).toBool() && !m_toldFailed.contains(at)) {
            m_toldFailed.insert(at);
            qWarning("step failed: %s", QJsonDocument(step).toJson(QJsonDocument::Compact).constData());
        }
    }
    if (!done)
        qWarning("step %d did not run: %s", index, qPrintable(runStopped()));
    return done;
}

bool ClientRoad::waitDuringRun(const std::function<bool()> &condition, int timeoutMs) const
{
    // Unlike stepDone, this wait also stops at a failed step, since runStopped names failures
    // first.
    return waitUnless(condition, [&] { return !runStopped().isEmpty(); }, timeoutMs);
}

QString ClientRoad::runStopped() const
{
    // Order matters: a failed step is reported before an exit, and an exit before the deadline.
    // The result is empty while the run goes on normally.
    const QString failed = failedStep();
    if (!failed.isEmpty())
        return failed;
    if (clientEnded()) {
        return QStringLiteral("the client ended (%1, code %2) after %3 steps")
            .arg(client.exitStatus() == QProcess::NormalExit ? QStringLiteral("exit") : QStringLiteral("crash"))
            .arg(client.exitCode())
            .arg(stepsDone());
    }
    if (outOfTime())
        return QStringLiteral("the test's time ran out after %1 steps").arg(stepsDone());
    return {};
}

bool ClientRoad::stepOk(int index) const
{
    // A step that ran but reported ok false is not ok.
    return stepDone(index) && stepEvent(index).value(QStringLiteral("ok")).toBool();
}

QJsonObject ClientRoad::stepEvent(int index) const
{
    // An index past the last event gives an empty object.
    return folder.probeEvents(QStringLiteral("step")).value(index);
}

QRect ClientRoad::widgetGeometry(int index) const
{
    // The first widget event with this index and a four-number geometry (x, y, width, height)
    // wins; with none, the result is an empty QRect.
    for (const QJsonObject &event : folder.probeEvents(QStringLiteral("widget"))) {
        const QJsonArray geometry = event.value(QStringLiteral("geometry")).toArray();
        if (event.value(QStringLiteral("index")).toInt(-1) == index && geometry.size() == 4)
            return QRect(geometry.at(0).toInt(), geometry.at(1).toInt(), geometry.at(2).toInt(), geometry.at(3).toInt());
    }
    return {};
}

QRect ClientRoad::pageBox(int index) const
{
    const QJsonArray box = stepEvent(index).value(QStringLiteral("box")).toArray();
    if (box.size() != 4)
        return {};
    return QRect(box.at(0).toInt(), box.at(1).toInt(), box.at(2).toInt(), box.at(3).toInt());
}

QString ClientRoad::failedStep() const
{
    return kavolo::test::failedStep(folder);
}

bool ClientRoad::allStepsOk(const QJsonArray &steps, QString *failed) const
{
    // last is the final step's index, so stepsDone() > last means every step reported; an empty
    // steps array gives -1 and the wait is met at once.
    const int last = steps.size() - 1;
    const bool ran = waitDuringRun([&] { return stepsDone() > last; }, m_runTimeoutMs);
    *failed = failedStep();
    if (!failed->isEmpty())
        return false;
    if (!ran) {
        // The step it stopped at names the stall.
        const int at = stepsDone();
        *failed = QStringLiteral("only %1 of %2 steps ran (%3); waiting at %4")
                      .arg(at)
                      .arg(steps.size())
                      .arg(runStopped().isEmpty() ? QStringLiteral("timed out") : runStopped())
                      .arg(QString::fromUtf8(QJsonDocument(steps.at(at).toObject()).toJson(QJsonDocument::Compact)));
    }
    return ran;
}

QJsonObject ClientRoad::gate(const QString &name) const
{
    // The probe step waits for "<name>.gate" in the runtime folder; openGate creates that empty
    // file and lets the client go on.
    return probe::op(QStringLiteral("waitFile"), {{QStringLiteral("path"), runtime.filePath(name + QStringLiteral(".gate"))},
                                                  {QStringLiteral("timeoutMs"), m_runTimeoutMs}});
}

void ClientRoad::openGate(const QString &name) const
{
    writeFile(runtime.filePath(name + QStringLiteral(".gate")), QByteArray());
}

bool ClientRoad::logShows(const QString &text) const
{
    // The program log is read again on each check, so text written late is still found.
    return waitUnless([&] { return readProgramLog(folder.path()).contains(text.toUtf8()); },
                      [&] { return clientEnded() || outOfTime(); }, m_runTimeoutMs);
}

void ClientRoad::sendToCoursePage(const QString &command)
{
    server.queuePageMessages(SchoolCoursePages::kCoursePage, {command});
}

namespace roadshot {

bool showsHomeWindow(const QImage &image)
{
    // Areas are (x, y, width, height) fractions of the image. A dark slate strip at the left edge
    // must cover over 60%, and white must cover over 80% of an area right of centre, with colour
    // tolerance 30.
    return shot::colourShare(image, QColor(0x31, 0x40, 0x4c), 30, QRectF(0.005, 0.45, 0.065, 0.35)) > 0.6
           && shot::colourShare(image, Qt::white, 30, QRectF(0.3, 0.45, 0.65, 0.45)) > 0.8;
}

namespace {

// The live test clip's red, green, yellow and blue bars, where the lesson window shows them.
struct ClipBar
{
    QColor colour;
    double left;
};
constexpr int kBarTolerance = 60;
constexpr double kBarShare = 0.5;
const ClipBar kLiveClipBars[] = {{QColor(0xd1, 0x1e, 0x05), 0.05},
                                 {QColor(0x26, 0xe4, 0x00), 0.21},
                                 {QColor(0xe7, 0xf3, 0x00), 0.37},
                                 {QColor(0x15, 0x07, 0xff), 0.52}};

// E.g. the red bar is looked for from x 0.05 to 0.15 and y 0.3 to 0.45.
QRectF barArea(const ClipBar &bar)
{
    return QRectF(bar.left, 0.3, 0.1, 0.15);
}

} // namespace

bool showsLiveClip(const QImage &image)
{
    for (const ClipBar &bar : kLiveClipBars) {
        // Every bar must cover more than half its box; one failing bar rejects the image.
        if (shot::colourShare(image, bar.colour, kBarTolerance, barArea(bar)) <= kBarShare)
            return false;
    }
    return true;
}

QJsonObject liveClipScreenshot(const QString &name)
{
    // The probe gets the same colours, tolerance, areas and share as showsLiveClip, so its wait
    // and the test's later check agree.
    QJsonArray marks;
    for (const ClipBar &bar : kLiveClipBars) {
        const QRectF area = barArea(bar);
        marks.append(QJsonObject{{QStringLiteral("colour"), bar.colour.name()},
                                 {QStringLiteral("tolerance"), kBarTolerance},
                                 {QStringLiteral("area"), QJsonArray{area.x(), area.y(), area.width(), area.height()}},
                                 {QStringLiteral("share"), kBarShare}});
    }
    return probe::op(QStringLiteral("screenshot"), {{QStringLiteral("name"), name},
                                                    {QStringLiteral("showing"), marks},
                                                    {QStringLiteral("timeoutMs"), probe::kStepTimeoutMs}});
}

bool showsLessonWindow(const QImage &image)
{
    // The frame needs a white strip across the top and a video area with mean lightness below 200.
    return shot::colourShare(image, Qt::white, 30, QRectF(0.2, 0.005, 0.5, 0.03)) > 0.7
           && shot::meanLightness(image, QRectF(0.02, 0.1, 0.78, 0.8)) < 200;
}

bool coveredBy(const QImage &image, const QColor &colour, const QRectF &area)
{
    return shot::colourShare(image, colour, 45, area) > 0.5;
}

namespace {
// The report page's ground and its table cells' white: 23 apart, so a
// tolerance well below that tells them apart.
const QColor kReportGround(0xff, 0xf8, 0xef);
constexpr int kReportTolerance = 8;
// Text and borders take part of a cell; white covers the rest.
constexpr double kReportCellsShare = 0.5;
} // namespace

bool showsLearningReport(const QImage &image, const QRect &lines)
{
    // The table's box must be a valid rectangle wholly inside the image before any colour is
    // counted.
    if (image.isNull() || !lines.isValid() || !image.rect().contains(lines))
        return false;
    // The shot must be mostly report ground, vary in more than 0.5% of it, and show white over
    // more than half of the table's box.
    return shot::colourShare(image, kReportGround, kReportTolerance) > 0.5 && shot::variedShare(image) > 0.005
           && shot::colourShare(image, Qt::white, kReportTolerance, shot::areaOf(image, lines)) > kReportCellsShare;
}

QJsonArray learningReportShot(const QString &name)
{
    // The table has no height until the school's lines are in it.
    const QJsonObject lines = probe::op(QStringLiteral("clickPage"), {{QStringLiteral("selector"), QStringLiteral("#lines")},
                                                                      {QStringLiteral("click"), false},
                                                                      {QStringLiteral("timeoutMs"), probe::kStepTimeoutMs}});
    // Lines in the page are not yet lines in its view's picture: the grab is
    // taken again until the table's box shows its cells.
    const QJsonObject cells{{QStringLiteral("colour"), QColor(Qt::white).name()},
                            {QStringLiteral("tolerance"), kReportTolerance},
                            {QStringLiteral("area"), QStringLiteral("page")},
                            {QStringLiteral("share"), kReportCellsShare}};
    const QJsonObject picture = probe::op(QStringLiteral("screenshot"), {{QStringLiteral("name"), name},
                                                                         {QStringLiteral("drawn"), true},
                                                                         {QStringLiteral("showing"), QJsonArray{cells}},
                                                                         {QStringLiteral("timeoutMs"), probe::kStepTimeoutMs}});
    // The page click comes first so that the table has a height when the screenshot is taken.
    return QJsonArray{lines, picture};
}

VideoAround videoAround(const QImage &first, const QImage &later, const QRect &dialog, const QColor &colour)
{
    VideoAround found;
    // Images of different sizes or an invalid dialog give a default VideoAround.
    if (first.isNull() || first.size() != later.size() || !dialog.isValid())
        return found;
    // This is the same video area as in showsLessonWindow.
    const QRectF video(0.02, 0.1, 0.78, 0.8);
    const double width = first.width();
    const double height = first.height();
    // The dialog's pixels become fractions; e.g. in a 1000 px wide image, left 300 and width 400
    // give 0.3 and 0.7.
    const double left = dialog.left() / width;
    const double right = (dialog.left() + dialog.width()) / width;
    const double top = dialog.top() / height;
    const double bottom = (dialog.top() + dialog.height()) / height;
    // The parts are the bands left of, right of, above and below the dialog within the video area.
    // A band with negative size, where the dialog reaches past the video, fails the size check and
    // is skipped.
    const QRectF parts[] = {QRectF(QPointF(video.left(), video.top()), QPointF(left, video.bottom())),
                            QRectF(QPointF(right, video.top()), QPointF(video.right(), video.bottom())),
                            QRectF(QPointF(video.left(), video.top()), QPointF(video.right(), top)),
                            QRectF(QPointF(video.left(), bottom), QPointF(video.right(), video.bottom()))};
    for (const QRectF &part : parts) {
        // A sliver between the dialog and the video's edge says little.
        if (part.width() < 0.03 || part.height() < 0.03)
            continue;
        // Each value is the largest over the bands, so one clear band is enough.
        found.coloured = qMax(found.coloured, shot::colourShare(first, colour, 45, part));
        found.changed = qMax(found.changed, shot::changedShare(first, later, 60, part));
    }
    return found;
}

} // namespace roadshot

} // namespace kavolo::test
