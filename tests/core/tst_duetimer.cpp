// The clock-measured wait: it ends when its clock says so, whenever the
// system timer wakes it.
#include "core/duetimer.h"
#include "timersdue.h"

#include <QSignalSpy>
#include <QTest>

using kavolo::test::runTimersDueWithin;
using zorv::DueTimer;

class TestDueTimer : public QObject
{
    Q_OBJECT
private slots:
    void endsOnItsClock();
    void restartAndStop();
    void systemClock();
};

void TestDueTimer::endsOnItsClock()
{
    qint64 now = 5000;
    DueTimer timer;
    timer.clockMs = [&now] { return now; };
    QSignalSpy fired(&timer, &DueTimer::timeout);
    timer.start(300);
    QCOMPARE(timer.interval(), 300);
    // The system timer has woken it (and more than once since), a millisecond short.
    now = 5299;
    QVERIFY(runTimersDueWithin(300));
    QCOMPARE(fired.count(), 0);
    QVERIFY(timer.isActive());
    now = 5300;
    QVERIFY(fired.wait(30000));
    QCOMPARE(fired.count(), 1);
    QVERIFY(!timer.isActive());
    // Single-shot: a clock far past its time brings no second end.
    now = 99000;
    QVERIFY(runTimersDueWithin(300));
    QCOMPARE(fired.count(), 1);
}

void TestDueTimer::restartAndStop()
{
    qint64 now = 0;
    DueTimer timer;
    timer.clockMs = [&now] { return now; };
    QSignalSpy fired(&timer, &DueTimer::timeout);
    timer.start(200);
    now = 150;
    // Measured from the new start, not the first.
    timer.start(200);
    now = 349;
    QVERIFY(runTimersDueWithin(200));
    QCOMPARE(fired.count(), 0);
    now = 350;
    QVERIFY(fired.wait(30000));
    QCOMPARE(fired.count(), 1);

    timer.start(100);
    timer.stop();
    now = 10000;
    QVERIFY(runTimersDueWithin(100));
    QCOMPARE(fired.count(), 1);
    QVERIFY(!timer.isActive());
}

void TestDueTimer::systemClock()
{
    DueTimer timer;
    QSignalSpy fired(&timer, &DueTimer::timeout);
    const qint64 started = timer.nowMs();
    timer.start(120);
    QVERIFY(fired.wait(30000));
    // On its own clock the wait is never short, whatever the system timer did.
    QVERIFY2(timer.nowMs() - started >= 120, qPrintable(QString::number(timer.nowMs() - started)));
}

QTEST_GUILESS_MAIN(TestDueTimer)
#include "tst_duetimer.moc"
