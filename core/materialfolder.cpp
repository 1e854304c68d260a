/*
 * Splits a download setting into the folder that holds the course folders and the name prefix they
 * share, both taken relative to the working folder.
 */
#include "core/materialfolder.h"

#include <QDir>

namespace zorv {

MaterialAnchor materialAnchor(const QString &setting, const QString &workingFolder)
{
    // For "mat/dl" slash is 3, giving folder "mat/" and prefix "dl". With no slash, lastIndexOf
    // gives -1, so folder is empty and the whole setting becomes the prefix.
    const int slash = setting.lastIndexOf(QLatin1Char('/'));
    const QString folder = setting.left(slash + 1);
    const QDir working(workingFolder);
    MaterialAnchor anchor;
    anchor.folder = folder.isEmpty() ? working.absolutePath() : working.absoluteFilePath(folder);
    anchor.namePrefix = setting.mid(slash + 1);
    return anchor;
}

bool isDownloadSettingSet(const QString &setting)
{
    return setting.size() >= 2;
}

QString defaultDownloadFolder(const QString &workingFolder)
{
    return workingFolder + QStringLiteral("/download/");
}

} // namespace zorv
