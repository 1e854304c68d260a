/*
 * Tests the replay timeline's logic without a network or widgets. It covers reading a timeline
 * reply into markers, choosing which markers fire as the play position moves, and whether a scan
 * pauses the player in each variant, plus the page messages and the rate names. Replies are built
 * as JSON by small helpers and passed to HandleTimeLineData; checkPlayBackEvents is then called
 * with positions in milliseconds. Each scan returns a Firing holding the markers fired in it and a
 * single pause decision. The jump flag and resetPlayBackFlags decide whether later scans can fire
 * a marker again.
 */
#include "core/logging.h"
#include "playback/replaytimeline.h"
#include "playback/replaytypes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using zorv::ReplayTimeline;
using Variant = zorv::ReplayTimeline::Variant;

namespace {

// One timeline entry. The milliseconds and the id are strings, so the tests can pass non-numeric
// values and very large ids through them.
QJsonObject item(int type, const QString &ms, const QString &id)
{
    return QJsonObject{{QStringLiteral("event_type"), type},
                       {QStringLiteral("video_millisecond"), ms},
                       {QStringLiteral("event_object_id"), id}};
}

// A whole reply wrapped around the items. A status other than 200 is one of the cases
// HandleTimeLineData rejects.
QString reply(const QJsonArray &items, int status = 200)
{
    const QJsonObject object{{QStringLiteral("status_code"), status},
                             {QStringLiteral("message"), QStringLiteral("ok")},
                             {QStringLiteral("data"), items}};
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// "type:ms" entries, ids numbered from 1 in list order.
QString timeLine(const QStringList &markers)
{
    QJsonArray items;
    int id = 1;
    for (const QString &marker : markers) {
        const QStringList parts = marker.split(QLatin1Char(':'));
        // For "1:5000" this adds event type 1 at 5000 ms with id 1; the next marker gets id 2.
        items.append(item(parts.at(0).toInt(), parts.at(1), QString::number(id++)));
    }
    return reply(items);
}

// The fired ids joined by commas, or "" when nothing fired, so each scan compares with one string
// in the table.
QString firedIds(const ReplayTimeline::Firing &firing)
{
    QStringList ids;
    for (const PlayBackStc &marker : firing.markers)
        ids << QString::number(marker.eventObjectId);
    return ids.join(QLatin1Char(','));
}

} // namespace

class TestReplayTimeline : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void readsMarkers();
    void failedReplyKeepsList_data();
    void failedReplyKeepsList();

    void trigger_data();
    void trigger();
    void secondInSinglePrecision_data();
    void secondInSinglePrecision();

    void pauseRule_data();
    void pauseRule();
    void severalPausingMarkersPauseOnce_data();
    void severalPausingMarkersPauseOnce();

    void pageMessages();
    void rateNames_data();
    void rateNames();
};

void TestReplayTimeline::initTestCase()
{
    zorv::initLogging();
}

void TestReplayTimeline::readsMarkers()
{
    ReplayTimeline line;
    const QJsonArray items{item(0, QStringLiteral("1000"), QStringLiteral("10")),
                           item(1, QStringLiteral("30000"), QStringLiteral("7")),
                           item(6, QStringLiteral("2000"), QStringLiteral("11")),
                           item(3, QStringLiteral("abc"), QStringLiteral("9007199254740993"))};
    // Types 0 and 6 are dropped, so two of the four items remain, in reply order. A non-numeric
    // millisecond value reads as 0.
    QVERIFY(line.HandleTimeLineData(reply(items)));

    const QVector<PlayBackStc> &markers = line.markers();
    QCOMPARE(markers.size(), 2);
    QCOMPARE(markers.at(0).eventType, 1);
    QCOMPARE(markers.at(0).videoMillisecond, qint64(30000));
    QCOMPARE(markers.at(0).eventObjectId, qint64(7));
    QCOMPARE(markers.at(1).eventType, 3);
    QCOMPARE(markers.at(1).videoMillisecond, qint64(0));
    // Ids beyond double precision stay exact.
    QCOMPARE(markers.at(1).eventObjectId, qint64(9007199254740993LL));
    // Every new marker starts unfired, at x -100, with a null rect.
    for (const PlayBackStc &marker : markers) {
        QCOMPARE(marker.markerX, -100);
        QCOMPARE(marker.fired, false);
        QVERIFY(marker.imageRect.isNull());
        QCOMPARE(marker.imageRect, QRect(QPoint(0, 0), QPoint(-1, -1)));
    }
}

// Five rejected replies. Each one leaves the previous list and its fired flags as they were.
void TestReplayTimeline::failedReplyKeepsList_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("status 400") << reply({item(2, QStringLiteral("1000"), QStringLiteral("5"))}, 400);
    QTest::newRow("thread's Error") << QStringLiteral("Error");
    QTest::newRow("cut JSON") << QStringLiteral("{");
    QTest::newRow("empty") << QString();
    QTest::newRow("network failure body")
        << QStringLiteral("{\"status_code\": 400,\"message\": \"网络异常\",\"data\" : \"网络异常\"}");
}

void TestReplayTimeline::failedReplyKeepsList()
{
    QFETCH(QString, text);
    ReplayTimeline line;
    QVERIFY(line.HandleTimeLineData(timeLine({QStringLiteral("1:5000"), QStringLiteral("4:8000")})));
    // 5100 ms lies in second 5, so the marker at 5000 ms fires before the bad reply arrives.
    line.checkPlayBackEvents(5100);

    QVERIFY(!line.HandleTimeLineData(text));
    QCOMPARE(line.markers().size(), 2);
    QCOMPARE(line.markers().at(0).fired, true);
    QCOMPARE(line.markers().at(1).videoMillisecond, qint64(8000));

    // A later good reply replaces the whole list, fired flags included.
    QVERIFY(line.HandleTimeLineData(timeLine({QStringLiteral("5:5000")})));
    QCOMPARE(line.markers().size(), 1);
    QCOMPARE(line.markers().at(0).eventType, 5);
    QCOMPARE(line.markers().at(0).fired, false);
    // The new marker also gets id 1, and it fires at 5500 because the whole list was replaced,
    // unfired flag included.
    QCOMPARE(firedIds(line.checkPlayBackEvents(5500)), QStringLiteral("1"));
}

void TestReplayTimeline::trigger_data()
{
    QTest::addColumn<QStringList>("markers");
    // Steps: a position in ms, "jump" (the jump flag) or "reset" (resetPlayBackFlags).
    QTest::addColumn<QStringList>("steps");
    // Per position step, the ids that fired ("" for none).
    QTest::addColumn<QStringList>("fired");

    // 4990 lies in second 4 and fires nothing; 5100 fires; 5600 and 5999 fall in the same second
    // but the marker has already fired.
    QTest::newRow("fires once, in its second")
        << QStringList{QStringLiteral("1:5000")} << QStringList{"4990", "5100", "5600", "5999"}
        << QStringList{"", "1", "", ""};
    // The markers at 5900 and 5000 (ids 1 and 2) share second 5 and fire together at 5500; the
    // marker at 6000 fires at 6000.
    QTest::newRow("markers of one second fire together, in list order")
        << QStringList{QStringLiteral("3:5900"), QStringLiteral("1:5000"), QStringLiteral("2:6000")}
        << QStringList{"5500", "6000"} << QStringList{"1,2", "3"};
    // 6010 lies in second 6, so the 5000 ms marker is passed over. A later update at 5010 falls in
    // its second and fires it.
    QTest::newRow("a skipped second fires only when an update falls in it")
        << QStringList{QStringLiteral("1:5000")} << QStringList{"4990", "6010", "5010"}
        << QStringList{"", "", "1"};
    QTest::newRow("after a jump the first scan fires nothing")
        << QStringList{QStringLiteral("1:5000")} << QStringList{"jump", "5100", "5200"}
        << QStringList{"", "1"};
    QTest::newRow("positions 0 and -1 keep the jump flag")
        << QStringList{QStringLiteral("1:5000")} << QStringList{"jump", "0", "-1", "5100", "5200"}
        << QStringList{"", "", "", "1"};
    // Fired lists are 5100, 3000, 4000, 5000 in that order. The reset clears the fired flag, 3000
    // takes the jump flag down, and 5000 fires the marker again.
    QTest::newRow("a seek back fires the marker again")
        << QStringList{QStringLiteral("1:5000")} << QStringList{"5100", "jump", "reset", "3000", "4000", "5000"}
        << QStringList{"1", "", "", "1"};
    QTest::newRow("going back without a reset fires nothing again")
        << QStringList{QStringLiteral("1:5000")} << QStringList{"5100", "3000", "5100"}
        << QStringList{"1", "", ""};
    // Position 0 fires nothing. At 1 ms, which is second 0, both markers fire; 999 is the same
    // second and they have already fired.
    QTest::newRow("a marker at 0 fires on the first positive position")
        << QStringList{QStringLiteral("1:0"), QStringLiteral("2:900")} << QStringList{"0", "1", "999"}
        << QStringList{"", "1,2", ""};
}

void TestReplayTimeline::trigger()
{
    QFETCH(QStringList, markers);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, fired);

    ReplayTimeline line;
    // Only position steps add an entry to got, so fired lists one entry per position.
    QVERIFY(line.HandleTimeLineData(timeLine(markers)));
    QStringList got;
    for (const QString &step : steps) {
        if (step == QLatin1String("jump")) {
            line.setJumpFlag();
        } else if (step == QLatin1String("reset")) {
            line.resetPlayBackFlags();
        } else {
            const qint64 position = step.toLongLong();
            const bool flagBefore = line.jumpFlag();
            got << firedIds(line.checkPlayBackEvents(position));
            // Only a positive position takes the jump flag down.
            QCOMPARE(line.jumpFlag(), position <= 0 && flagBefore);
        }
    }
    QCOMPARE(got, fired);
}

// secondOf works in single precision, so it equals ms / 1000 only while the value of ms fits a
// float exactly.
void TestReplayTimeline::secondInSinglePrecision_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<int>("second");
    QTest::newRow("just below a second") << qint64(4999) << 4;
    QTest::newRow("a whole second") << qint64(5000) << 5;
    // 16776999 lies below 2^24 (16777216), so it is exact and gives 16776.
    QTest::newRow("below 2^24 equals ms / 1000") << qint64(16776999) << 16776;
    // Above 2^24 ms the float rounds to even: 16778999 becomes 16779000.
    QTest::newRow("above 2^24 the float rounds") << qint64(16778999) << 16779;
}

void TestReplayTimeline::secondInSinglePrecision()
{
    QFETCH(qint64, ms);
    QFETCH(int, second);
    QCOMPARE(ReplayTimeline::secondOf(ms), second);
}

// Whether each event type pauses the player in the ordinary and in the primary-class variant. Only
// the answer sheet differs between them, and an effect pauses in neither.
void TestReplayTimeline::pauseRule_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("ordinary");
    QTest::addColumn<bool>("primary");
    QTest::newRow("red packet") << 1 << true << true;
    QTest::newRow("answer sheet") << 2 << true << false;
    QTest::newRow("lesson test") << 3 << true << true;
    QTest::newRow("effect") << 4 << false << false;
    QTest::newRow("H5 courseware") << 5 << true << true;
}

void TestReplayTimeline::pauseRule()
{
    QFETCH(int, type);
    QFETCH(bool, ordinary);
    QFETCH(bool, primary);
    QCOMPARE(ReplayTimeline::pausesPlayer(type, Variant::Ordinary), ordinary);
    QCOMPARE(ReplayTimeline::pausesPlayer(type, Variant::PrimaryClass), primary);

    // The same through a scan of each variant.
    for (const Variant variant : {Variant::Ordinary, Variant::PrimaryClass}) {
        ReplayTimeline line(variant);
        QVERIFY(line.HandleTimeLineData(timeLine({QStringLiteral("%1:7000").arg(type)})));
        // 7300 lies in the marker's second 7, so the marker fires in this scan.
        const ReplayTimeline::Firing firing = line.checkPlayBackEvents(7300);
        QCOMPARE(firing.markers.size(), 1);
        QCOMPARE(firing.pause, variant == Variant::Ordinary ? ordinary : primary);
    }
}

void TestReplayTimeline::severalPausingMarkersPauseOnce_data()
{
    QTest::addColumn<int>("variant");
    QTest::addColumn<QStringList>("markers");
    QTest::addColumn<bool>("pause");
    QTest::newRow("red packet and answer sheet")
        << int(Variant::Ordinary) << QStringList{"1:5000", "2:5500"} << true;
    QTest::newRow("three pausing events")
        << int(Variant::Ordinary) << QStringList{"1:5000", "3:5100", "5:5200"} << true;
    // Neither marker pauses in the primary-class variant, so the scan does not pause.
    QTest::newRow("effect and primary answer sheet")
        << int(Variant::PrimaryClass) << QStringList{"4:5000", "2:5500"} << false;
    // The answer sheet does not pause in the primary-class variant, but the lesson test does, and
    // one pausing marker is enough.
    QTest::newRow("primary answer sheet and lesson test")
        << int(Variant::PrimaryClass) << QStringList{"2:5000", "3:5500"} << true;
}

void TestReplayTimeline::severalPausingMarkersPauseOnce()
{
    QFETCH(int, variant);
    QFETCH(QStringList, markers);
    QFETCH(bool, pause);
    ReplayTimeline line(static_cast<Variant>(variant));
    QVERIFY(line.HandleTimeLineData(timeLine(markers)));
    // 5800 lies in second 5, where every marker of each row lies, so all of them fire in this one
    // scan.
    const ReplayTimeline::Firing firing = line.checkPlayBackEvents(5800);
    QCOMPARE(firing.markers.size(), markers.size());
    // One decision for the scan: the player's pause toggles, so a second
    // toggle would resume the video.
    QCOMPARE(firing.pause, pause);
}

void TestReplayTimeline::pageMessages()
{
    // playTimeMessage returns an empty string when the millisecond position equals the last one
    // sent. Otherwise it records the position and returns JSON with the whole second.
    ReplayTimeline line;
    QCOMPARE(line.lastPlayTimeSent(), qint64(0));
    // 0 before anything else was sent equals the last sent.
    QCOMPARE(line.playTimeMessage(0), QString());
    QCOMPARE(line.playTimeMessage(5999), QStringLiteral("{\"oper\":\"play-time\",\"time\":5}"));
    QCOMPARE(line.playTimeMessage(5999), QString());
    // Same second, other milliseconds: sent again.
    QCOMPARE(line.playTimeMessage(5000), QStringLiteral("{\"oper\":\"play-time\",\"time\":5}"));
    QCOMPARE(line.playTimeMessage(0), QStringLiteral("{\"oper\":\"play-time\",\"time\":0}"));
    // Sending 0 recorded 0 as the last position sent.
    QCOMPARE(line.lastPlayTimeSent(), qint64(0));
    // 7261000 ms gives second 7261.
    QCOMPARE(line.playTimeMessage(7261000), QStringLiteral("{\"oper\":\"play-time\",\"time\":7261}"));

    for (int i = 0; i < 2; ++i)
        QCOMPARE(ReplayTimeline::playSeekMessage(0), QStringLiteral("{\"oper\":\"play-seek\",\"time\":0}"));
    QCOMPARE(ReplayTimeline::playSeekMessage(125999), QStringLiteral("{\"oper\":\"play-seek\",\"time\":125}"));
}

void TestReplayTimeline::rateNames_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<QString>("name");
    // Named rates are 0 to 3; -1 and 4 give an empty string.
    QTest::newRow("0") << 0 << QStringLiteral("流畅");
    QTest::newRow("1") << 1 << QStringLiteral("标清");
    QTest::newRow("2") << 2 << QStringLiteral("高清");
    QTest::newRow("3") << 3 << QStringLiteral("原画");
    QTest::newRow("-1") << -1 << QString();
    QTest::newRow("4") << 4 << QString();
}

void TestReplayTimeline::rateNames()
{
    QFETCH(int, rate);
    QFETCH(QString, name);
    QCOMPARE(zorv::videoRateName(rate), name);
}

// No widgets are needed, so the test runs on a core application.
QTEST_GUILESS_MAIN(TestReplayTimeline)
#include "tst_replaytimeline.moc"
