#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

namespace kavolo::test {

// A program folder of its own with a copy of a built program in it (copied,
// not linked: the client finds its folder through /proc/self/exe).
class ProgramFolder
{
public:
    // Copies binDir()/<built> into the folder as <name>.
    explicit ProgramFolder(const QString &built = QStringLiteral("kavolo"),
                           const QString &name = QStringLiteral("kavolo"));

    bool isValid() const { return m_valid; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const;
    QString program() const { return filePath(m_name); }

    // Placeholders of the resource packs the login fetches when missing (cef.pak, the two
    // effect gifs, quenbrix/resources/app.asar); a new folder of the client has them, so no pack
    // box opens.
    bool addResourcePacks() const;
    void removeResourcePacks() const;

    // A minimal valid conf.json.
    bool writeConf() const;
    // kavolo.ini with these "group/key" values.
    bool writeSettings(const QList<QPair<QString, QString>> &values) const;
    // Copies the uploader stand-in in as Sendrow.
    bool addSendrowStandin() const;
    // What the stand-in recorded, once it ran (empty object until then).
    QJsonObject sendrowRecord() const;
    // Copies the classroom program stand-in in as quenbrix/quenbrix, with a
    // placeholder quenbrix/resources/app.asar (what marks the program as present).
    bool addQuenbrixStandin() const;
    // The stand-in's folder (quenbrix/) and what it wrote there.
    QString quenbrixDir() const { return filePath(QStringLiteral("quenbrix")); }
    QJsonObject quenbrixStarted() const;
    QByteArray quenbrixReceived() const;

    // The probe file of the test build (see startupprobe.cpp).
    QString probeFile() const { return filePath(QStringLiteral("probe.jsonl")); }
    QList<QJsonObject> probeEvents() const;
    // The events named `event`, in order.
    QList<QJsonObject> probeEvents(const QString &event) const;

private:
    QTemporaryDir m_dir;
    QString m_name;
    bool m_valid = false;
};

// The environment of a client started by a test: offscreen, no browser
// sandbox, the single-instance socket inside `runtimeDir` (so no test meets a
// real copy of the client or another test), the probe file when given.
QProcessEnvironment clientEnvironment(const QString &runtimeDir, const QString &probeFile = QString());

// Polls `condition` (with events processed) for at most timeoutMs.
bool waitFor(const std::function<bool()> &condition, int timeoutMs);

} // namespace kavolo::test
