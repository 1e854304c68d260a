// How long a pupil waits in class: the test build of the client
// (kavolo_testable) driven by its probe against the local school server, as
// the road tests drive it, over several repetitions. Each repetition is four
// client runs:
//  - live: the course page's "tolive" opens a live lesson of the demo school
//    whose room plays a short class script (sign-in, red packet, answer sheet,
//    vote, team contest, courseware, class test, invitation to speak);
//  - record: "torecord" opens a recorded lesson;
//  - replay and replay-primary: "toreplay" opens a replay (an ordinary and a
//    primary class) whose time line holds a red packet and an answer sheet.
// Times come from the client itself: the wall clock of its log lines (when a
// page or room message reached the dispatcher, when a replay event reached the
// lesson view) and of the probe's notes (a watched widget shown, its first
// paint, the first grab of the window that showed a picture in the video).
// Prints the median and the worst of every step, each as a ratio to the
// sign-in dialog's median of the same run, and, for the slowest repetition of
// each step, the client's log lines between its start and its end.
//
//   classwait_bench [--reps N] [--cache DIR] [--label TEXT]
//
// --cache gives the clients' cache folder (XDG_CACHE_HOME: the media plugin
// registry, fonts, the browser's cache); a fresh one makes a cold run.
#include "clientroad.h"
#include "schoolserver/demolive.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolmedia.h"
#include "schoolserver/schoolrecordedlesson.h"
#include "schoolserver/schoolreplaylesson.h"
#include "schoolserver/schoolreplayroutes.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QMap>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QVector>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

using namespace kavolo::test;

namespace {

constexpr int kRunTimeoutMs = 180000;
constexpr int kPollMs = 100;

const DemoLiveLesson kLiveLesson{QStringLiteral("2001"), QStringLiteral("第5讲 分数的比较"), QStringLiteral("周老师"),
                                 false, QStringLiteral("demo/live-2001.mp4")};

// Seconds from the pupil's entry; each dialog has the screen to itself for a
// few seconds. The class test comes before the courseware: its page closes
// the quiz window when the test ends (the demo's courseware page leaves the
// window up), so both find the window hidden and their showing is measured.
const QByteArray kScript = R"({
  "classSize": 24,
  "events": [
    {"at": 2, "kind": "sign", "points": 6},
    {"at": 5, "kind": "red_packet", "coins": 8},
    {"at": 8, "kind": "answer_sheet", "question": "3/4 与 6/8？", "options": ["大于", "等于", "小于"],
     "answer": "B", "seconds": 5, "points": 10},
    {"at": 14, "kind": "vote", "title": "喜欢哪种方法", "options": ["画图", "折纸"], "votes": [3, 4]},
    {"at": 17, "kind": "contest", "teams": [{"name": "蓝鲸", "points": 36}, {"name": "火箭", "points": 34}],
     "team": 0, "gain": [12, 8], "pointsAfter": 2, "resultAfter": 4},
    {"at": 23, "kind": "class_test", "name": "分数小测", "question": "还剩几分之几？", "options": ["3/8", "5/8"],
     "answer": "B", "seconds": 30, "endAfter": 3},
    {"at": 29, "kind": "courseware", "title": "分数的大小", "text": "先通分，再比较。", "closeAfter": 2},
    {"at": 32, "kind": "invite_speak", "closeAfter": 3},
    {"at": 36, "kind": "live_end"}
  ]
})";

// A room action and the dialog it brings on screen.
struct RoomDialog
{
    const char *step;
    const char *action;
    const char *watched;
};

const RoomDialog kRoomDialogs[] = {
    {"sign", "sign", "zorv::SignDialog"},
    {"red_packets", "red_packets", "zorv::RedPacketDialog"},
    {"answer_sheet", "answer_sheet", "zorv::QuestionFrame"},
    {"vote", "vote", "zorv::VoteDialog"},
    {"start_team_pk", "start_team_pk", "Dialog_PK"},
    {"publish_h5_courseware", "publish_h5_courseware", "zorv::LiveQuiz"},
    {"invite_speak", "invite_speak", "SpeakVideoFrame"},
};

const QStringList kWatched{QStringLiteral("zorv::QVideDlg"),      QStringLiteral("zorv::SignDialog"),
                           QStringLiteral("zorv::RedPacketDialog"), QStringLiteral("zorv::QuestionFramePri"),
                           QStringLiteral("zorv::QuestionFrame"),  QStringLiteral("zorv::VoteDialog"),
                           QStringLiteral("Dialog_PK"),            QStringLiteral("zorv::LiveQuiz"),
                           QStringLiteral("SpeakVideoFrame")};

struct LogLine
{
    qint64 epoch = 0;
    QString text;
};

// The client's log.txt: "[yyyy-MM-dd hh:mm:ss,zzz] | message" (local time).
QVector<LogLine> readLog(const ProgramFolder &folder)
{
    QVector<LogLine> lines;
    QFile file(folder.filePath(QStringLiteral("log.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    static const QRegularExpression stamp(QStringLiteral("^\\[(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d,\\d{3})\\] \\| (.*)$"));
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QRegularExpressionMatch match = stamp.match(QString::fromUtf8(raw));
        if (!match.hasMatch())
            continue;
        const QDateTime at = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd hh:mm:ss,zzz"));
        if (at.isValid())
            lines.append({at.toMSecsSinceEpoch(), match.captured(2)});
    }
    return lines;
}

// The first log line holding every one of `parts`, from `after` on.
std::optional<LogLine> firstLine(const QVector<LogLine> &log, const QStringList &parts, qint64 after = 0)
{
    for (const LogLine &line : log) {
        if (line.epoch < after)
            continue;
        if (std::all_of(parts.begin(), parts.end(), [&](const QString &part) { return line.text.contains(part); }))
            return line;
    }
    return std::nullopt;
}

// The wall clock of the first probe note `event` about `watched` from `after` on.
std::optional<qint64> firstNote(const ProgramFolder &folder, const QString &event, const QString &watched, qint64 after)
{
    for (const QJsonObject &note : folder.probeEvents(event)) {
        const qint64 epoch = qint64(note.value(QStringLiteral("epoch")).toDouble());
        if (note.value(QStringLiteral("watched")).toString() == watched && epoch >= after)
            return epoch;
    }
    return std::nullopt;
}

// One measured step of one repetition, with the log lines in its span (for
// the slowest one's breakdown).
struct Sample
{
    double ms = 0;
    QStringList span;
};

class Results
{
public:
    void add(const QString &step, qint64 from, qint64 to, const QVector<LogLine> &log)
    {
        Sample sample;
        sample.ms = double(to - from);
        for (const LogLine &line : log) {
            if (line.epoch >= from && line.epoch <= to)
                sample.span.append(QStringLiteral("    +%1 ms  %2").arg(line.epoch - from, 5).arg(line.text.left(140)));
        }
        if (!m_order.contains(step))
            m_order.append(step);
        m_samples[step].append(sample);
    }
    // A duration measured outside the client's log (no span to show).
    void addMs(const QString &step, double ms)
    {
        if (!m_order.contains(step))
            m_order.append(step);
        m_samples[step].append(Sample{ms, {}});
    }
    void missed(const QString &step)
    {
        if (!m_order.contains(step))
            m_order.append(step);
        ++m_missed[step];
    }

    static double median(QVector<double> values)
    {
        if (values.isEmpty())
            return 0;
        std::sort(values.begin(), values.end());
        const int n = values.size();
        return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
    }

    QVector<double> values(const QString &step) const
    {
        QVector<double> all;
        for (const Sample &sample : m_samples.value(step))
            all.append(sample.ms);
        return all;
    }

    void print(const QString &label, const QString &reference) const
    {
        const double ref = median(values(reference));
        std::printf("\n== %s: median and worst of each step (ms), ratio of the median to %s's (%.0f ms) ==\n",
                    qPrintable(label), qPrintable(reference), ref);
        for (const QString &step : m_order) {
            const QVector<double> all = values(step);
            if (all.isEmpty()) {
                std::printf("step %-48s n=0 (not seen %d times)\n", qPrintable(step), m_missed.value(step));
                continue;
            }
            const double med = median(all);
            const double worst = *std::max_element(all.begin(), all.end());
            std::printf("step %-48s n=%-3d median %8.0f  worst %8.0f  ratio %6.2f%s\n", qPrintable(step), int(all.size()),
                        med, worst, ref > 0 ? med / ref : 0.0,
                        m_missed.value(step) ? qPrintable(QStringLiteral("  (not seen %1 times)").arg(m_missed.value(step))) : "");
        }
        // Where the time of the slowest steps went: the client's log lines
        // during the slowest repetition of the five slowest steps.
        QStringList bySlowest = m_order;
        std::sort(bySlowest.begin(), bySlowest.end(), [this](const QString &a, const QString &b) {
            return median(values(a)) > median(values(b));
        });
        std::printf("\n== %s: where the time of the slowest steps goes (their slowest repetition) ==\n", qPrintable(label));
        for (int i = 0; i < qMin(5, bySlowest.size()); ++i) {
            const QVector<Sample> samples = m_samples.value(bySlowest.at(i));
            if (samples.isEmpty())
                continue;
            const auto slowest = std::max_element(samples.begin(), samples.end(),
                                                  [](const Sample &a, const Sample &b) { return a.ms < b.ms; });
            std::printf("slowest %s: %.0f ms\n", qPrintable(bySlowest.at(i)), slowest->ms);
            for (const QString &line : slowest->span.mid(0, 40))
                std::printf("%s\n", qPrintable(line));
        }
    }

private:
    QStringList m_order;
    QMap<QString, QVector<Sample>> m_samples;
    QMap<QString, int> m_missed;
};

QProcessEnvironment benchEnvironment(const QString &cacheDir)
{
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("KAVOLO_TEST_WATCH"), kWatched.join(QLatin1Char(',')));
    if (!cacheDir.isEmpty())
        extra.insert(QStringLiteral("XDG_CACHE_HOME"), cacheDir);
    return extra;
}

// The page message reached the dispatcher → the lesson window's first paint,
// and → the first picture in its video (the waitPicture step `pictureStep`).
void measureOpening(Results &results, const QString &name, ClientRoad &road, const QString &oper, int pictureStep)
{
    const QVector<LogLine> log = readLog(road.folder);
    const auto message = firstLine(log, {QStringLiteral(" --- "), QStringLiteral("\"oper\":\"%1\"").arg(oper)});
    if (!message) {
        results.missed(name + QStringLiteral(" → lesson window shown"));
        results.missed(name + QStringLiteral(" → first video picture"));
        return;
    }
    const auto painted = firstNote(road.folder, QStringLiteral("watchPainted"), QStringLiteral("zorv::QVideDlg"), message->epoch);
    if (painted)
        results.add(name + QStringLiteral(" → lesson window shown"), message->epoch, *painted, log);
    else
        results.missed(name + QStringLiteral(" → lesson window shown"));
    const QJsonObject picture = road.stepEvent(pictureStep);
    if (picture.value(QStringLiteral("ok")).toBool())
        results.add(name + QStringLiteral(" → first video picture"), message->epoch,
                    qint64(picture.value(QStringLiteral("epoch")).toDouble()), log);
    else
        results.missed(name + QStringLiteral(" → first video picture"));
}

// From `start` (a log line) to the dialog's first paint after it; also to its show.
void measureDialog(Results &results, const QString &step, const ProgramFolder &folder, const QVector<LogLine> &log,
                   const std::optional<LogLine> &start, const QString &watched)
{
    const QString painted = step + QStringLiteral(" → on screen (painted)");
    const QString shown = step + QStringLiteral(" → visible");
    if (!start) {
        results.missed(painted);
        return;
    }
    const auto show = firstNote(folder, QStringLiteral("watchShown"), watched, start->epoch);
    const auto paint = firstNote(folder, QStringLiteral("watchPainted"), watched, start->epoch);
    if (show)
        results.add(shown, start->epoch, *show, log);
    if (paint)
        results.add(painted, start->epoch, *paint, log);
    else
        results.missed(painted);
}

// The bench shares its cores with the client: every wait polls the client's
// growing files at a modest pace, reading only what was added to the log, and
// lets the bench's events run meanwhile (the client's output is read there).
bool pollUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(kPollMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

bool waitForLog(const ClientRoad &road, const QByteArray &text, int timeoutMs)
{
    QFile file(road.folder.filePath(QStringLiteral("log.txt")));
    QByteArray tail;
    return pollUntil([&] {
        if (!file.isOpen() && !file.open(QIODevice::ReadOnly))
            return false;
        // The text may straddle two reads: the end of the last one stays.
        tail = tail.right(text.size()) + file.readAll();
        return tail.contains(text);
    }, timeoutMs);
}

// ClientRoad::stepDone, at the bench's pace.
bool stepDone(const ClientRoad &road, int index)
{
    pollUntil([&] { return road.stepsDone() > index; }, kRunTimeoutMs);
    return road.stepDone(index);
}

bool stepOk(const ClientRoad &road, int index)
{
    stepDone(road, index);
    return road.stepOk(index);
}

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The first request for one of `paths` that reached the school at or after `after`
// (the last of them with `last`), on the wall clock.
std::optional<qint64> requestAt(const SchoolServer &server, const QStringList &paths, qint64 after, bool last)
{
    std::optional<qint64> found;
    for (const QString &path : paths) {
        for (const SchoolRequest &request : server.requests(path)) {
            const qint64 at = request.time.toMSecsSinceEpoch();
            if (at < after)
                continue;
            if (!found || (last ? at > *found : at < *found))
                found = at;
            break;
        }
    }
    return found;
}

// One plain GET on loopback, from the connection to the reply's last byte
// (the server closes after it): the school's side of a page's load.
std::optional<double> timedGet(const SchoolServer &server, const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    if (!socket.waitForConnected(5000))
        return std::nullopt;
    socket.write("GET " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray reply;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
        reply += socket.readAll();
    reply += socket.readAll();
    if (!reply.startsWith("HTTP/1.1 200"))
        return std::nullopt;
    return double(timer.nsecsElapsed()) / 1e6;
}

const QStringList kQuizScriptPaths{QStringLiteral("/pages/qwebchannel.js"), QStringLiteral("/pages/school.js"),
                                   QStringLiteral("/demo-live/quiz.js")};

void measureQuizPage(Results &results, ClientRoad &road, const QVector<LogLine> &log, const std::optional<LogLine> &question)
{
    const QString quizPath = SchoolConf::json(road.server.baseUrl()).value(QStringLiteral("Quiz")).toString();
    const QString pageStep = QStringLiteral("room class_test (question) → quiz page asked of the school");
    const QString scriptStep = QStringLiteral("room class_test (question) → its last script asked");
    const auto pageAsked = question ? requestAt(road.server, {quizPath}, question->epoch, false) : std::nullopt;
    if (pageAsked)
        results.add(pageStep, question->epoch, *pageAsked, log);
    else
        results.missed(pageStep);
    const auto scriptAsked = pageAsked ? requestAt(road.server, kQuizScriptPaths, *pageAsked, true) : std::nullopt;
    if (scriptAsked)
        results.add(scriptStep, question->epoch, *scriptAsked, log);
    else
        results.missed(scriptStep);
    // The school's answer: the page and each script, a few times each.
    QStringList paths{quizPath + QStringLiteral("?zotimerv=1&is_answered=0&byButton=0")};
    paths += kQuizScriptPaths;
    for (int round = 0; round < 3; ++round) {
        for (const QString &path : paths) {
            const QString step = QStringLiteral("school answers %1 (loopback GET)").arg(path.section(QLatin1Char('?'), 0, 0));
            if (const auto ms = timedGet(road.server, path))
                results.addMs(step, *ms);
            else
                results.missed(step);
        }
    }
}

bool runLive(Results &results, const QString &cacheDir)
{
    ClientRoad road(kRunTimeoutMs);
    SchoolServer &server = road.server;
    if (!road.prepare())
        return false;
    TestClip clip;
    clip.seconds = 120;
    clip.size = QStringLiteral("320x180");
    clip.band = QStringLiteral("green");
    clip.output = QStringList{QStringLiteral("-movflags"), QStringLiteral("+faststart")};
    QString error;
    if (!makeTestClip(QDir(road.media.path()), kLiveLesson.clipPath, clip, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    server.setStaticDir(road.media.path());
    server.setRoute(SchoolRoute::json(QStringLiteral("/sa"), QJsonObject{{QStringLiteral("code"), 0}}));
    const QString scriptFile = road.media.filePath(QStringLiteral("class-script.json"));
    DemoLive live;
    if (!writeFile(scriptFile, kScript) || !live.loadScript(scriptFile, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    live.install(server, {kLiveLesson});

    using namespace probe;
    const QJsonArray steps = login() + QJsonArray{
        waitWindow(QStringLiteral("zorv::HomeWidget")),                                      // 5
        waitWindow(QStringLiteral("zorv::QVideDlg")),
        op(QStringLiteral("waitPicture"), {{"object", "playerdialog"}, {"timeoutMs", 60000}}), // 7
        waitWindow(QStringLiteral("zorv::LiveEndDialog"), 150000),
    };
    QProcessEnvironment extra = benchEnvironment(cacheDir);
    extra.insert(QStringLiteral("KAVOLO_TEST_LEAVE"), QStringLiteral("zorv::LiveEndDialog"));
    if (!road.start(steps, extra) || !stepOk(road, 5))
        return false;
    road.sendToCoursePage(compact(DemoLive::pageMessage(kLiveLesson)));
    stepDone(road, 7);
    // The script's end: every dialog of the lesson had its turn.
    waitForLog(road, QByteArrayLiteral("\"action\":\"live_end\""), kRunTimeoutMs);

    measureOpening(results, QStringLiteral("tolive"), road, QStringLiteral("tolive"), 7);
    const QVector<LogLine> log = readLog(road.folder);
    for (const RoomDialog &dialog : kRoomDialogs) {
        const auto received = firstLine(log, {QStringLiteral(" --- "), QStringLiteral("websocket"),
                                              QStringLiteral("\"action\":\"%1\"").arg(QLatin1String(dialog.action))});
        measureDialog(results, QStringLiteral("room %1").arg(QLatin1String(dialog.step)), road.folder, log, received,
                      QLatin1String(dialog.watched));
    }
    // The class test reuses the courseware's quiz window: the window is on
    // screen (shown and painted) as soon as the client has done its part; the
    // quiz itself shows once the school's page and its scripts have loaded in
    // it. Both are printed, with when the page and its last script reached
    // the school (the browser's side) and how long the school takes to answer
    // them (the server's side).
    const auto question = firstLine(log, {QStringLiteral(" --- "), QStringLiteral("websocket"), QStringLiteral("\"action\":\"question\"")});
    measureDialog(results, QStringLiteral("room class_test (question)"), road.folder, log, question,
                  QStringLiteral("zorv::LiveQuiz"));
    const auto loaded = question ? firstLine(log, {QStringLiteral("LiveQuiz::CreateCefView"), QStringLiteral("Load over.")}, question->epoch)
                                 : std::nullopt;
    if (loaded)
        results.add(QStringLiteral("room class_test (question) → quiz page loaded"), question->epoch, loaded->epoch, log);
    else
        results.missed(QStringLiteral("room class_test (question) → quiz page loaded"));
    measureQuizPage(results, road, log, question);
    return true;
}

bool runRecord(Results &results, const QString &cacheDir)
{
    ClientRoad road(kRunTimeoutMs);
    if (!road.prepare() || !road.serveRecordedLesson())
        return false;
    QJsonObject lesson = SchoolRecordedLesson::lessonData(road.server.baseUrl(), QStringLiteral("12"), QStringLiteral("5"));
    lesson.insert(QStringLiteral("course_mode"), 2);
    road.server.setRoute(SchoolRoute::json(QStringLiteral("/api/video/lessonInfo"), SchoolRecordedLesson::lessonInfoBody(lesson)));
    using namespace probe;
    const QJsonArray steps = login() + QJsonArray{
        waitWindow(QStringLiteral("zorv::HomeWidget")),                                      // 5
        waitWindow(QStringLiteral("zorv::QVideDlg")),
        op(QStringLiteral("waitPicture"), {{"object", "playerdialog"}, {"timeoutMs", 60000}}), // 7
    };
    if (!road.start(steps, benchEnvironment(cacheDir)) || !stepOk(road, 5))
        return false;
    road.sendToCoursePage(QStringLiteral(R"({"oper":"torecord","lesson_id":"12","student_course_id":"5","teach_type":"1"})"));
    stepDone(road, 7);
    measureOpening(results, QStringLiteral("torecord"), road, QStringLiteral("torecord"), 7);
    return true;
}

// A replay whose time line holds a red packet at 3 s and an answer sheet at
// 6 s; the pupil opens the packet and plays on, as on the replay road.
bool runReplay(Results &results, const QString &cacheDir, bool primary)
{
    ClientRoad road(kRunTimeoutMs);
    SchoolRecordedLesson recorded(road.media.path());
    QString error;
    if (!recorded.makeMedia(&error) || !recorded.makeRoadClip(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    if (!road.prepare())
        return false;
    SchoolServer &server = road.server;
    SchoolReplayLesson::Options options;
    options.roadClip = true;
    options.teachType = primary ? QStringLiteral("2") : QStringLiteral("1");
    server.setStaticDir(road.media.path());
    server.setRoute(SchoolRecordedLesson::effects(server.baseUrl()));
    server.setRoute(SchoolReplayLesson::forumPage());
    server.setRoute(SchoolReplayLesson::lessonInfo(server.baseUrl(), QStringLiteral("12"), QStringLiteral("7"), options));
    server.setRoute(SchoolReplayRoutes::timeLine({SchoolReplayRoutes::item(1, QStringLiteral("3000"), QStringLiteral("301")),
                                                  SchoolReplayRoutes::item(2, QStringLiteral("6000"), QStringLiteral("77"))}));
    server.setRoute(SchoolReplayRoutes::eventData(
        {{1, SchoolReply::json(SchoolReplayRoutes::redPacketBody(QStringLiteral("301")))},
         {2, SchoolReply::json(SchoolReplayRoutes::answerSheetBody(QStringLiteral("77")))}}));
    server.setRoute(SchoolReplayRoutes::openRedPacket(5));
    server.setRoute(SchoolReplayRoutes::answerSheet(3));
    server.setRoute(SchoolRoute::json(SchoolConf::path(QStringLiteral("checkIsShowComment")),
                                      QJsonObject{{QStringLiteral("status_code"), 200},
                                                  {QStringLiteral("message"), QStringLiteral("ok")},
                                                  {QStringLiteral("data"), QJsonObject{{QStringLiteral("is_show"), QStringLiteral("0")}}}}));
    const QString packet = QStringLiteral("zorv::RedPacketDialog");
    const QString sheet = primary ? QStringLiteral("zorv::QuestionFramePri") : QStringLiteral("zorv::QuestionFrame");
    using namespace probe;
    const QJsonArray steps = login() + QJsonArray{
        waitWindow(QStringLiteral("zorv::HomeWidget")),                                      // 5
        waitWindow(QStringLiteral("zorv::QVideDlg")),
        op(QStringLiteral("waitPicture"), {{"object", "playerdialog"}, {"timeoutMs", 60000}}), // 7
        waitWidget(packet),
        click(QStringLiteral("btnOpen"), packet),
        waitWidget(packet, false),
        hover(QStringLiteral("playerdialog")),
        pause(500),
        click(QStringLiteral("playAndPauseBtn")),
        waitWidget(sheet),                                                                   // 14
        pause(500),
    };
    if (!road.start(steps, benchEnvironment(cacheDir)) || !stepOk(road, 5))
        return false;
    road.sendToCoursePage(QStringLiteral(R"({"oper":"getcookie"})"));
    road.sendToCoursePage(QStringLiteral(R"({"oper":"toreplay","lesson_id":"12","student_course_id":"7","teach_type":"%1"})")
                              .arg(options.teachType));
    stepDone(road, steps.size() - 1);
    const QString name = primary ? QStringLiteral("toreplay (primary)") : QStringLiteral("toreplay");
    measureOpening(results, name, road, QStringLiteral("toreplay"), 7);
    const QVector<LogLine> log = readLog(road.folder);
    const QString look = primary ? QStringLiteral(" (primary)") : QString();
    measureDialog(results, QStringLiteral("replay red packet") + look, road.folder, log,
                  firstLine(log, {QStringLiteral("进入 handleReliveRedpacket")}), packet);
    measureDialog(results, QStringLiteral("replay answer sheet") + look, road.folder, log,
                  firstLine(log, {QStringLiteral("进入 handleReliveAnwsersheet")}), sheet);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("classwait_bench"));
    int reps = 10;
    QString cacheDir;
    QString label = QStringLiteral("warm");
    // Which lessons run: any of live, record, replay, primary (all by default).
    QStringList lessons{QStringLiteral("live"), QStringLiteral("record"), QStringLiteral("replay"), QStringLiteral("primary")};
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--reps"))
            reps = qMax(1, args.at(i + 1).toInt());
        else if (args.at(i) == QLatin1String("--cache"))
            cacheDir = args.at(i + 1);
        else if (args.at(i) == QLatin1String("--label"))
            label = args.at(i + 1);
        else if (args.at(i) == QLatin1String("--lessons"))
            lessons = args.at(i + 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    }

    Results results;
    int failures = 0;
    for (int rep = 0; rep < reps; ++rep) {
        std::fprintf(stderr, "classwait: %s repetition %d of %d\n", qPrintable(label), rep + 1, reps);
        if (lessons.contains(QLatin1String("live")) && !runLive(results, cacheDir))
            ++failures;
        if (lessons.contains(QLatin1String("record")) && !runRecord(results, cacheDir))
            ++failures;
        if (lessons.contains(QLatin1String("replay")) && !runReplay(results, cacheDir, false))
            ++failures;
        if (lessons.contains(QLatin1String("primary")) && !runReplay(results, cacheDir, true))
            ++failures;
    }
    results.print(label, QStringLiteral("room sign → on screen (painted)"));
    std::printf("runs_failed: %d\n", failures);
    std::fflush(stdout);
    return 0;
}
