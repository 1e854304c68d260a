/*
 * Keeps the process-wide client context: one lazily made ServerContext that owns the ini settings,
 * the parsed conf.json, the page web channel, the HTTP client and the in-memory resume records.
 * Windows, the hidden page view and downloads are made and deleted only through the installed
 * ContextParts, so each call that needs them does nothing or returns null while none is installed.
 * Settings pass through readSetting and writeSetting, which sync the ini file on every call so
 * other settings objects on the same file stay in step. initOnLineEnv must run before page
 * messages can arrive, because it connects the agency to dispatchPageMessage and creates the web
 * channel.
 */
#include "context/servercontext.h"

#include "context/agency.h"
#include "context/appresources.h"
#include "context/contextparts.h"
#include "context/jsmessagelistener.h"
#include "core/effectname.h"
#include "core/logging.h"
#include "core/schoolhosts.h"
#include "core/settingskeys.h"
#include "entity/qlessoninfoent.h"
#include "include/proinclude/qhttp.h"
#include "include/proinclude/qhttpclient.h"
#include "platform/shell/desktopshell.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>
#include <QSettings>
#include <QUuid>
#include <QWebChannel>

namespace zorv {

bool narrowVideoArea = false;

namespace {

// Set by the constructor and cleared by the destructor, but only when it still names the object
// being destroyed.
ServerContext *g_context = nullptr;
// Not owned; every use checks it for null first.
ContextParts *g_parts = nullptr;
// Fallback for appDir when Qt reports an empty application folder.
QString g_programDir;

// Returns the whole file, or an empty array after a warning when the file can't be opened; an
// empty file gives the same result, so callers can't tell the two apart.
QByteArray readWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << path << " file error";
        return {};
    }
    return file.readAll();
}

// Empty input, a parse error and a top-level array all yield an empty object, so callers need only
// one isEmpty() test; a literal {} looks the same as a failure.
QJsonObject parseObject(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || doc.isNull() || !doc.isObject())
        return {};
    return doc.object();
}

// Lets the ini path resolve even while applicationDirPath() still comes back empty.
QString appDir()
{
    const QString dir = QCoreApplication::applicationDirPath();
    return dir.isEmpty() ? g_programDir : dir;
}

} // namespace

// The constructor already stores itself in g_context, so this assignment only repeats it.
ServerContext *ServerContext::instance()
{
    if (!g_context)
        g_context = new ServerContext;
    return g_context;
}

void ServerContext::destroyInstance()
{
    // Never makes a context just to delete it (the login window's close button
    // may have deleted it already).
    delete g_context;
}

// The web channel goes first, then the parts remove the hidden view and downloads, then the HTTP
// client; the global pointer is cleared only when it still names this object.
ServerContext::~ServerContext()
{
    delete m_webChannel;
    m_webChannel = nullptr;
    if (g_parts) {
        g_parts->deleteHiddenView(*this);
        g_parts->deleteDownloads(*this);
    }
    delete m_httpClient;
    m_httpClient = nullptr;
    if (g_context == this)
        g_context = nullptr;
}

void ServerContext::setProgramDir(const QString &dir)
{
    g_programDir = dir;
}

QString ServerContext::programDir()
{
    return g_programDir;
}

void ServerContext::installParts(ContextParts *parts)
{
    g_parts = parts;
}

ContextParts *ServerContext::parts()
{
    return g_parts;
}

QWidget *ServerContext::mainWidget()
{
    return g_parts ? g_parts->mainWidget(*this) : nullptr;
}

void ServerContext::setMainWidget(QWidget *window)
{
    if (g_parts)
        g_parts->setMainWidget(*this, window);
}

// getHomeWidget makes the home window through the parts when it is missing, so the signal goes out
// only once a home window exists; with no parts and no stored window nothing is emitted.
void ServerContext::goBackHome()
{
    if (getHomeWidget())
        emit homeGoBack();
}

ServerContext::ServerContext()
{
    // Reachable through instance() from here on: what the constructor sets up
    // (the page dispatcher's registration) may ask for the context already.
    g_context = this;
    initAppResources();
    m_lessonInfo = new QLessonInfoEnt;
    m_agency = new Agency;
    m_httpClient = new QHttpClient;

    // The ini file sits beside the executable, e.g. <appDir>/kavolo.ini.
    const QString iniPath = QDir(appDir()).filePath(QStringLiteral("kavolo.ini"));
    ZLOG << "Ini Path:" << iniPath;
    m_settings = new QSettings(iniPath, QSettings::IniFormat);
}

// Returns false only when conf.json is missing; a present but empty, broken or non-object file, or
// an unreadable layout sheet, stops the process through qFatal. The hidden view and the effects
// folder are made before that check, so they exist even after a false return.
bool ServerContext::initOnLineEnv()
{
    m_layoutQss = QStringLiteral(":/config/config/layout.qss");
    if (g_parts)
        g_parts->makeHiddenView(*this);

    const QString dir = QCoreApplication::applicationDirPath();
    const QString confPath = QDir(dir).filePath(QStringLiteral("conf.json"));
    m_effectsDir = QDir(dir).filePath(QStringLiteral("Effects"));
    QDir().mkpath(m_effectsDir);

    if (!QFileInfo::exists(confPath))
        return false;

    // Every read or parse failure ends up as an empty object, hence the single check below.
    m_confJson = parseObject(readWhole(confPath));
    ZLOG << "JsonData：" << m_confJson;
    if (m_confJson.isEmpty())
        qFatal("json config is error.");
    setSchoolHostsFromConfig(m_confJson);

    const QByteArray qss = readWhole(m_layoutQss);
    if (qss.isEmpty())
        qFatal("layout.qss config is error.");
    // Only a widget application takes a style sheet; under a plain core application the sheet is
    // read but never applied.
    if (auto app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        app->setStyleSheet(QString::fromUtf8(qss));

    // Every JSON text the page sends through the agency reaches the registered listeners.
    connect(m_agency, &Agency::receiveJson, this, &ServerContext::dispatchPageMessage);

    m_webChannel = new QWebChannel;
    m_webChannel->registerObject(QStringLiteral("agency"), m_agency);
    return true;
}

void ServerContext::dispatchPageMessage(const QString &text)
{
    // The list is read afresh for each entry: a listener may append another.
    for (int i = 0; i < m_listeners.size(); ++i)
        m_listeners.at(i)->onMessage(text);
}

QString ServerContext::token() const
{
    return m_loginStorage.user.user_access_token;
}

// Numbers, objects and missing keys all come back as an empty string.
QString ServerContext::confValue(const QString &key) const
{
    const QJsonValue value = m_confJson.value(key);
    return value.isString() ? value.toString() : QString();
}

// Empty without a login window or a token; otherwise a compact JSON object holding the operation
// "cookie", the token and the stored user object.
QByteArray ServerContext::getCookie()
{
    if (!m_loginWidget) {
        ZLOG << "QtLogin == nullptr ";
        return {};
    }
    const QString token = this->token();
    if (token.isEmpty())
        return {};
    QJsonObject cookie;
    cookie.insert(QStringLiteral("oper"), QStringLiteral("cookie"));
    cookie.insert(QStringLiteral("zorv_edu_user_storage_token"), token);
    cookie.insert(QStringLiteral("zorv_edu_user_storage_user"), m_loginStorage.user.ToJson());
    return QJsonDocument(cookie).toJson(QJsonDocument::Compact);
}

// Empty until a home window exists, although the lesson info object itself is made in the
// constructor.
QJsonObject ServerContext::getLessonInfoJson()
{
    if (!m_homeWidget)
        return {};
    return m_lessonInfo->ToJson();
}

// Without parts it returns whatever is stored, possibly null; with parts an existing window is
// first reported through homeWidgetAsked, and a missing one is made once and kept.
HomeWidget *ServerContext::getHomeWidget()
{
    if (!g_parts)
        return m_homeWidget;
    if (m_homeWidget) {
        g_parts->homeWidgetAsked(m_homeWidget);
        return m_homeWidget;
    }
    m_homeWidget = g_parts->makeHomeWidget();
    return m_homeWidget;
}

// Without parts nothing happens, and the login pointer then stays set.
void ServerContext::resetSession()
{
    if (!g_parts)
        return;
    g_parts->deleteLoginWidget(m_loginWidget);
    m_loginWidget = nullptr;
    g_parts->deleteDownloads(*this);
}

void ServerContext::downloadFile(const QString &url, const QString &fileName)
{
    if (url.isEmpty())
        return;
    // The extension comes from the file name of the URL's path, so a query
    // ("?v=2") never ends up in the saved name.
    const QString pathName = QFileInfo(QUrl(url).path()).fileName();
    const int dot = pathName.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot >= 0 ? pathName.mid(dot + 1) : QString();
    QString name = fileName;
    if (!name.contains(QLatin1Char('.')) && !extension.isEmpty())
        name += QLatin1Char('.') + extension;
    // Without parts the download is dropped silently.
    if (g_parts)
        g_parts->queueDownload(*this, url, name);
}

// The checks run in order: empty URL, uuid rule, http(s) scheme, then extension; every failure
// except the first is logged.
bool ServerContext::downloadEffectFile(const QString &url, const QString &uuid)
{
    if (url.isEmpty())
        return false;
    if (!isSafeEffectName(uuid)) {
        ZLOG << "特效资源名称无效，不下载：" << uuid;
        return false;
    }
    // Only web addresses: a file: or other scheme would copy whatever it
    // names into the effects folder.
    const QUrl address(url);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        ZLOG << "特效资源地址不是 http(s)，不下载：" << url;
        return false;
    }
    const QString name = effectFileName(uuid, url);
    if (name.isEmpty()) {
        ZLOG << "特效资源扩展名无效，不下载：" << url;
        return false;
    }
    downloadFile(url, name);
    return true;
}

// Finds the first record of the same course; when the incoming matchCourseOnly is 0, the lesson
// must match as well. The found entry takes every field of the new record except matchCourseOnly,
// which keeps its stored value, and a record with no match is appended. Example: stored {course 5,
// lesson 2, match 1} with new {5, 7, match 1} becomes lesson 7 with match 1; new {5, 7, match 0}
// skips it and is appended.
void ServerContext::updatePlayRecord(const LastPlayInfoSt &record)
{
    for (LastPlayInfoSt &entry : m_playRecords) {
        if (entry.courseId != record.courseId)
            continue;
        if (record.matchCourseOnly == 0 && entry.lessonId != record.lessonId)
            continue;
        const int keep = entry.matchCourseOnly;
        entry = record;
        entry.matchCourseOnly = keep;
        return;
    }
    m_playRecords.append(record);
}


// --- settings ---------------------------------------------------------------

QString ServerContext::readSetting(const QString &key)
{
    // Picks up what other settings objects (other threads, XmlOperation) wrote.
    m_settings->sync();
    // Missing keys read as an empty string.
    return m_settings->value(key).toString();
}

void ServerContext::writeSetting(const QString &key, const QVariant &value)
{
    m_settings->setValue(key, value);
    // Other settings objects on the same file (XmlOperation, the request
    // workers) must see the value at once.
    m_settings->sync();
    restrictSettingsFile(m_settings->fileName());
}

bool ServerContext::initSettings()
{
    using namespace SettingsKey;
    // One read of the file and at most one write: every sync that finds a
    // change pending rewrites the whole file (with two disk flushes), which
    // a first start would otherwise do once per missing key before the
    // login window shows.
    m_settings->sync();
    const std::pair<const QString &, QVariant> defaults[] = {
        {kLog, QStringLiteral("true")},
        {kAutoLive, QStringLiteral("1")},
        {kSkipVer, QStringLiteral("0")},
        {kSkipVsn, QStringLiteral("0")},
        {kSound, QStringLiteral("100")},
        {kRate, QStringLiteral("2")},
        {kTheme, kDefaultTheme},
        {kDevMode, QStringLiteral("0")},
        {kPlayer, QStringLiteral("0")},
        {kPort, kDefaultPort},
        {kDistinctId, QUuid::createUuid().toString(QUuid::WithoutBraces)},
        {kApiVersion, kDefaultApiVersion},
    };
    for (const auto &entry : defaults) {
        // Only empty or missing values are filled; a stored "0" or "false" counts as set and is
        // kept, and an existing distinct id survives even though a fresh UUID is generated here.
        if (m_settings->value(entry.first).toString().isEmpty())
            m_settings->setValue(entry.first, entry.second);
    }
    m_settings->sync();
    restrictSettingsFile(m_settings->fileName());
    // QVariant turns the text "true" into true and "false" or "0" into false, so a user's own
    // choice wins over the default.
    return m_settings->value(kLog).toBool();
}

int ServerContext::getPort()
{
    // Non-numeric text reads as 0; a stored kLegacyWrongPort is replaced in the file by
    // kDefaultPort, and that default is returned.
    const int port = readSetting(SettingsKey::kPort).toInt();
    if (port == SettingsKey::kLegacyWrongPort) {
        writeSetting(SettingsKey::kPort, QString::number(SettingsKey::kDefaultPort));
        return SettingsKey::kDefaultPort;
    }
    return port;
}

void ServerContext::setPort(int port)
{
    writeSetting(SettingsKey::kPort, QString::number(port));
}

// An empty theme falls back to the default without writing it back, unlike getApiVersion.
QString ServerContext::getTheme()
{
    const QString theme = readSetting(SettingsKey::kTheme);
    return theme.isEmpty() ? SettingsKey::kDefaultTheme : theme;
}

QString ServerContext::getApiVersion()
{
    QString version = readSetting(SettingsKey::kApiVersion);
    if (version.isEmpty()) {
        version = SettingsKey::kDefaultApiVersion;
        writeSetting(SettingsKey::kApiVersion, version);
    }
    return version;
}

void ServerContext::setDownloadPath(const QString &path)
{
    writeSetting(SettingsKey::kDownloadPath, path);
}


bool ServerContext::isGammaOn()
{
    return readSetting(SettingsKey::kGamma).toInt() == 1;
}

void ServerContext::setGammaOn(bool on)
{
    writeSetting(SettingsKey::kGamma, on ? 1 : 0);
}

void ServerContext::setSound(int volume)
{
    // Clamped to 0..100, e.g. 130 is stored as "100" and -5 as "0".
    writeSetting(SettingsKey::kSound, QString::number(qBound(0, volume, 100)));
}

int ServerContext::getSound()
{
    return readSetting(SettingsKey::kSound).toInt();
}

void ServerContext::setRate(int rate)
{
    // Clamped to 0..3, so a value outside that range is stored as the nearer end.
    writeSetting(SettingsKey::kRate, QString::number(qBound(0, rate, 3)));
}

int ServerContext::getRate()
{
    return readSetting(SettingsKey::kRate).toInt();
}

// A cleared id is replaced once by a new UUID, which is then kept for every later read.
QString ServerContext::getDistinctId()
{
    QString id = readSetting(SettingsKey::kDistinctId);
    if (id.isEmpty()) {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        writeSetting(SettingsKey::kDistinctId, id);
    }
    return id;
}

// A missing mode is written back as "0"; any other text than "0", such as "2", counts as on.
bool ServerContext::isDevMode()
{
    const QString mode = readSetting(SettingsKey::kDevMode);
    if (mode.isEmpty()) {
        writeSetting(SettingsKey::kDevMode, QStringLiteral("0"));
        return false;
    }
    return mode != QLatin1String("0");
}

void ServerContext::setDevMode(const QString &mode)
{
    // Any input collapses to "0" or "1": empty and "0" mean off, everything else means on.
    const bool off = mode.isEmpty() || mode == QLatin1String("0");
    writeSetting(SettingsKey::kDevMode, off ? QStringLiteral("0") : QStringLiteral("1"));
}

// Only the exact text "1" turns it on; empty or any other text gives false.
bool ServerContext::getPlayer()
{
    return readSetting(SettingsKey::kPlayer) == QLatin1String("1");
}

void ServerContext::saveConfJson()
{
    // The same conf.json beside the executable that initOnLineEnv read, written with indentation.
    const QByteArray bytes = QJsonDocument(m_confJson).toJson(QJsonDocument::Indented);
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("conf.json"));
    qDebug() << "config path: " << path;
    // Written to a temporary file and renamed: an interrupted write never
    // leaves an empty configuration behind.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << "update " << path << " failed.";
        return;
    }
    qDebug() << bytes;
    file.write(bytes);
    // commit() renames the temporary file into place; if the write fails, commit fails too and the
    // old file stays.
    if (!file.commit())
        qWarning() << "update " << path << " failed.";
}

// Static, so it can be used before the context has a logged-in user; it only forwards to
// QHttp::jsonPost.
QNetworkReply *ServerContext::post(QNetworkAccessManager &manager, QString &token, QString &url,
                                   QJsonObject &param)
{
    return QHttp::jsonPost(manager, token, url, param);
}

} // namespace zorv
