#pragma once

#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>

class QProcess;

namespace zorv {

// Rates the network as a level (0 normal, 1 slow, 2 bad or unreachable) by
// asking the server once for the host to ping ("PingNetAddr", reply
// `pull_domain`) and then running the system ping tool again and again on it.
// The ping tool is started with an argument list, never through a shell, and
// only for a host name or an IP literal.
//
// Threads: StartThread and StopThread run on the GUI thread, run() on the
// probe's own thread, NetState on any thread; the flag and the level are atomic.
class QPingServer : public QThread
{
    Q_OBJECT
public:
    // Pings begin this long after the start, so the host request settles first.
    static constexpr int kStartDelayMs = 1500;
    static constexpr int kPollMs = 30;
    static constexpr int kPingCount = 4;
    // ping's own deadline, so one run never outlasts it.
    static constexpr int kPingDeadlineS = 10;
    static constexpr int kProcessWaitMs = 30000;
    // A ping tool that fails at once (no such host, no tool) is not restarted
    // in a tight loop.
    static constexpr int kMinPingIntervalMs = 1000;
    static constexpr int kRequestTimeoutMs = 60000;

    // `pingProgram` is the ping tool; a name is looked up on PATH.
    explicit QPingServer(QObject *parent = nullptr, const QString &pingProgram = QStringLiteral("ping"));
    // Clears the flag and waits for the current ping to be ended.
    ~QPingServer() override;

    // The pull domain without its "https://" or "http://" prefix.
    static QString hostFromPullDomain(const QString &pullDomain);
    static bool isPingableHost(const QString &host);
    static QStringList pingArguments(const QString &host);
    // The latency that a ping run's output reports, -1 when no reply came
    // back at all; false when the output reports neither.
    static bool parseLatency(const QString &output, int *latencyMs);
    static int levelForLatency(int latencyMs);

public slots:
    void StartThread();
    void StopThread();
    int NetState();

protected:
    void run() override;

private:
    QString requestHost();
    void runPing(QProcess &process, const QString &host);
    // Sleeps in short slices; false when the flag was cleared meanwhile.
    bool pause(int ms);

    const QString m_pingProgram;
    // Copied from the configuration by StartThread, read by run().
    QString m_address;
    std::atomic<bool> m_running{false};
    // 0 until the first ping says otherwise.
    std::atomic<int> m_level{0};
};

} // namespace zorv
