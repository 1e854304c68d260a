/*
 * Keeps the set of school origins, rebuilt from the string URLs of conf.json. The set lives in one
 * function-local table guarded by a mutex, so any thread can test a request URL against it. Also
 * reads the API version setting, writing the default back when it is empty.
 */
#include "core/schoolhosts.h"

#include "core/settingskeys.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QSettings>

namespace zorv {

namespace {

struct HostTable
{
    QMutex mutex;
    QSet<QString> hosts; // "scheme://host:port"
};

HostTable &table()
{
    static HostTable t;
    return t;
}

QString originOf(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    return QStringLiteral("%1://%2:%3").arg(scheme, url.host().toLower()).arg(url.port(defaultPort));
}

} // namespace

void setSchoolHostsFromConfig(const QJsonObject &conf)
{
    // The set is built outside the lock and swapped in whole, so readers see either the old set or
    // the new one.
    QSet<QString> hosts;
    for (auto it = conf.constBegin(); it != conf.constEnd(); ++it) {
        if (!it.value().isString())
            continue;
        const QString text = it.value().toString();
        if (!text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
            && !text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
            continue;
        const QString origin = originOf(QUrl(text));
        if (!origin.isEmpty())
            hosts.insert(origin);
    }
    QMutexLocker lock(&table().mutex);
    table().hosts = hosts;
}

bool isSchoolUrl(const QUrl &url)
{
    const QString origin = originOf(url);
    if (origin.isEmpty())
        return false;
    QMutexLocker lock(&table().mutex);
    return table().hosts.contains(origin);
}

QString readApiVersion()
{
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    QString version = settings.value(SettingsKey::kApiVersion).toString();
    if (version.isEmpty()) {
        version = SettingsKey::kDefaultApiVersion;
        settings.setValue(SettingsKey::kApiVersion, version);
        settings.sync();
        // Writing may create or rewrite the file, so its permissions are narrowed again after the
        // sync.
        restrictSettingsFile(settings.fileName());
    }
    return version;
}

} // namespace zorv
