#pragma once

#include <QObject>
#include <QString>

namespace zorv {

// Unpacks a zip archive into a folder. Entry names are reduced to names below
// the folder; an entry that fails leaves any older file of its name as it was
// and extraction goes on with the next one. Nothing is reported: callers look
// at the extracted files. Runs wholly in the caller's thread.
class QZipEx : public QObject
{
    Q_OBJECT
public:
    explicit QZipEx(QObject *parent = nullptr);

    void unZip(const QString &archivePath, const QString &targetFolder);

    // The relative path an entry name is written under: drive prefixes,
    // leading separators and everything up to a parent step are dropped,
    // backslashes count as separators. Empty when nothing remains.
    static QString cleanEntryName(const QString &entryName);
};

} // namespace zorv
