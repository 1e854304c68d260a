// The widget-free rules of the replay frames: stream choice, quality
// fallback, resume decision, play-record lookup, forum address and the names
// under which effect resources are stored.
#include "context/servercontext.h"
#include "playback/replaylogic.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTest>

using namespace zorv;
using namespace zorv::ReplayLogic;

namespace {

// Builds one stream entry as the server would list it; the length stays text here, and the tests
// below read it back as a number of seconds (50 becomes 50.0).
QPlayUrl entry(const QString &url, const QString &definition, const QString &duration = QStringLiteral("120"))
{
    QPlayUrl stream;
    stream.play_url = url;
    stream.definition = definition;
    stream.duration = duration;
    return stream;
}

// Builds a play record whose three position slots carry kinds 0, 1 and 2 in turn; only the slot
// whose kind equals `kind` holds `position`. For example, record(7, 12, 1, 3000) leaves 3000 in
// slot 1 and zero in slots 0 and 2.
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

// Each slot that has a `_data` partner runs once per row added there, reading its columns through
// QFETCH.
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
    void reopen_data();
    void reopen();
    void speeds_data();
    void speeds();
    void layoutSizes_data();
    void layoutSizes();
    void videoWidth_data();
    void videoWidth();
    void markers_data();
    void markers();
    void markerTip();
    void popupPlace();
    void noteAndReview();
    void tagTexts_data();
    void tagTexts();
    void pictureUrls_data();
    void pictureUrls();
};

// Qualities run from 0 to 3 and also index `urls` in the stream tests. These rows show that case
// is ignored, that the l-prefixed spellings map like their plain forms, that "od" and "normal"
// both give 3, and that anything else, including the empty string, gives -1.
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
    // selectStream reads one protocol's list out of the map. It is given a pointer so it can be
    // called with no map at all, as the last checks do.
    StreamChoice rtmp = selectStream(PlayProtocolRtmp, &streams);
    QVERIFY(rtmp.qualities.isEmpty());
    QCOMPARE(rtmp.duration, 50.0);
    QCOMPARE(rtmp.format, -1);

    // mp4 comes before m3u8 and offers SD.
    StreamChoice chosen = selectPlayStreams(streams);
    QCOMPARE(chosen.format, int(PlayProtocolMp4));
    QCOMPARE(chosen.qualities, QVector<int>{1});
    QCOMPARE(chosen.urls[1], QStringLiteral("http://p/sd"));
    QCOMPARE(chosen.duration, 70.0);

    // Without mp4 the m3u8 list wins; a doubled definition keeps the later
    // address and is listed twice.
    streams.remove(PlayProtocolMp4);
    chosen = selectPlayStreams(streams);
    QCOMPARE(chosen.format, int(PlayProtocolM3u8));
    // "HD" and "hd" both map to 2, so 2 appears twice. The later entry's address overwrites
    // urls[2], and the length 95 is also the later entry's.
    QCOMPARE(chosen.qualities, (QVector<int>{2, 2}));
    QCOMPARE(chosen.urls[2], QStringLiteral("http://m/hd2"));
    QCOMPARE(chosen.duration, 95.0);

    // An absent protocol gives no qualities, a null map gives a length of 0, and an empty map
    // leaves no format (-1).
    QVERIFY(selectStream(PlayProtocolFlv, &streams).qualities.isEmpty());
    QCOMPARE(selectStream(PlayProtocolFlv, nullptr).duration, 0.0);
    QCOMPARE(selectPlayStreams(QPlayUrlMap()).format, -1);
}

void TstReplayLogic::fallback_data()
{
    // A saved quality that is offered is kept. Otherwise each row takes the highest quality
    // offered: source falls to 1 on {0, 1}, and LD rises to 3 on {2, 3}. With nothing offered, the
    // saved value comes back unchanged.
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

void TstReplayLogic::resume_data()
{
    // The position is in milliseconds and the length in seconds. A position resumes only if it
    // lies more than one second before the end. At 120 s the cut is 119000, so 118999 passes and
    // 119000 fails; at 120.5 s the cut is 119500, so 119499 passes. A length of 0 never resumes.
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
    // The QFETCH local `resumable` hides the function of the same name, so the call needs the
    // namespace.
    QCOMPARE(ReplayLogic::resumable(position, duration), resumable);
}

void TstReplayLogic::playRecords()
{
    // Two records share course 7 and lesson 12. The lookup must return the first one, by address
    // into the vector, and must return null when either id differs.
    const QVector<LastPlayInfoSt> records{record(7, 11, 0, 1000), record(7, 12, 0, 2000), record(7, 12, 1, 3000)};
    const LastPlayInfoSt *found = findPlayRecord(records, 7, 12);
    QVERIFY(found);
    QCOMPARE(found, &records[1]);
    QVERIFY(!findPlayRecord(records, 8, 12));
    QVERIFY(!findPlayRecord(records, 7, 13));

    bool has = false;
    // `has` reports whether a slot of the asked kind exists at all, separate from the value, since
    // a stored position can itself be 0.
    QCOMPARE(savedPosition(records[2], 1, &has), qint64(3000));
    QVERIFY(has);
    // `odd` copies the first record, whose slot 0 holds kind 0 at 1000. Slot 2 is then relabelled
    // to kind 0 at 99, so two slots claim kind 0 and the first in slot order wins.
    LastPlayInfoSt odd = records[0];
    odd.replayPositions[2].kind = 0;
    odd.replayPositions[2].position = 99;
    QCOMPARE(savedPosition(odd, 0, &has), qint64(1000));
    odd.replayPositions[0].kind = 5;
    // Once slot 0 is relabelled to kind 5, slot 2 is the only kind-0 slot, so 99 comes back. No
    // slot carries kind 2 any more, so kind 2 gives 0 with `has` false.
    QCOMPARE(savedPosition(odd, 0, &has), qint64(99));
    QCOMPARE(savedPosition(odd, 2, &has), qint64(0));
    QVERIFY(!has);
}

void TstReplayLogic::forumAddress_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("forum");
    QTest::addColumn<QString>("prefix");
    // The address is host + forum + a separator + zotimerv=<seconds since the epoch>. The
    // separator is "&" when the forum part already has a query and "?" otherwise, and empty inputs
    // still get the bare "?zotimerv=".
    QTest::newRow("plain") << "http://127.0.0.1:5" << "/watch-video/dt/" << "http://127.0.0.1:5/watch-video/dt/?zotimerv=";
    QTest::newRow("with query") << "http://h" << "/f?a=1" << "http://h/f?a=1&zotimerv=";
    QTest::newRow("missing keys") << "" << "" << "?zotimerv=";
}

void TstReplayLogic::forumAddress()
{
    QFETCH(QString, host);
    QFETCH(QString, forum);
    QFETCH(QString, prefix);
    // The stamp is taken between two clock reads, so a second ticking over during the call cannot
    // fail the test. A tail that does not parse becomes 0, which falls below `before` and fails.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const QString address = ReplayLogic::forumAddress(host, forum);
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    QVERIFY2(address.startsWith(prefix), qPrintable(address));
    const qint64 stamp = address.mid(prefix.size()).toLongLong();
    QVERIFY(stamp >= before && stamp <= after);
}

void TstReplayLogic::effectNames_data()
{
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("nameOk");
    QTest::addColumn<QString>("extension");
    // A name passes with letters, digits, underscores and hyphens up to 64 characters. It fails
    // when empty, at 65 characters, or with a dot or a slash. The extension comes from the last
    // path segment only, ignoring the query. A dot in a folder, a nine-letter suffix or a
    // percent-escape yields an empty extension.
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

void TstReplayLogic::variantChoice_data()
{
    QTest::addColumn<QString>("teachType");
    QTest::addColumn<bool>("primary");
    // Only the exact text "2" counts as the primary class; no trimming is done, so "2 " does not.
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

void TstReplayLogic::reopen_data()
{
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<qint64>("reopen");
    // Both values are in milliseconds. A position 30 s or less from the end moves back 30 s:
    // 290000 of 300000 becomes 260000, and 270000 becomes 240000. The result never goes below 0,
    // as the 20 s clip shows, and an unknown length also gives 0.
    QTest::newRow("middle") << qint64(20000) << qint64(300000) << qint64(20000);
    QTest::newRow("near the end") << qint64(290000) << qint64(300000) << qint64(260000);
    QTest::newRow("exactly 30 s before") << qint64(270000) << qint64(300000) << qint64(240000);
    QTest::newRow("duration unknown") << qint64(5000) << qint64(0) << qint64(0);
    QTest::newRow("short clip") << qint64(10000) << qint64(20000) << qint64(0);
}

void TstReplayLogic::reopen()
{
    QFETCH(qint64, position);
    QFETCH(qint64, duration);
    QFETCH(qint64, reopen);
    QCOMPARE(ReplayLogic::reopenPosition(position, duration), reopen);
}

void TstReplayLogic::speeds_data()
{
    QTest::addColumn<double>("speed");
    QTest::addColumn<bool>("primary");
    QTest::addColumn<double>("marked");
    QTest::addColumn<double>("context");
    // markedSpeed snaps to the speeds that class's menu offers, going to 1.0 when the speed is not
    // offered. The ordinary menu here has 1.5 and 2.0 but neither 0.8 nor 1.2, with 3.0 clamped to
    // 2.0. The primary menu has 0.8 and 1.2. contextSpeed only caps at 2.0 and ignores the class.
    QTest::newRow("ordinary 1.5") << 1.5 << false << 1.5 << 1.5;
    QTest::newRow("ordinary 0.8 counts as 1.0") << 0.8 << false << 1.0 << 0.8;
    QTest::newRow("ordinary 3.0 counts as 2.0") << 3.0 << false << 2.0 << 2.0;
    QTest::newRow("ordinary 1.2 not offered") << 1.2 << false << 1.0 << 1.2;
    QTest::newRow("primary 1.2") << 1.2 << true << 1.2 << 1.2;
    QTest::newRow("primary 0.8") << 0.8 << true << 0.8 << 0.8;
    QTest::newRow("primary 1.7 not offered") << 1.7 << true << 1.0 << 1.7;
}

void TstReplayLogic::speeds()
{
    QFETCH(double, speed);
    QFETCH(bool, primary);
    QFETCH(double, marked);
    QFETCH(double, context);
    QCOMPARE(ReplayLogic::markedSpeed(speed, primary), marked);
    QCOMPARE(ReplayLogic::contextSpeed(speed), context);
}

void TstReplayLogic::layoutSizes_data()
{
    // The strip is the height divided by 18, truncated: 600 gives 33 and 665 gives 36. The radius
    // is half the strip, truncated: 33 gives 16. The video area is 177 at heights up to 720 and
    // 266 at 1080.
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("area");
    QTest::addColumn<int>("strip");
    QTest::addColumn<QString>("radius");
    QTest::newRow("600") << 600 << 177 << 33 << "border-radius:16px;";
    QTest::newRow("665 raised") << 665 << 177 << 36 << "border-radius:18px;";
    QTest::newRow("720") << 720 << 177 << 40 << "border-radius:20px;";
    QTest::newRow("1080") << 1080 << 266 << 60 << "border-radius:30px;";
    QTest::newRow("540") << 540 << 177 << 30 << "border-radius:15px;";
}

void TstReplayLogic::layoutSizes()
{
    QFETCH(int, height);
    QFETCH(int, area);
    QFETCH(int, strip);
    QFETCH(QString, radius);
    QCOMPARE(ReplayLogic::videoAreaHeight(height), area);
    QCOMPARE(ReplayLogic::notificationHeight(height), strip);
    QVERIFY(ReplayLogic::notificationStyle(height).endsWith(radius));
    QVERIFY(ReplayLogic::notificationStyle(height).startsWith(
        QStringLiteral("max-width:348px;max-height:60px;background:rgba(254,177,15,1);opacity:1;")));
    QCOMPARE(ReplayLogic::rightColumnWidth(1040), 240);
    QCOMPARE(ReplayLogic::rightColumnWidth(1300), 300);
}

void TstReplayLogic::videoWidth_data()
{
    QTest::addColumn<int>("teachMode");
    QTest::addColumn<int>("replayType");
    QTest::addColumn<bool>("column");
    QTest::addColumn<bool>("primary");
    QTest::addColumn<int>("width");
    // Only teach mode 1 with replay type 0 and the column shown narrows the video: 1000 becomes
    // 815, or 823 for the primary class. Every other row keeps the full 1000.
    QTest::newRow("lecture beside the column") << 1 << 0 << true << false << 815;
    QTest::newRow("primary beside the column") << 1 << 0 << true << true << 823;
    QTest::newRow("column hidden") << 1 << 0 << false << false << 1000;
    QTest::newRow("tutoring video") << 1 << 1 << true << false << 1000;
    QTest::newRow("teach mode 2") << 2 << 0 << true << false << 1000;
}

void TstReplayLogic::videoWidth()
{
    QFETCH(int, teachMode);
    QFETCH(int, replayType);
    QFETCH(bool, column);
    QFETCH(bool, primary);
    QFETCH(int, width);
    QCOMPARE(ReplayLogic::videoWidth(1000, teachMode, replayType, column, primary), width);
}

void TstReplayLogic::markers_data()
{
    QTest::addColumn<int>("slider");
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<qint64>("at");
    QTest::addColumn<int>("flag");
    QTest::addColumn<int>("x");
    // x is trunc(slider × at / duration) plus half the flag width. For example, 400 × 0.5 + 5
    // gives 205, and trunc(333 / 6) + 4 gives 59. A length of zero or less gives -1.
    QTest::newRow("half way") << 400 << qint64(60000) << qint64(30000) << 10 << 205;
    QTest::newRow("start, no flag picture") << 400 << qint64(60000) << qint64(0) << 0 << 0;
    QTest::newRow("truncated") << 333 << qint64(60000) << qint64(10000) << 9 << 59;
    QTest::newRow("duration unknown") << 400 << qint64(0) << qint64(30000) << 10 << -1;
    QTest::newRow("negative duration") << 400 << qint64(-5) << qint64(30000) << 10 << -1;
}

void TstReplayLogic::markers()
{
    QFETCH(int, slider);
    QFETCH(qint64, duration);
    QFETCH(qint64, at);
    QFETCH(int, flag);
    QFETCH(int, x);
    QCOMPARE(ReplayLogic::markerX(slider, duration, at, flag), x);
}

void TstReplayLogic::markerTip()
{
    ReplayLogic::MarkerTipGeometry g;
    g.sliderX = 50;
    g.sliderWidth = 410;
    g.sliderHeight = 20;
    g.sliderMinimum = 0;
    g.sliderMaximum = 60000;
    g.flagWidth = 10;
    g.frameBottom = 719;
    g.playButtonHeight = 40;
    g.controlBarHeight = 60;
    g.picture = QSize(100, 50);
    // Ordinary: x = trunc(400 x 0.5) + 5 + 5 + 50, y = 719 - 10 - 20 - 40.
    QCOMPARE(ReplayLogic::markerTipRect(g, 30000, false), QRect(QPoint(260, 649), QPoint(360, 699)));
    // Primary: x = trunc(395 x 0.5) + 5 + 21 + 50, y = 719 - 60 - 50.
    QCOMPARE(ReplayLogic::markerTipRect(g, 30000, true), QRect(QPoint(273, 609), QPoint(373, 659)));
    // An empty range (nothing opened yet) gives no picture.
    g.sliderMaximum = 0;
    QVERIFY(ReplayLogic::markerTipRect(g, 30000, false).isNull());
}

void TstReplayLogic::popupPlace()
{
    const QRect button(300, 10, 60, 40);
    const QRect popup(0, 100, 80, 150);
    const QRect quality(400, 12, 70, 30);
    const QRect play(10, 5, 50, 50);
    // x1 = 300 - |60 - 80| / 2 + 16 = 306; y2 = 756 - 50 + (50 - 30) / 2 = 716.
    QCOMPARE(ReplayLogic::popupRect(button, popup, quality, play, 756, false), QRect(QPoint(306, 516), QPoint(386, 716)));
    QCOMPARE(ReplayLogic::popupRect(button, popup, quality, play, 756, true), QRect(QPoint(306, 100), QPoint(386, 716)));
}

void TstReplayLogic::noteAndReview()
{
    // The snapshot keeps the full width only for teach mode 1 with type 0, and otherwise loses 244
    // px. Snapshot times round milliseconds to the nearest second. The watched percent is a whole
    // number and is 0 for a length of zero or less.
    QCOMPARE(ReplayLogic::snapshotWidth(1280, 1, 0), 1280);
    QCOMPARE(ReplayLogic::snapshotWidth(1280, 2, 0), 1036);
    QCOMPARE(ReplayLogic::snapshotWidth(1280, 1, 1), 1036);
    QCOMPARE(ReplayLogic::snapshotTime(12500), 13);
    QCOMPARE(ReplayLogic::snapshotTime(12400), 12);
    QCOMPARE(ReplayLogic::snapshotTime(0), 0);
    QCOMPARE(ReplayLogic::watchedPercent(81000, 100000), 81);
    QCOMPARE(ReplayLogic::watchedPercent(80000, 100000), 80);
    QCOMPARE(ReplayLogic::watchedPercent(81000, 0), 0);
    QCOMPARE(ReplayLogic::watchedPercent(81000, -1), 0);
    // With the flag set, no count is due. Without it, 5, 9 and 42 are due while 3 is not.
    QVERIFY(ReplayLogic::heartbeatDue(5, false));
    QVERIFY(!ReplayLogic::heartbeatDue(5, true));
    QVERIFY(!ReplayLogic::heartbeatDue(3, false));
    QVERIFY(ReplayLogic::heartbeatDue(9, false));
    QVERIFY(ReplayLogic::heartbeatDue(42, false));
}

void TstReplayLogic::tagTexts_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("time");
    // A tag keeps up to ten characters. Longer text keeps nine and adds "...". Times are mm:ss and
    // minutes do not roll over into hours, so 6000 s gives 100:00.
    QTest::newRow("ten characters") << "一二三四五六七八九十" << "一二三四五六七八九十" << 65 << "01:05";
    QTest::newRow("eleven characters") << "一二三四五六七八九十壹" << "一二三四五六七八九..." << 6000 << "100:00";
    QTest::newRow("empty") << "" << "" << 0 << "00:00";
}

void TstReplayLogic::tagTexts()
{
    QFETCH(QString, content);
    QFETCH(QString, text);
    QFETCH(int, seconds);
    QFETCH(QString, time);
    QCOMPARE(ReplayLogic::tagText(content), text);
    QCOMPARE(ReplayLogic::tagTime(seconds), time);
}

void TstReplayLogic::pictureUrls_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("taken");
    // Only http or https addresses, in any letter case, that name a host are taken. A file, ftp or
    // relative address, or an http address with no host, is refused.
    QTest::newRow("http") << "http://127.0.0.1:8000/a.png" << true;
    QTest::newRow("https") << "HTTPS://cdn.example.invalid/a.png" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("no host") << "http:///a.png" << false;
    QTest::newRow("relative") << "a.png" << false;
    QTest::newRow("ftp") << "ftp://host/a.png" << false;
}

void TstReplayLogic::pictureUrls()
{
    QFETCH(QString, url);
    QFETCH(bool, taken);
    QCOMPARE(ReplayLogic::isPictureUrl(url), taken);
}

// Runs the tests under a QCoreApplication, so no widget or display is needed.
QTEST_GUILESS_MAIN(TstReplayLogic)
#include "tst_replaylogic.moc"
