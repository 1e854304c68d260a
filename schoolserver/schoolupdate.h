#pragma once

#include "schoolserver/schoolroute.h"

#include <QByteArray>
#include <QString>
#include <QVector>

namespace kavolo::test {

// The update server of the school: the manifest UpdateLive.xml and the files it lists, below
// the path of conf.json's key "UpdateLive" ("/kavolo"):
//   GET /kavolo/UpdateLive.xml            the manifest made from a folder
//   GET /kavolo/updateLive/<name>         a file of that folder (names with sub-folders too)
// Tests put routes of their own on top (wrong bytes, 302s, hangs) for single files.
class SchoolUpdate
{
public:
    // "/kavolo", the UpdateLive key's path without its slash.
    static QString basePath();
    static QString manifestPath();
    // "/kavolo/updateLive/<name>"
    static QString filePath(const QString &name);

    struct Entry
    {
        QString fileName;
        QByteArray md5;  // upper-case hex
        qint64 size = 0;
    };
    // Every file below `folder` (sorted, relative names with "/"), with upper-case MD5 and size.
    static QVector<Entry> entries(const QString &folder);
    // <updateRoot log=.. ver=..><file fileName=.. MD5=.. size=../>...</updateRoot>
    static QByteArray manifest(const QString &version, const QString &log, const QVector<Entry> &entries);
    static QByteArray manifest(const QString &version, const QString &log, const QString &folder);
    // The two routes serving `folder` under `version`.
    static QVector<SchoolRoute> routes(const QString &version, const QString &log, const QString &folder);
};

} // namespace kavolo::test
