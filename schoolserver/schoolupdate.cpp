/*
 * Turns a folder into the update server's manifest and file routes. entries walks the folder
 * recursively and hashes each file, manifest writes them as XML, and routes wraps that XML in a
 * fixed GET route plus a prefix route that reads files from disk on each request. publishUpdate
 * installs both on the server. The manifest is fixed when routes runs, while file bytes are read
 * at request time.
 */
#include "schoolserver/schoolupdate.h"

#include "schoolserver/schoolserver.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QXmlStreamWriter>

#include <algorithm>

namespace kavolo::test {

QString SchoolUpdate::basePath()
{
    return QStringLiteral("/kavolo");
}

QString SchoolUpdate::manifestPath()
{
    return basePath() + QStringLiteral("/UpdateLive.xml");
}

QString SchoolUpdate::filePath(const QString &name)
{
    return basePath() + QStringLiteral("/updateLive/") + name;
}

QVector<SchoolUpdate::Entry> SchoolUpdate::entries(const QString &folder)
{
    QVector<Entry> result;
    const QDir root(folder);
    // Includes hidden files and every sub-folder; unreadable files are skipped.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        Entry entry;
        // Relative to the folder with "/", e.g. "sub/a.dll".
        entry.fileName = root.relativeFilePath(path);
        const QByteArray data = file.readAll();
        entry.md5 = QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex().toUpper();
        entry.size = data.size();
        result << entry;
    }
    // Sorted by name so the manifest's order does not depend on directory iteration order.
    std::sort(result.begin(), result.end(), [](const Entry &a, const Entry &b) { return a.fileName < b.fileName; });
    return result;
}

QByteArray SchoolUpdate::manifest(const QString &version, const QString &log, const QVector<Entry> &entries)
{
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("updateRoot"));
    writer.writeAttribute(QStringLiteral("log"), log);
    writer.writeAttribute(QStringLiteral("ver"), version);
    for (const Entry &entry : entries) {
        writer.writeEmptyElement(QStringLiteral("file"));
        writer.writeAttribute(QStringLiteral("fileName"), entry.fileName);
        writer.writeAttribute(QStringLiteral("MD5"), QString::fromLatin1(entry.md5));
        writer.writeAttribute(QStringLiteral("size"), QString::number(entry.size));
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    return xml;
}

QByteArray SchoolUpdate::manifest(const QString &version, const QString &log, const QString &folder)
{
    return manifest(version, log, entries(folder));
}

QVector<SchoolRoute> SchoolUpdate::routes(const QString &version, const QString &log, const QString &folder)
{
    const QByteArray xml = manifest(version, log, folder);
    SchoolRoute manifestRoute;
    manifestRoute.method = "GET";
    manifestRoute.path = manifestPath();
    manifestRoute.reply = SchoolReply::text(xml, "application/xml");

    const QString root = QDir(folder).absolutePath();
    // "/kavolo/updateLive/", the prefix cut from each request path.
    const QString prefix = filePath(QString());
    SchoolRoute files = SchoolRoute::custom(prefix, [root, prefix](const SchoolRequest &request) {
        // "/kavolo/updateLive/sub/a.dll" gives "sub/a.dll"; cleanPath collapses "..", so "../x"
        // lands outside root, fails the check and gets 404.
        const QString name = request.path.mid(prefix.size());
        const QString path = QDir::cleanPath(QDir(root).filePath(name));
        QFile file(path);
        if (name.isEmpty() || !path.startsWith(root + QLatin1Char('/')) || !file.open(QIODevice::ReadOnly))
            return SchoolReply::text("not found", "text/plain", 404);
        return SchoolReply::text(file.readAll(), "application/octet-stream");
    });
    files.method = "GET";
    files.prefix = true;
    return {manifestRoute, files};
}

void SchoolServer::publishUpdate(const QString &version, const QString &log, const QString &folder)
{
    for (const SchoolRoute &route : SchoolUpdate::routes(version, log, folder))
        setRoute(route);
}

} // namespace kavolo::test
