// The FFmpeg layer: stream parameters, picture and sound records, open
// errors, the end of the input, long audio frames and the safe opening rules.

#include "mediacore/core/mixlog.h"
#include "mediacore/saved/savedinternal.h"
#include "mediacore/saved/savedlayer.h"
#include "mediafixtures.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtTest>

using namespace kavolo::mediatest;

// Lets QFETCH carry Fixture values through the data columns.
Q_DECLARE_METATYPE(kavolo::mediatest::Fixture)

namespace {

// Context made on construction and freed on destruction, also when a failed QCOMPARE returns early
// from the test.
struct LayerGuard {
    saved_context *ctx = saved_create_context();
    ~LayerGuard() { saved_free_context(&ctx); }
};

// One packet record and two frame records; media_type is set on each frame record so the video and
// sound records stay apart while read loops route packets by type. All three are freed on
// destruction.
struct Records {
    saved_packet_record *pkt = saved_record_alloc_packet();
    saved_frame_record *video = saved_record_alloc_frame();
    saved_frame_record *audio = saved_record_alloc_frame();
    Records()
    {
        video->media_type = SAVED_MEDIA_VIDEO;
        audio->media_type = SAVED_MEDIA_AUDIO;
    }
    ~Records()
    {
        saved_record_free_packet(&pkt);
        saved_record_free_frame(&video);
        saved_record_free_frame(&audio);
    }
};

} // namespace

class TestMediaSaved : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void videoRecords_data();
    void videoRecords();
    void picturesKeepTheVideoGeometry_data();
    void picturesKeepTheVideoGeometry();
    void openResults_data();
    void openResults();
    void endOfInput();
    void longAudioFramesFitTheOutput();
    void inputOptions_data();
    void inputOptions();
    void localInputsReadFilesOnly_data();
    void localInputsReadFilesOnly();
    void httpsChecksCertificates();
    void failedOpensLeaveNothingOpen();
};

// The old log is removed first, so readLibraryLog sees only this run's lines in the working
// folder.
void TestMediaSaved::initTestCase()
{
    QFile::remove("mixplayer.log");
    mixlog_open();
}

void TestMediaSaved::cleanupTestCase()
{
    mixlog_close();
}

// hardwareAllowed false passes "disablehw" as the options string; true passes nullptr.
void TestMediaSaved::videoRecords_data()
{
    QTest::addColumn<Fixture>("clip");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("hardwareAllowed");
    // The pictures keep the video's own size, whatever its alignment.
    QTest::newRow("h264 320x240") << Fixture::H264Small << 320 << 240 << false;
    // Without a usable GPU the hardware set-up falls back to software.
    QTest::newRow("h264 320x240 hardware allowed") << Fixture::H264Small << 320 << 240 << true;
    QTest::newRow("mpeg4 320x240") << Fixture::Mpeg4Small << 320 << 240 << false;
    QTest::newRow("h264 1280x720") << Fixture::H264Hd << 1280 << 720 << false;
    QTest::newRow("h264 1920x1080") << Fixture::H264FullHd << 1920 << 1080 << false;
    QTest::newRow("h264 width 330") << Fixture::H264OddWidth << 330 << 240 << false;
    QTest::newRow("mpeg4 width 330") << Fixture::Mpeg4OddWidth << 330 << 240 << false;
}

// Reads packets, sends each to its decoder and takes at most one frame per packet; stops after
// three pictures and three sounds, 400 packets or the end of the input. A non-zero saved_get_frame
// just skips to the next packet.
void TestMediaSaved::videoRecords()
{
    QFETCH(Fixture, clip);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, hardwareAllowed);
    const QString path = fixture(clip);
    QVERIFY(!path.isEmpty());

    LayerGuard layer;
    QCOMPARE(saved_open(layer.ctx, path.toUtf8().constData(), hardwareAllowed ? nullptr : "disablehw", 0), 0);
    int w = 0, h = 0, fmt = -1;
    QCOMPARE(saved_get_video_params(layer.ctx, &w, &h, &fmt), 0);
    QCOMPARE(w, width);
    QCOMPARE(h, height);
    QCOMPARE(fmt, int(AV_PIX_FMT_YUV420P));

    Records rec;
    int pictures = 0, sounds = 0;
    for (int i = 0; i < 400 && (pictures < 3 || sounds < 3); ++i) {
        saved_record_clear_packet(rec.pkt);
        if (saved_read_packet(layer.ctx, rec.pkt) != 0)
            break;
        saved_frame_record *out = rec.pkt->media_type == SAVED_MEDIA_VIDEO ? rec.video : rec.audio;
        QCOMPARE(saved_send_packet(layer.ctx, rec.pkt), 0);
        if (saved_get_frame(layer.ctx, out) != 0)
            continue;
        if (out == rec.video) {
            ++pictures;
            QCOMPARE(out->width, width);
            QCOMPARE(out->height, height);
            QCOMPARE(out->format, int(AV_PIX_FMT_YUV420P));
            // Packed planes: luma rows of exactly the width, chroma rows of half.
            QCOMPARE(out->linesize[0], width);
            QCOMPARE(out->linesize[1], width / 2);
            QCOMPARE(out->linesize[2], width / 2);
            // E.g. 320x240: 76800 luma bytes plus two 19200-byte chroma planes is 115200.
            QCOMPARE(out->size, width * height * 3 / 2);
            QVERIFY(out->pts >= 0.0);
        } else {
            ++sounds;
            // Signed 16-bit stereo, four bytes per sample frame: 1024 samples make 4096 bytes.
            QCOMPARE(out->format, int(AV_SAMPLE_FMT_S16));
            QCOMPARE(out->channels, 2);
            QVERIFY(out->samples > 0);
            QCOMPARE(out->size, out->samples * 2 * 2);
        }
    }
    QVERIFY(pictures >= 3);
    QVERIFY(sounds >= 3);
}

void TestMediaSaved::picturesKeepTheVideoGeometry_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("hardwareAllowed");
    // Rows and columns where a picture stretched to the next multiple of 32
    // would have moved its bands.
    QTest::newRow("640x360") << QSize(640, 360) << 268 << 500 << false;
    QTest::newRow("640x360 hardware allowed") << QSize(640, 360) << 268 << 500 << true;
    // 854 is not a multiple of 32 (26 * 32 + 22), nor are 540 and 720; the bands sit near the
    // right and lower edges.
    QTest::newRow("854x480") << QSize(854, 480) << 356 << 640 << false;
    QTest::newRow("960x540") << QSize(960, 540) << 404 << 716 << false;
    QTest::newRow("1280x720") << QSize(1280, 720) << 536 << 956 << false;
    // Odd sides: the chroma planes round up.
    QTest::newRow("321x241") << QSize(321, 241) << 120 << 200 << false;
}

// For the first five pictures, checks the planes are packed at the clip's own size and the drawn
// bands lie exactly where they were drawn.
void TestMediaSaved::picturesKeepTheVideoGeometry()
{
    QFETCH(QSize, size);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(bool, hardwareAllowed);
    const QString path = lineClip(size, row, column);
    QVERIFY(!path.isEmpty());

    LayerGuard layer;
    QCOMPARE(saved_open(layer.ctx, path.toUtf8().constData(), hardwareAllowed ? nullptr : "disablehw", 0), 0);
    int w = 0, h = 0, fmt = -1;
    QCOMPARE(saved_get_video_params(layer.ctx, &w, &h, &fmt), 0);
    QCOMPARE(QSize(w, h), size);

    // Chroma sides round up: 321x241 gives 161x121, so 77361 luma bytes plus two 19481-byte chroma
    // planes, 116323 in all.
    const int chromaWidth = (size.width() + 1) / 2;
    const int chromaHeight = (size.height() + 1) / 2;
    const int lumaBytes = size.width() * size.height();
    const int chromaBytes = chromaWidth * chromaHeight;
    Records rec;
    int pictures = 0;
    for (int i = 0; i < 400 && pictures < 5; ++i) {
        saved_record_clear_packet(rec.pkt);
        if (saved_read_packet(layer.ctx, rec.pkt) != 0)
            break;
        if (rec.pkt->media_type != SAVED_MEDIA_VIDEO)
            continue;
        QCOMPARE(saved_send_packet(layer.ctx, rec.pkt), 0);
        const saved_frame_record *out = rec.video;
        if (saved_get_frame(layer.ctx, rec.video) != 0)
            continue;
        ++pictures;
        QCOMPARE(QSize(out->width, out->height), size);
        QCOMPARE(out->linesize[0], size.width());
        QCOMPARE(out->linesize[1], chromaWidth);
        QCOMPARE(out->linesize[2], chromaWidth);
        QCOMPARE(out->size, lumaBytes + 2 * chromaBytes);

        // The plane pointers assume Y, U and V lie back to back in out->data, as the size check
        // above requires.
        const uint8_t *y = out->data;
        const uint8_t *u = y + lumaBytes;
        const uint8_t *v = u + chromaBytes;
        const auto luma = [&](int x, int yy) { return int(y[yy * size.width() + x]); };
        const auto blue = [&](int x, int yy) { return int(u[yy * chromaWidth + x]); };
        const auto red = [&](int x, int yy) { return int(v[yy * chromaWidth + x]); };
        const QString where = QStringLiteral("picture %1").arg(pictures);
        // The red band, across the picture beside the white one: luma about
        // 81 inside and 16 (black) four rows above and below it.
        for (int x : {8, column / 2, size.width() - 9}) {
            // The band covers rows row to row + 3; rows row + 1 and row + 2 lie inside it, clear
            // of its blurred edges.
            for (int yy : {row + 1, row + 2})
                QVERIFY2(luma(x, yy) > 60 && luma(x, yy) < 110, qPrintable(where + QString(" red %1,%2").arg(x).arg(yy)));
            // row - 4 and row + 8 lie outside the band, on black.
            for (int yy : {row - 4, row + 8})
                QVERIFY2(luma(x, yy) < 40, qPrintable(where + QString(" black %1,%2").arg(x).arg(yy)));
            // The same rows in the chroma planes: red has a high V and a low U.
            const int cx = x / 2;
            // Chroma row row / 2 is the band's first chroma row: row 268 gives 134, and the band
            // covers chroma rows 134 and 135.
            QVERIFY2(red(cx, row / 2) > 200 && blue(cx, row / 2) < 110,
                     qPrintable(where + QString(" red chroma %1").arg(cx)));
            // row / 2 - 4 and row / 2 + 6 lie on black, where both chroma values sit near the
            // neutral 128.
            for (int cy : {row / 2 - 4, row / 2 + 6})
                QVERIFY2(qAbs(red(cx, cy) - 128) < 20 && qAbs(blue(cx, cy) - 128) < 20,
                         qPrintable(where + QString(" grey chroma %1,%2").arg(cx).arg(cy)));
        }
        // The white band, down the picture away from the red one.
        for (int yy : {8, row / 2, size.height() - 9}) {
            // Columns column + 1 and column + 2 are inside the 4-column band. Rows 8, row / 2 and
            // height - 9 stay clear of the red band: 640x360 with row 268 tests rows 8, 134 and
            // 351.
            QVERIFY2(luma(column + 1, yy) > 200 && luma(column + 2, yy) > 200,
                     qPrintable(where + QString(" white at %1").arg(yy)));
            // column - 4 and column + 8 lie outside the band, on black.
            for (int x : {column - 4, column + 8})
                QVERIFY2(luma(x, yy) < 40, qPrintable(where + QString(" black %1,%2").arg(x).arg(yy)));
        }
    }
    QVERIFY(pictures >= 5);
}

// Expected results: -1 and an error line for a missing file, -3 with warnings for both missing
// streams, 0 with one warning for sound only. fixture() runs here, so the clips are made before
// the rows run.
void TestMediaSaved::openResults_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("logLine");
    QTest::newRow("missing file") << (mediaDir() + "/does_not_exist.mp4") << -1
                                  << QByteArray("[E] ");
    QTest::newRow("no streams") << fixture(Fixture::NoStreams) << -3 << QByteArray("[W] ");
    QTest::newRow("audio only") << fixture(Fixture::AudioOnly) << 0 << QByteArray("[W] ");
}

void TestMediaSaved::openResults()
{
    QFETCH(QString, url);
    QFETCH(int, result);
    QFETCH(QByteArray, logLine);
    QVERIFY(!url.isEmpty());
    LayerGuard layer;
    QCOMPARE(saved_open(layer.ctx, url.toUtf8().constData(), "disablehw", 0), result);
    const QByteArray log = readLibraryLog();
    // Checks that the last log line holding each message carries the expected level tag, "[E] " or
    // "[W] ".
    if (result == -1) {
        QVERIFY(logLineHas(log, "open input error", logLine));
    } else {
        QVERIFY(logLineHas(log, "no video in media", logLine));
        if (result == -3)
            QVERIFY(logLineHas(log, "no audio in media", logLine));
    }
    // A sound-only open still succeeds; the video parameters then come back as 0x0 with format -1,
    // and the call itself returns 0.
    if (result == 0) {
        int w = -1, h = -1, fmt = 0;
        QCOMPARE(saved_get_video_params(layer.ctx, &w, &h, &fmt), 0);
        QCOMPARE(w, 0);
        QCOMPARE(h, 0);
        QCOMPARE(fmt, -1);
    }
}

// Reads packets without decoding until a read fails. A 1 s clip has 25 video packets plus its
// sound, so more than 25 are expected; the end is -5, logged as END OF FILE, and a second read
// returns -5 again.
void TestMediaSaved::endOfInput()
{
    const QString path = fixture(Fixture::Mpeg4Small);
    LayerGuard layer;
    QCOMPARE(saved_open(layer.ctx, path.toUtf8().constData(), "disablehw", 0), 0);
    Records rec;
    int result = 0;
    int packets = 0;
    while ((result = saved_read_packet(layer.ctx, rec.pkt)) == 0 && packets < 10000)
        ++packets;
    QVERIFY(packets > 25);
    QCOMPARE(result, -5);
    QVERIFY(readLibraryLog().contains("END OF FILE"));
    QCOMPARE(saved_read_packet(layer.ctx, rec.pkt), -5);

    double duration = 0;
    // The duration is reported in seconds and must be within 0.1 s of the clip's 1 s.
    QCOMPARE(saved_get_duration(layer.ctx, &duration), 0);
    QVERIFY(qAbs(duration - 1.0) < 0.1);
}

void TestMediaSaved::longAudioFramesFitTheOutput()
{
    // 16384 samples at 8000 Hz become about 90000 samples at 44100 Hz, far
    // more than the default output frame holds.
    const QString path = fixture(Fixture::LongAudioFrames);
    LayerGuard layer;
    QCOMPARE(saved_open(layer.ctx, path.toUtf8().constData(), nullptr, 0), 0);
    Records rec;
    qint64 samples = 0;
    int frames = 0;
    while (saved_read_packet(layer.ctx, rec.pkt) == 0) {
        // The clip holds sound only, so every packet must be audio.
        QCOMPARE(rec.pkt->media_type, int(SAVED_MEDIA_AUDIO));
        QCOMPARE(saved_send_packet(layer.ctx, rec.pkt), 0);
        if (saved_get_frame(layer.ctx, rec.audio) == 0) {
            ++frames;
            samples += rec.audio->samples;
            QCOMPARE(rec.audio->size, rec.audio->samples * 4);
            // The first frame must hold more than 20736 samples; later frames may be shorter.
            QVERIFY(rec.audio->samples > 20736 || frames > 1);
        }
    }
    // 4 s at 44100 Hz is 176400 samples; the check below wants more than 95 % of that, 167580.
    QVERIFY(frames >= 1);
    // Every input sample came out converted (the resampler keeps a few back).
    QVERIFY2(samples > 4 * 44100 * 95 / 100, QByteArray::number(samples).constData());
}

// Local paths, file: URLs and a concat of local paths get the whitelist "file"; network schemes
// get the network list, and only TLS schemes (https in any case, rtmps, tls) also get certificate
// checks.
void TestMediaSaved::inputOptions_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("whitelist");
    QTest::addColumn<bool>("verifies");
    const QString net = "http,https,tls,tcp,crypto,httpproxy,rtmp,rtmps";
    QTest::newRow("plain path") << "/srv/lesson.mp4" << "file" << false;
    QTest::newRow("file url") << "file:///srv/lesson.mp4" << "file" << false;
    QTest::newRow("concat is local") << "concat:/a.ts|/b.ts" << "file" << false;
    QTest::newRow("http") << "http://cdn.example/a.m3u8" << net << false;
    QTest::newRow("https") << "https://cdn.example/a.m3u8" << net << true;
    QTest::newRow("HTTPS upper case") << "HTTPS://cdn.example/a.flv" << net << true;
    QTest::newRow("rtmp") << "rtmp://live.example/app/stream" << net << false;
    QTest::newRow("rtmps") << "rtmps://live.example/app/stream" << net << true;
    QTest::newRow("tls") << "tls://live.example:443" << net << true;
}

// The options come back as an AVDictionary the caller frees with av_dict_free. With checks on,
// tls_verify is "1" and ca_file names a file that exists.
void TestMediaSaved::inputOptions()
{
    QFETCH(QString, url);
    QFETCH(QString, whitelist);
    QFETCH(bool, verifies);
    AVDictionary *opts = nullptr;
    QCOMPARE(saved_make_input_options(url.toUtf8().constData(), &opts), 0);
    const AVDictionaryEntry *wl = av_dict_get(opts, "protocol_whitelist", nullptr, 0);
    QVERIFY(wl);
    QCOMPARE(QString(wl->value), whitelist);
    const AVDictionaryEntry *verify = av_dict_get(opts, "tls_verify", nullptr, 0);
    const AVDictionaryEntry *ca = av_dict_get(opts, "ca_file", nullptr, 0);
    QCOMPARE(verify != nullptr, verifies);
    if (verifies) {
        QCOMPARE(QString(verify->value), QString("1"));
        QVERIFY(ca && QFile::exists(ca->value));
    }
    av_dict_free(&opts);
}

// Both rows wrap the local clip in an FFmpeg protocol other than file.
void TestMediaSaved::localInputsReadFilesOnly_data()
{
    QTest::addColumn<QString>("url");
    const QString clip = fixture(Fixture::Mpeg4Small);
    QTest::newRow("subfile") << ("subfile,,start,0,end,0,,:" + clip);
    QTest::newRow("concat") << ("concat:" + clip);
}

// FFmpeg with default options opens both URLs first, so the -1 from saved_open comes from the
// library's restrictions and not from a bad URL; a plain path and a "file:" URL to the same clip
// must still open.
void TestMediaSaved::localInputsReadFilesOnly()
{
    QFETCH(QString, url);
    // FFmpeg left to itself opens each of these.
    {
        AVFormatContext *fmt = nullptr;
        QCOMPARE(avformat_open_input(&fmt, url.toUtf8().constData(), nullptr, nullptr), 0);
        QCOMPARE(avformat_find_stream_info(fmt, nullptr) >= 0, true);
        avformat_close_input(&fmt);
    }
    LayerGuard layer;
    QCOMPARE(saved_open(layer.ctx, url.toUtf8().constData(), "disablehw", 0), -1);

    LayerGuard plain;
    QCOMPARE(saved_open(plain.ctx, fixture(Fixture::Mpeg4Small).toUtf8().constData(), "disablehw", 0), 0);
    LayerGuard fileUrl;
    QCOMPARE(saved_open(fileUrl.ctx, ("file:" + fixture(Fixture::Mpeg4Small)).toUtf8().constData(), "disablehw", 0), 0);
}

void TestMediaSaved::httpsChecksCertificates()
{
    // A local TLS server with a self-signed certificate serves the clip: the
    // library must refuse it, while FFmpeg without checks would play it.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString key = dir.filePath("key.pem");
    const QString cert = dir.filePath("cert.pem");
    QProcess req;
    req.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out",
                          cert, "-days", "1", "-subj", "/CN=127.0.0.1"});
    if (!req.waitForStarted(5000))
        QSKIP("openssl is not installed");
    QVERIFY(req.waitForFinished(30000));
    QCOMPARE(req.exitCode(), 0);
    QVERIFY(QFile::copy(fixture(Fixture::Mpeg4Small), dir.filePath("clip.mp4")));

    // A loopback port from the test support code; 0 means none was found.
    const quint16 port = kavolo::test::freeLoopbackPort();
    QVERIFY(port != 0);
    QProcess server;
    server.setWorkingDirectory(dir.path());
    // With -WWW, s_server serves files from its working folder over HTTPS, so clip.mp4 is
    // reachable at the URL below.
    server.start("openssl", {"s_server", "-accept", QString("127.0.0.1:%1").arg(port), "-cert", cert,
                             "-key", key, "-WWW", "-quiet"});
    QVERIFY(server.waitForStarted(5000));
    const QString url = QString("https://127.0.0.1:%1/clip.mp4").arg(port);

    // Wait for the server (polling, however long a loaded machine takes to start it) and show
    // that without checks the clip would open.
    bool unchecked = false;
    QElapsedTimer serverUp;
    serverUp.start();
    // Retries every 100 ms for up to 30 s, each time with certificate checks turned off, until
    // FFmpeg opens the clip.
    while (!unchecked && serverUp.elapsed() < 30000) {
        AVFormatContext *fmt = nullptr;
        AVDictionary *opts = nullptr;
        av_dict_set(&opts, "tls_verify", "0", 0);
        unchecked = avformat_open_input(&fmt, url.toUtf8().constData(), nullptr, &opts) == 0;
        av_dict_free(&opts);
        avformat_close_input(&fmt);
        if (!unchecked)
            QTest::qWait(100);
    }
    QVERIFY(unchecked);

    LayerGuard layer;
    // With its own options, saved_open must refuse the self-signed server and log "open input
    // error".
    QCOMPARE(saved_open(layer.ctx, url.toUtf8().constData(), "disablehw", 0), -1);
    QVERIFY(readLibraryLog().contains("open input error"));
    // The server runs until killed, so it is stopped explicitly.
    server.kill();
    server.waitForFinished(5000);
}

// Twenty rounds of three opens, two failing and one sound-only success, each followed by freeing
// the context, must leave the descriptor count unchanged; one descriptor leaked per open would
// show up at least twenty times.
void TestMediaSaved::failedOpensLeaveNothingOpen()
{
    const QByteArray noStreams = fixture(Fixture::NoStreams).toUtf8();
    const QByteArray missing = (mediaDir() + "/missing.mp4").toUtf8();
    const QByteArray audioOnly = fixture(Fixture::AudioOnly).toUtf8();
    // Warm up FFmpeg's one-time state before counting.
    {
        LayerGuard layer;
        saved_open(layer.ctx, audioOnly.constData(), nullptr, 0);
    }
    // Counted after the warm-up, so only descriptors left behind by the loop can change the
    // result.
    const int before = openFileCount();
    for (int i = 0; i < 20; ++i) {
        for (const QByteArray &url : {noStreams, missing, audioOnly}) {
            LayerGuard layer;
            saved_open(layer.ctx, url.constData(), nullptr, 0);
        }
    }
    QCOMPARE(openFileCount(), before);
}

QTEST_GUILESS_MAIN(TestMediaSaved)
#include "tst_mediasaved.moc"
