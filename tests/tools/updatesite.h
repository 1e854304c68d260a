#pragma once

#include "schoolserver/schoolserver.h"
#include "toolfixture.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

namespace kavolo::test {

// An update server on the local school server: UpdateLive.xml and the files it
// lists, made at test time and served as static files below /kavolo.
class UpdateSite
{
public:
    UpdateSite();

    bool isValid() const;
    SchoolServer &server();
    // The UpdateLive address of conf.json.
    QString updateLive() const;
    // Writes conf.json with this site's address (and the overrides) into folder.
    bool writeConf(const QString &folder, const QJsonObject &overrides = {}) const;

    // Serves the file under its manifest name and lists it (served bytes may
    // differ from the bytes the line vouches for).
    void addFile(const QString &fileName, const QByteArray &data);
    // Serves bytes under a manifest name without listing them.
    void serve(const QString &fileName, const QByteArray &data);
    void addLine(const ManifestLine &line);
    // Serves the manifest of every line added so far; returns its bytes.
    QByteArray publish();
    // The bytes served for a manifest name.
    QByteArray served(const QString &fileName) const;
    QString manifestPath() const;
    QString filePath(const QString &fileName) const;

private:
    QTemporaryDir m_root;
    SchoolServer m_server;
    QVector<ManifestLine> m_lines;
    QMap<QString, QByteArray> m_served;
};

// Permission bits of a file, -1 when missing.
int modeOf(const QString &path);

// Random bytes of the given size.
QByteArray randomBytes(int size);

} // namespace kavolo::test
