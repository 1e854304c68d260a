#pragma once

#include "schoolserver/schoolroute.h"

#include <QJsonObject>
#include <QString>
#include <QVector>

namespace kavolo::test {

// conf.json as the client reads it, with every address on the local school server.
class SchoolConf
{
public:
    enum class Kind {
        None,
        BaseUrl,   // the server's base URL itself
        PagePath,  // a path the client appends to RemoteHost
        PageUrl,   // base URL + path
        ApiUrl,    // base URL + path of a REST endpoint
        Text,      // a literal text (layout numbers of the shipped copy)
        Number,    // a literal number
        Folder,    // a local folder
    };

    struct Key
    {
        QString name;
        Kind kind = Kind::None;
        QString value;  // the path for the address kinds, the literal for Text and Number
    };

    static const QVector<Key> &keys();
    // The download folder the client takes when it is started in `folder`:
    // "<folder>/download/".
    static QString downloadDirIn(const QString &folder);
    // The path of the key of that name (empty for an unknown name).
    static QString path(const QString &name);

    // Every key, addresses on `baseUrl` ("http://127.0.0.1:<port>", no trailing slash).
    // `downloadDir` defaults to downloadDirIn(the program folder). Each override replaces or
    // adds its key; a null override removes the key, for tests of a missing entry.
    static QJsonObject json(const QString &baseUrl, const QJsonObject &overrides = {},
                            const QString &downloadDir = {});
    // Writes indented JSON through a temporary file, so a reader never sees half a file.
    static bool write(const QString &path, const QJsonObject &conf, QString *error = nullptr);
    // A 200 reply {"status_code":200,"message":"ok","data":{}} on the path of every REST key.
    static QVector<SchoolRoute> defaultRoutes();
};

} // namespace kavolo::test
