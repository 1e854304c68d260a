/*
 * Records settings writes by parsing debug lines, and reads or writes the test's INI settings
 * directly. install() puts recordStored in front of the active message handler; it appends each
 * matching "key=value" to a list under a mutex, and take() returns that list and empties it, so
 * each take() covers only writes since the previous one.
 */
#include "menutesthelpers.h"

#include <QDesktopServices>
#include <QMutex>
#include <QRegularExpression>
#include <QSettings>

#include "context/servercontext.h"
#include "core/settingskeys.h"

namespace kavolo::test {

namespace {

QMutex g_lock;
QStringList g_stored;
QtMessageHandler g_previous = nullptr;

void recordStored(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // A line ending in szKey: "autoLive" ---- szValue: "1" yields autoLive=1; the quotes around
    // either part are optional.
    static const QRegularExpression stored(QStringLiteral("szKey:\\s+\"?([^\" ]*)\"?\\s+----\\s+szValue:\\s+\"?([^\"]*)\"?\\s*$"));
    const QRegularExpressionMatch match = stored.match(message);
    if (match.hasMatch()) {
        QMutexLocker lock(&g_lock);
        g_stored << match.captured(1) + QLatin1Char('=') + match.captured(2);
    }
    if (g_previous)
        g_previous(type, context, message);
}

} // namespace

void StoredSettings::install()
{
    g_previous = qInstallMessageHandler(recordStored);
}

StoredSettings::~StoredSettings()
{
    // The earlier handler is put back only if one was replaced.
    if (g_previous)
        qInstallMessageHandler(g_previous);
}

QStringList StoredSettings::take()
{
    QMutexLocker lock(&g_lock);
    const QStringList list = g_stored;
    g_stored.clear();
    return list;
}

UrlLog::UrlLog()
{
    for (const char *scheme : {"http", "https", "file"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "openUrl");
}

QString configValue(const QString &key)
{
    QSettings settings(zorv::settingsFilePath(), QSettings::IniFormat);
    return settings.value(zorv::SettingsKey::kConfigGroupPrefix + key).toString();
}

void setConfigValue(const QString &key, const QString &value)
{
    QSettings settings(zorv::settingsFilePath(), QSettings::IniFormat);
    if (value.isNull())
        settings.remove(zorv::SettingsKey::kConfigGroupPrefix + key);
    else
        settings.setValue(zorv::SettingsKey::kConfigGroupPrefix + key, value);
    settings.sync();
}

} // namespace kavolo::test
