#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVector>
#include <functional>
#include <memory>

class QWebEngineProfile;

// The browser runtime of the client's pages. The client was written for an
// embedded Chromium with its own sub-process and callback interfaces; here Qt
// WebEngine (Chromium too) carries the pages and brings its own sub-process.
// This layer keeps the shape the client expects: an application object with
// start-up hooks, one shared profile and cookie store, a custom scheme, a
// header hook on every request, and browsers with a client (cefbrowser.h).
//
// Threads: WebEngine delivers everything on the Qt GUI thread, so the
// runtime's "UI" and "I/O" threads are both the GUI thread here.
namespace zorv::platform::cef {

enum class ThreadId { UI, IO };

// Settings handed to initialize(). Several only mean something to an embedded
// Chromium with a helper of its own; they are recorded (settings()) and
// otherwise not applied.
struct RuntimeSettings
{
    QString browserSubprocessPath;  // recorded: WebEngine starts its own helper
    bool noSandbox = false;         // recorded: the sandbox is the environment's choice
    bool multiThreadedMessageLoop = false; // recorded
    QString cachePath;              // empty: everything pages store stays in memory
    QString userDataPath;
    bool persistSessionCookies = false;
    bool persistUserPreferences = false;
    QString userAgent;
    QString locale;
    int logSeverity = 0;            // recorded
    QString resourcesDirPath;
    QString localesDirPath;
    int remoteDebuggingPort = 0;    // see setRemoteDebugging()
    quint32 backgroundColor = 0;
    QString acceptLanguageList;
};

// The browser process's command line as the start-up hook sees it. Switches
// are kept in order, once each, and applied as "--name[=value]" to
// QTWEBENGINE_CHROMIUM_FLAGS (after what the environment already holds).
class CommandLine
{
public:
    void appendSwitch(const QString &name);
    void appendSwitchWithValue(const QString &name, const QString &value);
    bool hasSwitch(const QString &name) const;
    // "--name" or "--name=value", in the order appended.
    QStringList arguments() const;

private:
    QVector<QPair<QString, QString>> m_switches;
};

// Custom schemes are declared to WebEngine before the application object exists.
struct SchemeOptions
{
    bool isStandard = false;
    bool isLocal = false;
    bool isDisplayIsolated = false;
    bool isSecure = false;
    bool isCorsEnabled = false;
    bool isCspBypassing = false;
};

class SchemeRegistrar
{
public:
    bool addCustomScheme(const QString &name, const SchemeOptions &options);
};

// Serves one request on a custom scheme. processRequest() returning false
// fails the request; nothing goes to the network either way.
class ResourceHandler
{
public:
    virtual ~ResourceHandler() = default;
    virtual bool processRequest(const QUrl &url) = 0;
};

class SchemeHandlerFactory
{
public:
    virtual ~SchemeHandlerFactory() = default;
    virtual std::shared_ptr<ResourceHandler> create(const QString &scheme, const QUrl &url) = 0;
};

// The application object: the runtime calls these during initialize() (the
// first two) and when the shared profile comes up (the third).
class App
{
public:
    virtual ~App() = default;
    virtual void onBeforeCommandLineProcessing(const QString &processType, CommandLine &commandLine);
    virtual void onRegisterCustomSchemes(SchemeRegistrar &registrar);
    virtual void onContextInitialized();
    // The script every page's main frame gets at document creation (the page
    // side of the bridge, cefbridge.h); empty for none.
    virtual QString pageScript() const;
};

// Starts the runtime: records the settings, runs the command-line hook and
// applies its switches, declares the custom schemes. Must run before the
// application object exists; a second call while running does nothing and
// returns false.
bool initialize(const RuntimeSettings &settings, std::shared_ptr<App> app);
void shutdown();
bool isInitialized();
// How often initialize() really started the runtime in this process.
int initializeCount();
// How often a running runtime was shut down.
int shutdownCount();
RuntimeSettings settings();
std::shared_ptr<App> app();
// The switches the last initialize() applied, as "--name[=value]".
QStringList appliedSwitches();
// What the last initialize() has to say in the program log, one line each (it
// runs before the log is set up): for an effective user root, that the sandbox
// switch was added (the engine's sandbox cannot run as root, and without the
// switch the engine ends the process at its start).
QStringList startNotes();

// Whether an OpenGL renderer's name (GL_RENDERER) is a software
// rasteriser rather than a graphics card.
bool isSoftwareRasterizer(const QByteArray &renderer);

// What asking OpenGL for its renderer gave.
struct OpenGLProbe
{
    enum class Outcome {
        // No OpenGL context could be made: there is no OpenGL at all.
        NoContext,
        // A context, but no surface to make it current on.
        NoSurface,
        // A context and a surface, but the context would not become current.
        NotCurrent,
        // The context was current: `renderer` is its GL_RENDERER (may be empty).
        Current,
    };
    Outcome outcome = Outcome::NoContext;
    QByteArray renderer;
};
// Asks OpenGL for its renderer's name: through the context the application
// shares with WebEngine when there is one (no context of its own then), else
// through one made for the question. Application object required.
OpenGLProbe probeOpenGL();

// The scene graph the user chose for Qt Quick, as Qt reads it: QMLSCENE_DEVICE
// first, then QT_QUICK_BACKEND; empty values choose nothing.
struct SceneGraphEnvironment
{
    QByteArray qmlsceneDevice;
    QByteArray quickBackend;
    static SceneGraphEnvironment current();
};

enum class ViewRenderer {
    // The scene graph the environment names; the client leaves it alone.
    Named,
    // Qt Quick's OpenGL scene graph, and WebEngine with the GPU.
    OpenGL,
    // Qt Quick's software scene graph: WebEngine starts Chromium without its
    // GPU (no WebGL, no GPU rasterisation).
    Software,
};
struct ViewRendererChoice
{
    ViewRenderer renderer = ViewRenderer::OpenGL;
    // The line for the program log.
    QString logLine;
};
// How page views are drawn, from the environment and, when the environment
// names no scene graph, the probe's answer (`probe` is called at most once).
// Software only when the renderer names a software rasteriser or there is no
// OpenGL at all; when the probe cannot tell (no surface, no current context,
// no name) OpenGL stays and the line says the renderer is unknown: taking an
// unknown answer for "no graphics card" would drop a real card's acceleration.
ViewRendererChoice decideViewRenderer(const SceneGraphEnvironment &environment,
                                      const std::function<OpenGLProbe()> &probe);

// Chooses how page views are drawn, once, with the application object made
// and before the first page view (decideViewRenderer with this process's
// environment and `probe`). Without a graphics card (the only OpenGL is a
// software rasteriser, or there is none), they are drawn by the software
// scene graph: through a software OpenGL every frame of a page view, and the
// window around it, is drawn a second time on the GUI thread. A renderer the
// environment names is left alone. Returns the line for the program log.
QString chooseViewRenderer(const std::function<OpenGLProbe()> &probe = probeOpenGL);

// Why the browser engine cannot come up in this process, empty when nothing
// stands in the way: its helper program is not where the engine looks for it
// (the engine would end the process at its start). Application object required.
QString startProblem();
// Called with a reason when the process ends while the engine is starting (the
// engine ends the process itself on failures of its own). Only a short log
// line is safe there: the process is already on its way out.
void setStartFailureReporter(std::function<void(const QString &)> reporter);

// The developer inspector: an address ("127.0.0.1:9999") opens it there, an
// empty one keeps it closed (also against a value from the environment).
void setRemoteDebugging(const QString &address);

// One off-the-record profile for every browser of the client, made on first
// use (application object required): user agent, header hook, custom scheme
// handlers; then the application's onContextInitialized().
QWebEngineProfile *sharedProfile();
bool hasSharedProfile();

// A header added to every request of every browser: name and a function that
// gives the value at the time of the request.
void setRequestHeader(const QByteArray &name, std::function<QByteArray()> value);

bool registerSchemeHandlerFactory(const QString &scheme, std::shared_ptr<SchemeHandlerFactory> factory);

// Cookies of the shared store. Only http and https URLs hold cookies.
struct Cookie
{
    QString name;
    QString value;
    QString domain;   // empty: host-only cookie of the URL's host
    QString path;     // empty: "/"
    bool secure = false;
    bool httpOnly = false;
    QDateTime expires; // invalid: a session cookie
};

// Sets a cookie on the URL (making the shared profile when needed); false, and
// nothing stored, for a URL that is not http or https or without an
// application object.
bool setCookie(const QUrl &url, const Cookie &cookie);
// Deletes cookies: every cookie (empty URL), every cookie of the URL's host
// (empty name), or that one name there.
void deleteCookies(const QUrl &url, const QString &name);

// Thread checks of the runtime's callbacks (the GUI thread here).
bool currentlyOn(ThreadId thread);
// Runs the task on the runtime's thread later.
void postTask(ThreadId thread, std::function<void()> task);

} // namespace zorv::platform::cef
