/*
 * Resolves picture paths for the current theme. The single instance is made on the first call: its
 * directory starts as Theme/ beside the program, is created on disk, and gets the context's theme
 * name appended, or the default name when that is empty. resourcePath then prefers the themed file
 * and falls back to the compiled-in directory without checking that the file exists there.
 */
#include "context/qthemepath.h"

#include "context/servercontext.h"
#include "core/settingskeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace zorv {

namespace {
const QString kBuiltInDir = QStringLiteral(":/icon/playres/");
}

QThemePath *QThemePath::instance()
{
    static QThemePath *theme = [] {
        auto t = new QThemePath;
        t->dir = QCoreApplication::applicationDirPath() + QStringLiteral("/Theme/");
        QDir().mkpath(t->dir);
        t->setThemeName(ServerContext::instance()->getTheme());
        return t;
    }();
    return theme;
}

void QThemePath::setThemeName(const QString &themeName)
{
    name = themeName.isEmpty() ? SettingsKey::kDefaultTheme : themeName;
    ensureSeparator();
    dir += name + QLatin1Char('/');
}

void QThemePath::ensureSeparator()
{
    // Either separator counts, so a directory ending in a backslash gets nothing added.
    if (!dir.endsWith(QLatin1Char('/')) && !dir.endsWith(QLatin1Char('\\')))
        dir += QLatin1Char('/');
}

QString QThemePath::themeDir()
{
    ensureSeparator();
    return dir;
}

QString QThemePath::resourcePath(const QString &pictureName, const QString &extension)
{
    ensureSeparator();
    const QString file = pictureName + QLatin1Char('.') + extension;
    const QString candidate = dir + file;
    if (QFileInfo::exists(candidate))
        return candidate;
    return kBuiltInDir + file;
}

} // namespace zorv
