// The recorded-lesson frame against the local school server: construction and
// its requests, the stream choice, the restore of the play record, quality,
// speed and volume changes, the popups, going back, the effect resources, and
// a screenshot over a playing clip.
#include "cefview/qcefwebview.h"
#include "classroom/review.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "core/schoolhosts.h"
#include "entity/qlessoninfoent.h"
#include "fakeengine.h"
#include "home/homewidget.h"
#include "include/proinclude/player/player.h"
#include "include/proinclude/player/qmixplayer.h"
#include "lesson/recordplayerframe.h"
#include "lessoncontext.h"
#include "pageviewmain.h"
#include "recordedstage.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolrecordedlesson.h"
#include "schoolserver/schoolserver.h"
#include "screenshots.h"
#include "testsupport.h"
#include "timescale.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSettings>
#include <QPointer>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <memory>

using kavolo::test::SchoolRecordedLesson;
using kavolo::test::SchoolServer;
using zorv::RecordPlayerFrame;
using zorv::ServerContext;
using Stage = kavolo::test::RecordedStage;
namespace shot = kavolo::test::shot;

namespace {

// How long a poll waits for an event: longer on a slower build (timescale.h).
const int kWaitMs = kavolo::test::scaledMs(30000);
// The login token the lesson context is started with; constructionRequests expects it back, byte
// for byte, as the Authorization header of the effects request.
const QString kToken = QStringLiteral("login-token-abc");
// Lesson 9 of course 7 is what lessonData describes, so a play record with courseId 7 and lessonId
// 9 belongs to it and one with courseId 8 does not (see restore_data).
const QString kLessonId = QStringLiteral("9");
const QString kCourseId = QStringLiteral("7");
// Written onto the lesson after its JSON is parsed; every request the frame sends at construction
// must carry this value as student_course_id.
const QString kStudentCourseId = QStringLiteral("34");

// Positions the frame shows, in order.
struct ShownPositions
{
    // Appends every value the slider takes after construction, so values.first() is the first
    // position shown after the spy exists; tests build it before show() or after flushing old
    // events so that first value belongs to the stream under test.
    explicit ShownPositions(QSlider *slider)
    {
        // The slider is the connection's context object, so the connection ends when the slider is
        // destroyed; QSlider emits valueChanged only when the value really changes, so consecutive
        // entries always differ.
        QObject::connect(slider, &QSlider::valueChanged, slider, [this](int value) { values.append(value); });
    }
    QVector<int> values;
};

// Joins the text of every QLabel found anywhere under widget with '|', so a test can look for a
// message with contains() without knowing which label holds it; a widget without labels gives an
// empty string.
QString labelTexts(QWidget *widget)
{
    QStringList texts;
    const auto labels = widget->findChildren<QLabel *>();
    for (QLabel *label : labels)
        texts << label->text();
    return texts.join(QLatin1Char('|'));
}

} // namespace

// Each test builds its own Stage, which owns the frame and its player, against the shared local
// server; init reloads the default lesson first, so a test that needs another lesson calls
// loadLesson again before building.
class TstRecordPlayerFrame : public QObject
{
    Q_OBJECT
private slots:
    // Runs once: starts the server-backed lesson context and installs every route the frame asks
    // for during the run.
    void initTestCase();
    // Runs before each test function and before each data row, so requests, context state and the
    // lesson entity never carry over from the previous case.
    void init();
    void constructionRequests();
    void effectResourcesStayInFolder();
    void streamChoice();
    void lessonWithoutVideo();
    void restore_data();
    void restore();
    void qualityChange_data();
    void qualityChange();
    void speedAndVolume();
    void popupsAndBar();
    void goBackStoresRecord();
    void goBackReview_data();
    void goBackReview();
    void frameDeletedDuringReview();
    void screenshotOverClip();

private:
    // lastWatchSecond is the server's resume point in seconds as text (empty for none); withVideo
    // false gives a lesson that offers no stream to play.
    void loadLesson(const QString &lastWatchSecond = QString(), bool withVideo = true);
    // The absolute address on the local server of a media path, in the form the player is expected
    // to open it.
    QString url(const QString &path) const { return SchoolRecordedLesson::url(m_server.baseUrl(), path); }

    SchoolServer m_server;
    // Captured at the start so later checks can find kavolo.ini and make sure no effect file
    // landed beside or above the program.
    QString m_programDir;
};

void TstRecordPlayerFrame::initTestCase()
{
    m_programDir = QCoreApplication::applicationDirPath();
    QVERIFY(kavolo::test::startLessonContext(m_server, kToken));
    QString error;
    // The error text is filled in by the call and printed if serving the recorded media fails.
    QVERIFY2(kavolo::test::serveLessonMedia(m_server, kavolo::test::RecordedMedia, &error), qPrintable(error));
    for (const auto &route : kavolo::test::SchoolConf::defaultRoutes())
        m_server.setRoute(route);
    // The effects list with its default entries; effectResourcesStayInFolder replaces it and puts
    // this one back before it returns.
    m_server.setRoute(SchoolRecordedLesson::effects(m_server.baseUrl()));
    // The page the frame's web view loads; constructionRequests checks its address.
    m_server.setRoute(SchoolRecordedLesson::lessonListPage());
}

void TstRecordPlayerFrame::init()
{
    // Later waitForRequest and requests calls then only see what the current test's frame sent.
    m_server.clearRequests();
    // goBackStoresRecord and goBackReview expect exactly one play record after going back, so each
    // case starts from this reset context.
    kavolo::test::resetLessonContext();
    loadLesson();
}

void TstRecordPlayerFrame::loadLesson(const QString &lastWatchSecond, bool withVideo)
{
    // The frame reads this shared lesson entity when a Stage builds it, so it must be filled
    // before build().
    zorv::QLessonInfoEnt *lesson = ServerContext::instance()->m_lessonInfo;
    lesson->AnalyzeJosnToEntity(SchoolRecordedLesson::lessonInfoBody(
        SchoolRecordedLesson::lessonData(m_server.baseUrl(), kLessonId, kCourseId, lastWatchSecond, withVideo)));
    // Set after parsing so it wins over whatever the parsed body holds.
    lesson->student_course_id = kStudentCourseId;
}

void TstRecordPlayerFrame::constructionRequests()
{
    // before and after bracket the build; the timestamp the frame puts in the page address must
    // fall between them, in whole seconds.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    Stage stage;
    RecordPlayerFrame *frame = stage.build();
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    QCOMPARE(frame->windowTitle(), QStringLiteral("Vantrel"));

    const auto effects = m_server.waitForRequest(QStringLiteral("/api/video/specialEffects"));
    QVERIFY(effects);
    QCOMPARE(effects->method, QByteArray("GET"));
    // The header must match the token given to startLessonContext exactly.
    QCOMPARE(effects->header("Authorization"), kToken.toUtf8());
    const QUrlQuery effectQuery = effects->urlQuery();
    QCOMPARE(effectQuery.queryItemValue(QStringLiteral("lesson_id")), kLessonId);
    QCOMPARE(effectQuery.queryItemValue(QStringLiteral("student_course_id")), kStudentCourseId);
    // The lesson token comes from the lesson data of id 9; all three requests must send the same
    // one.
    QCOMPARE(effectQuery.queryItemValue(QStringLiteral("student_lesson_token")), QStringLiteral("lesson-token-9"));

    const auto timeLine = m_server.waitForRequest(QStringLiteral("/api/record/timeLineData"));
    QVERIFY(timeLine);
    QCOMPARE(timeLine->method, QByteArray("GET"));
    const QUrlQuery timeQuery = timeLine->urlQuery();
    QCOMPARE(timeQuery.queryItemValue(QStringLiteral("device_type")), QStringLiteral("desktop"));
    QCOMPARE(timeQuery.queryItemValue(QStringLiteral("lesson_id")), kLessonId);
    QCOMPARE(timeQuery.queryItemValue(QStringLiteral("student_course_id")), kStudentCourseId);
    QCOMPARE(timeQuery.queryItemValue(QStringLiteral("student_lesson_token")), QStringLiteral("lesson-token-9"));
    // The timeline request also names the device, the ordering type and teaching stage 1.
    QCOMPARE(timeQuery.queryItemValue(QStringLiteral("type")), QStringLiteral("major_first"));
    QCOMPARE(timeQuery.queryItemValue(QStringLiteral("teaching_stage")), QStringLiteral("1"));

    const auto review = m_server.waitForRequest(QStringLiteral("/api/video/checkIsShowComment"));
    QVERIFY(review);
    QCOMPARE(review->method, QByteArray("POST"));
    const QJsonObject body = review->bodyJson();
    // lesson_id must arrive as a JSON number even though kLessonId is text, while
    // student_course_id stays a string.
    QVERIFY(body.value(QStringLiteral("lesson_id")).isDouble());
    QCOMPARE(body.value(QStringLiteral("lesson_id")).toInt(), 9);
    QCOMPARE(body.value(QStringLiteral("student_course_id")).toString(), kStudentCourseId);
    QCOMPARE(body.value(QStringLiteral("student_lesson_token")).toString(), QStringLiteral("lesson-token-9"));

    auto *page = frame->findChild<QCefWebView *>();
    QVERIFY(page);
    // The address must end in "?zotimerv=" and digits right after the lesson-list path for lesson
    // 9; the captured digits are the seconds checked against before and after.
    const QRegularExpression pattern(QRegularExpression::escape(m_server.baseUrl() + "/watch-video/lesson-list/9")
                                     + QStringLiteral("\\?zotimerv=(\\d+)$"));
    // The view loads the address once its browser is up.
    QTRY_VERIFY_WITH_TIMEOUT(!page->pageUrl().isEmpty(), kWaitMs);
    const QRegularExpressionMatch match = pattern.match(page->pageUrl().toString());
    QVERIFY2(match.hasMatch(), qPrintable(page->pageUrl().toString()));
    const qint64 seconds = match.captured(1).toLongLong();
    // For example, a build that begins at 1000.2 s and ends at 1000.9 s reads as 1000 at both
    // ends, so only 1000 passes.
    QVERIFY(seconds >= before && seconds <= after);

    // Flushed so log.txt already holds the frame's lines before it is read.
    el::Loggers::flushAll();
    const QByteArray log = kavolo::test::readFile(QStringLiteral("log.txt"));
    // lastIndexOf takes this run's start line rather than one from an earlier case; the completion
    // line must follow it.
    const int start = log.lastIndexOf("初始化 RecordPlayerFrame!");
    QVERIFY(start >= 0);
    QVERIFY(log.indexOf("初始化 RecordPlayerFrame 完成!", start) > start);
}

void TstRecordPlayerFrame::effectResourcesStayInFolder()
{
    ServerContext *context = ServerContext::instance();
    QDir effects(context->m_effectsDir);
    // Emptied first so every file found afterwards came from this build.
    for (const QString &name : effects.entryList(QDir::Files))
        effects.remove(name);
    // One well-formed uuid and two that carry path parts.
    m_server.setRoute(SchoolRecordedLesson::effects(m_server.baseUrl(), {"star", "../x", "a/b"}));
    {
        // Log size before the build, so logSince counts only lines written from here on.
        const qint64 logStart = kavolo::test::logSize();
        Stage stage;
        stage.build();
        QTRY_VERIFY_WITH_TIMEOUT(effects.exists(QStringLiteral("star.gif")) && effects.exists(QStringLiteral("star.wav")),
                                 kWaitMs);
        // The list has been handled to its end: the picture and the sound of
        // both "../x" and "a/b" were turned down on the spot, nothing of
        // theirs is under way.
        QTRY_VERIFY_WITH_TIMEOUT(kavolo::test::logSince(logStart).count("特效资源名称无效，不下载") >= 4, kWaitMs);
    }
    // Set after the block has destroyed the frame, so later tests get the default list again.
    m_server.setRoute(SchoolRecordedLesson::effects(m_server.baseUrl()));
    const QByteArray gif = kavolo::test::readFile(effects.filePath(QStringLiteral("star.gif")));
    // The files start with the GIF and RIFF signatures, so real media was saved rather than an
    // error body.
    QVERIFY(gif.startsWith("GIF8"));
    QVERIFY(kavolo::test::readFile(effects.filePath(QStringLiteral("star.wav"))).startsWith("RIFF"));
    QDir program(m_programDir);
    // Neither the program folder nor its parent may hold a file named after the rejected "../x"
    // entry, with or without an extension.
    for (const QString &outside : {QStringLiteral("x"), QStringLiteral("x.gif"), QStringLiteral("x.wav")}) {
        QVERIFY2(!program.exists(outside), qPrintable(outside));
        QVERIFY2(!QFileInfo::exists(program.filePath(QStringLiteral("../") + outside)), qPrintable(outside));
    }
    // Each file saved sits directly in the effects folder, not in a subfolder such as one made
    // from "a/b".
    for (const QString &name : effects.entryList(QDir::Files))
        QVERIFY2(QFileInfo(effects.filePath(name)).absolutePath() == effects.absolutePath(), qPrintable(name));
    // A uuid that breaks the name rule downloads nothing, not even a stripped
    // name (flower.* may still arrive from an earlier test's queue).
    for (const QString &name : effects.entryList(QDir::Files | QDir::Hidden)) {
        QVERIFY2(name.startsWith(QLatin1String("star.")) || name.startsWith(QLatin1String("flower.")),
                 qPrintable(name));
    }
}

void TstRecordPlayerFrame::streamChoice()
{
    ServerContext::instance()->setRate(3);
    Stage stage;
    stage.build();
    // The stored quality 3 is not offered: the best offered one (HD) plays.
    QCOMPARE(stage.player.m_curPlayer->url(), url(SchoolRecordedLesson::hdPath()));
    // The quality button shows the label of the stream that plays.
    QCOMPARE(stage.child<QPushButton>("streamControlBtn")->text(), QStringLiteral("高清"));
    // Each quality button carries its stream address in the play_url property.
    QCOMPARE(stage.child<QRadioButton>("sdBtn")->property("play_url").toString(), url(SchoolRecordedLesson::sdPath()));
    // The m3u8 list is never visited once mp4 offered qualities.
    QVERIFY(stage.child<QRadioButton>("srcBtn")->property("play_url").toString().isEmpty());

    // Shown and exposed so isVisible() below reports what is really on screen.
    stage.host->show();
    QVERIFY(QTest::qWaitForWindowExposed(stage.host.get()));
    stage.child<QPushButton>("streamControlBtn")->click();
    QVERIFY(stage.child<QWidget>("streamControl")->isVisible());
    QVERIFY(stage.child<QRadioButton>("hdBtn")->isVisible());
    QVERIFY(stage.child<QRadioButton>("sdBtn")->isVisible());
    // Only the qualities the lesson offers get a visible button.
    QVERIFY(!stage.child<QRadioButton>("srcBtn")->isVisible());
    QVERIFY(!stage.child<QRadioButton>("ldBtn")->isVisible());
    // The od stream is never fetched while the choice is made.
    QVERIFY(m_server.requests(QStringLiteral("/") + SchoolRecordedLesson::odPath()).isEmpty());
}

void TstRecordPlayerFrame::lessonWithoutVideo()
{
    // A lesson whose data offers no stream.
    loadLesson(QString(), false);
    QString shown;
    // Registered before build() because the message appears during it; the callback keeps the
    // labels' text and closes the dialog so build() can return.
    kavolo::test::answerNextModal([&shown](QWidget *modal) {
        shown = labelTexts(modal);
        modal->close();
    });
    Stage stage;
    stage.build();
    QVERIFY2(shown.contains(QStringLiteral("网络异常，没有播放数据")), qPrintable(shown));
    // With nothing to play, the player has no address opened.
    QVERIFY(stage.player.m_curPlayer->url().isEmpty());
}

void TstRecordPlayerFrame::restore_data()
{
    // recordCourse -1 means no play record is added before the build.
    QTest::addColumn<int>("recordCourse");
    QTest::addColumn<qint64>("recordPosition");
    QTest::addColumn<QString>("lastWatchSecond");
    QTest::addColumn<QString>("expectedPath");
    QTest::addColumn<int>("minFirst");
    QTest::addColumn<int>("maxFirst");

    // A record of this lesson at 60 000 ms with quality SD: SD plays and the first position shown
    // lies between 59 000 and 66 000 ms.
    QTest::newRow("record of this lesson at 60 s, SD") << 7 << qint64(60000) << QString() << SchoolRecordedLesson::sdPath()
                                                     << 59000 << 66000;
    // The record names course 8, so it is ignored: the default HD stream plays from the start.
    QTest::newRow("record of another course is ignored")
        << 8 << qint64(60000) << QString() << SchoolRecordedLesson::hdPath() << 0 << 5000;
    // A record at 800 ms still chooses SD but playback starts at the beginning, first position 0
    // to 5000 ms.
    QTest::newRow("800 ms starts at the beginning") << 7 << qint64(800) << QString() << SchoolRecordedLesson::sdPath()
                                                    << 0 << 5000;
    // Without a record, the server's "75" seconds gives a first position between 74 000 and 81 000
    // ms on HD.
    QTest::newRow("server's 75 s without a record") << -1 << qint64(0) << QStringLiteral("75")
                                                    << SchoolRecordedLesson::hdPath() << 74000 << 81000;
}

void TstRecordPlayerFrame::restore()
{
    QFETCH(int, recordCourse);
    QFETCH(qint64, recordPosition);
    QFETCH(QString, lastWatchSecond);
    QFETCH(QString, expectedPath);
    QFETCH(int, minFirst);
    QFETCH(int, maxFirst);

    ServerContext *context = ServerContext::instance();
    loadLesson(lastWatchSecond);
    if (recordCourse >= 0) {
        zorv::LastPlayInfoSt record;
        record.courseId = recordCourse;
        record.lessonId = kLessonId.toInt();
        record.position = recordPosition;
        // The record's speed 1.5 and volume 90 are not taken over: the checks below expect 1.0x, a
        // play speed of 1.0 and a volume slider at 40.
        record.rateIndex = zorv::VR_SD;
        record.speed = 1.5;
        record.volume = 90;
        context->m_playRecords.append(record);
    }

    Stage stage;
    stage.build();
    // Attached before show() so the first position reported by the stream is captured.
    ShownPositions shown(stage.child<QSlider>("seekControl"));
    stage.host->show();
    QCOMPARE(stage.player.m_curPlayer->url(), url(expectedPath));
    QCOMPARE(stage.child<QPushButton>("speedControlBtn")->text(), QStringLiteral("1.0x"));
    QCOMPARE(context->m_playSpeed, 1.0);
    QCOMPARE(stage.child<QSlider>("volumSlider")->value(), 40);

    // At least five values and a later one above the first show playback is running before the
    // first value is judged.
    QTRY_VERIFY_WITH_TIMEOUT(shown.values.size() >= 5 && shown.values.last() > shown.values.first(), kWaitMs);
    QVERIFY2(shown.values.first() >= minFirst && shown.values.first() <= maxFirst,
             qPrintable(QString::number(shown.values.first())));
}

void TstRecordPlayerFrame::qualityChange_data()
{
    QTest::addColumn<int>("switchAt");
    QTest::addColumn<int>("minFirst");
    QTest::addColumn<int>("maxFirst");
    // Switching at 5000 to 5799 ms resumes between 2500 and 4500 ms.
    QTest::newRow("at 5 s: resumes 2 s earlier") << 5000 << 2500 << 4500;
    // Switching after 1000 ms resumes from the start, below 1000 ms.
    QTest::newRow("at 1.5 s: from the start") << 1000 << 0 << 999;
}

void TstRecordPlayerFrame::qualityChange()
{
    QFETCH(int, switchAt);
    QFETCH(int, minFirst);
    QFETCH(int, maxFirst);

    ServerContext *context = ServerContext::instance();
    // Rate 1 plays the SD stream, as the check below confirms.
    context->setRate(1);
    Stage stage;
    stage.build();
    stage.host->show();
    QCOMPARE(stage.player.m_curPlayer->url(), url(SchoolRecordedLesson::sdPath()));
    auto *slider = stage.child<QSlider>("seekControl");
    QTRY_VERIFY_WITH_TIMEOUT(slider->value() >= switchAt, kWaitMs);
    // The switch point is kept within 800 ms of switchAt so the expected resume window applies to
    // a known position.
    QVERIFY2(slider->value() < switchAt + 800, qPrintable(QString::number(slider->value())));

    stage.child<QPushButton>("streamControlBtn")->click();
    stage.child<QRadioButton>("hdBtn")->click();
    QCOMPARE(stage.player.m_curPlayer->url(), url(SchoolRecordedLesson::hdPath()));
    // Choosing HD stores rate 3 in the context and writes "3" to config/rate in kavolo.ini beside
    // the program.
    QCOMPARE(context->getRate(), 3);
    QSettings ini(QDir(m_programDir).filePath(QStringLiteral("kavolo.ini")), QSettings::IniFormat);
    QCOMPARE(ini.value(QStringLiteral("config/rate")).toString(), QStringLiteral("3"));
    QCOMPARE(stage.child<QPushButton>("streamControlBtn")->text(), QStringLiteral("高清"));

    // The old stream was closed inside the click; its reports that were still
    // queued are let pass first.
    QVERIFY(kavolo::test::flushPostedEvents());
    // Attached only after the flush, so no value from the closed stream becomes first.
    ShownPositions shown(slider);
    QTRY_VERIFY_WITH_TIMEOUT(shown.values.size() >= 5 && shown.values.last() > shown.values.first(), kWaitMs);
    QVERIFY2(shown.values.first() >= minFirst && shown.values.first() <= maxFirst,
             qPrintable(QString::number(shown.values.first())));
}

void TstRecordPlayerFrame::speedAndVolume()
{
    // The fake engine records each opened address, speed and volume instead of playing.
    FakeEngine engine;
    Stage stage(&engine);
    stage.build();
    // With no stored rate, the first stream opened is HD.
    QCOMPARE(engine.opens.value(0), url(SchoolRecordedLesson::hdPath()));

    stage.child<QPushButton>("speedControlBtn")->click();
    stage.child<QRadioButton>("speed1_5")->click();
    // A speed choice goes to the engine and to the context's play speed, and relabels the button.
    QCOMPARE(engine.speeds.last(), 1.5);
    QCOMPARE(ServerContext::instance()->m_playSpeed, 1.5);
    QCOMPARE(stage.child<QPushButton>("speedControlBtn")->text(), QStringLiteral("1.5x"));
    stage.child<QRadioButton>("speed2_0")->click();
    QCOMPARE(engine.speeds.last(), 2.0);
    QCOMPARE(ServerContext::instance()->m_playSpeed, 2.0);

    auto *volume = stage.child<QSlider>("volumSlider");
    auto *audio = stage.child<QPushButton>("audioBtn");
    volume->setValue(0);
    // Volume 0 checks the audio button and passes 0 to both the context and the engine; any volume
    // above 0 unchecks it again.
    QVERIFY(audio->isChecked());
    QCOMPARE(ServerContext::instance()->getSound(), 0);
    QCOMPARE(engine.volumes.last(), 0);
    volume->setValue(30);
    QVERIFY(!audio->isChecked());
    QCOMPARE(ServerContext::instance()->getSound(), 30);
    QCOMPARE(engine.volumes.last(), 30);
}

void TstRecordPlayerFrame::popupsAndBar()
{
    FakeEngine engine;
    // A known length for the fake media.
    engine.durationMs = 100000;
    Stage stage(&engine);
    RecordPlayerFrame *frame = stage.build();
    stage.host->show();
    QVERIFY(QTest::qWaitForWindowExposed(stage.host.get()));

    auto *audioPopup = stage.child<QWidget>("audioSlider");
    auto *streamPopup = stage.child<QWidget>("streamControl");
    auto *speedPopup = stage.child<QWidget>("speedControl");
    auto *note = stage.child<QPushButton>("NoteBtn");
    auto *bar = stage.child<QWidget>("videoContrl");

    stage.child<QPushButton>("audioBtn")->click();
    // The three popups open one at a time, and the note button hides while any of them is open.
    QVERIFY(audioPopup->isVisible() && !streamPopup->isVisible() && !speedPopup->isVisible());
    QVERIFY(!note->isVisible());
    stage.child<QPushButton>("streamControlBtn")->click();
    QVERIFY(!audioPopup->isVisible() && streamPopup->isVisible() && !speedPopup->isVisible());
    QVERIFY(!note->isVisible());
    QVERIFY(stage.child<QRadioButton>("hdBtn")->isVisible() && stage.child<QRadioButton>("sdBtn")->isVisible());
    QVERIFY(!stage.child<QRadioButton>("srcBtn")->isVisible() && !stage.child<QRadioButton>("ldBtn")->isVisible());
    stage.child<QPushButton>("speedControlBtn")->click();
    QVERIFY(!audioPopup->isVisible() && !streamPopup->isVisible() && speedPopup->isVisible());
    QVERIFY(!note->isVisible());
    // A second click on the same button closes its popup and brings the note button back.
    stage.child<QPushButton>("speedControlBtn")->click();
    QVERIFY(!audioPopup->isVisible() && !streamPopup->isVisible() && !speedPopup->isVisible());
    QVERIFY(note->isVisible());

    // Outside full screen the bar follows the mouse in and out of the frame.
    QEvent leave(QEvent::Leave);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(frame, &leave);
    QVERIFY(!bar->isVisible());
    QApplication::sendEvent(frame, &enter);
    QVERIFY(bar->isVisible());

    // In full screen the cursor watcher drives it; entering and leaving the
    // frame leave it as it is (checked without letting the watcher tick).
    frame->setFullScreen(true, false);
    QApplication::sendEvent(frame, &leave);
    QVERIFY(bar->isVisible());
    frame->setFullScreen(false, false);
    QApplication::sendEvent(frame, &leave);
    QVERIFY(!bar->isVisible());
    frame->setFullScreen(true, false);
    QApplication::sendEvent(frame, &enter);
    // After the leave above hid the bar, entering in full screen leaves it hidden.
    QVERIFY(!bar->isVisible());
    frame->setFullScreen(false, false);
}

void TstRecordPlayerFrame::goBackStoresRecord()
{
    ServerContext *context = ServerContext::instance();
    // Rate 1 plays SD, which the stored record must name as VR_SD.
    context->setRate(1);
    zorv::HomeWidget *home = context->getHomeWidget();
    QSignalSpy goneHome(home, &zorv::HomeWidget::SigHandleGoback);

    qint64 stored = 0;
    {
        Stage stage;
        RecordPlayerFrame *frame = stage.build();
        stage.host->show();
        auto *slider = stage.child<QSlider>("seekControl");
        // Plays for at least 3 s, so the stored position is well past the start.
        QTRY_VERIFY_WITH_TIMEOUT(slider->value() >= 3000, kWaitMs);
        stage.child<QSlider>("volumSlider")->setValue(55);
        auto *engine = stage.player.m_curPlayer;
        // The record must hold a position from this value to under 2000 ms later.
        const qint64 before = engine->position();
        QTimer *heartbeat = nullptr;
        // The 15 s timer is told apart from the frame's other timers only by its interval.
        for (QTimer *timer : frame->findChildren<QTimer *>()) {
            if (timer->interval() == 15000)
                heartbeat = timer;
        }
        QVERIFY(heartbeat && heartbeat->isActive());

        // handleGoBack returns only after the home signal, the heartbeat stop, the player stop,
        // the hide and the stored record, all checked below.
        frame->handleGoBack();
        QCOMPARE(goneHome.count(), 1);
        QVERIFY(!heartbeat->isActive());
        QVERIFY(engine->isStopped());
        QVERIFY(!frame->isVisible());

        QCOMPARE(context->m_playRecords.size(), 1);
        const zorv::LastPlayInfoSt record = context->m_playRecords.first();
        QCOMPARE(record.courseId, 7);
        QCOMPARE(record.lessonId, 9);
        QCOMPARE(record.volume, 55);
        QCOMPARE(record.rateIndex, int(zorv::VR_SD));
        QVERIFY2(record.position >= before && record.position < before + 2000,
                 qPrintable(QString::number(record.position)));
        // Kept for the second frame, built after this one is destroyed at the end of the block.
        stored = record.position;
    }

    // The lesson opened again resumes where it was left.
    Stage again;
    again.build();
    ShownPositions shown(again.child<QSlider>("seekControl"));
    again.host->show();
    QCOMPARE(again.player.m_curPlayer->url(), url(SchoolRecordedLesson::sdPath()));
    QTRY_VERIFY_WITH_TIMEOUT(shown.values.size() >= 3 && shown.values.last() > shown.values.first(), kWaitMs);
    // The first position shown may lie up to 1500 ms before the stored one or 6000 ms after it.
    QVERIFY2(shown.values.first() >= stored - 1500 && shown.values.first() <= stored + 6000,
             qPrintable(QString::number(shown.values.first())));
    // Building and playing again does not go home a second time.
    QCOMPARE(goneHome.count(), 1);
}

void TstRecordPlayerFrame::goBackReview_data()
{
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<bool>("reviewShown");
    // At exactly 80 % of the length the review opens on going back; at 79 % it does not.
    QTest::newRow("80 %") << qint64(100000) << qint64(80000) << true;
    QTest::newRow("79 %") << qint64(100000) << qint64(79000) << false;
    // A media whose length never came counts as not watched.
    QTest::newRow("unknown length") << qint64(0) << qint64(80000) << false;
}

void TstRecordPlayerFrame::goBackReview()
{
    QFETCH(qint64, duration);
    QFETCH(qint64, position);
    QFETCH(bool, reviewShown);

    FakeEngine engine;
    engine.durationMs = duration;
    Stage stage(&engine);
    RecordPlayerFrame *frame = stage.build();
    // The fake engine never plays, so open, playing state and position are fed to the player by
    // hand.
    emit stage.player.opened();
    stage.player.handlePlayerStatusChange(PS_Playing);
    stage.player.handlePositionChanged(position);
    // With no known length the slider value is not checked.
    if (duration > 0)
        QCOMPARE(stage.child<QSlider>("seekControl")->value(), int(position));

    int reviews = 0;
    QTimer watcher;
    // The review runs its own modal loop inside handleGoBack, and this 50 ms timer fires inside
    // that loop, counts the dialog and rejects it so going back can finish.
    connect(&watcher, &QTimer::timeout, this, [&reviews] {
        if (auto *review = qobject_cast<zorv::Review *>(QApplication::activeModalWidget())) {
            ++reviews;
            review->reject();
        }
    });
    watcher.start(50);
    QSignalSpy goneHome(ServerContext::instance()->getHomeWidget(), &zorv::HomeWidget::SigHandleGoback);
    frame->handleGoBack();
    QCOMPARE(reviews, reviewShown ? 1 : 0);
    QCOMPARE(goneHome.count(), 1);
    // The play record is stored whether or not the review appeared.
    QCOMPARE(ServerContext::instance()->m_playRecords.size(), 1);
}

void TstRecordPlayerFrame::frameDeletedDuringReview()
{
    // The review's modal loop runs the client: the lesson window may go while
    // it is open. Going back then ends without touching the deleted frame.
    FakeEngine engine;
    engine.durationMs = 100000;
    Stage stage(&engine);
    // A QPointer turns null when the frame is deleted, so the call below and the final check see
    // the deletion.
    QPointer<RecordPlayerFrame> frame = stage.build();
    emit stage.player.opened();
    stage.player.handlePlayerStatusChange(PS_Playing);
    stage.player.handlePositionChanged(80000);

    int reviews = 0;
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, this, [&reviews, &frame] {
        if (auto *review = qobject_cast<zorv::Review *>(QApplication::activeModalWidget())) {
            ++reviews;
            // Deletes the frame while its handleGoBack is still inside the review's loop.
            delete frame.data();
            review->reject();
        }
    });
    watcher.start(50);
    QSignalSpy goneHome(ServerContext::instance()->getHomeWidget(), &zorv::HomeWidget::SigHandleGoback);
    frame->handleGoBack();
    QCOMPARE(reviews, 1);
    QVERIFY(frame.isNull());
    // With the frame gone, going back ends without the home signal.
    QCOMPARE(goneHome.count(), 0);
}

void TstRecordPlayerFrame::screenshotOverClip()
{
    Stage stage;
    stage.build();
    stage.host->show();
    QVERIFY(QTest::qWaitForWindowExposed(stage.host.get()));
    auto *slider = stage.child<QSlider>("seekControl");
    // At least 2 s of real playback before the picture is judged.
    QTRY_VERIFY_WITH_TIMEOUT(slider->value() >= 2000, kWaitMs);
    // The clip's moving picture is on the screen: the picture's area is not
    // of one colour and changes from one grab to a later one.
    QWidget *picture = stage.player.m_curPlayer->widget();
    // The picture's rectangle in host coordinates; dividing by 1280 x 720 gives its share of the
    // host, which the saved image must match in size.
    const QRect area(picture->mapTo(stage.host.get(), QPoint(0, 0)), picture->size());
    const QRectF share(double(area.x()) / 1280, double(area.y()) / 720, double(area.width()) / 1280,
                       double(area.height()) / 720);
    QImage first;
    // The comma expression grabs a fresh image on each retry and keeps it as first; more than 5 %
    // of the area must vary beyond a threshold of 45.
    QTRY_VERIFY_WITH_TIMEOUT((first = stage.host->grab().toImage(), shot::variedShare(first, 45, share) > 0.05), kWaitMs);
    // A later grab must differ from first in more than 1 % of the picture's area at threshold 60,
    // so the picture is moving.
    QTRY_VERIFY_WITH_TIMEOUT(shot::changedShare(first, stage.host->grab().toImage(), 60, share) > 0.01, kWaitMs);
    QVERIFY(kavolo::test::saveScreenshot(stage.host.get(), QStringLiteral("recordplayerframe_playing")));
    const QImage saved(QDir(kavolo::test::artifactsDir()).filePath(QStringLiteral("recordplayerframe_playing.png")));
    QCOMPARE(saved.size(), QSize(1280, 720));
    // On failure, the message describes the saved image.
    QVERIFY2(shot::variedShare(saved, 45, share) > 0.05, shot::describe(saved).constData());
}

int main(int argc, char *argv[])
{
    // The lesson list page is a WebEngine view, which shares GL contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // The test object runs through the shared page-view runner, with the command-line arguments
    // passed on.
    return kavolo::test::execPageViewTest<TstRecordPlayerFrame>(argc, argv);
}

#include "tst_recordplayerframe.moc"
