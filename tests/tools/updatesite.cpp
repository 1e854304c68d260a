/*
 * Runs a throwaway update server from a temporary directory. The constructor starts the school
 * server on a free port and serves that directory as static files below its URL. addFile and serve
 * write bytes under kavolo/updateLive and remember them by name. addLine and addFile collect
 * manifest lines, and publish writes them all out as kavolo/UpdateLive.xml. Lines added after
 * publish are not in the manifest until publish is called again.
 */
#include "updatesite.h"

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <sys/stat.h>

namespace kavolo::test {

UpdateSite::UpdateSite()
{
    // If either the temporary directory or listen fails, no static directory is set; isValid
    // reports this through a zero port.
    if (m_root.isValid() && m_server.listen())
        m_server.setStaticDir(m_root.path());
}

bool UpdateSite::isValid() const
{
    return m_root.isValid() && m_server.port() != 0;
}

SchoolServer &UpdateSite::server()
{
    return m_server;
}

QString UpdateSite::updateLive() const
{
    return m_server.url(QStringLiteral("/kavolo"));
}

bool UpdateSite::writeConf(const QString &folder, const QJsonObject &overrides) const
{
    QJsonObject values = overrides;
    if (!values.contains(QStringLiteral("UpdateLive")))
        values.insert(QStringLiteral("UpdateLive"), updateLive());
    return m_server.writeConf(QDir(folder).filePath(QStringLiteral("conf.json")), values);
}

QString UpdateSite::manifestPath() const
{
    return QStringLiteral("/kavolo/UpdateLive.xml");
}

QString UpdateSite::filePath(const QString &fileName) const
{
    return QStringLiteral("/kavolo/updateLive/") + fileName;
}

void UpdateSite::addFile(const QString &fileName, const QByteArray &data)
{
    // The third argument alternates with the count of lines already listed: true for the first,
    // third, … file and false for the second, fourth, ….
    addLine(lineFor(fileName, data, m_lines.size() % 2 == 0));
    serve(fileName, data);
}

void UpdateSite::serve(const QString &fileName, const QByteArray &data)
{
    m_served.insert(fileName, data);
    writeFile(QDir(m_root.path()).filePath(QStringLiteral("kavolo/updateLive/") + fileName), data);
}

void UpdateSite::addLine(const ManifestLine &line)
{
    m_lines.append(line);
}

QByteArray UpdateSite::publish()
{
    const QByteArray xml = manifestXml(m_lines);
    writeFile(QDir(m_root.path()).filePath(QStringLiteral("kavolo/UpdateLive.xml")), xml);
    return xml;
}

QByteArray UpdateSite::served(const QString &fileName) const
{
    return m_served.value(fileName);
}

int modeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits, so a regular file with st_mode 0100644 gives 0644.
    return int(st.st_mode & 07777);
}

QByteArray randomBytes(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char(QRandomGenerator::global()->bounded(256));
    return data;
}

} // namespace kavolo::test
