#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

class QProcess;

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

// Polls `condition` (with events processed) for at most timeoutMs (scaledMs, timescale.h).
bool waitFor(const std::function<bool()> &condition, int timeoutMs);

// The environment of the test build driven by the probe on the test's X
// display (so screenshots are real), with no session bus (so no secret store)
// and the probe's `steps`.
QProcessEnvironment probedClientEnvironment(const QString &runtimeDir, const QString &probeFile,
                                            const QJsonArray &steps);
// Starts the folder's program with `env` in `workingDir` (the program folder
// when empty), its output forwarded; false when it did not start in 10 s.
bool startClient(QProcess &client, const ProgramFolder &folder, const QProcessEnvironment &env,
                 const QString &workingDir = QString());
// Ends a client that is still running: terminate, and kill what does not end in 5 s.
void endClient(QProcess &client);
// The first probe step that failed, as JSON; empty while every step done succeeded.
QString failedStep(const ProgramFolder &folder);

// Probe steps (see startupprobe.cpp), with the timeout a loaded machine needs.
namespace probe {

constexpr int kStepTimeoutMs = 60000;
// The class of the client's home window, as the probe names windows.
inline const QString kHomeWindow = QStringLiteral("zorv::HomeWidget");

// A step `name` with `fields`.
QJsonObject op(const QString &name, const QJsonObject &fields = {});
// Waits for the top-level window of a class.
QJsonObject waitWindow(const QString &className, int timeoutMs = kStepTimeoutMs);
// Waits for a widget of a class in the current window to be shown (or gone).
QJsonObject waitWidget(const QString &className, bool visible = true, int timeoutMs = kStepTimeoutMs);
QJsonObject typeText(const QString &object, const QString &text);
QJsonObject key(const QString &name);
// A click on a child of the current window, or of its dialog of class `within`.
QJsonObject click(const QString &object, const QString &within = QString());
// The pointer onto a child of the current window.
QJsonObject hover(const QString &object);
QJsonObject pause(int ms);
// Waits until a page whose address contains `url` has loaded in a web view of
// a window of that class: a load that began after the last step that acted
// and that no earlier wait took.
QJsonObject waitPageLoad(const QString &windowClass, const QString &url, int timeoutMs = kStepTimeoutMs);
QJsonObject screenshot(const QString &name);
// Triggers the tray menu's action with this text.
QJsonObject trigger(const QString &text);
// A pupil's password login, up to pressing Return: the login window, its
// button usable (once the start-up update check has ended), phone and password.
QJsonArray login();

} // namespace probe

// Both step lists, one after the other.
QJsonArray operator+(QJsonArray first, const QJsonArray &second);

} // namespace kavolo::test
