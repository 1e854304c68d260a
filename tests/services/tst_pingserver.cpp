/*
 * Tests QPingServer against a local HTTP server from the test support code and a shell script
 * named ping placed first on PATH. The probe requests its configuration from the address in
 * ServerContext's PingNetAddr, takes the pull_domain from the reply, and runs ping on its host. It
 * then maps the average round trip to a level, which is read back through NetState(). The script
 * appends its arguments to ping-calls.txt, prints ping-output.txt and optionally sleeps, so tests
 * control output and timing through files beside the test program, which init() removes before
 * each row. The static parsing and host-checking helpers are also tested directly.
 */
#include "context/servercontext.h"
#include "core/logging.h"
#include "schoolserver/schoolserver.h"
#include "services/qpingserver.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

using kavolo::test::SchoolRoute;
using kavolo::test::SchoolServer;
using zorv::QPingServer;
using zorv::ServerContext;

namespace {

// The configuration path the probe requests; init() points PingNetAddr at it on the local server.
const QString kAddrPath = QStringLiteral("/api/teacher/config");

QString programFile(const QString &name)
{
    // Files live beside the test executable, which is where the script's "$(dirname "$0")/.."
    // leads, since the script sits in fakebin/ below it.
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

// The stand-in ping: records its arguments, prints the canned output, then
// sleeps as long as ping-sleep.txt says (exec, so that a kill ends it).
const QByteArray kStandIn = R"sh(#!/bin/sh
d="$(dirname "$0")/.."
printf '%s\n' "$*" >> "$d/ping-calls.txt"
cat "$d/ping-output.txt" 2>/dev/null
s="$(cat "$d/ping-sleep.txt" 2>/dev/null)"
if [ -n "$s" ]; then exec sleep "$s"; fi
exit 0
)sh";

QByteArray linuxOutput(const QString &average)
{
    // Linux-style ping output whose avg field is the given value; min and max stay fixed, so only
    // avg can change the level.
    return QStringLiteral("PING 127.0.0.1 (127.0.0.1) 56(84) bytes of data.\n"
                          "64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=%1 ms\n"
                          "\n--- 127.0.0.1 ping statistics ---\n"
                          "4 packets transmitted, 4 received, 0% packet loss, time 3004ms\n"
                          "rtt min/avg/max/mdev = 0.031/%1/120.512/3.210 ms\n")
        .arg(average)
        .toUtf8();
}

QStringList pingCalls()
{
    const QByteArray calls = kavolo::test::readFile(programFile(QStringLiteral("ping-calls.txt")));
    // One line per ping run, holding its arguments joined by spaces.
    return QString::fromUtf8(calls).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool waitForLog(const QByteArray &text, int timeoutMs = 10000)
{
    // Polls the log file until the text appears or the timeout ends.
    return QTest::qWaitFor([&] { return kavolo::test::readFile(QStringLiteral("log.txt")).contains(text); },
                           timeoutMs);
}

} // namespace

class TestPingServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QFile::remove(QStringLiteral("log.txt"));
        zorv::initLogging();
        const QString bin = programFile(QStringLiteral("fakebin"));
        QVERIFY(kavolo::test::writeFile(QDir(bin).filePath(QStringLiteral("ping")), kStandIn));
        // The owner execute bit lets the shell run the script when PATH lookup finds it.
        QFile::setPermissions(QDir(bin).filePath(QStringLiteral("ping")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Prepended, so a lookup of ping finds fakebin before the system tool.
        qputenv("PATH", bin.toLocal8Bit() + ':' + qgetenv("PATH"));
        // Listens once for the whole run; init() clears the recorded requests, and tests swap
        // routes as needed.
        QVERIFY(m_server.listen());
    }

    void init()
    {
        m_server.clearRequests();
        // x is the marker file that a shell injection in rejectedPullDomainStartsNothing would
        // create.
        for (const char *name : {"ping-calls.txt", "ping-output.txt", "ping-sleep.txt", "x"})
            QFile::remove(programFile(QString::fromLatin1(name)));
        ServerContext::instance()->m_confJson = QJsonObject{{QStringLiteral("PingNetAddr"), m_server.url(kAddrPath)}};
    }

    void latencyLevels_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("level");
        // Averages below 50 give 0, 50 up to just under 100 give 1, and 100 or more give 2; the
        // 49.870, 50.000, 99.999 and 100.012 rows pin each edge.
        QTest::newRow("49") << linuxOutput(QStringLiteral("49.870")) << true << 0;
        QTest::newRow("50") << linuxOutput(QStringLiteral("50.000")) << true << 1;
        QTest::newRow("99") << linuxOutput(QStringLiteral("99.999")) << true << 1;
        QTest::newRow("100") << linuxOutput(QStringLiteral("100.012")) << true << 2;
        QTest::newRow("0") << linuxOutput(QStringLiteral("0.045")) << true << 0;
        // A round-trip line without mdev still parses: 75.2 gives level 1.
        QTest::newRow("busybox") << QByteArray("round-trip min/avg/max = 60.1/75.2/80.9 ms\n") << true << 1;
        // There is no rtt line, but 100% loss still counts as found and rates the worst level, 2.
        QTest::newRow("every reply lost")
            << QByteArray("--- h ping statistics ---\n4 packets transmitted, 0 received, 100% packet loss, time 3999ms\n")
            << true << 2;
        QTest::newRow("unknown host") << QByteArray("ping: nowhere: Name or service not known\n") << false << -1;
        QTest::newRow("no output") << QByteArray() << false << -1;
        // "Average = 57ms" is parsed, giving level 1.
        QTest::newRow("other tool, ms") << QByteArray("Minimum = 1ms, Maximum = 3ms, Average = 57ms\r\n") << true << 1;
        // A matching line with no number still counts as found, and it rates level 0.
        QTest::newRow("other tool, no unit, not a number") << QByteArray("Lost = x\r\n") << true << 0;
    }
    void latencyLevels()
    {
        QFETCH(QByteArray, output);
        QFETCH(bool, found);
        QFETCH(int, level);
        // Preset to a value that would rate 2, so a parse that leaves it untouched would fail the
        // rows expecting 0 or 1.
        int latency = 12345;
        QCOMPARE(QPingServer::parseLatency(QString::fromUtf8(output), &latency), found);
        if (found)
            QCOMPARE(QPingServer::levelForLatency(latency), level);
    }

    void acceptedHosts_data()
    {
        QTest::addColumn<QString>("pullDomain");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("http") << "http://127.0.0.1" << "127.0.0.1" << true;
        QTest::newRow("https") << "https://live.school.example.com" << "live.school.example.com" << true;
        QTest::newRow("bare name") << "pull-1.example.com" << "pull-1.example.com" << true;
        QTest::newRow("ipv6") << "::1" << "::1" << true;
        // Shell syntax, a leading dash that ping would read as an option, spaces and paths are all
        // refused.
        QTest::newRow("shell") << "127.0.0.1;touch /tmp/x" << "127.0.0.1;touch /tmp/x" << false;
        QTest::newRow("substitution") << "http://$(touch x)" << "$(touch x)" << false;
        QTest::newRow("option") << "-f" << "-f" << false;
        QTest::newRow("two words") << "127.0.0.1 -f" << "127.0.0.1 -f" << false;
        QTest::newRow("path") << "http://host/path" << "host/path" << false;
        // An IPv6 zone suffix is refused, even though plain IPv6 is accepted.
        QTest::newRow("scope id") << "fe80::1%eth0" << "fe80::1%eth0" << false;
        QTest::newRow("upper-case scheme kept") << "HTTP://h" << "HTTP://h" << false;
        QTest::newRow("empty") << "" << "" << false;
    }
    void acceptedHosts()
    {
        QFETCH(QString, pullDomain);
        QFETCH(QString, host);
        QFETCH(bool, accepted);
        QCOMPARE(QPingServer::hostFromPullDomain(pullDomain), host);
        QCOMPARE(QPingServer::isPingableHost(host), accepted);
    }

    void pingsPullDomainAndRatesIt()
    {
        setPullDomain(QStringLiteral("http://127.0.0.1"));
        writeProgramFile("ping-output.txt", linuxOutput(QStringLiteral("50.2")));
        QPingServer probe;
        // Reads 0 before any ping has run.
        QCOMPARE(probe.NetState(), 0);
        probe.StartThread();

        const auto request = m_server.waitForRequest(kAddrPath);
        QVERIFY(request);
        QCOMPARE(request->method, QByteArray("GET"));
        // The configuration request must carry the app name and version headers and no
        // Authorization header.
        QCOMPARE(request->header("APP-NAME"), QByteArray("duzare_zur_idev_evudovo"));
        QVERIFY(!request->header("ZORV-ONLINE-VERSION").isEmpty());
        QVERIFY(!request->hasHeader("Authorization"));

        QTRY_VERIFY_WITH_TIMEOUT(!pingCalls().isEmpty(), 10000);
        // The arguments are -n for numeric output, four echoes, a ten-second deadline, and then
        // the host with its scheme removed.
        QCOMPARE(pingCalls().first(), QStringLiteral("-n -c 4 -w 10 127.0.0.1"));
        // An average of 50.2 gives level 1.
        QTRY_COMPARE_WITH_TIMEOUT(probe.NetState(), 1, 10000);

        // Each later run rates the network anew.
        writeProgramFile("ping-output.txt", linuxOutput(QStringLiteral("100")));
        // Each later run reads ping-output.txt again, so rewriting it changes the next rating.
        QTRY_COMPARE_WITH_TIMEOUT(probe.NetState(), 2, 10000);
        writeProgramFile("ping-output.txt", linuxOutput(QStringLiteral("49")));
        QTRY_COMPARE_WITH_TIMEOUT(probe.NetState(), 0, 10000);

        probe.StopThread();
        QVERIFY(probe.wait(5000));
    }

    void rejectedPullDomainStartsNothing_data()
    {
        QTest::addColumn<QString>("pullDomain");
        const QString marker = programFile(QStringLiteral("x"));
        QTest::newRow("semicolon") << QStringLiteral("127.0.0.1;touch ") + marker;
        QTest::newRow("substitution") << QStringLiteral("http://$(touch ") + marker + QStringLiteral(")");
        QTest::newRow("pipe") << QStringLiteral("127.0.0.1|touch ") + marker;
        QTest::newRow("option") << QStringLiteral("-f");
    }
    void rejectedPullDomainStartsNothing()
    {
        QFETCH(QString, pullDomain);
        setPullDomain(pullDomain);
        QPingServer probe;
        probe.StartThread();
        // The log names the rejected host after its scheme is removed.
        QVERIFY(waitForLog("nothing is pinged: " + QPingServer::hostFromPullDomain(pullDomain).toUtf8()));
        // Past the start delay, when a ping would have run.
        QTest::qWait(QPingServer::kStartDelayMs + 700);
        // No ping ran, and the injected command did not create the marker.
        QVERIFY(pingCalls().isEmpty());
        QVERIFY(!QFile::exists(programFile(QStringLiteral("x"))));
        probe.StopThread();
        QVERIFY(probe.wait(2000));
    }

    void stopEndsTheCurrentPing()
    {
        setPullDomain(QStringLiteral("127.0.0.1"));
        // The script sleeps 30 s after printing, so a ping is still running when StopThread is
        // called.
        writeProgramFile("ping-sleep.txt", "30");
        QPingServer probe;
        probe.StartThread();
        QTRY_VERIFY_WITH_TIMEOUT(!pingCalls().isEmpty(), 10000);
        QElapsedTimer stopping;
        stopping.start();
        probe.StopThread();
        QVERIFY(probe.wait(5000));
        // Stopping within 2 s shows the running ping was ended rather than waited out.
        QVERIFY(stopping.elapsed() < 2000);
        // No further ping started while stopping.
        QCOMPARE(pingCalls().size(), 1);

        // A second start asks the server again.
        m_server.clearRequests();
        QFile::remove(programFile(QStringLiteral("ping-sleep.txt")));
        probe.StartThread();
        QVERIFY(m_server.waitForRequest(kAddrPath));
        probe.StopThread();
        QVERIFY(probe.wait(5000));
    }

    // No pull domain in the reply: the probe waits without pinging until stopped.
    void noHostNoPing()
    {
        // A reply with a status but no data object, so there is no pull_domain.
        m_server.setRoute(SchoolRoute::json(kAddrPath, QJsonObject{{QStringLiteral("status_code"), 200}}));
        QPingServer probe;
        probe.StartThread();
        QVERIFY(m_server.waitForRequest(kAddrPath));
        // After the proof (the address was asked for): past the start delay,
        // when a ping would have run.
        QTest::qWait(QPingServer::kStartDelayMs + 700);
        QVERIFY(pingCalls().isEmpty());
        probe.StopThread();
        QVERIFY(probe.wait(2000));
    }

private:
    void setPullDomain(const QString &pullDomain)
    {
        // Replaces the route so that later configuration requests return this pull_domain under
        // data.
        m_server.setRoute(SchoolRoute::json(
            kAddrPath, QJsonObject{{QStringLiteral("status_code"), 200},
                                   {QStringLiteral("data"), QJsonObject{{QStringLiteral("pull_domain"), pullDomain}}}}));
    }

    static void writeProgramFile(const char *name, const QByteArray &content)
    {
        // Writes beside the test program, where the script reads it.
        QVERIFY(kavolo::test::writeFile(programFile(QString::fromLatin1(name)), content));
    }

    // The local HTTP server that answers the probe's configuration requests, shared by all rows.
    SchoolServer m_server;
};

QTEST_GUILESS_MAIN(TestPingServer)
#include "tst_pingserver.moc"
