// A recorded lesson on the real road: the test build of the client
// (kavolo_testable) on the X display against the local school server. The
// probe logs a new pupil in; the course page asks for a recorded lesson, the
// lesson window plays its 40 s clip with the lesson list beside it, the answer
// card at 5 s is asked for, heartbeats and the finish report go out, and going
// back brings the home window again.
#include "clientroad.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolcoursepages.h"
#include "schoolserver/schoolrecordedlesson.h"
#include "testsupport.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <optional>

using namespace kavolo::test;

namespace {

constexpr int kRunTimeoutMs = 180000;
// The media clock (filled audio buffers, the request's arrival time) may run a
// little ahead of the time since the clip's first request.
constexpr qint64 kClockSlackMs = 1000;
const QString kClipPath = QStringLiteral("/recorded/road.mp4");
const QString kEventPath = QStringLiteral("/api/record/eventData");
const QString kHeartbeatPath = QStringLiteral("/api/video/heartbeat");
const QString kFinishPath = QStringLiteral("/api/video/finishWatch");
const QString kLessonListPath = QStringLiteral("/watch-video/lesson-list/9");

// Colours sampled on a grid over a share of the picture (left, top, right,
// bottom as fractions of its size).
QVector<QColor> samples(const QImage &image, double left, double top, double right, double bottom)
{
    QVector<QColor> colours;
    constexpr int kSteps = 16;
    for (int row = 0; row < kSteps; ++row) {
        for (int column = 0; column < kSteps; ++column) {
            const int x = static_cast<int>(image.width() * (left + (right - left) * (column + 0.5) / kSteps));
            const int y = static_cast<int>(image.height() * (top + (bottom - top) * (row + 0.5) / kSteps));
            colours << image.pixelColor(x, y);
        }
    }
    return colours;
}

double meanLightness(const QVector<QColor> &colours)
{
    double sum = 0;
    for (const QColor &colour : colours)
        sum += colour.lightness();
    return colours.isEmpty() ? 0 : sum / colours.size();
}

int changedSamples(const QVector<QColor> &first, const QVector<QColor> &second)
{
    int changed = 0;
    for (int i = 0; i < first.size() && i < second.size(); ++i) {
        const QColor a = first.at(i);
        const QColor b = second.at(i);
        if (qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) > 60)
            ++changed;
    }
    return changed;
}

qint64 msAfter(const SchoolRequest &start, const SchoolRequest &later)
{
    return start.time.msecsTo(later.time);
}

} // namespace

class TestRecordedRoad : public QObject
{
    Q_OBJECT

private slots:
    void recordedLessonFromCoursePage();
};

void TestRecordedRoad::recordedLessonFromCoursePage()
{
    ClientRoad road(kRunTimeoutMs);
    SchoolServer &server = road.server;
    const ProgramFolder &folder = road.folder;
    QVERIFY(road.prepare());
    SchoolRecordedLesson lesson(road.media.path());
    QString error;
    QVERIFY2(lesson.makeRoadClip(&error), qPrintable(error));
    server.setStaticDir(road.media.path());
    for (const SchoolRoute &route :
         SchoolRecordedLesson::roadRoutes(server.baseUrl(), QStringLiteral("9"), QStringLiteral("7")))
        server.setRoute(route);
    // The course page asks for the pupil's cookie, then the pupil picks the
    // recorded lesson.
    server.queuePageMessages(
        SchoolCoursePages::kCoursePage,
        {QStringLiteral(R"({"oper":"getcookie"})"),
         QStringLiteral(R"({"oper":"torecord","lesson_id":"9","student_course_id":"34","teach_type":"1"})")});

    const QString firstShot = QStringLiteral("recorded-road-1");
    const QString secondShot = QStringLiteral("recorded-road-2");
    const QJsonArray steps = probe::login() + QJsonArray{
        probe::waitWindow(probe::kHomeWindow),
        probe::waitWindow(QStringLiteral("zorv::QVideDlg")),
        // The lesson list page beside the clip has loaded; then, a few seconds
        // into the lesson, the clip plays: two pictures 1 s apart.
        probe::waitPageLoad(QStringLiteral("zorv::QVideDlg"), SchoolConf::path(QStringLiteral("LessonList"))),
        probe::pause(8000),
        probe::screenshot(firstShot),
        probe::pause(1000),
        probe::screenshot(secondShot),
        // Past the finish report (the last 15 s of the clip), then back home.
        road.gate(QStringLiteral("finished")),
        probe::click(QStringLiteral("gobackBtn")),
        probe::waitWindow(probe::kHomeWindow),
        probe::pause(1000),
    };
    QVERIFY(road.start(steps));

    // The finish report, and a heartbeat that has seen 10 s of the clip.
    QVERIFY(server.waitFor(
        [&] {
            if (server.requests(kFinishPath).isEmpty())
                return false;
            for (const SchoolRequest &heartbeat : server.requests(kHeartbeatPath)) {
                if (heartbeat.bodyJson().value(QStringLiteral("video_second")).toInt() >= 10)
                    return true;
            }
            return false;
        },
        kRunTimeoutMs));
    road.openGate(QStringLiteral("finished"));

    QString failed;
    QVERIFY2(road.allStepsOk(steps, &failed), qPrintable(failed));
    // Nothing failed on the way: no failed lesson info, time line or stream.
    for (const QJsonObject &modal : folder.probeEvents(QStringLiteral("modal"))) {
        const QString shown = QString::fromUtf8(QJsonDocument(modal).toJson(QJsonDocument::Compact));
        for (const char *failure : {"网络异常", "失败", "没有播放数据"})
            QVERIFY2(!shown.contains(QString::fromUtf8(failure)), qPrintable(shown));
    }

    // The clip was fetched; its first request marks the start of play.
    const QVector<SchoolRequest> clip = server.requests(kClipPath);
    QVERIFY(!clip.isEmpty());
    const SchoolRequest &start = clip.first();
    QCOMPARE(start.method, QByteArray("GET"));
    QVERIFY(!server.requests(kLessonListPath).isEmpty());

    // One answer-card request, after the 5 s mark.
    const QVector<SchoolRequest> events = server.requests(kEventPath);
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().method, QByteArray("GET"));
    const QUrlQuery eventQuery = events.first().urlQuery();
    QCOMPARE(eventQuery.queryItemValue(QStringLiteral("event_type")), QStringLiteral("2"));
    QCOMPARE(eventQuery.queryItemValue(QStringLiteral("event_object_id")), QStringLiteral("77"));
    QCOMPARE(eventQuery.queryItemValue(QStringLiteral("lesson_id")), QStringLiteral("9"));
    QVERIFY2(msAfter(start, events.first()) >= 5000 - kClockSlackMs,
             qPrintable(QString::number(msAfter(start, events.first()))));

    // Heartbeats while it plays: one had seen 10 s of the clip; none claims
    // more of the clip than has been played since it started; and they come
    // one period (15 s) apart or more, never faster (a tick while the clip is
    // not playing sends nothing).
    bool heartbeatSeen = false;
    QStringList beats;
    std::optional<SchoolRequest> previous;
    for (const SchoolRequest &heartbeat : server.requests(kHeartbeatPath)) {
        QCOMPARE(heartbeat.method, QByteArray("POST"));
        const int second = heartbeat.bodyJson().value(QStringLiteral("video_second")).toInt();
        beats << QStringLiteral("%1 s at %2 ms").arg(second).arg(msAfter(start, heartbeat));
        if (second >= 10)
            heartbeatSeen = true;
        QVERIFY2(second * 1000 <= msAfter(start, heartbeat) + kClockSlackMs, qPrintable(beats.join(QStringLiteral(", "))));
        if (previous)
            QVERIFY2(msAfter(*previous, heartbeat) >= 15000 - kClockSlackMs, qPrintable(beats.join(QStringLiteral(", "))));
        previous = heartbeat;
    }
    QVERIFY2(heartbeatSeen, qPrintable(beats.join(QStringLiteral(", "))));

    // The finish report once, inside the last 15 s of the clip.
    const QVector<SchoolRequest> finish = server.requests(kFinishPath);
    QCOMPARE(finish.size(), 1);
    QCOMPARE(finish.first().method, QByteArray("POST"));
    QVERIFY2(msAfter(start, finish.first()) >= (SchoolRecordedLesson::kRoadClipSeconds - 15) * 1000 - kClockSlackMs,
             qPrintable(QString::number(msAfter(start, finish.first()))));

    // The two pictures: a video area that is not black and moves, the lesson
    // list page (dark blue) on the right.
    const QImage first = road.shots.image(firstShot);
    const QImage second = road.shots.image(secondShot);
    QVERIFY(!first.isNull() && !second.isNull());
    const QVector<QColor> videoBefore = samples(first, 0.05, 0.12, 0.75, 0.8);
    const QVector<QColor> videoAfter = samples(second, 0.05, 0.12, 0.75, 0.8);
    QVERIFY2(meanLightness(videoBefore) > 40, qPrintable(QString::number(meanLightness(videoBefore))));
    QVERIFY2(meanLightness(videoAfter) > 40, qPrintable(QString::number(meanLightness(videoAfter))));
    QVERIFY2(changedSamples(videoBefore, videoAfter) >= 3,
             qPrintable(QString::number(changedSamples(videoBefore, videoAfter))));
    int bluish = 0;
    const QVector<QColor> page = samples(first, 0.84, 0.3, 0.98, 0.7);
    for (const QColor &colour : page) {
        if (colour.blue() > colour.red() + 15)
            ++bluish;
    }
    QVERIFY2(bluish > page.size() / 2, qPrintable(QString::number(bluish)));

    // Going back: the home window came again after the pictures (the click's
    // own step is recorded once the click, and the way home, have run).
    int shots = 0;
    bool homeAfter = false;
    QStringList windows;
    for (const QJsonObject &event : folder.probeEvents()) {
        const QString what = event.value(QStringLiteral("event")).toString();
        windows << what + QLatin1Char(' ') + event.value(QStringLiteral("class")).toString()
                       + event.value(QStringLiteral("op")).toString();
        if (what == QLatin1String("step") && event.value(QStringLiteral("op")) == QLatin1String("screenshot"))
            ++shots;
        if (shots == 2 && what == QLatin1String("shown")
            && event.value(QStringLiteral("class")) == probe::kHomeWindow)
            homeAfter = true;
    }
    QVERIFY2(homeAfter, qPrintable(windows.join(QStringLiteral(", "))));
}

QTEST_GUILESS_MAIN(TestRecordedRoad)
#include "tst_recordedroad.moc"
