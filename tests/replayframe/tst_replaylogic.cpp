// The widget-free rules of the replay frames: stream choice, quality
// fallback, resume decision, play-record lookup, forum address and the names
// under which effect resources are stored.
#include "replaylogic.h"
#include "servercontext.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTest>

using namespace zorv;
using namespace zorv::ReplayLogic;

namespace {

// Builds one stream entry. The duration is kept as text, and selectStream turns it into a number,
// so "50" is read back as 50.0.
QPlayUrl entry(const QString &url, const QString &definition, const QString &duration = QStringLiteral("120"))
{
    QPlayUrl stream;
    stream.play_url = url;
    stream.definition = definition;
    stream.duration = duration;
    return stream;
}

// Builds a record with three position slots, each tagged with its index as its kind. Only the slot
// whose kind equals `kind` holds `position`; the others hold 0.
LastPlayInfoSt record(int courseId, int lessonId, int kind, qint64 position)
{
    LastPlayInfoSt info;
    info.courseId = courseId;
    info.lessonId = lessonId;
    info.videoKind = kind;
    for (int i = 0; i < 3; ++i)
        info.replayPositions[i] = ReplayPositionSt{i == kind ? position : 0, i};
    return info;
}

} // namespace

class TstReplayLogic : public QObject
{
    Q_OBJECT
private slots:
    void definitions_data();
    void definitions();
    void streamChoice();
    void fallback_data();
    void fallback();
    void resume_data();
    void resume();
    void playRecords();
    void forumAddress_data();
    void forumAddress();
    void effectNames_data();
    void effectNames();
    void variantChoice_data();
    void variantChoice();
};

// The rows expect case-insensitive matching: ld/lld give 0, sd/lsd give 1, hd/lhd give 2,
// od/normal give 3. Any other text, including empty, gives -1.
void TstReplayLogic::definitions_data()
{
    QTest::addColumn<QString>("definition");
    QTest::addColumn<int>("quality");
    QTest::newRow("ld") << "ld" << 0;
    QTest::newRow("LLD") << "LLD" << 0;
    QTest::newRow("Sd") << "Sd" << 1;
    QTest::newRow("lsd") << "lsd" << 1;
    QTest::newRow("HD") << "HD" << 2;
    QTest::newRow("lhd") << "lhd" << 2;
    QTest::newRow("od") << "od" << 3;
    QTest::newRow("normal") << "normal" << 3;
    QTest::newRow("unknown") << "4K" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TstReplayLogic::definitions()
{
    QFETCH(QString, definition);
    QFETCH(int, quality);
    QCOMPARE(qualityOfDefinition(definition), quality);
}

void TstReplayLogic::streamChoice()
{
    // rtmp names no known quality: its length is read, its addresses skipped.
    QPlayUrlMap streams;
    streams.insert(PlayProtocolRtmp, {entry("rtmp://a", "4K", "50")});
    streams.insert(PlayProtocolM3u8, {entry("http://m/hd1", "HD", "90"), entry("http://m/hd2", "hd", "95")});
    streams.insert(PlayProtocolMp4, {entry("http://p/sd", "SD", "70")});
    StreamChoice rtmp = selectStream(PlayProtocolRtmp, &streams);
    QVERIFY(rtmp.qualities.isEmpty());
    // The length is read even though no quality is recognised, and format stays -1 because no
    // entry names a known definition.
    QCOMPARE(rtmp.duration, 50.0);
    QCOMPARE(rtmp.format, -1);

    // mp4 comes before m3u8 and offers SD.
    StreamChoice chosen = selectPlayStreams(streams);
    QCOMPARE(chosen.format, int(PlayProtocolMp4));
    // urls is indexed by quality number, so SD's address sits at urls[1].
    QCOMPARE(chosen.qualities, QVector<int>{1});
    QCOMPARE(chosen.urls[1], QStringLiteral("http://p/sd"));
    QCOMPARE(chosen.duration, 70.0);

    // Without mp4 the m3u8 list wins; a doubled definition keeps the later
    // address and is listed twice.
    streams.remove(PlayProtocolMp4);
    chosen = selectPlayStreams(streams);
    QCOMPARE(chosen.format, int(PlayProtocolM3u8));
    // Both "HD" and "hd" map to quality 2. The later entry overwrites urls[2], and the duration
    // also comes from it (95).
    QCOMPARE(chosen.qualities, (QVector<int>{2, 2}));
    QCOMPARE(chosen.urls[2], QStringLiteral("http://m/hd2"));
    QCOMPARE(chosen.duration, 95.0);

    // The map has no flv list, so nothing is chosen. A null map gives a zero duration, and an
    // empty map leaves format at -1.
    QVERIFY(selectStream(PlayProtocolFlv, &streams).qualities.isEmpty());
    QCOMPARE(selectStream(PlayProtocolFlv, nullptr).duration, 0.0);
    QCOMPARE(selectPlayStreams(QPlayUrlMap()).format, -1);
}

// The rows keep a saved quality that is offered. When it is not offered, they expect the highest
// offered one: {0,1} gives 1 and {2,3} gives 3. With nothing offered, the saved value comes back
// unchanged.
void TstReplayLogic::fallback_data()
{
    QTest::addColumn<int>("saved");
    QTest::addColumn<QVector<int>>("offered");
    QTest::addColumn<int>("result");
    QTest::newRow("offered") << 2 << QVector<int>{0, 2} << 2;
    QTest::newRow("source on SD only") << 3 << QVector<int>{1} << 1;
    QTest::newRow("source on LD and SD") << 3 << QVector<int>{0, 1} << 1;
    QTest::newRow("LD on HD and source") << 0 << QVector<int>{2, 3} << 3;
    QTest::newRow("nothing offered") << 3 << QVector<int>{} << 3;
}

void TstReplayLogic::fallback()
{
    QFETCH(int, saved);
    QFETCH(QVector<int>, offered);
    QFETCH(int, result);
    QCOMPARE(fallbackQuality(saved, offered), result);
}

// Position is in milliseconds and duration in seconds. The rows place the limit one second before
// the end: at 120.0 s the limit is 119000, so 118999 resumes and 119000 does not. At 120.5 s the
// limit is 119500, so 119499 resumes. A zero length never resumes.
void TstReplayLogic::resume_data()
{
    QTest::addColumn<qint64>("position");
    QTest::addColumn<double>("duration");
    QTest::addColumn<bool>("resumable");
    QTest::newRow("middle") << qint64(61000) << 120.0 << true;
    QTest::newRow("just before the limit") << qint64(118999) << 120.0 << true;
    QTest::newRow("at the limit") << qint64(119000) << 120.0 << false;
    QTest::newRow("beyond") << qint64(500000) << 120.0 << false;
    QTest::newRow("fractional length") << qint64(119499) << 120.5 << true;
    QTest::newRow("unknown length") << qint64(0) << 0.0 << false;
}

void TstReplayLogic::resume()
{
    QFETCH(qint64, position);
    QFETCH(double, duration);
    QFETCH(bool, resumable);
    QCOMPARE(ReplayLogic::resumable(position, duration), resumable);
}

void TstReplayLogic::playRecords()
{
    // Two records share course 7 and lesson 12. The lookup must return a pointer to the first one
    // (records[1]), not a copy, and null when the course or lesson differs.
    const QVector<LastPlayInfoSt> records{record(7, 11, 0, 1000), record(7, 12, 0, 2000), record(7, 12, 1, 3000)};
    const LastPlayInfoSt *found = findPlayRecord(records, 7, 12);
    QVERIFY(found);
    QCOMPARE(found, &records[1]);
    QVERIFY(!findPlayRecord(records, 8, 12));
    QVERIFY(!findPlayRecord(records, 7, 13));

    bool has = false;
    QCOMPARE(savedPosition(records[2], 1, &has), qint64(3000));
    QVERIFY(has);
    // savedPosition looks a slot up by its kind tag, not by its index. Slot 0 (kind 0) gives 1000.
    // Once slot 0 is retagged 5, slot 2 (now tagged 0) gives 99. No slot carries kind 2, so the
    // result is 0 and `has` is false.
    LastPlayInfoSt odd = records[0];
    odd.replayPositions[2].kind = 0;
    odd.replayPositions[2].position = 99;
    QCOMPARE(savedPosition(odd, 0, &has), qint64(1000));
    odd.replayPositions[0].kind = 5;
    QCOMPARE(savedPosition(odd, 0, &has), qint64(99));
    QCOMPARE(savedPosition(odd, 2, &has), qint64(0));
    QVERIFY(!has);
}

// The expected prefix is host plus forum path, then "?" or, if the path already has a query, "&",
// then "zotimerv=". The current epoch seconds follow it.
void TstReplayLogic::forumAddress_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("forum");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("plain") << "http://127.0.0.1:5" << "/watch-video/dt/" << "http://127.0.0.1:5/watch-video/dt/?zotimerv=";
    QTest::newRow("with query") << "http://h" << "/f?a=1" << "http://h/f?a=1&zotimerv=";
    QTest::newRow("missing keys") << "" << "" << "?zotimerv=";
}

void TstReplayLogic::forumAddress()
{
    QFETCH(QString, host);
    QFETCH(QString, forum);
    QFETCH(QString, prefix);
    // Reading the clock before and after the call brackets the stamp, so the check holds even if a
    // second passes during the call.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const QString address = ReplayLogic::forumAddress(host, forum);
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    QVERIFY2(address.startsWith(prefix), qPrintable(address));
    const qint64 stamp = address.mid(prefix.size()).toLongLong();
    QVERIFY(stamp >= before && stamp <= after);
}

// The rows accept names of letters, digits, "_" and "-" up to 64 characters. They reject empty
// names, 65 characters, dots and slashes. The extension comes from the URL path's last segment,
// ignoring the query. It is empty when only a folder has a dot, or when the suffix is nine
// characters long or percent-escaped.
void TstReplayLogic::effectNames_data()
{
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("nameOk");
    QTest::addColumn<QString>("extension");
    QTest::newRow("plain") << "star_1-a" << "http://h/e/star.gif" << true << "gif";
    QTest::newRow("query") << "a" << "http://h/e/s.mp3?x=1.exe" << true << "mp3";
    QTest::newRow("parent") << "../x" << "http://h/e/s.gif" << false << "gif";
    QTest::newRow("slash") << "a/b" << "http://h/e/s.gif" << false << "gif";
    QTest::newRow("empty") << "" << "http://h/e/s.gif" << false << "gif";
    QTest::newRow("64 characters") << QString(64, QLatin1Char('a')) << "http://h/e/s.gif" << true << "gif";
    QTest::newRow("65 characters") << QString(65, QLatin1Char('a')) << "http://h/e/s.gif" << false << "gif";
    QTest::newRow("dot name") << "a.b" << "http://h/e/s.gif" << false << "gif";
    QTest::newRow("dot in folder") << "a" << "http://h/e.d/file" << true << "";
    QTest::newRow("long extension") << "a" << "http://h/e/s.abcdefghi" << true << "";
    QTest::newRow("odd extension") << "a" << "http://h/e/s.g%2Fif" << true << "";
}

void TstReplayLogic::effectNames()
{
    QFETCH(QString, uuid);
    QFETCH(QString, url);
    QFETCH(bool, nameOk);
    QFETCH(QString, extension);
    QCOMPARE(isSafeEffectName(uuid), nameOk);
    QCOMPARE(effectExtension(url), extension);
}

// Only the exact text "2" counts: no trimming, so "2 " is false.
void TstReplayLogic::variantChoice_data()
{
    QTest::addColumn<QString>("teachType");
    QTest::addColumn<bool>("primary");
    QTest::newRow("2") << "2" << true;
    QTest::newRow("1") << "1" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("2 and a space") << "2 " << false;
}

void TstReplayLogic::variantChoice()
{
    QFETCH(QString, teachType);
    QFETCH(bool, primary);
    QCOMPARE(isPrimaryClass(teachType), primary);
}

// Runs without a GUI application, since none of the functions here use widgets.
QTEST_GUILESS_MAIN(TstReplayLogic)
#include "tst_replaylogic.moc"
