// The player facade: time labels, the position filter around a seek target
// and the relay of engine statuses, also when they come from another thread.

#include "include/proinclude/player/player.h"
#include "include/proinclude/player/qmixplayer.h"
#include "include/proinclude/player/qplayerbase.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

using zorv::Player;

// Each slot builds its own Player, so position filter state and spies never carry over between
// tests.
class TstPlayer : public QObject
{
    Q_OBJECT
private slots:
    void formatTime_data();
    void formatTime();
    void positionFilter_data();
    void positionFilter();
    void staleReportsAfterRestart();
    void statusRelay_data();
    void statusRelay();
    void enginesByKey();
};

void TstPlayer::formatTime_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<bool>("withHours");
    QTest::addColumn<QString>("text");
    // A negative time clamps to zero, both without and with hours.
    QTest::newRow("negative") << qint64(-5) << false << "00:00";
    QTest::newRow("just under a minute") << qint64(59999) << false << "00:59";
    // Without hours the minutes do not wrap: 6000000 ms is 100 minutes, shown as 100:00.
    QTest::newRow("100 minutes") << qint64(6000000) << false << "100:00";
    QTest::newRow("ten minutes and a second") << qint64(601000) << false << "10:01";
    QTest::newRow("one hour") << qint64(3600000) << true << "01:00:00";
    // 90000000 ms is 25 hours, and it shows as 01:00:00, so whole days are dropped from the hour
    // field.
    QTest::newRow("25 hours drop the day") << qint64(90000000) << true << "01:00:00";
    QTest::newRow("13:05:09") << qint64(47109000) << true << "13:05:09";
    QTest::newRow("negative with hours") << qint64(-1) << true << "00:00:00";
}

void TstPlayer::formatTime()
{
    QFETCH(qint64, ms);
    QFETCH(bool, withHours);
    QFETCH(QString, text);
    QCOMPARE(Player::formatTime(ms, withHours), text);
}

void TstPlayer::positionFilter_data()
{
    QTest::addColumn<bool>("ignore");
    QTest::addColumn<qint64>("target");
    QTest::addColumn<qint64>("report");
    QTest::addColumn<bool>("passes");
    // The window is strictly under 20000 ms either side of the target: 300000 ± 19999 passes and ±
    // 20000 is dropped.
    QTest::newRow("19999 after the target") << false << qint64(300000) << qint64(319999) << true;
    QTest::newRow("19999 before the target") << false << qint64(300000) << qint64(280001) << true;
    QTest::newRow("20000 after the target") << false << qint64(300000) << qint64(320000) << false;
    QTest::newRow("20000 before the target") << false << qint64(300000) << qint64(280000) << false;
    // With the ignore flag set, even a report exactly at the target is dropped.
    QTest::newRow("ignored even at the target") << true << qint64(300000) << qint64(300000) << false;
}

void TstPlayer::positionFilter()
{
    QFETCH(bool, ignore);
    QFETCH(qint64, target);
    QFETCH(qint64, report);
    QFETCH(bool, passes);

    Player player;
    QSignalSpy positions(&player, &Player::positionChanged);
    // The filter state is set directly: a seek to 300000 that has not yet been reached.
    player.m_ignorePosition = ignore;
    player.m_seekTarget = target;
    player.m_targetReached = 0;

    player.handlePositionChanged(report);
    QCOMPARE(positions.count(), passes ? 1 : 0);
    // A passing report also marks the target as reached.
    QCOMPARE(player.m_targetReached, passes ? 1 : 0);
    if (passes)
        QCOMPARE(positions.at(0).at(0).toLongLong(), report);

    // A dropped report keeps the wait; once the target is reached every report passes.
    player.m_ignorePosition = false;
    // 400000 is 100000 past the target. It passes only when the first report already set the
    // reached flag.
    player.handlePositionChanged(target + 100000);
    QCOMPARE(positions.count(), passes ? 2 : 0);
}

void TstPlayer::staleReportsAfterRestart()
{
    Player player;
    QSignalSpy positions(&player, &Player::positionChanged);
    // A fresh Player passes any position, so one signal is expected.
    player.handlePositionChanged(2000000);
    QCOMPARE(positions.count(), 1); // passing state at construction

    // InitPosAndRet re-arms the filter, so a report near the old position counts as stale.
    player.InitPosAndRet();
    player.handlePositionChanged(2100000);
    QCOMPARE(positions.count(), 1);
    // 15000 is near zero and passes. After that, a large position passes again.
    player.handlePositionChanged(15000);
    QCOMPARE(positions.count(), 2);
    QCOMPARE(positions.last().at(0).toLongLong(), 15000);
    player.handlePositionChanged(2100000);
    QCOMPARE(positions.count(), 3);
}

void TstPlayer::statusRelay_data()
{
    QTest::addColumn<bool>("fromOtherThread");
    QTest::newRow("GUI thread") << false;
    QTest::newRow("library thread") << true;
}

void TstPlayer::statusRelay()
{
    QFETCH(bool, fromOtherThread);
    Player player;
    // Engine key 1 is the QMixPlayer, so the static_cast matches the engine's real type.
    auto *engine = static_cast<zorv::QMixPlayer *>(player.engine(1));
    QVERIFY(engine);
    QSignalSpy statuses(&player, &Player::playerstatuschange);
    QSignalSpy stopped(&player, &Player::stopped);
    QSignalSpy started(&player, &Player::started);
    QSignalSpy buffing(&player, &Player::buffing);
    QSignalSpy opened(&player, &Player::opened);
    QSignalSpy running(&player, &Player::running);

    // Statuses -1 through 18 make 20 calls, so spy entry i holds status i - 1.
    const auto postAll = [engine] {
        for (int status = -1; status <= 18; ++status)
            zorv::qt_mix_status_call(engine, status);
    };
    if (fromOtherThread) {
        // The calls come from a plain QThread, so Player's signals arrive queued. QTRY_COMPARE
        // spins the event loop until all 20 are in.
        QThread *poster = QThread::create(postAll);
        poster->start();
        QVERIFY(poster->wait(5000));
        delete poster;
        QTRY_COMPARE(statuses.count(), 20);
    } else {
        postAll();
    }

    // In the GUI-thread row all 20 signals were emitted before postAll returned.
    QCOMPARE(statuses.count(), 20);
    for (int i = 0; i < 20; ++i)
        QCOMPARE(statuses.at(i).at(0).value<zorvPlayerStatus>(), static_cast<zorvPlayerStatus>(i - 1));
    // Of the 20 statuses, exactly one maps to stopped, one to started and two to buffing (with 0.0
    // and then 1.0). None map to opened or running.
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(started.count(), 1);
    QCOMPARE(buffing.count(), 2);
    QCOMPARE(buffing.at(0).at(0).toDouble(), 0.0);
    QCOMPARE(buffing.at(1).at(0).toDouble(), 1.0);
    QCOMPARE(opened.count(), 0);
    QCOMPARE(running.count(), 0);
    // The engine keeps the last status: 18 is neither playing nor stopped.
    QVERIFY(!engine->isPlaying());
    // Status 18 was the last one posted, and it leaves both isPlaying and isStopped false.
    QVERIFY(!engine->isStopped());
}

void TstPlayer::enginesByKey()
{
    QObject view;
    // The Player gets view as its parent so that ownership of the engines can be checked against
    // view.
    auto *player = new Player(&view);
    zorv::QPlayerBase *second = player->engine(0);
    zorv::QPlayerBase *mix = player->engine(1);
    QVERIFY(second && mix);
    QVERIFY(qobject_cast<zorv::QMixPlayer *>(mix->qobject()));
    QCOMPARE(mix->widget(), static_cast<QWidget *>(static_cast<zorv::QMixPlayer *>(mix->qobject())));
    // Engine 0's object is parented to the view rather than to the Player.
    QCOMPARE(second->qobject()->parent(), &view);
    QCOMPARE(player->m_curPlayer, nullptr);
    // Without a current engine the calls only log.
    QString url = "file:///nothing.mp4";
    // m_curPlayer is null, so these calls reach no engine and must not crash.
    player->play(url);
    player->pauseOrResume();
    player->stop();

    // The QPointer nulls itself when the object is destroyed. Deleting the Player must take engine
    // 0's object with it, even though its parent is view.
    QPointer<QObject> secondObject = second->qobject();
    delete player;
    QVERIFY(secondObject.isNull());
}

// A QApplication is needed because the mix engine is a QWidget.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TstPlayer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_player.moc"
