// A tour of the demo school on the real road: the test build of the client
// (kavolo_testable) on the X display against the demo school, with real
// clicks at the screen points of the course page's cards. The pupil logs in;
// the course page shows a card of every kind; the recorded lesson plays its
// own clip and sends heartbeats; the replay re-enacts its red packet; the
// open replay plays in the open-course window; the material lands in the
// download folder; the primary class starts the classroom program; the live
// lesson plays the teacher's picture on the client's default player engine
// with the sign-in over it, answers "?" with the class test (and a second
// press with a toast), takes two notes into the chat page's note strip and,
// at its end, offers the learning report, which shows the pupil's results. Going back from each lesson brings the
// course page again.
//
// With KAVOLO_WALKTHROUGH_DIR set, the tour's pictures are also stored
// there, at half size (scripts/walkthrough.sh).
#include "clientroad.h"
#include "schoolserver/demolive.h"
#include "schoolserver/demoschool.h"
#include "schoolserver/schoolcoursepages.h"
#include "schoolserver/schoolconf.h"
#include "testsupport.h"
#include "timescale.h"

#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QVector>

#include <functional>

using namespace kavolo::test;
using namespace kavolo::test::probe;

namespace {

constexpr int kRunTimeoutMs = 900000;
const QString kDataDir = QStringLiteral(KAVOLO_DEMO_DIR);

// A real click at the card's button, once the page's bridge is up.
QJsonObject clickCard(const QString &kind)
{
    return op(QStringLiteral("clickPage"),
              {{QStringLiteral("selector"), QStringLiteral("body[data-bridge=ready] [data-kind=\"%1\"] button.go").arg(kind)},
               {QStringLiteral("timeoutMs"), kStepTimeoutMs}});
}

QJsonObject clickTab(const QString &id)
{
    return op(QStringLiteral("clickPage"), {{QStringLiteral("selector"), QStringLiteral("body[data-bridge=ready] #%1").arg(id)},
                                            {QStringLiteral("timeoutMs"), kStepTimeoutMs}});
}

// The share of sampled pixels (a grid over the given part of the picture)
// within `slack` of `colour`.
double shareNear(const QImage &image, const QColor &colour, const QRectF &part = QRectF(0, 0, 1, 1), int slack = 40)
{
    int near = 0;
    int all = 0;
    for (int row = 0; row < 40; ++row) {
        for (int column = 0; column < 40; ++column) {
            const QColor pixel = image.pixelColor(int(image.width() * (part.left() + part.width() * (column + 0.5) / 40)),
                                                  int(image.height() * (part.top() + part.height() * (row + 0.5) / 40)));
            ++all;
            if (qAbs(pixel.red() - colour.red()) + qAbs(pixel.green() - colour.green()) + qAbs(pixel.blue() - colour.blue()) <= slack)
                ++near;
        }
    }
    return double(near) / all;
}

// The class script with the part after `from` seconds played `factor` times
// as fast: its events come sooner and last shorter (each duration kept within
// what the script allows, 0 kept). The class still runs every event in its order.
QJsonObject quickened(const QJsonObject &script, double from, double factor)
{
    const struct
    {
        const char *key;
        int least;
    } durations[] = {{"seconds", 5}, {"closeAfter", 1}, {"endAfter", 1}, {"pointsAfter", 1}, {"resultAfter", 2}};
    QJsonArray events;
    for (const QJsonValue &value : script.value(QStringLiteral("events")).toArray()) {
        QJsonObject event = value.toObject();
        const double at = event.value(QStringLiteral("at")).toDouble();
        if (at > from) {
            event.insert(QStringLiteral("at"), from + (at - from) * factor);
            for (const auto &duration : durations) {
                const int seconds = event.value(QLatin1String(duration.key)).toInt();
                if (seconds > 0)
                    event.insert(QLatin1String(duration.key), qMax(duration.least, qRound(seconds * factor)));
            }
            // A contest's result comes after its points (8 s when unset).
            if (event.contains(QStringLiteral("resultAfter")))
                event.insert(QStringLiteral("resultAfter"),
                             qMax(event.value(QStringLiteral("resultAfter")).toInt(),
                                  event.value(QStringLiteral("pointsAfter")).toInt(8) + 1));
        }
        events.append(event);
    }
    QJsonObject result = script;
    result.insert(QStringLiteral("events"), events);
    return result;
}

// The class script with every event from `from` seconds on `gap` seconds later.
QJsonObject delayedFrom(const QJsonObject &script, double from, double gap)
{
    QJsonArray events;
    for (const QJsonValue &value : script.value(QStringLiteral("events")).toArray()) {
        QJsonObject event = value.toObject();
        const double at = event.value(QStringLiteral("at")).toDouble();
        if (at >= from)
            event.insert(QStringLiteral("at"), at + gap);
        events.append(event);
    }
    QJsonObject result = script;
    result.insert(QStringLiteral("events"), events);
    return result;
}

// Indices of the steps that the checks look at.
struct Steps
{
    QJsonArray list;
    int add(const QJsonObject &step)
    {
        list.append(step);
        return list.size() - 1;
    }
    void add(const QJsonArray &steps)
    {
        for (const QJsonValue &step : steps)
            list.append(step);
    }
};

// What to check once the client has run the steps.
using Check = std::function<void()>;

// Runs `checks` in order, up to the first that fails.
void runChecks(const QVector<Check> &checks)
{
    for (const Check &check : checks) {
        check();
        if (QTest::currentTestFailed())
            return;
    }
}

// The lesson window's video, where the pictures show a lesson's clip.
const QRectF kVideo(0.05, 0.15, 0.7, 0.65);
const QString kLessonWindow = QStringLiteral("zorv::QVideDlg");
const QString kPacket = QStringLiteral("zorv::RedPacketDialog");

// One tour of the demo school: the pupil logs in, then opens card after card
// of the course page. Each card adds its steps and returns what to check
// once the client has run them all.
class DemoTour
{
public:
    // The school server with the demo school, the client's folder.
    void prepare();
    Check login();
    Check recordedCard();
    Check replayCard();
    Check openReplayCard();
    Check materialCard();
    Check primaryClassCard();
    Check recordedCardAgain();
    Check liveCard();
    // Runs the client through every step, each one succeeding, with no
    // failure shown in a box.
    void run();
    // The walkthrough's pictures, at half size, with KAVOLO_WALKTHROUGH_DIR.
    void keepWalkthrough() const;

private:
    DemoSchool::Lesson lessonOf(const QString &kind) const;
    // Back home from a lesson: the home window reloads the course page when
    // a lesson ends. The index of the step that finds the home window.
    int backHome(int timeoutMs = kStepTimeoutMs);
    // The click at a card hit the course page's view at the card.
    void verifyCardHit(int index) const;
    Check liveSignIn();
    Check liveQuestionAndNotes();
    Check liveEnd();

    ClientRoad m_road{kRunTimeoutMs};
    SchoolServer &m_server = m_road.server;
    DemoSchool m_school;
    DemoLive m_live;
    Steps m_steps;
    const QString m_walkthrough = qEnvironmentVariable("KAVOLO_WALKTHROUGH_DIR");
    // What the test follows while the client runs.
    Check m_duringRun;
};

void DemoTour::prepare()
{
    QVERIFY(m_road.prepare());
    QVERIFY(m_road.folder.addQuenbrixStandin());
    // The classroom stand-in closes the classroom a little after it got the lesson.
    QVERIFY(writeFile(QDir(m_road.folder.quenbrixDir()).filePath(QStringLiteral("quenbrix-script.txt")),
                      "wait 3000\nsend closeWnd\n"));
    // The classroom link on a port of its own.
    QVERIFY(m_road.folder.writeSettings({{QStringLiteral("config/pt"), QString::number(freeLoopbackPort())}}));

    // The demo school as `schoolserver --demo` serves it; the clips are
    // made once into a cache that later runs share.
    QString error;
    QVERIFY2(m_school.load(kDataDir, &error), qPrintable(error));
    // The class after its red packet runs five times as fast (about 90 s in
    // all, not 5 min), and the red packet comes 40 s later, which leaves the
    // pupil time for "?" and two notes after the sign-in; the walkthrough's
    // pictures come from the real class, whose red packet comes 25 s after
    // the sign-in.
    QString script = QDir(kDataDir).filePath(QStringLiteral("class-script.json"));
    if (m_walkthrough.isEmpty()) {
        const QJsonObject real = QJsonDocument::fromJson(readFile(script)).object();
        script = QDir(m_road.media.path()).filePath(QStringLiteral("class-script.json"));
        QVERIFY(writeFile(script, QJsonDocument(delayedFrom(quickened(real, 35, 0.2), 35, 40)).toJson()));
    }
    QVERIFY2(m_live.loadScript(script, &error, m_school.liveClips()), qPrintable(error));
    const QString cache = qEnvironmentVariable("KAVOLO_DEMO_CACHE", m_road.media.path());
    QCOMPARE(m_school.makeMedia(cache, [](const QString &line) { qInfo("%s", qPrintable(line)); }), 0);
    m_server.setStaticDir(cache);
    m_live.install(m_server, m_school.liveLessons());
    m_school.install(m_server);

    // Every card opens what its label says: the live lesson's card sends its
    // page message, and no live card of a primary class is there (the client
    // sends such a lesson to the classroom program, which 小班课堂 opens).
    QVERIFY2(!m_school.pageMessages(lessonOf(QStringLiteral("live"))).isEmpty(),
             "the live lesson's card sends no page message");
    for (const DemoSchool::Lesson &lesson : m_school.lessons()) {
        if (lesson.kind.startsWith(QLatin1String("live")))
            QCOMPARE(lesson.kind, QStringLiteral("live"));
    }
}

DemoSchool::Lesson DemoTour::lessonOf(const QString &kind) const
{
    return *std::find_if(m_school.lessons().cbegin(), m_school.lessons().cend(),
                         [&](const DemoSchool::Lesson &l) { return l.kind == kind; });
}

int DemoTour::backHome(int timeoutMs)
{
    m_steps.add(waitPageLoad(probe::kHomeWindow, SchoolCoursePages::kCourseList, timeoutMs));
    return m_steps.add(waitWindow(probe::kHomeWindow));
}

void DemoTour::verifyCardHit(int index) const
{
    const QJsonObject step = m_road.stepEvent(index);
    QVERIFY2(step.value(QStringLiteral("hit")).toString().contains(QStringLiteral("RenderWidgetHostViewQtDelegateWidget")),
             QJsonDocument(step).toJson(QJsonDocument::Compact).constData());
}

// The login, then the course page with its cards (the covers loaded).
Check DemoTour::login()
{
    m_steps.add(waitWindow(QStringLiteral("zorv::QtLoginForm")));
    m_steps.add(op(QStringLiteral("waitText"), {{QStringLiteral("object"), QStringLiteral("LoginBtn")},
                                                {QStringLiteral("text"), QStringLiteral("立即登录")},
                                                {QStringLiteral("timeoutMs"), kStepTimeoutMs}}));
    m_steps.add(typeText(QStringLiteral("phoneNumberEdit"), QStringLiteral("13800000000")));
    m_steps.add(typeText(QStringLiteral("PasswordEdit"), QStringLiteral("123456")));
    m_steps.add(screenshot(QStringLiteral("walkthrough-1-login")));
    m_steps.add(key(QStringLiteral("Return")));
    m_steps.add(waitWindow(probe::kHomeWindow));
    m_steps.add(clickTab(QStringLiteral("tab-mine")));
    m_steps.add(pause(2500));
    m_steps.add(screenshot(QStringLiteral("walkthrough-2-courses")));
    return [this] {
        // The course page: the cards' covers in their colours.
        const QImage courses = m_road.shots.image(QStringLiteral("walkthrough-2-courses"));
        QVERIFY(!courses.isNull());
        QVERIFY2(shareNear(courses, QColor(lessonOf(QStringLiteral("recorded")).coverColour)) > 0.003,
                 "no cover of the recorded lesson");
        QVERIFY2(shareNear(courses, QColor(lessonOf(QStringLiteral("replay")).coverColour)) > 0.003, "no cover of the replay");
    };
}

// The recorded lesson: two pictures a second apart while it plays.
Check DemoTour::recordedCard()
{
    const int cardClick = m_steps.add(clickCard(QStringLiteral("recorded")));
    m_steps.add(waitWindow(kLessonWindow));
    m_steps.add(pause(8000));
    m_steps.add(screenshot(QStringLiteral("walkthrough-3-recorded")));
    m_steps.add(pause(1000));
    m_steps.add(screenshot(QStringLiteral("tour-recorded-later")));
    // Past the first heartbeat (every 15 s), before the first sheet.
    m_steps.add(pause(9000));
    m_steps.add(click(QStringLiteral("gobackBtn")));
    const int home = backHome();
    return [this, cardClick, home] {
        verifyCardHit(cardClick);
        if (QTest::currentTestFailed())
            return;
        // Its own clip (in its colour) moves, with heartbeats.
        const DemoSchool::Lesson recorded = lessonOf(QStringLiteral("recorded"));
        const QImage first = m_road.shots.image(QStringLiteral("walkthrough-3-recorded"));
        const QImage later = m_road.shots.image(QStringLiteral("tour-recorded-later"));
        QVERIFY(!first.isNull() && !later.isNull());
        QVERIFY2(shareNear(first, QColor(recorded.coverColour), kVideo) > 0.3,
                 qPrintable(QString::number(shareNear(first, QColor(recorded.coverColour), kVideo))));
        QVERIFY(first != later);
        QVERIFY(!m_server.requests(QLatin1Char('/') + recorded.clipPath).isEmpty());
        bool heartbeat = false;
        for (const SchoolRequest &request : m_server.requests(QStringLiteral("/api/video/heartbeat")))
            heartbeat = heartbeat || request.bodyJson().value(QStringLiteral("lesson_id")).toString() == recorded.id;
        QVERIFY(heartbeat);
        QVERIFY(m_road.stepOk(home));
    };
}

// The replay: its red packet comes at its time, over its own clip, and is opened.
Check DemoTour::replayCard()
{
    m_steps.add(clickCard(QStringLiteral("replay")));
    m_steps.add(waitWindow(kLessonWindow));
    const int packetShown = m_steps.add(waitWidget(kPacket));
    m_steps.add(pause(600));
    m_steps.add(screenshot(QStringLiteral("walkthrough-6-replay")));
    m_steps.add(click(QStringLiteral("btnOpen"), kPacket));
    m_steps.add(waitWidget(kPacket, false));
    m_steps.add(click(QStringLiteral("gobackBtn")));
    backHome();
    return [this, packetShown] {
        const DemoSchool::Lesson replay = lessonOf(QStringLiteral("replay"));
        QVERIFY(m_road.stepOk(packetShown));
        const QVector<SchoolRequest> opened = m_server.requests(QStringLiteral("/api/record/openRedPacket"));
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().bodyJson().value(QStringLiteral("lesson_id")).toString(), replay.id);
        QVERIFY(shareNear(m_road.shots.image(QStringLiteral("walkthrough-6-replay")), QColor(replay.coverColour), kVideo) > 0.1);
    };
}

// The open replay, on the second tab (the home menu's "我的公开课" turns the
// page to it), in the open-course window: its page plays its clip.
Check DemoTour::openReplayCard()
{
    m_steps.add(click(QStringLiteral("publiccurriculum")));
    m_steps.add(clickCard(QStringLiteral("open-replay")));
    m_steps.add(waitWindow(QStringLiteral("zorv::OpenCourseFrame")));
    m_steps.add(op(QStringLiteral("clickPage"), {{QStringLiteral("selector"), QStringLiteral("#play")},
                                                 {QStringLiteral("timeoutMs"), kStepTimeoutMs}}));
    // Once the clip has played a second.
    m_steps.add(op(QStringLiteral("clickPage"), {{QStringLiteral("selector"), QStringLiteral("body[data-playing]")},
                                                 {QStringLiteral("click"), false},
                                                 {QStringLiteral("timeoutMs"), kStepTimeoutMs}}));
    m_steps.add(screenshot(QStringLiteral("walkthrough-7-open-course")));
    m_steps.add(pause(1500));
    m_steps.add(screenshot(QStringLiteral("tour-open-course-later")));
    m_steps.add(click(QStringLiteral("backBtn")));
    // Back home, the course page is loaded again (a click on the page it
    // had would be lost).
    backHome();
    return [this] {
        const DemoSchool::Lesson open = lessonOf(QStringLiteral("open-replay"));
        bool openPage = false;
        for (const SchoolRequest &request : m_server.requests())
            openPage = openPage || request.path == QStringLiteral("/watch-video/pub/live-playback/") + open.id;
        QVERIFY(openPage);
        QVERIFY(!m_server.requests(QLatin1Char('/') + open.clipPath).isEmpty());
        // It plays in the page: its colour, and the clock moves.
        const QImage openFirst = m_road.shots.image(QStringLiteral("walkthrough-7-open-course"));
        const QImage openLater = m_road.shots.image(QStringLiteral("tour-open-course-later"));
        const QRectF page(0.15, 0.3, 0.7, 0.5);
        QVERIFY2(shareNear(openFirst, QColor(open.coverColour), page) > 0.3,
                 qPrintable(QString::number(shareNear(openFirst, QColor(open.coverColour), page))));
        QVERIFY(openFirst != openLater);
    };
}

// The material lands in the download folder. The steps after it go on once
// the school has been asked for its file.
Check DemoTour::materialCard()
{
    m_steps.add(clickTab(QStringLiteral("tab-mine")));
    const int cardClick = m_steps.add(clickCard(QStringLiteral("material")));
    m_steps.add(m_road.gate(QStringLiteral("material")));
    m_duringRun = [this, cardClick] {
        // The material's card asks the school for its file.
        const QString materialFile = QLatin1Char('/') + DemoSchool::materialPath(lessonOf(QStringLiteral("material")));
        QVERIFY(m_road.stepDone(cardClick));
        QVERIFY2(m_road.waitDuringRun([&] { return !m_server.requests(materialFile).isEmpty(); }, 60000),
                 qPrintable(QStringLiteral("%1 was not asked for: %2").arg(materialFile, m_road.runStopped())));
        m_road.openGate(QStringLiteral("material"));
    };
    return [this, cardClick] {
        verifyCardHit(cardClick);
        if (QTest::currentTestFailed())
            return;
        // The material in the download folder (below the program folder when
        // none is set), with the school's text, once the download has written
        // it (it may still be on its way when the tour is back home).
        const DemoSchool::Lesson material = lessonOf(QStringLiteral("material"));
        const QString downloads = m_road.folder.path();
        const auto storedFile = [&] {
            QDirIterator files(downloads, QDir::Files, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                const QString file = files.next();
                if (file.endsWith(material.materialId + QLatin1Char('-') + material.materialName)
                    && readFile(file) == material.materialText.toUtf8())
                    return file;
            }
            return QString();
        };
        QTRY_VERIFY2_WITH_TIMEOUT(!storedFile().isEmpty(), qPrintable(downloads), kavolo::test::scaledMs(30000));
    };
}

// The primary class: the entering box, then home again, where the course
// page is loaded again once the classroom program has closed the classroom.
Check DemoTour::primaryClassCard()
{
    const int cardClick = m_steps.add(clickCard(QStringLiteral("primary-class")));
    m_steps.add(waitWindow(QStringLiteral("zorv::QMsgDlg")));
    backHome(60000);
    return [this, cardClick] {
        verifyCardHit(cardClick);
        if (QTest::currentTestFailed())
            return;
        // The classroom program started with this lesson.
        QVERIFY2(m_road.folder.quenbrixReceived().startsWith(
                     "primaryclassCmd\tTOK***&***" + lessonOf(QStringLiteral("primary-class")).id.toUtf8()),
                 m_road.folder.quenbrixReceived().constData());
    };
}

// A lesson opens again after the others: the recorded lesson, whose first
// answer sheet comes at its time on the time line and is answered with its
// first option, the right one.
Check DemoTour::recordedCardAgain()
{
    const QString sheet = QStringLiteral("zorv::QuestionFrame");
    const int cardClick = m_steps.add(clickCard(QStringLiteral("recorded")));
    m_steps.add(waitWindow(kLessonWindow));
    m_steps.add(waitWidget(sheet));
    m_steps.add(pause(500));
    m_steps.add(click(QStringLiteral("selectionA"), sheet));
    m_steps.add(click(QStringLiteral("answerPushBtn"), sheet));
    m_steps.add(pause(1500));
    m_steps.add(screenshot(QStringLiteral("walkthrough-3-recorded-sheet")));
    m_steps.add(click(QStringLiteral("closeBtn"), sheet));
    m_steps.add(click(QStringLiteral("gobackBtn")));
    backHome();
    return [this, cardClick] {
        verifyCardHit(cardClick);
        if (QTest::currentTestFailed())
            return;
        // Its record asked for again.
        const DemoSchool::Lesson recorded = lessonOf(QStringLiteral("recorded"));
        QVERIFY(m_road.stepOk(cardClick));
        int recordedInfo = 0;
        for (const SchoolRequest &request : m_server.requests(QStringLiteral("/api/video/lessonInfo")))
            recordedInfo += request.urlQuery().queryItemValue(QStringLiteral("lesson_id")) == recorded.id ? 1 : 0;
        QVERIFY2(recordedInfo >= 2, qPrintable(QString::number(recordedInfo)));
        // Its first sheet was asked for and answered at the recorded lessons' address, judged right.
        const DemoSchool::Event &marker = recorded.events.constFirst();
        bool sheetAsked = false;
        for (const SchoolRequest &request : m_server.requests(QStringLiteral("/api/record/eventData"))) {
            const QUrlQuery query = request.urlQuery();
            sheetAsked = sheetAsked || (query.queryItemValue(QStringLiteral("lesson_id")) == recorded.id
                                        && query.queryItemValue(QStringLiteral("event_type")) == QLatin1String("2")
                                        && query.queryItemValue(QStringLiteral("event_object_id")) == marker.id);
        }
        QVERIFY(sheetAsked);
        // (The live lesson's sheets, unanswered there, went to that address as well.)
        QVector<SchoolRequest> answered;
        for (const SchoolRequest &request : m_server.requests(QStringLiteral("/api/live/answerSheet"))) {
            if (request.bodyJson().value(QStringLiteral("lesson_id")).toVariant().toString() == recorded.id)
                answered.append(request);
        }
        QCOMPARE(answered.size(), 1);
        QCOMPARE(answered.first().bodyJson().value(QStringLiteral("answer_sheet_id")).toString(), marker.id);
        QCOMPARE(answered.first().bodyJson().value(QStringLiteral("answer")).toString(), QStringLiteral("[\"A\"]"));
        QCOMPARE(marker.sheet.right, QStringList{marker.sheet.options.constFirst()});
    };
}

// The live lesson with the client's default player engine: the teacher's
// picture with the sign-in at the start of the class, answered; "?" and two
// notes; the red packet answered; the class runs to its end, whose dialog
// offers the learning report; then back home.
Check DemoTour::liveCard()
{
    const QVector<Check> checks{liveSignIn(), liveQuestionAndNotes(), liveEnd()};
    return [checks] { runChecks(checks); };
}

// The teacher's picture with the sign-in over it (two pictures a second
// apart), then the sign-in answered.
Check DemoTour::liveSignIn()
{
    const QString sign = QStringLiteral("zorv::SignDialog");
    const int cardClick = m_steps.add(clickCard(QStringLiteral("live")));
    m_steps.add(waitWindow(kLessonWindow));
    // The sign-in comes within the class script's first 20 s, once the chat page has joined the room.
    const int signShown = m_steps.add(waitWidget(sign, true, 90000));
    m_steps.add(pause(500));
    m_steps.add(screenshot(QStringLiteral("walkthrough-4-live")));
    m_steps.add(pause(1000));
    m_steps.add(screenshot(QStringLiteral("tour-live-later")));
    m_steps.add(op(QStringLiteral("clickAt"), {{QStringLiteral("object"), QStringLiteral("btnSign")},
                                               {QStringLiteral("within"), sign}}));
    m_steps.add(op(QStringLiteral("waitVisible"), {{QStringLiteral("object"), QStringLiteral("signOk")},
                                                   {QStringLiteral("within"), sign}}));
    m_steps.add(waitWidget(sign, false));
    return [this, cardClick, signShown] {
        const DemoSchool::Lesson liveLesson = lessonOf(QStringLiteral("live"));
        QVERIFY(m_road.stepOk(cardClick));
        // The teacher's picture around the sign-in dialog: the live clip in its
        // colour, moving between the two pictures.
        const QImage signing = m_road.shots.image(QStringLiteral("walkthrough-4-live"));
        const QRect dialog = m_road.widgetGeometry(signShown);
        const roadshot::VideoAround around = roadshot::videoAround(
            signing, m_road.shots.image(QStringLiteral("tour-live-later")), dialog, QColor(liveLesson.coverColour));
        QVERIFY2(around.coloured > 0.5, qPrintable(QStringLiteral("%1 around %2,%3 %4x%5: %6")
                                                       .arg(around.coloured)
                                                       .arg(dialog.x())
                                                       .arg(dialog.y())
                                                       .arg(dialog.width())
                                                       .arg(dialog.height())
                                                       .arg(QString::fromUtf8(shot::describe(signing)))));
        QVERIFY2(around.changed > 0.01, qPrintable(QString::number(around.changed)));
        QVERIFY(!m_server.requests(QLatin1Char('/') + liveLesson.clipPath).isEmpty());
        QCOMPARE(m_server.requests(SchoolConf::path(QStringLiteral("Sign"))).size(), 1);
    };
}

// "?": the class test in the quiz window, answered right (its second
// option); the verdict, then the quiz folds away; a second press brings a
// toast. Then a note, twice. The buttons show while the pointer is over the
// lesson.
Check DemoTour::liveQuestionAndNotes()
{
    const QString quiz = QStringLiteral("zorv::LiveQuiz");
    const auto clickButton = [this](const QString &object) {
        m_steps.add(hover(object));
        return m_steps.add(op(QStringLiteral("clickAt"), {{QStringLiteral("object"), object}}));
    };
    const auto waitPage = [](const QString &selector) {
        return op(QStringLiteral("clickPage"), {{QStringLiteral("selector"), selector},
                                                {QStringLiteral("click"), false},
                                                {QStringLiteral("timeoutMs"), kStepTimeoutMs}});
    };
    const int firstQuestion = clickButton(QStringLiteral("btn_get_questiondata"));
    m_steps.add(waitWidget(quiz));
    m_steps.add(op(QStringLiteral("clickPage"), {{QStringLiteral("selector"), QStringLiteral("#options button:nth-child(2)")},
                                                 {QStringLiteral("timeoutMs"), kStepTimeoutMs}}));
    const int verdict = m_steps.add(waitPage(QStringLiteral("#options button.right")));
    m_steps.add(waitWidget(quiz, false));
    // A second press: nothing more to fetch; the toast says so.
    const int secondQuestion = clickButton(QStringLiteral("btn_get_questiondata"));
    // A note, twice: each snapshot is stored and shown in the chat page's note
    // strip, whose answer makes the notes button usable again.
    const int firstNote = clickButton(QStringLiteral("notesBtn"));
    const int firstNoteShown = m_steps.add(waitPage(QStringLiteral("#notes img:nth-of-type(1)")));
    const int secondNote = clickButton(QStringLiteral("notesBtn"));
    const int secondNoteShown = m_steps.add(waitPage(QStringLiteral("#notes img:nth-of-type(2)")));
    const QVector<int> shown{firstQuestion, verdict, secondQuestion, firstNote, firstNoteShown, secondNote, secondNoteShown};
    return [this, shown, secondQuestion] {
        // "?" answered: the class test fetched, answered right at the school;
        // the second press fetched again and the toast came after it.
        for (const int index : shown)
            QVERIFY2(m_road.stepOk(index), QJsonDocument(m_road.stepEvent(index)).toJson(QJsonDocument::Compact).constData());
        const QString liveId = lessonOf(QStringLiteral("live")).id;
        int questionFetches = 0;
        for (const SchoolRequest &request : m_server.requests(SchoolConf::path(QStringLiteral("getQuestionData"))))
            questionFetches += request.urlQuery().queryItemValue(QStringLiteral("lesson_id")) == liveId ? 1 : 0;
        QCOMPARE(questionFetches, 2);
        const QVector<SchoolRequest> tests = m_server.requests(QStringLiteral("/demo-live/class-test"));
        QCOMPARE(tests.size(), 1);
        QCOMPARE(tests.first().bodyJson().value(QStringLiteral("answer")).toString(), QStringLiteral("B"));
        bool toast = false;
        for (const QJsonObject &window : m_road.folder.probeEvents(QStringLiteral("shown"))) {
            toast = toast || (window.value(QStringLiteral("class")).toString() == QLatin1String("zorv::NoteDialog")
                              && window.value(QStringLiteral("ms")).toDouble()
                                     >= m_road.stepEvent(secondQuestion).value(QStringLiteral("ms")).toDouble());
        }
        QVERIFY(toast);
        // Two notes: two snapshots stored at the school's storage, and the chat
        // page's note strip asked for each of them.
        QStringList notesStored;
        QStringList notesAsked;
        for (const SchoolRequest &request : m_server.requests()) {
            if (!request.path.startsWith(QLatin1String("/demo-notes/snapshot/")))
                continue;
            if (request.method == "PUT")
                notesStored.append(request.path);
            else if (request.method == "GET")
                notesAsked.append(request.path);
        }
        QCOMPARE(notesStored.size(), 2);
        notesAsked.removeDuplicates();
        QCOMPARE(notesAsked.size(), 2);
        for (const QString &path : notesStored)
            QVERIFY2(notesAsked.contains(path), qPrintable(path));
    };
}

// The red packet, opened; the end of the class (its script's last event),
// whose dialog offers the learning report once the school has it: the
// report with the pupil's results. Closing the report brings the end dialog
// again; closing that, the lesson window, from which the pupil goes home.
Check DemoTour::liveEnd()
{
    m_steps.add(waitWidget(kPacket, true, 90000));
    m_steps.add(op(QStringLiteral("clickAt"), {{QStringLiteral("object"), QStringLiteral("btnOpen")},
                                               {QStringLiteral("within"), kPacket}}));
    m_steps.add(op(QStringLiteral("waitVisible"), {{QStringLiteral("object"), QStringLiteral("number")},
                                                   {QStringLiteral("within"), kPacket}}));
    m_steps.add(waitWindow(QStringLiteral("zorv::LiveEndDialog"), 480000));
    m_steps.add(op(QStringLiteral("waitVisible"), {{QStringLiteral("object"), QStringLiteral("btnLookat")},
                                                   {QStringLiteral("timeoutMs"), 60000}}));
    m_steps.add(op(QStringLiteral("clickAt"), {{QStringLiteral("object"), QStringLiteral("btnLookat")}}));
    m_steps.add(waitWindow(QStringLiteral("zorv::LiveQuiz")));
    // The report page with the school's data, once its view has painted it.
    const int reportLines = m_steps.list.size();
    m_steps.add(roadshot::learningReportShot(QStringLiteral("walkthrough-5-report")));
    const int reportShot = m_steps.list.size() - 1;
    m_steps.add(op(QStringLiteral("close")));
    m_steps.add(waitWindow(QStringLiteral("zorv::LiveEndDialog")));
    m_steps.add(op(QStringLiteral("clickAt"), {{QStringLiteral("object"), QStringLiteral("btnClose")}}));
    m_steps.add(waitWindow(kLessonWindow));
    m_steps.add(click(QStringLiteral("gobackBtn")));
    const int home = backHome();
    m_steps.add(pause(500));
    return [this, reportLines, reportShot, home] {
        QCOMPARE(m_server.requests(SchoolConf::path(QStringLiteral("RedPacket"))).size(), 1);
        QVERIFY(m_road.stepOk(reportShot));
        const QImage report = m_road.shots.image(QStringLiteral("walkthrough-5-report"));
        QVERIFY2(roadshot::showsLearningReport(report, m_road.pageBox(reportLines)), qPrintable(shot::describe(report)));
        QVERIFY(!m_server.requests(QStringLiteral("/demo-live/report-data")).isEmpty());
        QVERIFY(m_road.stepOk(home));
    };
}

void DemoTour::run()
{
    // The end dialog is left to the steps (the report is opened from it).
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("KAVOLO_TEST_LEAVE"), QStringLiteral("zorv::LiveEndDialog"));
    QVERIFY(m_road.start(m_steps.list, extra));
    if (m_duringRun) {
        m_duringRun();
        if (QTest::currentTestFailed())
            return;
    }
    QString failed;
    QVERIFY2(m_road.allStepsOk(m_steps.list, &failed), qPrintable(failed));
    for (const QJsonObject &modal : m_road.folder.probeEvents(QStringLiteral("modal"))) {
        const QString shown = QString::fromUtf8(QJsonDocument(modal).toJson(QJsonDocument::Compact));
        for (const char *failure : {"网络异常", "失败", "没有播放数据"})
            QVERIFY2(!shown.contains(QString::fromUtf8(failure)), qPrintable(shown));
    }
}

void DemoTour::keepWalkthrough() const
{
    if (m_walkthrough.isEmpty())
        return;
    QDir().mkpath(m_walkthrough);
    for (const QFileInfo &file : QDir(m_road.shots.path()).entryInfoList({QStringLiteral("walkthrough-*.png")})) {
        const QImage full(file.filePath());
        QVERIFY(full.scaledToWidth(full.width() / 2, Qt::SmoothTransformation)
                    .save(QDir(m_walkthrough).filePath(file.fileName())));
    }
}

} // namespace

class TestDemoTour : public QObject
{
    Q_OBJECT

private slots:
    void tour();
};

void TestDemoTour::tour()
{
    DemoTour tour;
    tour.prepare();
    if (QTest::currentTestFailed())
        return;
    // The cards in the order the pupil opens them.
    const QVector<Check> checks{tour.login(),          tour.recordedCard(),      tour.replayCard(),
                                tour.openReplayCard(), tour.materialCard(),      tour.primaryClassCard(),
                                tour.recordedCardAgain(), tour.liveCard()};
    tour.run();
    if (QTest::currentTestFailed())
        return;
    runChecks(checks);
    if (QTest::currentTestFailed())
        return;
    tour.keepWalkthrough();
}

QTEST_GUILESS_MAIN(TestDemoTour)
#include "tst_demotour.moc"
