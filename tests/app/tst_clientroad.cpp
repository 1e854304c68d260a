// The road runner on the real client (kavolo_testable): a run that can bring
// nothing more ends its waits at once and says why, whatever time the waits
// were given, instead of running into Qt's limit for the test function.
#include "clientroad.h"

#include <QTest>

using namespace kavolo::test;

namespace {

// Far beyond this test's own limit (QTEST_FUNCTION_TIMEOUT in CMakeLists.txt):
// a wait that ran its length would end only where the runner gives up for
// the test's time, and that shows.
constexpr int kLongWaitMs = 3600000;

enum class Stop { FailedStep, ClientEnded };

} // namespace

Q_DECLARE_METATYPE(Stop)

class TestClientRoad : public QObject
{
    Q_OBJECT

private slots:
    void waitsEndWithTheRun_data();
    void waitsEndWithTheRun();
};

void TestClientRoad::waitsEndWithTheRun_data()
{
    QTest::addColumn<Stop>("stop");
    QTest::addColumn<QString>("told");

    // A step that fails at once; the gate after it is never opened.
    QTest::newRow("failed step") << Stop::FailedStep << QStringLiteral(R"("ok":false,"op":"exists")");
    // The client goes while the probe waits at the gate.
    QTest::newRow("client ended") << Stop::ClientEnded << QStringLiteral("the client ended");
}

void TestClientRoad::waitsEndWithTheRun()
{
    QFETCH(Stop, stop);
    QFETCH(QString, told);

    ClientRoad road(kLongWaitMs);
    QVERIFY(road.prepare());
    QJsonArray steps{probe::waitWindow(QStringLiteral("zorv::QtLoginForm"))};
    if (stop == Stop::FailedStep)
        steps.append(probe::op(QStringLiteral("exists"), {{QStringLiteral("object"), QStringLiteral("noSuchChild")}}));
    steps.append(road.gate(QStringLiteral("never")));
    const int gateStep = steps.size() - 1;
    QVERIFY(road.start(steps));
    QVERIFY(road.stepOk(0));
    if (stop == Stop::ClientEnded) {
        endClient(road.client);
        QVERIFY(!road.stepDone(gateStep));
    }

    // What the steps were to bring never comes.
    QVERIFY(!road.waitDuringRun([] { return false; }, kLongWaitMs));
    QString failed;
    QVERIFY(!road.allStepsOk(steps, &failed));
    QVERIFY2(failed.contains(told), qPrintable(failed));
    QVERIFY2(road.runStopped().contains(told), qPrintable(road.runStopped()));
    if (stop == Stop::ClientEnded)
        QVERIFY2(failed.contains(QStringLiteral("never.gate")), qPrintable(failed));
    // Each wait ended with the run, not with the test's time.
    QVERIFY(!road.outOfTime());
}

QTEST_GUILESS_MAIN(TestClientRoad)
#include "tst_clientroad.moc"
