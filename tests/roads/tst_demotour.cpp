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

} // namespace

class TestDemoTour : public QObject
{
    Q_OBJECT

private slots:
    void tour();
};

void TestDemoTour::tour()
{
    ClientRoad road(kRunTimeoutMs);
    SchoolServer &server = road.server;
    QVERIFY(road.prepare());
    QVERIFY(road.folder.addQuenbrixStandin());
    // The classroom stand-in closes the classroom a little after it got the lesson.
    QVERIFY(writeFile(QDir(road.folder.quenbrixDir()).filePath(QStringLiteral("quenbrix-script.txt")),
                      "wait 3000\nsend closeWnd\n"));
    // The classroom link on a port of its own.
    QVERIFY(road.folder.writeSettings({{QStringLiteral("config/pt"), QString::number(freeLoopbackPort())}}));

    // The demo school as `schoolserver --demo` serves it; the clips are
    // made once into a cache that later runs share.
    DemoSchool school;
    QString error;
    QVERIFY2(school.load(kDataDir, &error), qPrintable(error));
    // The class after its red packet runs five times as fast (about 90 s in
    // all, not 5 min), and the red packet comes 40 s later, which leaves the
    // pupil time for "?" and two notes after the sign-in; the walkthrough's
    // pictures come from the real class, whose red packet comes 25 s after
    // the sign-in.
    const QString walkthrough = qEnvironmentVariable("KAVOLO_WALKTHROUGH_DIR");
    QString script = QDir(kDataDir).filePath(QStringLiteral("class-script.json"));
    if (walkthrough.isEmpty()) {
        const QJsonObject real = QJsonDocument::fromJson(readFile(script)).object();
        script = QDir(road.media.path()).filePath(QStringLiteral("class-script.json"));
        QVERIFY(writeFile(script, QJsonDocument(delayedFrom(quickened(real, 35, 0.2), 35, 40)).toJson()));
    }
    DemoLive live;
    QVERIFY2(live.loadScript(script, &error, school.liveClips()), qPrintable(error));
    const QString cache = qEnvironmentVariable("KAVOLO_DEMO_CACHE", road.media.path());
    QCOMPARE(school.makeMedia(cache, [](const QString &line) { qInfo("%s", qPrintable(line)); }), 0);
    server.setStaticDir(cache);
    live.install(server, school.liveLessons());
    school.install(server);

    auto lessonOf = [&](const QString &kind) { return *std::find_if(school.lessons().cbegin(), school.lessons().cend(),
                                                                  [&](const DemoSchool::Lesson &l) { return l.kind == kind; }); };
    const DemoSchool::Lesson recorded = lessonOf(QStringLiteral("recorded"));
    const DemoSchool::Lesson replay = lessonOf(QStringLiteral("replay"));
    const DemoSchool::Lesson open = lessonOf(QStringLiteral("open-replay"));
    const DemoSchool::Lesson material = lessonOf(QStringLiteral("material"));
    const DemoSchool::Lesson liveLesson = lessonOf(QStringLiteral("live"));
    // Every card opens what its label says: the live lesson's card sends its
    // page message, and no live card of a primary class is there (the client
    // sends such a lesson to the classroom program, which 小班课堂 opens).
    QVERIFY2(!school.pageMessages(liveLesson).isEmpty(), "the live lesson's card sends no page message");
    for (const DemoSchool::Lesson &lesson : school.lessons()) {
        if (lesson.kind.startsWith(QLatin1String("live")))
            QCOMPARE(lesson.kind, QStringLiteral("live"));
    }

    const QString packet = QStringLiteral("zorv::RedPacketDialog");
    Steps steps;
    steps.add(waitWindow(QStringLiteral("zorv::QtLoginForm")));
    steps.add(op(QStringLiteral("waitText"), {{QStringLiteral("object"), QStringLiteral("LoginBtn")},
                                              {QStringLiteral("text"), QStringLiteral("立即登录")},
                                              {QStringLiteral("timeoutMs"), kStepTimeoutMs}}));
    steps.add(typeText(QStringLiteral("phoneNumberEdit"), QStringLiteral("13800000000")));
    steps.add(typeText(QStringLiteral("PasswordEdit"), QStringLiteral("123456")));
    steps.add(screenshot(QStringLiteral("walkthrough-1-login")));
    steps.add(key(QStringLiteral("Return")));
    steps.add(waitWindow(probe::kHomeWindow));
    // The course page with its cards (the covers loaded).
    steps.add(clickTab(QStringLiteral("tab-mine")));
    steps.add(pause(2500));
    steps.add(screenshot(QStringLiteral("walkthrough-2-courses")));

    // The recorded lesson: two pictures a second apart while it plays.
    const int recordedClick = steps.add(clickCard(QStringLiteral("recorded")));
    steps.add(waitWindow(QStringLiteral("zorv::QVideDlg")));
    steps.add(pause(8000));
    steps.add(screenshot(QStringLiteral("walkthrough-3-recorded")));
    steps.add(pause(1000));
    steps.add(screenshot(QStringLiteral("tour-recorded-later")));
    // Past the first heartbeat (every 15 s), before the first sheet.
    steps.add(pause(9000));
    steps.add(click(QStringLiteral("gobackBtn")));
    // The home window reloads the course page when a lesson ends.
    steps.add(waitPageLoad(probe::kHomeWindow));
    const int homeAfterRecorded = steps.add(waitWindow(probe::kHomeWindow));

    // The replay: its red packet comes at its time and is opened.
    steps.add(clickCard(QStringLiteral("replay")));
    steps.add(waitWindow(QStringLiteral("zorv::QVideDlg")));
    const int packetShown = steps.add(waitWidget(packet));
    steps.add(pause(600));
    steps.add(screenshot(QStringLiteral("walkthrough-6-replay")));
    steps.add(click(QStringLiteral("btnOpen"), packet));
    steps.add(waitWidget(packet, false));
    steps.add(click(QStringLiteral("gobackBtn")));
    // The home window reloads the course page when a lesson ends.
    steps.add(waitPageLoad(probe::kHomeWindow));
    steps.add(waitWindow(probe::kHomeWindow));

    // The open replay, on the second tab (the home menu's "我的公开课" turns
    // the page to it), in the open-course window.
    steps.add(click(QStringLiteral("publiccurriculum")));
    steps.add(clickCard(QStringLiteral("open-replay")));
    steps.add(waitWindow(QStringLiteral("zorv::OpenCourseFrame")));
    steps.add(op(QStringLiteral("clickPage"), {{QStringLiteral("selector"), QStringLiteral("#play")},
                                               {QStringLiteral("timeoutMs"), kStepTimeoutMs}}));
    // Once the clip has played a second.
    steps.add(op(QStringLiteral("clickPage"), {{QStringLiteral("selector"), QStringLiteral("body[data-playing]")},
                                               {QStringLiteral("click"), false},
                                               {QStringLiteral("timeoutMs"), kStepTimeoutMs}}));
    steps.add(screenshot(QStringLiteral("walkthrough-7-open-course")));
    steps.add(pause(1500));
    steps.add(screenshot(QStringLiteral("tour-open-course-later")));
    steps.add(click(QStringLiteral("backBtn")));
    // Back home, the course page is loaded again (a click on the page it
    // had would be lost).
    steps.add(waitPageLoad(probe::kHomeWindow));
    steps.add(waitWindow(probe::kHomeWindow));

    // The material, then (once the school has been asked for its file) the
    // primary class: the entering box, then home again, where the course
    // page is loaded again once the classroom program has closed the
    // classroom.
    steps.add(clickTab(QStringLiteral("tab-mine")));
    const int materialClick = steps.add(clickCard(QStringLiteral("material")));
    steps.add(road.gate(QStringLiteral("material")));
    const int primaryClick = steps.add(clickCard(QStringLiteral("primary-class")));
    steps.add(waitWindow(QStringLiteral("zorv::QMsgDlg")));
    steps.add(waitPageLoad(probe::kHomeWindow, 60000));
    steps.add(waitWindow(probe::kHomeWindow));
    // A lesson opens again after the others.
    const int recordedAgain = steps.add(clickCard(QStringLiteral("recorded")));
    steps.add(waitWindow(QStringLiteral("zorv::QVideDlg")));
    // Its first answer sheet comes at its time on the time line; the first
    // option is the right one.
    const QString sheet = QStringLiteral("zorv::QuestionFrame");
    steps.add(waitWidget(sheet));
    steps.add(pause(500));
    steps.add(click(QStringLiteral("selectionA"), sheet));
    steps.add(click(QStringLiteral("answerPushBtn"), sheet));
    steps.add(pause(1500));
    steps.add(screenshot(QStringLiteral("walkthrough-3-recorded-sheet")));
    steps.add(click(QStringLiteral("closeBtn"), sheet));
    steps.add(click(QStringLiteral("gobackBtn")));
    // The home window reloads the course page when a lesson ends.
    steps.add(waitPageLoad(probe::kHomeWindow));
    steps.add(waitWindow(probe::kHomeWindow));

    // The live lesson with the client's default player engine: the
    // teacher's picture with the sign-in at the start of the class (two
    // pictures a second apart); the sign-in answered; "?" and two notes; the
    // red packet answered; the class runs to its end, whose dialog offers the
    // learning report; then back home.
    const QString sign = QStringLiteral("zorv::SignDialog");
    const int liveClick = steps.add(clickCard(QStringLiteral("live")));
    steps.add(waitWindow(QStringLiteral("zorv::QVideDlg")));
    // The sign-in comes within the class script's first 20 s, once the chat page has joined the room.
    const int signShown = steps.add(waitWidget(sign, true, 90000));
    steps.add(pause(500));
    steps.add(screenshot(QStringLiteral("walkthrough-4-live")));
    steps.add(pause(1000));
    steps.add(screenshot(QStringLiteral("tour-live-later")));
    steps.add(op(QStringLiteral("clickAt"), {{QStringLiteral("object"), QStringLiteral("btnSign")},
                                             {QStringLiteral("within"), sign}}));
    steps.add(op(QStringLiteral("waitVisible"), {{QStringLiteral("object"), QStringLiteral("signOk")},
                                                 {QStringLiteral("within"), sign}}));
    steps.add(waitWidget(sign, false));
    // "?": the class test in the quiz window, answered right (its second
    // option); the verdict, then the quiz folds away. The buttons show while
    // the pointer is over the lesson.
    const QString quiz = QStringLiteral("zorv::LiveQuiz");
    const auto clickButton = [&steps](const QString &object) {
        steps.add(hover(object));
        return steps.add(op(QStringLiteral("clickAt"), {{QStringLiteral("object"), object}}));
    };
    const auto waitPage = [](const QString &selector) {
        return op(QStringLiteral("clickPage"), {{QStringLiteral("selector"), selector},
                                                {QStringLiteral("click"), false},
                                                {QStringLiteral("timeoutMs"), kStepTimeoutMs}});
    };
    const int firstQuestion = clickButton(QStringLiteral("btn_get_questiondata"));
    steps.add(waitWidget(quiz));
    steps.add(op(QStringLiteral("clickPage"), {{QStringLiteral("selector"), QStringLiteral("#options button:nth-child(2)")},
                                               {QStringLiteral("timeoutMs"), kStepTimeoutMs}}));
    const int verdict = steps.add(waitPage(QStringLiteral("#options button.right")));
    steps.add(waitWidget(quiz, false));
    // A second press: nothing more to fetch; the toast says so.
    const int secondQuestion = clickButton(QStringLiteral("btn_get_questiondata"));
    // A note, twice: each snapshot is stored and shown in the chat page's note
    // strip, whose answer makes the notes button usable again.
    const int firstNote = clickButton(QStringLiteral("notesBtn"));
    const int firstNoteShown = steps.add(waitPage(QStringLiteral("#notes img:nth-of-type(1)")));
    const int secondNote = clickButton(QStringLiteral("notesBtn"));
    const int secondNoteShown = steps.add(waitPage(QStringLiteral("#notes img:nth-of-type(2)")));
    // The red packet after them, opened.
    steps.add(waitWidget(packet, true, 90000));
    steps.add(op(QStringLiteral("clickAt"), {{QStringLiteral("object"), QStringLiteral("btnOpen")},
                                             {QStringLiteral("within"), packet}}));
    steps.add(op(QStringLiteral("waitVisible"), {{QStringLiteral("object"), QStringLiteral("number")},
                                                 {QStringLiteral("within"), packet}}));
    // The end of the class (its script's last event); the report is
    // offered once the school has it.
    steps.add(waitWindow(QStringLiteral("zorv::LiveEndDialog"), 480000));
    steps.add(op(QStringLiteral("waitVisible"), {{QStringLiteral("object"), QStringLiteral("btnLookat")},
                                                 {QStringLiteral("timeoutMs"), 60000}}));
    steps.add(op(QStringLiteral("clickAt"), {{QStringLiteral("object"), QStringLiteral("btnLookat")}}));
    steps.add(waitWindow(QStringLiteral("zorv::LiveQuiz")));
    // The report page with the school's data, once its view has painted it.
    const int reportLines = steps.list.size();
    steps.add(roadshot::learningReportShot(QStringLiteral("walkthrough-5-report")));
    const int reportShot = steps.list.size() - 1;
    // Closing the report brings the end dialog again; closing that, the
    // lesson window, from which the pupil goes home.
    steps.add(op(QStringLiteral("close")));
    steps.add(waitWindow(QStringLiteral("zorv::LiveEndDialog")));
    steps.add(op(QStringLiteral("clickAt"), {{QStringLiteral("object"), QStringLiteral("btnClose")}}));
    steps.add(waitWindow(QStringLiteral("zorv::QVideDlg")));
    steps.add(click(QStringLiteral("gobackBtn")));
    steps.add(waitPageLoad(probe::kHomeWindow));
    const int homeAfterLive = steps.add(waitWindow(probe::kHomeWindow));
    const int last = steps.add(pause(500));

    // The end dialog is left to the steps (the report is opened from it).
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("KAVOLO_TEST_LEAVE"), QStringLiteral("zorv::LiveEndDialog"));
    QVERIFY(road.start(steps.list, extra));
    // The material's card asks the school for its file.
    const QString materialFile = QLatin1Char('/') + DemoSchool::materialPath(material);
    QVERIFY(road.stepDone(materialClick));
    QVERIFY2(road.waitDuringRun([&] { return !server.requests(materialFile).isEmpty(); }, 60000),
             qPrintable(QStringLiteral("%1 was not asked for: %2").arg(materialFile, road.runStopped())));
    road.openGate(QStringLiteral("material"));
    QString failed;
    QVERIFY2(road.allStepsOk(steps.list, &failed), qPrintable(failed));
    for (const QJsonObject &modal : road.folder.probeEvents(QStringLiteral("modal"))) {
        const QString shown = QString::fromUtf8(QJsonDocument(modal).toJson(QJsonDocument::Compact));
        for (const char *failure : {"网络异常", "失败", "没有播放数据"})
            QVERIFY2(!shown.contains(QString::fromUtf8(failure)), qPrintable(shown));
    }
    Q_UNUSED(last)

    // The clicks hit the course page's view at the card.
    for (const int index : {recordedClick, materialClick, primaryClick, recordedAgain}) {
        const QJsonObject step = road.stepEvent(index);
        QVERIFY2(step.value(QStringLiteral("hit")).toString().contains(QStringLiteral("RenderWidgetHostViewQtDelegateWidget")),
                 QJsonDocument(step).toJson(QJsonDocument::Compact).constData());
    }

    // The course page: the cards' covers in their colours.
    const QImage courses = road.shots.image(QStringLiteral("walkthrough-2-courses"));
    QVERIFY(!courses.isNull());
    QVERIFY2(shareNear(courses, QColor(recorded.coverColour)) > 0.003, "no cover of the recorded lesson");
    QVERIFY2(shareNear(courses, QColor(replay.coverColour)) > 0.003, "no cover of the replay");

    // The recorded lesson: its own clip (in its colour) moves, with heartbeats.
    const QImage first = road.shots.image(QStringLiteral("walkthrough-3-recorded"));
    const QImage later = road.shots.image(QStringLiteral("tour-recorded-later"));
    QVERIFY(!first.isNull() && !later.isNull());
    const QRectF video(0.05, 0.15, 0.7, 0.65);
    QVERIFY2(shareNear(first, QColor(recorded.coverColour), video) > 0.3,
             qPrintable(QString::number(shareNear(first, QColor(recorded.coverColour), video))));
    QVERIFY(first != later);
    QVERIFY(!server.requests(QLatin1Char('/') + recorded.clipPath).isEmpty());
    bool heartbeat = false;
    for (const SchoolRequest &request : server.requests(QStringLiteral("/api/video/heartbeat")))
        heartbeat = heartbeat || request.bodyJson().value(QStringLiteral("lesson_id")).toString() == recorded.id;
    QVERIFY(heartbeat);
    QVERIFY(road.stepOk(homeAfterRecorded));

    // The replay's red packet came at its time, over its own clip.
    QVERIFY(road.stepOk(packetShown));
    const QVector<SchoolRequest> opened = server.requests(QStringLiteral("/api/record/openRedPacket"));
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.first().bodyJson().value(QStringLiteral("lesson_id")).toString(), replay.id);
    QVERIFY(shareNear(road.shots.image(QStringLiteral("walkthrough-6-replay")), QColor(replay.coverColour), video) > 0.1);

    // The open replay: its page with its clip.
    bool openPage = false;
    for (const SchoolRequest &request : server.requests())
        openPage = openPage || request.path == QStringLiteral("/watch-video/pub/live-playback/") + open.id;
    QVERIFY(openPage);
    QVERIFY(!server.requests(QLatin1Char('/') + open.clipPath).isEmpty());
    // It plays in the page: its colour, and the clock moves.
    const QImage openFirst = road.shots.image(QStringLiteral("walkthrough-7-open-course"));
    const QImage openLater = road.shots.image(QStringLiteral("tour-open-course-later"));
    const QRectF page(0.15, 0.3, 0.7, 0.5);
    QVERIFY2(shareNear(openFirst, QColor(open.coverColour), page) > 0.3,
             qPrintable(QString::number(shareNear(openFirst, QColor(open.coverColour), page))));
    QVERIFY(openFirst != openLater);

    // The recorded lesson opened a second time: its record asked for again.
    QVERIFY(road.stepOk(recordedAgain));
    int recordedInfo = 0;
    for (const SchoolRequest &request : server.requests(QStringLiteral("/api/video/lessonInfo")))
        recordedInfo += request.urlQuery().queryItemValue(QStringLiteral("lesson_id")) == recorded.id ? 1 : 0;
    QVERIFY2(recordedInfo >= 2, qPrintable(QString::number(recordedInfo)));
    // Its first sheet was asked for and answered at the recorded lessons' address, judged right.
    const DemoSchool::Event &marker = recorded.events.constFirst();
    bool sheetAsked = false;
    for (const SchoolRequest &request : server.requests(QStringLiteral("/api/record/eventData"))) {
        const QUrlQuery query = request.urlQuery();
        sheetAsked = sheetAsked || (query.queryItemValue(QStringLiteral("lesson_id")) == recorded.id
                                    && query.queryItemValue(QStringLiteral("event_type")) == QLatin1String("2")
                                    && query.queryItemValue(QStringLiteral("event_object_id")) == marker.id);
    }
    QVERIFY(sheetAsked);
    // (The live lesson's sheets, unanswered there, went to that address as well.)
    QVector<SchoolRequest> answered;
    for (const SchoolRequest &request : server.requests(QStringLiteral("/api/live/answerSheet"))) {
        if (request.bodyJson().value(QStringLiteral("lesson_id")).toVariant().toString() == recorded.id)
            answered.append(request);
    }
    QCOMPARE(answered.size(), 1);
    QCOMPARE(answered.first().bodyJson().value(QStringLiteral("answer_sheet_id")).toString(), marker.id);
    QCOMPARE(answered.first().bodyJson().value(QStringLiteral("answer")).toString(), QStringLiteral("[\"A\"]"));
    QCOMPARE(marker.sheet.right, QStringList{marker.sheet.options.constFirst()});

    // The material in the download folder (below the program folder when
    // none is set), with the school's text, once the download has written
    // it (it may still be on its way when the tour is back home).
    const QString downloads = road.folder.path();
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

    // The primary class started the classroom program with this lesson.
    QVERIFY2(road.folder.quenbrixReceived().startsWith("primaryclassCmd\tTOK***&***" + lessonOf(QStringLiteral("primary-class")).id.toUtf8()),
             road.folder.quenbrixReceived().constData());

    QVERIFY(road.stepOk(liveClick));
    // "?" answered: the class test fetched, answered right at the school;
    // the second press fetched again and the toast came after it.
    for (const int index : {firstQuestion, verdict, secondQuestion, firstNote, firstNoteShown, secondNote, secondNoteShown})
        QVERIFY2(road.stepOk(index), QJsonDocument(road.stepEvent(index)).toJson(QJsonDocument::Compact).constData());
    int questionFetches = 0;
    for (const SchoolRequest &request : server.requests(SchoolConf::path(QStringLiteral("getQuestionData"))))
        questionFetches += request.urlQuery().queryItemValue(QStringLiteral("lesson_id")) == liveLesson.id ? 1 : 0;
    QCOMPARE(questionFetches, 2);
    const QVector<SchoolRequest> tests = server.requests(QStringLiteral("/demo-live/class-test"));
    QCOMPARE(tests.size(), 1);
    QCOMPARE(tests.first().bodyJson().value(QStringLiteral("answer")).toString(), QStringLiteral("B"));
    bool toast = false;
    for (const QJsonObject &shown : road.folder.probeEvents(QStringLiteral("shown"))) {
        toast = toast || (shown.value(QStringLiteral("class")).toString() == QLatin1String("zorv::NoteDialog")
                          && shown.value(QStringLiteral("ms")).toDouble()
                                 >= road.stepEvent(secondQuestion).value(QStringLiteral("ms")).toDouble());
    }
    QVERIFY(toast);
    // Two notes: two snapshots stored at the school's storage, and the chat
    // page's note strip asked for each of them.
    QStringList notesStored;
    QStringList notesAsked;
    for (const SchoolRequest &request : server.requests()) {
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
    // The teacher's picture around the sign-in dialog: the live clip in its
    // colour, moving between the two pictures.
    const QImage signing = road.shots.image(QStringLiteral("walkthrough-4-live"));
    const QRect dialog = road.widgetGeometry(signShown);
    const roadshot::VideoAround around = roadshot::videoAround(
        signing, road.shots.image(QStringLiteral("tour-live-later")), dialog, QColor(liveLesson.coverColour));
    QVERIFY2(around.coloured > 0.5, qPrintable(QStringLiteral("%1 around %2,%3 %4x%5: %6")
                                                   .arg(around.coloured)
                                                   .arg(dialog.x())
                                                   .arg(dialog.y())
                                                   .arg(dialog.width())
                                                   .arg(dialog.height())
                                                   .arg(QString::fromUtf8(shot::describe(signing)))));
    QVERIFY2(around.changed > 0.01, qPrintable(QString::number(around.changed)));
    QVERIFY(!server.requests(QLatin1Char('/') + liveLesson.clipPath).isEmpty());
    // The sign-in and the red packet answered; at the end the learning
    // report with the pupil's results.
    QCOMPARE(server.requests(SchoolConf::path(QStringLiteral("Sign"))).size(), 1);
    QCOMPARE(server.requests(SchoolConf::path(QStringLiteral("RedPacket"))).size(), 1);
    QVERIFY(road.stepOk(reportShot));
    const QImage report = road.shots.image(QStringLiteral("walkthrough-5-report"));
    QVERIFY2(roadshot::showsLearningReport(report, road.pageBox(reportLines)), qPrintable(shot::describe(report)));
    QVERIFY(!server.requests(QStringLiteral("/demo-live/report-data")).isEmpty());
    QVERIFY(road.stepOk(homeAfterLive));

    // The walkthrough's pictures, at half size.
    if (!walkthrough.isEmpty()) {
        QDir().mkpath(walkthrough);
        for (const QFileInfo &file : QDir(road.shots.path()).entryInfoList({QStringLiteral("walkthrough-*.png")})) {
            const QImage full(file.filePath());
            QVERIFY(full.scaledToWidth(full.width() / 2, Qt::SmoothTransformation)
                        .save(QDir(walkthrough).filePath(file.fileName())));
        }
    }
}

QTEST_GUILESS_MAIN(TestDemoTour)
#include "tst_demotour.moc"
