/*
 * Measures network quality on its own thread. run() first fetches a host from the configured
 * server, then runs the system ping tool on it over and over, and keeps the latest level in an
 * atomic that NetState reads from any thread. StartThread must come first, because it copies the
 * configured address and sets the flag that every loop checks. StopThread and the destructor clear
 * that flag, and each wait in requestHost, pause and runPing polls it in short slices. The static
 * helpers hold the parsing and the host rules and need no thread.
 */
#include "services/qpingserver.h"

#include "context/servercontext.h"
#include "core/logging.h"
#include "core/schoolhosts.h"
#include "entity/qpingnetaddr.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

namespace zorv {

namespace {

const QString kAddressKey = QStringLiteral("PingNetAddr");
// Asked when the configuration names no address; it answers web requests but
// names no host, so no ping follows.
const QString kFallbackAddress = QStringLiteral("https://www.aliyun.com");

} // namespace

QPingServer::QPingServer(QObject *parent, const QString &pingProgram)
    : QThread(parent)
    , m_pingProgram(pingProgram)
{
    setObjectName(QStringLiteral("QPingServer"));
}

QPingServer::~QPingServer()
{
    m_running = false;
    // Blocks until run() returns. Every wait inside run() checks m_running within a poll slice,
    // and runPing kills a ping still running, so the wait never lasts a whole ping run.
    wait();
}

void QPingServer::StartThread()
{
    if (isRunning())
        return;
    ZLOG << "Ping 线程开启";
    // Read on the caller's thread before start(), so run() can use it without a lock.
    m_address = ServerContext::instance()->confValue(kAddressKey);
    m_running = true;
    start(QThread::InheritPriority);
}

void QPingServer::StopThread()
{
    m_running = false;
}

int QPingServer::NetState()
{
    return m_level;
}

QString QPingServer::hostFromPullDomain(const QString &pullDomain)
{
    QString host = pullDomain;
    if (host.startsWith(QLatin1String("https://")))
        host.remove(QStringLiteral("https://"));
    else if (host.startsWith(QLatin1String("http://")))
        host.remove(QStringLiteral("http://"));
    return host;
}

bool QPingServer::isPingableHost(const QString &host)
{
    // A scope id is free text; nothing the server names needs one.
    if (host.isEmpty() || host.contains(QLatin1Char('%')))
        return false;
    QHostAddress address;
    if (address.setAddress(host))
        return true;
    // Labels of letters, digits and inner hyphens: no option, no shell syntax.
    static const QRegularExpression hostName(QStringLiteral(
        "^(?=.{1,253}\\.?$)[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
        "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*\\.?$"));
    // The lookahead caps the whole name at 253 characters plus an optional trailing dot, and each
    // label at 63. "-n" fails because a label may not start with a hyphen, so ping can never read
    // the host as an option.
    return hostName.match(host).hasMatch();
}

QStringList QPingServer::pingArguments(const QString &host)
{
    // With kPingCount 4 and kPingDeadlineS 10 this gives "-n -c 4 -w 10 <host>". The host is a
    // separate last argument, so it is never split or parsed by a shell.
    return {QStringLiteral("-n"), QStringLiteral("-c"), QString::number(kPingCount), QStringLiteral("-w"),
            QString::number(kPingDeadlineS), host};
}

bool QPingServer::parseLatency(const QString &output, int *latencyMs)
{
    // iputils: "rtt min/avg/max/mdev = 0.045/49.852/0.060/0.007 ms"; BusyBox: "round-trip min/avg/max = ...".
    static const QRegularExpression summary(
        QStringLiteral("(?:rtt|round-trip) min/avg/max(?:/mdev)? = [0-9.]+/([0-9.]+)/"));
    // No reply at all: "4 packets transmitted, 0 received, 100% packet loss".
    static const QRegularExpression allLost(QStringLiteral("\\d+ packets transmitted, 0 (?:packets )?received"));

    const QRegularExpressionMatch match = summary.match(output);
    if (match.hasMatch()) {
        // Whole milliseconds, as the levels count them.
        *latencyMs = int(match.captured(1).toDouble());
        return true;
    }
    if (allLost.match(output).hasMatch()) {
        *latencyMs = -1;
        return true;
    }
    // Other ping tools: the number before the unit ms after the last " = ".
    QString text = output;
    text.remove(QStringLiteral("\r\n"));
    // For example, "Average = 23ms" leaves "23ms" after the last " = ", and cutting at the last
    // 'm' leaves "23".
    const int equals = text.lastIndexOf(QLatin1String(" = "));
    if (equals < 0)
        return false;
    QString rest = text.mid(equals + 3);
    const int unit = rest.lastIndexOf(QLatin1Char('m'));
    if (unit >= 0)
        rest.truncate(unit);
    *latencyMs = rest.toInt(nullptr, 10);
    return true;
}

int QPingServer::levelForLatency(int latencyMs)
{
    // -1 (every probe lost) ranks as bad. The boundaries are: 49 gives 0, 50 and 99 give 1, 100
    // and above give 2.
    if (latencyMs < 0)
        return 2;
    if (latencyMs < 50)
        return 0;
    if (latencyMs < 100)
        return 1;
    return 2;
}

void QPingServer::run()
{
    ZLOG << "进入Ping 线程。";
    QString host = hostFromPullDomain(requestHost());
    if (!host.isEmpty() && !isPingableHost(host)) {
        ZLOG << "pull_domain is neither a host name nor an IP address, nothing is pinged: " << host;
        host.clear();
    }

    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    QProcess process;
    QElapsedTimer sinceLastPing;
    while (m_running) {
        // For kStartDelayMs after start, or for good when no host was found, the loop only sleeps
        // in kPollMs slices, so a stop still ends it quickly.
        if (QDateTime::currentMSecsSinceEpoch() - start <= kStartDelayMs || host.isEmpty()) {
            msleep(kPollMs);
            continue;
        }
        // Keeps ping starts at least kMinPingIntervalMs apart. A ping that took 12 s gives a
        // negative wait, so pause returns at once; one that failed after 200 ms waits about 800 ms
        // more. The first ping has no valid timer and runs immediately.
        if (sinceLastPing.isValid() && !pause(kMinPingIntervalMs - int(sinceLastPing.elapsed())))
            break;
        sinceLastPing.start();
        runPing(process, host);
    }
}

bool QPingServer::pause(int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (m_running && waited.elapsed() < ms)
        msleep(kPollMs);
    return m_running;
}

QString QPingServer::requestHost()
{
    const QString address = m_address.isEmpty() ? kFallbackAddress : m_address;
    QNetworkRequest request(QUrl::fromUserInput(address));
    request.setRawHeader("ZORV-ONLINE-VERSION", readApiVersion().toLocal8Bit());
    request.setRawHeader("APP-NAME", "duzare_zur_idev_evudovo");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setTransferTimeout(kRequestTimeoutMs);

    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(request);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A stop must not wait for a slow server.
    QTimer stopWatch;
    // abort() ends the reply with an error and emits finished, which quits the loop. The body then
    // stays empty.
    connect(&stopWatch, &QTimer::timeout, reply, [this, reply] {
        if (!m_running)
            reply->abort();
    });
    stopWatch.start(kPollMs);
    // Skipped when the reply has already finished, since finished would never be emitted again to
    // quit the loop.
    if (!reply->isFinished())
        loop.exec();

    QByteArray body;
    if (reply->error() == QNetworkReply::NoError)
        body = reply->readAll();
    else
        ZLOG << "pull_domain request failed: " << reply->errorString();
    delete reply;

    QPingNetAddr record;
    if (!body.isEmpty())
        record.AnalyzeJosnToEntity(body);
    return record.pull_domain;
}

void QPingServer::runPing(QProcess &process, const QString &host)
{
    process.setProgram(m_pingProgram);
    process.setArguments(pingArguments(host));
    // The summary line is parsed in its untranslated form.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The summary regexes expect untranslated text with dot decimals, which LC_ALL=C gives
    // regardless of other locale variables.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(kProcessWaitMs)) {
        ZLOG << "ping did not start: " << process.errorString();
        return;
    }
    // Waited for in slices, so that a stop ends the run at once.
    QElapsedTimer running;
    running.start();
    while (!process.waitForFinished(kPollMs * 3)) {
        if (process.state() == QProcess::NotRunning)
            break;
        // Killed when stopped, or after kProcessWaitMs (30 s) in case ping overruns its own
        // deadline. Whatever output was read is still parsed.
        if (!m_running || running.elapsed() >= kProcessWaitMs) {
            process.kill();
            process.waitForFinished(kProcessWaitMs);
            break;
        }
    }
    const QString output = QString::fromLocal8Bit(process.readAllStandardOutput());
    process.readAllStandardError();

    int latency = 0;
    if (!parseLatency(output, &latency))
        return;
    m_level = levelForLatency(latency);
    ZLOG << "----------------网络状态:" << int(m_level);
}

} // namespace zorv
