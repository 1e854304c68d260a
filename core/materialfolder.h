#pragma once

#include <QString>

namespace zorv {

// Where the client puts lesson materials. A material's folder is the download
// setting followed directly by the course id, with no separator between them:
// the setting is meant to end with "/", but a hand-edited one may not, and
// then its last part becomes the start of every course folder's name. A
// relative setting is taken from the client's working folder.
struct MaterialAnchor
{
    // The folder the course folders lie in: absolute, and otherwise the text
    // of the setting, not cleaned (a ".." after a linked folder goes where the
    // system takes it, which cleaning the text would not show).
    QString folder;
    // What every course folder's name starts with; empty for a setting that
    // ends with "/".
    QString namePrefix;
};

// The anchor of the materials for a download setting.
MaterialAnchor materialAnchor(const QString &setting, const QString &workingFolder);

// False for a download setting shorter than two characters: the client takes
// it as unset and uses the default folder instead.
bool isDownloadSettingSet(const QString &setting);

// The download folder the client takes when the setting is unset (it then
// stores this one): "<working folder>/download/".
QString defaultDownloadFolder(const QString &workingFolder);

} // namespace zorv
