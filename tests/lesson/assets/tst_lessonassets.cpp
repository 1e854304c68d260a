// The lesson view's effect-resource reply and page sounds: what the reply
// downloads into the effects folder (and what it refuses), which host gets
// the school's credentials, the points-won sound and the "play-sound"
// command, with the sound players replaced by a spy.
#include "context/servercontext.h"
#include "core/logging.h"
#include "core/schoolhosts.h"
#include "entity/qlessoninfoent.h"
#include "lesson/videoform.h"
#include "platform/av/backendwarmup.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoollivecontest.h"
#include "schoolserver/schoolserver.h"
#include "services/qdownloadfile.h"
#include "soundspy.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <memory>

using kavolo::test::SchoolLiveContest;
using kavolo::test::SchoolServer;
using kavolo::test::SoundSpy;
using zorv::ServerContext;
using zorv::VideoForm;

namespace {

// Login token put into the context; requests to the school's host must carry it as their
// Authorization header, and requests to the foreign host must not.
const QString kToken = QStringLiteral("TOK-login");
constexpr int kPublicCourse = 4;

// Every test writes its settings into this one shared context, which the view reads when it is
// made.
ServerContext *ctx()
{
    return ServerContext::instance();
}

// Hidden files are listed too, so a stray dot-file would fail the comparison; name order makes the
// result independent of directory order, e.g. praise.gif, praise.mp3 and countdown.wav come back
// as countdown.wav, praise.gif, praise.mp3.
QStringList sortedFiles(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The page handlers take the message as compact JSON text, as a page would send it.
QString pageText(const QJsonObject &message)
{
    return QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

} // namespace

class TstLessonAssets : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void effectReply_data();
    void effectReply();
    void lessonAsset_data();
    void lessonAsset();
    void playSound();

private:
    // Address on the school server's own host, so a download of it is expected to carry the login
    // and the lesson token.
    QString fx(const QString &name) const { return m_server.url(QStringLiteral("/fx/") + name); }
    QString foreignFx(const QString &name) const
    {
        // The same server under the name localhost: effectReply tells a foreign request by its
        // Host header starting with localhost.
        return QStringLiteral("http://localhost:%1/fx/%2").arg(m_server.port()).arg(name);
    }
    // Set under the program folder in initTestCase; init empties and recreates it before each
    // test.
    QString effectsDir() const { return ctx()->m_effectsDir; }
    // Keeps the spy's calls of one kind, in the order they were made.
    QVector<kavolo::test::SoundCall> calls(const QString &kind) const;

    // init resets it and reinstalls the default routes, so each test adds only its own routes.
    SchoolServer m_server;
    QString m_programDir;
    // Folder the server serves; the fixtures the effect rows point at are written here.
    QString m_staticDir;
    // Made once; init clears its record before each test.
    std::unique_ptr<SoundSpy> m_spy;
};

void TstLessonAssets::initTestCase()
{
    // Players made outside the client's main: the same process set-up as there, so that
    // making one does not probe video sinks the client never uses.
    QtAV::warmUpMediaBackend();
    zorv::initLogging();
    m_programDir = QCoreApplication::applicationDirPath();
    // The server listens before anything else, because the data rows build their addresses from
    // its url and port.
    QVERIFY(m_server.listen());
    m_staticDir = QDir(m_programDir).filePath(QStringLiteral("static"));
    QVERIFY(kavolo::test::writeFile(m_staticDir + QStringLiteral("/fx/p.gif"), SchoolLiveContest::gifBytes()));
    // The length 16 covers the four leading bytes and the twelve characters of praise-sound, so
    // the literal's terminating zero is not written.
    QVERIFY(kavolo::test::writeFile(m_staticDir + QStringLiteral("/fx/p.mp3"), QByteArray("ID3\x03praise-sound", 16)));
    QVERIFY(kavolo::test::writeFile(m_staticDir + QStringLiteral("/fx/c.wav"), SchoolLiveContest::wavBytes(300)));
    QVERIFY(kavolo::test::writeFile(m_staticDir + QStringLiteral("/fx/u.gif"), SchoolLiveContest::gifBytes()));
    m_server.setStaticDir(m_staticDir);

    ServerContext *context = ctx();
    context->m_confJson = m_server.confJson();
    // The configured hosts decide which host counts as the school's and so which downloads get
    // credentials.
    zorv::setSchoolHostsFromConfig(context->m_confJson);
    context->m_loginStorage.user.user_access_token = kToken;
    context->m_effectsDir = QDir(m_programDir).filePath(QStringLiteral("Effects"));
    zorv::QLessonInfoEnt *lesson = context->m_lessonInfo;
    lesson->lesson_id = QStringLiteral("9");
    lesson->course_id = QStringLiteral("7");
    lesson->student_course_id = QStringLiteral("34");
    lesson->student_lesson_token = QStringLiteral("SLT");
    // No frame: only the view's own effect request goes out.
    lesson->course_mode = kPublicCourse;
    m_spy = std::make_unique<SoundSpy>();
}

void TstLessonAssets::init()
{
    m_server.reset();
    for (const auto &route : kavolo::test::SchoolConf::defaultRoutes())
        m_server.setRoute(route);
    // Removing and recreating the folder lets the file lists be compared exactly, with nothing
    // left from an earlier row.
    QDir(effectsDir()).removeRecursively();
    QDir().mkpath(effectsDir());
    m_spy->clear();
}

void TstLessonAssets::cleanup()
{
    // Processes pending events once, so work queued by the destroyed view runs before the next
    // test starts.
    QTest::qWait(0);
}

QVector<kavolo::test::SoundCall> TstLessonAssets::calls(const QString &kind) const
{
    QVector<kavolo::test::SoundCall> found;
    for (const auto &call : m_spy->calls()) {
        if (call.call == kind)
            found.append(call);
    }
    return found;
}

void TstLessonAssets::effectReply_data()
{
    // data is the reply's data field and status its status code; requested lists the /fx/ paths
    // expected in order of arrival, files the saved names in name order.
    QTest::addColumn<QJsonValue>("data");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("requested");
    QTest::addColumn<QStringList>("files");

    // Each effect is saved as its name plus the suffix of its address: praise gives praise.gif and
    // praise.mp3, while countdown, with no picture, gives countdown.wav from the foreign host.
    QTest::newRow("praise and countdown")
        << QJsonValue(QJsonArray{SchoolLiveContest::effect("praise", fx("p.gif"), fx("p.mp3")),
                                 SchoolLiveContest::effect("countdown", "", foreignFx("c.wav"))})
        << 200 << QStringList{"/fx/p.gif", "/fx/p.mp3", "/fx/c.wav"}
        << QStringList{"countdown.wav", "praise.gif", "praise.mp3"};
    QTest::newRow("empty list") << QJsonValue(QJsonArray{}) << 200 << QStringList{} << QStringList{};
    // A reply whose status is 500 leads to no download, even though it lists an effect.
    QTest::newRow("status 500")
        << QJsonValue(QJsonArray{SchoolLiveContest::effect("praise", fx("p.gif"), fx("p.mp3"))}) << 500
        << QStringList{} << QStringList{};
    // Names that would leave the folder, and an address that is not a web
    // one, download nothing; the sound of the last resource still comes.
    QTest::newRow("unsafe names and a file address")
        << QJsonValue(QJsonArray{SchoolLiveContest::effect("../up", fx("u.gif"), ""),
                                 SchoolLiveContest::effect("a/b", fx("u.gif"), fx("p.mp3")),
                                 SchoolLiveContest::effect("local", QUrl::fromLocalFile(m_staticDir + "/fx/u.gif").toString(),
                                                           fx("p.mp3")),
                                 SchoolLiveContest::effect("dots", fx("p.gif?v=.x/y"), "")})
        << 200 << QStringList{"/fx/p.mp3", "/fx/p.gif"} << QStringList{"dots.gif", "local.mp3"};
}

void TstLessonAssets::effectReply()
{
    QFETCH(QJsonValue, data);
    QFETCH(int, status);
    QFETCH(QStringList, requested);
    QFETCH(QStringList, files);
    // The route must be in place before the view is made, because the view sends its effect
    // request while it is constructed.
    m_server.setRoute(SchoolLiveContest::effects(SchoolLiveContest::effectsBody(data, status)));

    // The window notes each effects reply it handles.
    auto handledReplies = [] {
        // Flushing first puts every log line in the file; the count of the marker then gives the
        // number of replies handled so far.
        el::Loggers::flushAll();
        return kavolo::test::readProgramLog(QCoreApplication::applicationDirPath()).count("远程资源信息:");
    };
    // Counted before the view exists, so marker lines left by earlier rows are not mistaken for
    // this row's reply.
    const int repliesBefore = handledReplies();
    VideoForm view;
    const auto effectsRequest = m_server.waitForRequest(SchoolLiveContest::effectsPath());
    QVERIFY(effectsRequest);
    QVERIFY(effectsRequest->query.isEmpty());
    QCOMPARE(effectsRequest->header("Authorization"), kToken.toUtf8());

    auto fxRequests = [&] {
        QVector<kavolo::test::SchoolRequest> found;
        for (const auto &request : m_server.requests()) {
            if (request.path.startsWith(QLatin1String("/fx/")))
                found.append(request);
        }
        return found;
    };
    // Downloads run one after the other; the last one's file marks the end.
    if (!files.isEmpty()) {
        // The first row's sorted list only matches once the last download's file exists.
        QTRY_COMPARE_WITH_TIMEOUT(sortedFiles(effectsDir()), files, 30000);
    }
    // The reply was handled (it queues every download it makes at once), and
    // the download worker has run out of tasks: no request of it comes later.
    QTRY_VERIFY_WITH_TIMEOUT(handledReplies() > repliesBefore, 30000);
    // The worker may never have been created when no download was queued; a null worker counts as
    // finished.
    QTRY_VERIFY_WITH_TIMEOUT(!ctx()->m_downloadFile || !ctx()->m_downloadFile->isRunning(), 30000);
    // Lets the events posted by the last download run, so any request they would send reaches the
    // server before the lists are read.
    QVERIFY(kavolo::test::flushPostedEvents());
    const auto got = fxRequests();
    QStringList paths;
    for (const auto &request : got)
        paths.append(request.path);
    // The paths are compared in order of arrival, so this also checks that downloads follow the
    // order of the reply.
    QCOMPARE(paths, requested);
    QCOMPARE(sortedFiles(effectsDir()), files);

    for (const auto &request : got) {
        const bool foreign = request.header("Host").startsWith("localhost");
        // The school's host gets the login and the lesson token; others neither.
        QCOMPARE(request.hasHeader("Authorization"), !foreign);
        QCOMPARE(request.query.contains(QStringLiteral("student_lesson_token=")), !foreign);
        const QString served = m_staticDir + request.path;
        const QString name = QFileInfo(request.path).fileName();
        // A saved file is matched to the served one by suffix: the request for /fx/p.gif in the
        // dots row is compared with dots.gif.
        for (const QString &file : files) {
            if (QFileInfo(file).suffix() == QFileInfo(name).suffix())
                QCOMPARE(kavolo::test::readFile(QDir(effectsDir()).filePath(file)), kavolo::test::readFile(served));
        }
    }
    // Nothing lands beside or above the folder.
    for (const QString &outside : {QStringLiteral("up.gif"), QStringLiteral("b.gif"), QStringLiteral("b.mp3")}) {
        QVERIFY2(!QFileInfo::exists(QDir(m_programDir).filePath(outside)), qPrintable(outside));
        QVERIFY2(!QFileInfo::exists(QDir(effectsDir()).filePath(outside)), qPrintable(outside));
    }
}

void TstLessonAssets::lessonAsset_data()
{
    QTest::addColumn<QJsonObject>("message");
    QTest::addColumn<bool>("plays");
    const QString oper = QStringLiteral("oper");
    const QString points = QStringLiteral("integral_num");
    const QString asset = QStringLiteral("lesson-asset");
    // Only points given as text holding a positive whole number play the sound; the number 5,
    // zero, a negative value, text that is not a number and another oper play nothing.
    QTest::newRow("\"5\"") << QJsonObject{{oper, asset}, {points, "5"}} << true;
    QTest::newRow("5 as a number") << QJsonObject{{oper, asset}, {points, 5}} << false;
    QTest::newRow("\"0\"") << QJsonObject{{oper, asset}, {points, "0"}} << false;
    QTest::newRow("\"-3\"") << QJsonObject{{oper, asset}, {points, "-3"}} << false;
    QTest::newRow("\"x\"") << QJsonObject{{oper, asset}, {points, "x"}} << false;
    QTest::newRow("another oper") << QJsonObject{{oper, "play-sound"}, {points, "5"}} << false;
}

void TstLessonAssets::lessonAsset()
{
    QFETCH(QJsonObject, message);
    QFETCH(bool, plays);
    // The award sound must already be in the effects folder, since the played file is taken from
    // there.
    QVERIFY(kavolo::test::writeFile(QDir(effectsDir()).filePath(QStringLiteral("get_award.wav")),
                                    SchoolLiveContest::wavBytes()));
    VideoForm view;
    // Cleared after the view is made, so only calls caused by the handler are counted.
    m_spy->clear();
    view.handlelLessonAsset(QJsonValue(pageText(message)));
    const auto played = calls(QStringLiteral("play"));
    QCOMPARE(played.size(), plays ? 1 : 0);
    if (plays) {
        QCOMPARE(QFileInfo(played.first().file).fileName(), QStringLiteral("get_award.wav"));
        // The played file must sit directly in the effects folder.
        QCOMPARE(QFileInfo(played.first().file).absolutePath(), QFileInfo(effectsDir()).absoluteFilePath());
        QCOMPARE(played.first().volume, 0.8);
    }
}

void TstLessonAssets::playSound()
{
    const QDir effects(effectsDir());
    QVERIFY(kavolo::test::writeFile(effects.filePath(QStringLiteral("countdown.wav")), SchoolLiveContest::wavBytes()));
    // A sound beside the folder that a name with ".." would reach.
    QVERIFY(kavolo::test::writeFile(QDir(m_programDir).filePath(QStringLiteral("x.wav")), SchoolLiveContest::wavBytes()));
    VideoForm view;
    m_spy->clear();
    auto playSound = [&](const QJsonObject &message) { view.handlePlaySound(pageText(message)); };
    const QString oper = QStringLiteral("oper");
    const QString name = QStringLiteral("sound_name");

    playSound({{oper, "play-sound"}, {name, "countdown"}});
    QVector<kavolo::test::SoundCall> played = calls(QStringLiteral("play"));
    QCOMPARE(played.size(), 1);
    // The sound name becomes a .wav file in the effects folder.
    QCOMPARE(played.last().file, effects.filePath(QStringLiteral("countdown.wav")));
    QCOMPARE(played.last().volume, 0.8);

    // A missing file, or a name that leaves the folder, plays the last sound again.
    playSound({{oper, "play-sound"}, {name, "missing"}});
    playSound({{oper, "play-sound"}, {name, "../x"}});
    played = calls(QStringLiteral("play"));
    // Three plays in all: the missing name and the escaping name each replay countdown.wav instead
    // of loading something new.
    QCOMPARE(played.size(), 3);
    QCOMPARE(played.at(1).file, effects.filePath(QStringLiteral("countdown.wav")));
    QCOMPARE(played.at(2).file, effects.filePath(QStringLiteral("countdown.wav")));
    // No source was ever set outside the effects folder, so x.wav was never loaded.
    for (const auto &call : calls(QStringLiteral("setSource")))
        QVERIFY2(call.file.startsWith(effects.absolutePath()), qPrintable(call.file));

    // No name, or an empty one, stops the sound.
    playSound({{oper, "play-sound"}});
    playSound({{oper, "play-sound"}, {name, ""}});
    // Both stop requests reach the player and add no play.
    QCOMPARE(calls(QStringLiteral("stop")).size(), 2);
    QCOMPARE(calls(QStringLiteral("play")).size(), 3);
    // One player, made with the view, serves every page sound.
    const int player = calls(QStringLiteral("play")).first().player;
    for (const auto &call : m_spy->calls())
        QCOMPARE(call.player, player);
}

// Supplies main, creating the application object the view's widgets need before the test slots
// run.
QTEST_MAIN(TstLessonAssets)
#include "tst_lessonassets.moc"
