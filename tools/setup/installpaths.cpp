/*
 * Provides the path rules of the installer. They give the default install folder and the folder a
 * typed path stands for. They also give the place of a manifest entry inside the folder, refusing
 * any name that would land outside it. Last, they choose and set the permissions of an installed
 * file.
 */
#include "tools/setup/installpaths.h"

#include "core/programnames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace zorv::install {

QString defaultInstallDir()
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(dataHome).filePath(QLatin1String(kFolderName));
}

QString normaliseInstallDir(const QString &text)
{
    QString path = text.isEmpty() ? defaultInstallDir() : text;
    // After this step, every rule below only has to look for "/".
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // "/srv/x/" and "/srv/x" are the same folder; only the root keeps its slash.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);

    const QString suffix = QStringLiteral("/") + QLatin1String(kFolderName);
    // Roots need their own case because the trailing-slash loop leaves "/" as it is. "/" gives
    // "/zorv" here, and "C:/" gives "C:/zorv".
    const QFileInfoList drives = QDir::drives();
    for (const QFileInfo &drive : drives) {
        if (path == drive.absoluteFilePath()) {
            path += path.endsWith(QLatin1Char('/')) ? QString::fromLatin1(kFolderName) : suffix;
            break;
        }
    }
    // "/srv/x" becomes "/srv/x/zorv", while "/srv/zorv" and a root already handled above are kept.
    if (!path.endsWith(suffix))
        path += suffix;
    return path;
}

QString entryTarget(const QString &installDir, const QString &fileName, QString *why)
{
    auto reject = [why](const QString &reason) {
        if (why)
            *why = reason;
        return QString();
    };
    QString name = fileName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.isEmpty())
        return reject(QStringLiteral("empty name"));
    // The colon test also catches drive forms such as "C:a" that `isAbsolutePath` may accept as
    // relative.
    if (name.startsWith(QLatin1Char('/')) || QDir::isAbsolutePath(name)
        || (name.size() > 1 && name.at(1) == QLatin1Char(':')))
        return reject(QStringLiteral("absolute name"));
    // Empty parts are skipped, so "a//b" and "a/b/" give the same parts.
    const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return reject(QStringLiteral("empty name"));
    if (parts.contains(QStringLiteral("..")))
        return reject(QStringLiteral("name leaves the folder"));

    QStringList mapped = parts;
    // Only the last part goes through `linuxProgramName`; folder parts keep their names.
    mapped.last() = linuxProgramName(mapped.last());
    if (mapped.last().isEmpty() || mapped.last() == QLatin1String("."))
        return reject(QStringLiteral("no file name"));

    // The cleaned target must start with "root/" and be longer than it. This refuses the root
    // itself, and also a sibling such as "/opt/zorvX" for the root "/opt/zorv".
    const QString root = QDir::cleanPath(installDir);
    const QString target = QDir::cleanPath(root + QLatin1Char('/') + mapped.join(QLatin1Char('/')));
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    if (!target.startsWith(prefix) || target.size() <= prefix.size())
        return reject(QStringLiteral("name leaves the folder"));
    return target;
}

int fileMode(const QString &fileName, bool sourceExecutable)
{
    const QString name = QFileInfo(fileName).fileName();
    // Matches plain libraries such as "libx.so" and versioned ones such as "libx.so.1".
    const bool library = name.endsWith(QLatin1String(".so")) || name.contains(QLatin1String(".so."));
    return (sourceExecutable || library || isProgramName(name)) ? 0755 : 0644;
}

bool setFileMode(const QString &path, int mode)
{
    QFileDevice::Permissions permissions =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // Any mode other than 0755 gets the 0644 bits.
    if (mode == 0755)
        permissions |= QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    return QFile::setPermissions(path, permissions);
}

} // namespace zorv::install
