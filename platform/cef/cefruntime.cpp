#include "platform/cef/cefruntime.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMap>
#include <QMetaObject>
#include <QMutex>
#include <QNetworkCookie>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QThread>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include <cstdlib>
#include <memory>
#include <utility>

#include <unistd.h>

namespace zorv::platform::cef {

namespace {

const char kFlagsVariable[] = "QTWEBENGINE_CHROMIUM_FLAGS";
// Set (to anything) it makes WebEngine add the sandbox switch itself.
const char kDisableSandboxVariable[] = "QTWEBENGINE_DISABLE_SANDBOX";
const char kNoSandboxSwitch[] = "--no-sandbox";
// Where WebEngine looks for its helper program first, and the program's name.
const char kHelperPathVariable[] = "QTWEBENGINEPROCESS_PATH";
const char kHelperName[] = "QtWebEngineProcess";

// Start-up state: written before the application object exists and on the
// GUI thread afterwards.
bool g_initialized = false;
int g_initializeCount = 0;
int g_shutdownCount = 0;
RuntimeSettings g_settings;
std::shared_ptr<App> g_app;
QStringList g_appliedSwitches;
QStringList g_startNotes;
QThread *g_startThread = nullptr;

// Set while the engine comes up with the shared profile; the exit watch is
// registered once, just before the first start.
bool g_engineStarting = false;
bool g_exitWatchRegistered = false;
std::function<void(const QString &)> g_startFailureReporter;

void watchExitDuringStart()
{
    if (!g_engineStarting || !g_startFailureReporter)
        return;
    g_engineStarting = false;
    g_startFailureReporter(QStringLiteral("the browser engine ended the program while starting"));
}

// The request header is read by the interceptor; the name and value function
// are set once at start.
QMutex g_headerMutex;
QByteArray g_headerName;
std::function<QByteArray()> g_headerValue;

class HeaderInterceptor : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        QMutexLocker lock(&g_headerMutex);
        if (!g_headerName.isEmpty() && g_headerValue)
            info.setHttpHeader(g_headerName, g_headerValue());
    }
};

class SchemeJobHandler : public QWebEngineUrlSchemeHandler
{
public:
    SchemeJobHandler(const QString &scheme, std::shared_ptr<SchemeHandlerFactory> factory, QObject *parent)
        : QWebEngineUrlSchemeHandler(parent)
        , m_scheme(scheme)
        , m_factory(std::move(factory))
    {
    }

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        const QUrl url = job->requestUrl();
        const std::shared_ptr<ResourceHandler> handler = m_factory ? m_factory->create(m_scheme, url) : nullptr;
        if (handler)
            handler->processRequest(url);
        // No handler of this client serves data: every request on the scheme
        // ends here, and nothing goes to the network.
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
    }

private:
    QString m_scheme;
    std::shared_ptr<SchemeHandlerFactory> m_factory;
};

// The shared profile and what lives with it. GUI thread only.
struct ProfileState
{
    QWebEngineProfile *profile = nullptr;
    QMap<QString, std::shared_ptr<SchemeHandlerFactory>> factories;
    QMap<QString, SchemeJobHandler *> installed;
    // Every cookie in the store as the store reports it, to delete by host.
    QVector<QNetworkCookie> cookies;
};

ProfileState &profileState()
{
    static ProfileState state;
    return state;
}

void installSchemeHandler(const QString &scheme)
{
    ProfileState &state = profileState();
    if (!state.profile || state.installed.contains(scheme))
        return;
    auto handler = new SchemeJobHandler(scheme, state.factories.value(scheme), state.profile);
    state.profile->installUrlSchemeHandler(scheme.toLatin1(), handler);
    state.installed.insert(scheme, handler);
}

bool isCookieScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool cookieMatchesHost(const QNetworkCookie &cookie, const QString &host)
{
    QString domain = cookie.domain().toLower();
    if (domain.startsWith(QLatin1Char('.'))) {
        domain = domain.mid(1);
        return host == domain || host.endsWith(QLatin1Char('.') + domain);
    }
    return host == domain;
}

bool sameCookie(const QNetworkCookie &a, const QNetworkCookie &b)
{
    return a.name() == b.name() && a.domain() == b.domain() && a.path() == b.path();
}

} // namespace

void CommandLine::appendSwitch(const QString &name)
{
    appendSwitchWithValue(name, QString());
}

void CommandLine::appendSwitchWithValue(const QString &name, const QString &value)
{
    for (auto &entry : m_switches) {
        if (entry.first == name) {
            entry.second = value;
            return;
        }
    }
    m_switches.append({name, value});
}

bool CommandLine::hasSwitch(const QString &name) const
{
    for (const auto &entry : m_switches) {
        if (entry.first == name)
            return true;
    }
    return false;
}

QStringList CommandLine::arguments() const
{
    QStringList list;
    for (const auto &entry : m_switches) {
        // A name given with its dashes keeps them; the others get two.
        QString argument = entry.first.startsWith(QLatin1String("--")) ? entry.first
                                                                        : QLatin1String("--") + entry.first;
        if (!entry.second.isEmpty())
            argument += QLatin1Char('=') + entry.second;
        list.append(argument);
    }
    return list;
}

bool SchemeRegistrar::addCustomScheme(const QString &name, const SchemeOptions &options)
{
    const QByteArray latin = name.toLatin1();
    if (QWebEngineUrlScheme::schemeByName(latin).name() == latin)
        return true;
    // WebEngine takes new schemes only before the application object exists.
    if (QCoreApplication::instance())
        return false;
    QWebEngineUrlScheme scheme(latin);
    scheme.setSyntax(options.isStandard ? QWebEngineUrlScheme::Syntax::Host : QWebEngineUrlScheme::Syntax::Path);
    QWebEngineUrlScheme::Flags flags;
    if (options.isLocal)
        flags |= QWebEngineUrlScheme::LocalScheme;
    if (options.isSecure)
        flags |= QWebEngineUrlScheme::SecureScheme;
    if (options.isCorsEnabled)
        flags |= QWebEngineUrlScheme::CorsEnabled;
    if (options.isCspBypassing)
        flags |= QWebEngineUrlScheme::ContentSecurityPolicyIgnored;
    scheme.setFlags(flags);
    QWebEngineUrlScheme::registerScheme(scheme);
    return true;
}

void App::onBeforeCommandLineProcessing(const QString &, CommandLine &) {}
void App::onRegisterCustomSchemes(SchemeRegistrar &) {}
void App::onContextInitialized() {}
QString App::pageScript() const { return {}; }

bool initialize(const RuntimeSettings &settings, std::shared_ptr<App> application)
{
    if (g_initialized)
        return false;
    g_settings = settings;
    g_app = std::move(application);
    g_startThread = QThread::currentThread();

    CommandLine commandLine;
    if (g_app)
        g_app->onBeforeCommandLineProcessing(QString(), commandLine);
    g_appliedSwitches = commandLine.arguments();
    // Chromium reads its switches from this variable when WebEngine starts;
    // what the environment holds already stays in front, and a switch that is
    // already there (a second start in the same process) is not added again.
    QStringList flags = QString::fromLocal8Bit(qgetenv(kFlagsVariable)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The engine's sandbox cannot run for root: started as root without the
    // switch, the engine ends the process at once.
    g_startNotes.clear();
    const QString noSandbox = QString::fromLatin1(kNoSandboxSwitch);
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet(kDisableSandboxVariable) && !flags.contains(noSandbox)
        && !g_appliedSwitches.contains(noSandbox)) {
        g_appliedSwitches.append(noSandbox);
        g_startNotes.append(QStringLiteral("running as root: the browser sandbox cannot run for root, "
                                           "the browser runtime starts with --no-sandbox"));
    }
    for (const QString &argument : qAsConst(g_appliedSwitches)) {
        if (!flags.contains(argument))
            flags.append(argument);
    }
    qputenv(kFlagsVariable, flags.join(QLatin1Char(' ')).toLocal8Bit());

    SchemeRegistrar registrar;
    if (g_app)
        g_app->onRegisterCustomSchemes(registrar);

    // WebEngine shares GL contexts with the rest of the application; this must
    // be set before the application object is built.
    if (!QCoreApplication::instance())
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    g_initialized = true;
    ++g_initializeCount;
    return true;
}

void shutdown()
{
    // WebEngine itself goes with the process; the runtime stops taking part.
    if (!g_initialized)
        return;
    g_initialized = false;
    ++g_shutdownCount;
}

bool isInitialized()
{
    return g_initialized;
}

int initializeCount()
{
    return g_initializeCount;
}

int shutdownCount()
{
    return g_shutdownCount;
}

RuntimeSettings settings()
{
    return g_settings;
}

std::shared_ptr<App> app()
{
    return g_app;
}

QStringList appliedSwitches()
{
    return g_appliedSwitches;
}

QStringList startNotes()
{
    return g_startNotes;
}

QString startProblem()
{
    // The same places, in the same order, as WebEngine's own search: the
    // variable alone when it is set, else the library's helper folder and the
    // program's folder.
    QStringList candidates;
    const QString fromEnvironment = qEnvironmentVariable(kHelperPathVariable);
    if (!fromEnvironment.isEmpty()) {
        candidates << fromEnvironment;
    } else {
        const QString name = QString::fromLatin1(kHelperName);
        candidates << QLibraryInfo::location(QLibraryInfo::LibraryExecutablesPath) + QLatin1Char('/') + name;
        if (QCoreApplication::instance())
            candidates << QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
    }
    for (const QString &candidate : qAsConst(candidates)) {
        if (QFileInfo::exists(candidate))
            return QString();
    }
    return QStringLiteral("the browser helper program is missing: ") + candidates.join(QStringLiteral(", "));
}

bool isSoftwareRasterizer(const QByteArray &renderer)
{
    // Mesa's rasterisers name themselves; a card's driver may name LLVM (its
    // shader compiler) but never these.
    const QByteArray name = renderer.toLower();
    return name.contains("llvmpipe") || name.contains("softpipe") || name.contains("software rasterizer")
           || name.startsWith("swr");
}

OpenGLProbe probeOpenGL()
{
    // The context the application shares with WebEngine is there already:
    // asking it costs no context of its own at start. One that failed to come
    // up does not say there is no OpenGL: a context of its own asks again.
    std::unique_ptr<QOpenGLContext> own;
    QOpenGLContext *context = QOpenGLContext::globalShareContext();
    if (!context || !context->isValid()) {
        own = std::make_unique<QOpenGLContext>();
        if (!own->create())
            return {OpenGLProbe::Outcome::NoContext, {}};
        context = own.get();
    }
    QOffscreenSurface surface;
    surface.setFormat(context->format());
    surface.create();
    if (!surface.isValid())
        return {OpenGLProbe::Outcome::NoSurface, {}};
    if (!context->makeCurrent(&surface))
        return {OpenGLProbe::Outcome::NotCurrent, {}};
    OpenGLProbe answer{OpenGLProbe::Outcome::Current,
                       QByteArray(reinterpret_cast<const char *>(context->functions()->glGetString(GL_RENDERER)))};
    context->doneCurrent();
    return answer;
}

SceneGraphEnvironment SceneGraphEnvironment::current()
{
    return {qgetenv("QMLSCENE_DEVICE"), qgetenv("QT_QUICK_BACKEND")};
}

ViewRendererChoice decideViewRenderer(const SceneGraphEnvironment &environment,
                                      const std::function<OpenGLProbe()> &probe)
{
    // In Qt's order: its scene graph takes the first of these that is set.
    const std::pair<const char *, QByteArray> named[] = {{"QMLSCENE_DEVICE", environment.qmlsceneDevice},
                                                         {"QT_QUICK_BACKEND", environment.quickBackend}};
    for (const auto &[variable, value] : named) {
        if (!value.isEmpty())
            return {ViewRenderer::Named, QStringLiteral("page views drawn by the scene graph the environment names (%1): %2")
                                             .arg(QLatin1String(variable), QString::fromLatin1(value))};
    }
    const auto unknown = [](const char *why) {
        return ViewRendererChoice{ViewRenderer::OpenGL,
                                  QStringLiteral("OpenGL renderer unknown (%1): page views drawn with OpenGL").arg(QLatin1String(why))};
    };
    const OpenGLProbe answer = probe();
    switch (answer.outcome) {
    case OpenGLProbe::Outcome::NoContext:
        return {ViewRenderer::Software, QStringLiteral("no graphics card (no OpenGL context): page views drawn in software")};
    case OpenGLProbe::Outcome::NoSurface:
        return unknown("no surface to ask on");
    case OpenGLProbe::Outcome::NotCurrent:
        return unknown("its context would not become current");
    case OpenGLProbe::Outcome::Current:
        break;
    }
    if (answer.renderer.isEmpty())
        return unknown("it gave no name");
    const QString name = QString::fromLatin1(answer.renderer);
    if (isSoftwareRasterizer(answer.renderer))
        return {ViewRenderer::Software, QStringLiteral("no graphics card (OpenGL: %1): page views drawn in software").arg(name)};
    return {ViewRenderer::OpenGL, QStringLiteral("page views drawn with OpenGL: ") + name};
}

QString chooseViewRenderer(const std::function<OpenGLProbe()> &probe)
{
    const ViewRendererChoice choice = decideViewRenderer(SceneGraphEnvironment::current(), probe);
    if (choice.renderer == ViewRenderer::Software)
        QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    return choice.logLine;
}

void setStartFailureReporter(std::function<void(const QString &)> reporter)
{
    g_startFailureReporter = std::move(reporter);
}

void setRemoteDebugging(const QString &address)
{
    if (address.isEmpty())
        qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
    else
        qputenv("QTWEBENGINE_REMOTE_DEBUGGING", address.toLatin1());
}

QWebEngineProfile *sharedProfile()
{
    ProfileState &state = profileState();
    if (state.profile)
        return state.profile;
    // No storage name: off the record, so cookies, local storage and cache
    // live in memory and end with the process. The engine comes up with the
    // first profile, and some of its start failures end the process there.
    if (!g_exitWatchRegistered)
        g_exitWatchRegistered = std::atexit(watchExitDuringStart) == 0;
    g_engineStarting = true;
    state.profile = new QWebEngineProfile(QCoreApplication::instance());
    g_engineStarting = false;
    state.profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    state.profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    if (!g_settings.userAgent.isEmpty())
        state.profile->setHttpUserAgent(g_settings.userAgent);
    state.profile->setUrlRequestInterceptor(new HeaderInterceptor(state.profile));
    // Pages may open windows from scripts; the browser's client decides where
    // they go (Client::onBeforePopup).
    state.profile->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);

    QWebEngineCookieStore *store = state.profile->cookieStore();
    QObject::connect(store, &QWebEngineCookieStore::cookieAdded, state.profile, [](const QNetworkCookie &cookie) {
        auto &cookies = profileState().cookies;
        for (QNetworkCookie &known : cookies) {
            if (sameCookie(known, cookie)) {
                known = cookie;
                return;
            }
        }
        cookies.append(cookie);
    });
    QObject::connect(store, &QWebEngineCookieStore::cookieRemoved, state.profile, [](const QNetworkCookie &cookie) {
        auto &cookies = profileState().cookies;
        for (int i = cookies.size() - 1; i >= 0; --i) {
            if (sameCookie(cookies.at(i), cookie))
                cookies.removeAt(i);
        }
    });

    const QStringList schemes = state.factories.keys();
    for (const QString &scheme : schemes)
        installSchemeHandler(scheme);
    if (g_app)
        g_app->onContextInitialized();
    return state.profile;
}

bool hasSharedProfile()
{
    return profileState().profile != nullptr;
}

void setRequestHeader(const QByteArray &name, std::function<QByteArray()> value)
{
    QMutexLocker lock(&g_headerMutex);
    g_headerName = name;
    g_headerValue = std::move(value);
}

bool registerSchemeHandlerFactory(const QString &scheme, std::shared_ptr<SchemeHandlerFactory> factory)
{
    const QString name = scheme.toLower();
    if (name.isEmpty())
        return false;
    profileState().factories.insert(name, std::move(factory));
    installSchemeHandler(name);
    return true;
}

bool setCookie(const QUrl &url, const Cookie &cookie)
{
    if (!isCookieScheme(url) || url.host().isEmpty() || !QCoreApplication::instance())
        return false;
    QNetworkCookie networkCookie(cookie.name.toUtf8(), cookie.value.toUtf8());
    if (!cookie.domain.isEmpty())
        networkCookie.setDomain(cookie.domain);
    if (!cookie.path.isEmpty())
        networkCookie.setPath(cookie.path);
    networkCookie.setSecure(cookie.secure);
    networkCookie.setHttpOnly(cookie.httpOnly);
    if (cookie.expires.isValid())
        networkCookie.setExpirationDate(cookie.expires);
    sharedProfile()->cookieStore()->setCookie(networkCookie, url);
    return true;
}

void deleteCookies(const QUrl &url, const QString &name)
{
    if (!hasSharedProfile())
        return;
    QWebEngineCookieStore *store = sharedProfile()->cookieStore();
    if (url.isEmpty()) {
        store->deleteAllCookies();
        profileState().cookies.clear();
        return;
    }
    if (!isCookieScheme(url))
        return;
    const QString host = url.host().toLower();
    const QVector<QNetworkCookie> cookies = profileState().cookies;
    for (const QNetworkCookie &cookie : cookies) {
        if (cookieMatchesHost(cookie, host) && (name.isEmpty() || cookie.name() == name.toUtf8()))
            store->deleteCookie(cookie, url);
    }
}

bool currentlyOn(ThreadId)
{
    QThread *runtimeThread = QCoreApplication::instance() ? QCoreApplication::instance()->thread() : g_startThread;
    return runtimeThread == nullptr || QThread::currentThread() == runtimeThread;
}

void postTask(ThreadId, std::function<void()> task)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

} // namespace zorv::platform::cef
