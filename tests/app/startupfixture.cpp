#include "startupfixture.h"

#include "testsupport.h"
#include "timescale.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QMap>
#include <QProcess>
#include <QThread>

#include <functional>

namespace kavolo::test {

ProgramFolder::ProgramFolder(const QString &built, const QString &name)
    : m_name(name)
{
    // The && chain stops at the first failure, so m_valid is true only when the copy, the owner
    // read/write/execute bits and (for names starting with "kavolo", e.g. "kavolo_testable") the
    // placeholder packs all succeeded; a program such as "sendrow_standin" gets no packs.
    m_valid = m_dir.isValid() && QFile::copy(QDir(binDir()).filePath(built), program())
              && QFile::setPermissions(program(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                      | QFileDevice::ExeOwner)
              && (!built.startsWith(QLatin1String("kavolo")) || addResourcePacks());
}

bool ProgramFolder::addResourcePacks() const
{
    // Returns false at the first file that cannot be written, leaving the ones already written in
    // place.
    for (const char *file : {"cef.pak", "Effects/Congratulations.gif", "Effects/regret.gif", "quenbrix/resources/app.asar"}) {
        if (!writeFile(filePath(QString::fromLatin1(file)), QByteArrayLiteral("present")))
            return false;
    }
    return true;
}

void ProgramFolder::removeResourcePacks() const
{
    QFile::remove(filePath(QStringLiteral("cef.pak")));
    QDir(filePath(QStringLiteral("Effects"))).removeRecursively();
    QDir(filePath(QStringLiteral("quenbrix"))).removeRecursively();
}

QString ProgramFolder::filePath(const QString &name) const
{
    return QDir(m_dir.path()).filePath(name);
}

bool ProgramFolder::writeConf() const
{
    // Loopback only: nothing started by a test reaches an outside address.
    return writeFile(filePath(QStringLiteral("conf.json")),
                     QByteArrayLiteral("{\"Host\":\"http://127.0.0.1:9/\",\"Login\":\"api/login\"}"));
}

// Each name splits at its first slash: ("General/lang","en") gives group "General" with line
// "lang=en". A name without a slash (indexOf gives -1) becomes both the group and the key. QMap
// writes the groups in key order, while lines keep their input order and duplicates are all
// written.
bool ProgramFolder::writeSettings(const QList<QPair<QString, QString>> &values) const
{
    QMap<QString, QStringList> groups;
    for (const auto &value : values) {
        const int slash = value.first.indexOf(QLatin1Char('/'));
        groups[value.first.left(slash)] << value.first.mid(slash + 1) + QLatin1Char('=') + value.second;
    }
    QByteArray text;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        text += "[" + it.key().toUtf8() + "]\n" + it.value().join(QLatin1Char('\n')).toUtf8() + "\n";
    return writeFile(filePath(QStringLiteral("kavolo.ini")), text);
}

bool ProgramFolder::addSendrowStandin() const
{
    const QString target = filePath(QStringLiteral("Sendrow"));
    return QFile::copy(QDir(binDir()).filePath(QStringLiteral("sendrow_standin")), target)
           && QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A record that is missing or does not parse as JSON yields an empty object, because
// QJsonDocument::fromJson returns a null document then.
QJsonObject ProgramFolder::sendrowRecord() const
{
    return QJsonDocument::fromJson(readFile(filePath(QStringLiteral("sendrow-record.json")))).object();
}

bool ProgramFolder::addQuenbrixStandin() const
{
    const QString target = QDir(quenbrixDir()).filePath(QStringLiteral("quenbrix"));
    // The mkpath step comes first because it also creates quenbrix/, and QFile::copy does not
    // create the folder it copies into.
    return QDir().mkpath(QDir(quenbrixDir()).filePath(QStringLiteral("resources")))
           && writeFile(QDir(quenbrixDir()).filePath(QStringLiteral("resources/app.asar")), QByteArrayLiteral("asar"))
           && QFile::copy(QDir(binDir()).filePath(QStringLiteral("quenbrix_standin")), target)
           && QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QJsonObject ProgramFolder::quenbrixStarted() const
{
    return QJsonDocument::fromJson(readFile(QDir(quenbrixDir()).filePath(QStringLiteral("quenbrix-started.json")))).object();
}

QByteArray ProgramFolder::quenbrixReceived() const
{
    return readFile(QDir(quenbrixDir()).filePath(QStringLiteral("quenbrix-received.txt")));
}

QList<QJsonObject> ProgramFolder::probeEvents() const
{
    QList<QJsonObject> events;
    // Blank lines, such as the one after a trailing newline, are skipped. A line that is not a
    // JSON object still adds an empty object, so the count matches the non-blank lines.
    const QList<QByteArray> lines = readFile(probeFile()).split('\n');
    for (const QByteArray &line : lines) {
        if (!line.trimmed().isEmpty())
            events << QJsonDocument::fromJson(line).object();
    }
    return events;
}

QList<QJsonObject> ProgramFolder::probeEvents(const QString &event) const
{
    QList<QJsonObject> named;
    for (const QJsonObject &entry : probeEvents()) {
        if (entry.value(QStringLiteral("event")).toString() == event)
            named << entry;
    }
    return named;
}

QProcessEnvironment clientEnvironment(const QString &runtimeDir, const QString &probeFile)
{
    // Starts from the test's own environment and then overrides it. KAVOLO_TOKEN and the
    // remote-debugging variable are removed so values set for the test program do not reach the
    // client.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--no-sandbox --disable-gpu"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    env.remove(QStringLiteral("KAVOLO_TOKEN"));
    env.remove(QStringLiteral("QTWEBENGINE_REMOTE_DEBUGGING"));
    if (!probeFile.isEmpty())
        env.insert(QStringLiteral("KAVOLO_TEST_PROBE"), probeFile);
    return env;
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    // The condition is tested before the clock, so it gets a final check even after the limit has
    // passed. Each round processes events for up to 20 ms and then sleeps 20 ms.
    const int limitMs = scaledMs(timeoutMs);
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

QProcessEnvironment probedClientEnvironment(const QString &runtimeDir, const QString &probeFile,
                                            const QJsonArray &steps)
{
    QProcessEnvironment env = clientEnvironment(runtimeDir, probeFile);
    // Replaces the offscreen platform set by clientEnvironment, so the probe's screenshots come
    // from a real X display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // A socket path that does not exist, so any session-bus connection the client tries fails.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/kavolo-no-bus"));
    env.insert(QStringLiteral("KAVOLO_TEST_STEPS"), QString::fromUtf8(QJsonDocument(steps).toJson(QJsonDocument::Compact)));
    return env;
}

bool startClient(QProcess &client, const ProgramFolder &folder, const QProcessEnvironment &env,
                 const QString &workingDir)
{
    client.setProcessEnvironment(env);
    client.setWorkingDirectory(workingDir.isEmpty() ? folder.path() : workingDir);
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    client.start(folder.program(), {});
    // The 10 s start wait is fixed and does not go through scaledMs.
    return client.waitForStarted(10000);
}

void endClient(QProcess &client)
{
    if (client.state() == QProcess::NotRunning)
        return;
    // The process is first asked to end; it is killed only if it is still running after 5 s.
    client.terminate();
    if (!client.waitForFinished(5000)) {
        client.kill();
        client.waitForFinished(5000);
    }
}

QString failedStep(const ProgramFolder &folder)
{
    // Steps are checked in the order they appear in the probe file. A step event without "ok"
    // counts as failed, because toBool() returns false for a missing value.
    for (const QJsonObject &done : folder.probeEvents(QStringLiteral("step"))) {
        if (!done.value(QStringLiteral("ok")).toBool())
            return QString::fromUtf8(QJsonDocument(done).toJson(QJsonDocument::Compact));
    }
    return QString();
}

namespace probe {

QJsonObject op(const QString &name, const QJsonObject &fields)
{
    // The "op" key is inserted after the fields are copied, so it overrides any "op" already
    // present in `fields`.
    QJsonObject step = fields;
    step.insert(QStringLiteral("op"), name);
    return step;
}

QJsonObject waitWindow(const QString &className, int timeoutMs)
{
    return op(QStringLiteral("wait"), {{QStringLiteral("class"), className}, {QStringLiteral("timeoutMs"), timeoutMs}});
}

QJsonObject waitWidget(const QString &className, bool visible, int timeoutMs)
{
    return op(QStringLiteral("waitWidget"), {{QStringLiteral("class"), className},
                                             {QStringLiteral("visible"), visible},
                                             {QStringLiteral("timeoutMs"), timeoutMs}});
}

QJsonObject typeText(const QString &object, const QString &text)
{
    return op(QStringLiteral("type"), {{QStringLiteral("object"), object}, {QStringLiteral("text"), text}});
}

QJsonObject key(const QString &name)
{
    return op(QStringLiteral("key"), {{QStringLiteral("key"), name}});
}

QJsonObject click(const QString &object, const QString &within)
{
    QJsonObject fields{{QStringLiteral("object"), object}};
    // "within" is left out when it is empty, so the step then targets the current window itself.
    if (!within.isEmpty())
        fields.insert(QStringLiteral("within"), within);
    return op(QStringLiteral("click"), fields);
}

QJsonObject hover(const QString &object)
{
    return op(QStringLiteral("hover"), {{QStringLiteral("object"), object}});
}

QJsonObject pause(int ms)
{
    return op(QStringLiteral("pause"), {{QStringLiteral("ms"), ms}});
}

QJsonObject waitPageLoad(const QString &windowClass, const QString &url, int timeoutMs)
{
    return op(QStringLiteral("waitPageLoad"), {{QStringLiteral("class"), windowClass},
                                               {QStringLiteral("url"), url},
                                               {QStringLiteral("timeoutMs"), timeoutMs}});
}

QJsonObject screenshot(const QString &name)
{
    return op(QStringLiteral("screenshot"), {{QStringLiteral("name"), name}});
}

QJsonObject trigger(const QString &text)
{
    return op(QStringLiteral("trigger"), {{QStringLiteral("text"), text}});
}

QJsonArray login()
{
    // Five steps in order; the text wait uses the same kStepTimeoutMs as the window wait.
    return {waitWindow(QStringLiteral("zorv::QtLoginForm")),
            op(QStringLiteral("waitText"), {{QStringLiteral("object"), QStringLiteral("LoginBtn")},
                                            {QStringLiteral("text"), QStringLiteral("立即登录")},
                                            {QStringLiteral("timeoutMs"), kStepTimeoutMs}}),
            typeText(QStringLiteral("phoneNumberEdit"), QStringLiteral("13800000000")),
            typeText(QStringLiteral("PasswordEdit"), QStringLiteral("pw")),
            key(QStringLiteral("Return"))};
}

} // namespace probe

QJsonArray operator+(QJsonArray first, const QJsonArray &second)
{
    // `first` is taken by value, so the caller's array stays unchanged; the values of `second`
    // follow it in their own order.
    for (const QJsonValue &value : second)
        first.append(value);
    return first;
}

} // namespace kavolo::test
