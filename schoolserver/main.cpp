#include "schoolserver/demolive.h"
#include "schoolserver/demoschool.h"
#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolcoursepages.h"
#include "schoolserver/schoollivecontest.h"
#include "schoolserver/schoollogin.h"
#include "schoolserver/schoolquizpage.h"
#include "schoolserver/schoolserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTextStream>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

using kavolo::test::SchoolConf;
using kavolo::test::SchoolLogin;
using kavolo::test::SchoolServer;

namespace {

// Self-pipe between the signal handler, which writes to index 1, and the event loop, which watches
// index 0; both stay -1 until installSignalHandlers succeeds.
int g_signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    // Only async-signal-safe work here; the event loop picks the byte up.
    const char byte = 1;
    // The result is dropped: the pipe is non-blocking, so a failed write means it is full and a
    // quit byte is already waiting to be seen.
    if (::write(g_signalPipe[1], &byte, 1) < 0) {
    }
}

bool installSignalHandlers()
{
    // O_NONBLOCK keeps the handler from ever blocking on a full pipe; O_CLOEXEC keeps both ends
    // out of programs started later.
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls that a signal interrupts carry on instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}

// Returns false when the file cannot be opened or committed; the mkpath result is not checked, so
// a folder that cannot be made shows up as a failed open.
bool writePortFile(const QString &path, quint16 port)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Written whole and renamed into place: a script polling for the file never reads half a number.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QByteArray::number(port) + '\n');
    return file.commit();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("schoolserver"));
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local school server on 127.0.0.1 for the client and its tests."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0: a free one)."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption portFileOption(QStringLiteral("port-file"),
                                            QStringLiteral("Write the chosen port to PATH once listening."),
                                            QStringLiteral("PATH"));
    const QCommandLineOption confOption(QStringLiteral("write-conf"),
                                        QStringLiteral("Write a conf.json pointing at this server to PATH."),
                                        QStringLiteral("PATH"));
    const QCommandLineOption scenarioOption(QStringLiteral("scenario"),
                                            QStringLiteral("JSON file with routes, on top of the defaults."),
                                            QStringLiteral("FILE"));
    const QCommandLineOption staticOption(QStringLiteral("static"), QStringLiteral("Serve files below DIR."),
                                          QStringLiteral("DIR"));
    const QCommandLineOption updateDirOption(QStringLiteral("update-dir"),
                                             QStringLiteral("Serve an update made from the files below DIR."),
                                             QStringLiteral("DIR"));
    const QCommandLineOption updateVersionOption(QStringLiteral("update-version"),
                                                 QStringLiteral("Version of the served update (default: the build's)."),
                                                 QStringLiteral("V"), QStringLiteral(KAVOLO_VERSION));
    const QCommandLineOption demoOption(QStringLiteral("demo"),
                                        QStringLiteral("Serve the demo school: its course page and lessons of every kind."));
    const QCommandLineOption demoDirOption(QStringLiteral("demo-dir"),
                                           QStringLiteral("Folder of the demo school's data files."), QStringLiteral("DIR"),
                                           QStringLiteral(KAVOLO_DEMO_DIR));
    const QCommandLineOption cacheDirOption(
        QStringLiteral("cache-dir"),
        QStringLiteral("Folder for the demo school's clips (default: $XDG_CACHE_HOME/kavolo-demo)."), QStringLiteral("DIR"));
    const QCommandLineOption ffmpegOption(QStringLiteral("ffmpeg"), QStringLiteral("The ffmpeg program that makes the clips."),
                                          QStringLiteral("PROGRAM"), QStringLiteral("ffmpeg"));
    parser.addOptions({portOption, portFileOption, confOption, scenarioOption, staticOption, updateDirOption,
                       updateVersionOption, demoOption, demoDirOption, cacheDirOption, ffmpegOption});
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    // Values above 65535 are refused here because listen takes a quint16, which would wrap them,
    // e.g. 70000 would become 4464.
    if (!portOk || port > 65535) {
        err << "schoolserver: bad port " << parser.value(portOption) << Qt::endl;
        return 2;
    }

    const QString portFile = parser.value(portFileOption);
    // An old file from an earlier run goes first, so anyone waiting for it cannot pick up a stale
    // port while this run starts up.
    if (!portFile.isEmpty())
        QFile::remove(portFile);

    // The demo school: its data files first (a bad one stops the server), then its clips.
    kavolo::test::DemoSchool demo;
    kavolo::test::DemoLive demoLive;
    const bool demoOn = parser.isSet(demoOption);
    QString cacheDir = parser.value(cacheDirOption);
    if (demoOn) {
        QString error;
        const QString dataDir = parser.value(demoDirOption);
        // The class script is checked against demo.liveClips(), which exist only once load has
        // read the lessons. Both calls write into the same error text.
        if (!demo.load(dataDir, &error)
            || !demoLive.loadScript(QDir(dataDir).filePath(QStringLiteral("class-script.json")), &error,
                                    demo.liveClips())) {
            err << "schoolserver: " << error << Qt::endl;
            return 2;
        }
        // qEnvironmentVariable gives an empty string whether XDG_CACHE_HOME is unset or empty;
        // either way the folder is ~/.cache/kavolo-demo.
        if (cacheDir.isEmpty()) {
            const QString cacheHome = qEnvironmentVariable("XDG_CACHE_HOME");
            cacheDir = cacheHome.isEmpty() ? QDir::home().filePath(QStringLiteral(".cache/kavolo-demo"))
                                           : QDir(cacheHome).filePath(QStringLiteral("kavolo-demo"));
        }
        if (!QDir().mkpath(cacheDir)) {
            err << "schoolserver: cannot make the cache folder " << cacheDir << Qt::endl;
            return 1;
        }
        out << "schoolserver: demo clips in " << cacheDir << " (made once)" << Qt::endl;
        // Clips are made before the server listens, so a client never sees a half-made cache.
        // Failed clips only mark lessons unavailable and do not stop start-up.
        const int failed = demo.makeMedia(
            cacheDir, [&out](const QString &line) { out << "schoolserver: " << line << Qt::endl; },
            parser.value(ffmpegOption));
        if (failed > 0)
            out << "schoolserver: " << failed << " lesson(s) not available; the course page shows them so" << Qt::endl;
    }

    SchoolServer server;
    for (const auto &route : SchoolConf::defaultRoutes())
        server.setRoute(route);
    // A pupil can log in (token "TOK"); a scenario may replace these.
    for (const auto &route : SchoolLogin::routes())
        server.setRoute(route);
    // The home window's course page and open-course page.
    for (const auto &route : kavolo::test::SchoolCoursePages::routes())
        server.setRoute(route);
    // The quiz page of live questions.
    server.setRoute(kavolo::test::SchoolQuizPage::route());
    // The H5 courseware page a live lesson opens.
    server.setRoute(kavolo::test::SchoolLiveContest::coursewarePage());
    // The scenario is loaded after every built-in route, so it is the last word on the paths it
    // names.
    if (parser.isSet(scenarioOption)) {
        QString error;
        if (!server.loadScenario(parser.value(scenarioOption), &error)) {
            err << "schoolserver: " << error << Qt::endl;
            return 2;
        }
    }
    // When --static is given together with --demo, the --static folder is served and the demo
    // cache folder is not.
    if (parser.isSet(staticOption))
        server.setStaticDir(parser.value(staticOption));
    else if (demoOn)
        server.setStaticDir(cacheDir);
    if (parser.isSet(updateDirOption))
        server.publishUpdate(parser.value(updateVersionOption), QStringLiteral("本次更新：\n修复已知问题"),
                             parser.value(updateDirOption));

    // Handlers are in place before the server listens, so a signal that arrives during start-up
    // still ends the loop through the pipe instead of killing the process.
    if (!installSignalHandlers()) {
        err << "schoolserver: cannot install signal handlers" << Qt::endl;
        return 1;
    }
    // Any byte on the read end quits the event loop; the notifier lives on main's stack and so
    // lasts as long as app.exec().
    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });

    QString error;
    // A requested port of 0 lets the system choose one; server.port() tells which.
    if (!server.listen(quint16(port), &error)) {
        err << "schoolserver: cannot listen on 127.0.0.1:" << port << ": " << error << Qt::endl;
        return 1;
    }
    if (demoOn) {
        // The live side first: the demo's own routes keep its answers for
        // every lesson that is not one of theirs.
        demoLive.install(server, demo.liveLessons());
        demo.install(server);
        out << "schoolserver: demo school with " << demo.lessons().size() << " lessons" << Qt::endl;
    }
    // conf.json first, port file last: whoever waits for the port file finds the configuration ready.
    if (parser.isSet(confOption) && !server.writeConf(parser.value(confOption))) {
        err << "schoolserver: cannot write " << parser.value(confOption) << Qt::endl;
        return 1;
    }
    // server.port() is the port actually bound, which differs from `port` when 0 was asked for.
    if (!portFile.isEmpty() && !writePortFile(portFile, server.port())) {
        err << "schoolserver: cannot write " << portFile << Qt::endl;
        return 1;
    }
    out << "schoolserver listening on " << server.baseUrl() << Qt::endl;

    // exec returns after the signal notifier's quit; the server is closed before the port file
    // goes.
    const int result = app.exec();
    server.close();
    // A stale port file would send the next script to a dead port.
    if (!portFile.isEmpty())
        QFile::remove(portFile);
    return result;
}
