/*
 * Tests QMoiveEx, a holder of a QMovie that can report SigHalf and SigFinished and bind the movie
 * to a QLabel, and QSoundEx. initTestCase generates GIF and WAV fixtures with ffmpeg into a
 * fixtures directory beside the test binary, so ffmpeg must be on PATH, and each later test reads
 * those paths from the members. The movie tests reach into m_movie and m_scaledSize directly,
 * speed playback up and, after the last expected signal, let the timers due within a short window
 * run so a movie still running would have shown an extra frame or report.
 */
#include <QtTest>

#include <QDateTime>
#include <QLabel>
#include <QMovie>
#include <QProcess>
#include <QRegularExpression>

#include "common/qmoiveex.h"
#include "common/qsoundex.h"
#include "timersdue.h"

namespace {

// Wiped and recreated in initTestCase, so each run starts from freshly generated files.
QString fixtureDir()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("fixtures"));
}

bool runFfmpeg(const QStringList &arguments)
{
    // -y overwrites existing outputs and -v error keeps ffmpeg quiet; a timeout after 60 seconds,
    // a crash or a non-zero exit all count as failure.
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error")} +
                     arguments);
    if (!ffmpeg.waitForFinished(60000))
        return false;
    return ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

// A GIF of `frames` different frames; `loop` 0 repeats for ever, -1 plays once.
QString makeGif(const QString &name, int frames, const QString &size, int loop)
{
    // An empty string signals failure; initTestCase checks each result for emptiness.
    const QString path = QDir(fixtureDir()).filePath(name);
    // The lavfi testsrc source at 10 frames a second draws a different picture per frame;
    // -frames:v caps the count and -loop sets the GIF loop count.
    const bool ok = runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                               QStringLiteral("testsrc=size=%1:rate=10").arg(size),
                               QStringLiteral("-frames:v"), QString::number(frames),
                               QStringLiteral("-loop"), QString::number(loop), path});
    return ok ? path : QString();
}

// What the movie holder reported, with the frame the movie stood on.
struct Report
{
    // "half" or "finished", paired with currentFrameNumber at the moment the signal arrived.
    QString signal;
    int frame;
    bool operator==(const Report &other) const
    {
        return signal == other.signal && frame == other.frame;
    }
};

// Found by argument-dependent lookup when a comparison of reports fails.
char *toString(const Report &report)
{
    // Failure messages then read like finished@2.
    return QTest::toString(QStringLiteral("%1@%2").arg(report.signal).arg(report.frame));
}

QStringList g_debugLines;
QtMessageHandler g_previousHandler = nullptr;

// Only debug messages are recorded; every message still goes on to the handler that was installed
// before.
void captureDebug(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtDebugMsg)
        g_debugLines.append(message);
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

} // namespace


// Needed so QList<Report> can be a QTest data column.
Q_DECLARE_METATYPE(QList<Report>)

class TestQMoiveEx : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void endWatchSignals_data();
    void endWatchSignals();
    void withoutEndWatchOnlyTheMovieEnds();
    void scaledSizeAppliedOnFile();
    void showInLabelScalesToLabelWidth();
    void missingFiles();
    void destroyedWhileRunning();

    void soundSourceNeedsAnExistingFile();
    void soundPlaysQuietlyWithoutDevice();

private:
    QString m_gif1;
    QString m_gif3;
    QString m_gif10;
    QString m_gifOnce3;
    QString m_gifWide;
    QString m_wav;
};

void TestQMoiveEx::initTestCase()
{
    QDir(fixtureDir()).removeRecursively();
    QVERIFY(QDir().mkpath(fixtureDir()));
    m_gif1 = makeGif(QStringLiteral("one.gif"), 1, QStringLiteral("64x48"), 0);
    m_gif3 = makeGif(QStringLiteral("three.gif"), 3, QStringLiteral("64x48"), 0);
    m_gif10 = makeGif(QStringLiteral("ten.gif"), 10, QStringLiteral("64x48"), 0);
    m_gifOnce3 = makeGif(QStringLiteral("three-once.gif"), 3, QStringLiteral("64x48"), -1);
    m_gifWide = makeGif(QStringLiteral("wide.gif"), 2, QStringLiteral("400x200"), 0);
    QVERIFY(!m_gif1.isEmpty() && !m_gif3.isEmpty() && !m_gif10.isEmpty());
    QVERIFY(!m_gifOnce3.isEmpty() && !m_gifWide.isEmpty());

    m_wav = QDir(fixtureDir()).filePath(QStringLiteral("beep.wav"));
    QVERIFY(runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                       QStringLiteral("sine=frequency=440:duration=0.3"), m_wav}));
}

void TestQMoiveEx::endWatchSignals_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("frames");
    QTest::addColumn<QList<Report>>("expected");

    // The rows expect half on frame 4 of 10 and frame 0 of 3, none for a single frame, and
    // finished on the last frame, frames - 1.
    QTest::newRow("1 frame") << QStringLiteral("one.gif") << 1
                             << QList<Report>{{QStringLiteral("finished"), 0}};
    QTest::newRow("3 frames") << QStringLiteral("three.gif") << 3
                              << QList<Report>{{QStringLiteral("half"), 0},
                                               {QStringLiteral("finished"), 2}};
    QTest::newRow("10 frames") << QStringLiteral("ten.gif") << 10
                               << QList<Report>{{QStringLiteral("half"), 4},
                                                {QStringLiteral("finished"), 9}};
}

void TestQMoiveEx::endWatchSignals()
{
    QFETCH(QString, file);
    QFETCH(int, frames);
    QFETCH(QList<Report>, expected);

    // With true the holder watches the movie's end, emitting SigHalf and stopping it even though
    // these files loop for ever.
    QMoiveEx holder(nullptr, true);
    QVERIFY(holder.setMovieFile(QDir(fixtureDir()).filePath(file)));
    QCOMPARE(holder.m_movie->frameCount(), frames);

    QList<Report> reports;
    connect(&holder, &QMoiveEx::SigHalf, this, [&] {
        reports.append({QStringLiteral("half"), holder.m_movie->currentFrameNumber()});
    });
    connect(&holder, &QMoiveEx::SigFinished, this, [&] {
        reports.append({QStringLiteral("finished"), holder.m_movie->currentFrameNumber()});
    });

    // 500 percent speed plays frames five times faster to keep the test short.
    holder.m_movie->setSpeed(500);
    holder.m_movie->start();
    QTRY_VERIFY_WITH_TIMEOUT(!reports.isEmpty() && reports.last().signal == QLatin1String("finished"),
                             20000);
    // The movie stays on its last frame and nothing more is reported, though
    // the file itself loops for ever.
    QCOMPARE(holder.m_movie->state(), QMovie::NotRunning);
    // Frames a movie left running would have shown by now.
    QVERIFY(kavolo::test::runTimersDueWithin(300));
    QCOMPARE(reports, expected);
    QCOMPARE(holder.m_movie->state(), QMovie::NotRunning);
    QCOMPARE(holder.m_movie->currentFrameNumber(), frames - 1);
}

void TestQMoiveEx::withoutEndWatchOnlyTheMovieEnds()
{
    // With false only the movie's own end counts, so the once-playing file gives one SigFinished
    // and no SigHalf.
    QMoiveEx holder(nullptr, false);
    QVERIFY(holder.setMovieFile(m_gifOnce3));
    QSignalSpy finished(&holder, &QMoiveEx::SigFinished);
    QSignalSpy half(&holder, &QMoiveEx::SigHalf);
    holder.m_movie->setSpeed(500);
    holder.m_movie->start();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QCOMPARE(holder.m_movie->state(), QMovie::NotRunning);
    // Frames a movie left running would have shown by now.
    QVERIFY(kavolo::test::runTimersDueWithin(200));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(half.count(), 0);
    QCOMPARE(holder.m_movie->state(), QMovie::NotRunning);
}

void TestQMoiveEx::scaledSizeAppliedOnFile()
{
    QMoiveEx holder;
    // The default (-1, -1) leaves the movie at its file's size, 64 by 48.
    QCOMPARE(holder.m_scaledSize, QSize(-1, -1));
    QVERIFY(holder.setMovieFile(m_gif3));
    QVERIFY(holder.m_movie->jumpToFrame(0));
    QCOMPARE(holder.m_movie->currentPixmap().size(), QSize(64, 48));

    // Set before setMovieFile, since the scaled size is applied when a file is loaded.
    holder.m_scaledSize = QSize(120, 90);
    QVERIFY(holder.setMovieFile(m_gif10));
    QCOMPARE(holder.m_movie->scaledSize(), QSize(120, 90));
    QVERIFY(holder.m_movie->jumpToFrame(0));
    QCOMPARE(holder.m_movie->currentPixmap().size(), QSize(120, 90));
}

void TestQMoiveEx::showInLabelScalesToLabelWidth()
{
    QLabel label;
    label.resize(300, 40);
    QMoiveEx holder;
    QVERIFY(holder.setMovieFile(m_gif3));

    // The label is 300 wide and the file 400 by 200, so height is 300 * 200 / 400 = 150;
    // m_scaledSize is untouched and the movie is not started.
    holder.showInLabel(&label, m_gifWide);
    QCOMPARE(holder.m_movie->scaledSize(), QSize(300, 150));
    QCOMPARE(holder.m_scaledSize, QSize(-1, -1));
    QCOMPARE(label.movie(), holder.m_movie);
    QCOMPARE(holder.m_movie->state(), QMovie::NotRunning);

    // An empty name takes the movie's own file (64 x 48).
    holder.showInLabel(&label, QString());
    // 300 * 48 / 64 = 225, keeping the 64 by 48 file's aspect.
    QCOMPARE(holder.m_movie->scaledSize(), QSize(300, 225));
    QVERIFY(holder.m_movie->jumpToFrame(0));
    QCOMPARE(holder.m_movie->currentPixmap().size(), QSize(300, 225));

    // A file that is not a picture keeps the size but still binds the label.
    const QString notPicture = QDir(fixtureDir()).filePath(QStringLiteral("not-a-picture.gif"));
    QFile bogus(notPicture);
    QVERIFY(bogus.open(QIODevice::WriteOnly));
    bogus.write("GIF? no");
    bogus.close();
    QLabel other;
    other.resize(50, 50);
    // The unreadable file leaves the previous 300 by 225 scaling, yet the label is still given the
    // movie.
    holder.showInLabel(&other, notPicture);
    QCOMPARE(holder.m_movie->scaledSize(), QSize(300, 225));
    QCOMPARE(other.movie(), holder.m_movie);
}

void TestQMoiveEx::missingFiles()
{
    QMoiveEx holder(nullptr, true);
    QVERIFY(holder.setMovieFile(m_gif3));
    // An empty or missing name returns false and keeps the file loaded before.
    QVERIFY(!holder.setMovieFile(QString()));
    QVERIFY(!holder.setMovieFile(QDir(fixtureDir()).filePath(QStringLiteral("missing.gif"))));
    QCOMPARE(holder.m_movie->fileName(), m_gif3);
    const QSize unscaled = holder.m_movie->scaledSize();

    // A null label changes nothing, not even the scaled size.
    holder.showInLabel(nullptr, m_gifWide);
    QCOMPARE(holder.m_movie->scaledSize(), unscaled);

    QLabel label;
    label.resize(100, 100);
    holder.showInLabel(&label, QDir(fixtureDir()).filePath(QStringLiteral("missing.gif")));
    QCOMPARE(holder.m_movie->scaledSize(), unscaled);
    QCOMPARE(label.movie(), holder.m_movie);
}

void TestQMoiveEx::destroyedWhileRunning()
{
    QLabel label;
    label.resize(64, 48);
    // On the heap so it can be deleted while the movie plays.
    auto holder = new QMoiveEx(nullptr, true);
    QVERIFY(holder->setMovieFile(m_gif10));
    holder->showInLabel(&label, QString());
    QSignalSpy finished(holder, &QMoiveEx::SigFinished);
    holder->m_movie->start();
    // Deleted on its way: past its first frame.
    QTRY_VERIFY_WITH_TIMEOUT(holder->m_movie->currentFrameNumber() >= 1, 20000);
    // Deletion emits no SigFinished and leaves the label without a movie.
    delete holder;
    QCOMPARE(finished.count(), 0);
    QVERIFY(!label.movie());
    // The next frame the movie had due has fallen due by now.
    QVERIFY(kavolo::test::runTimersDueWithin(200));
}

void TestQMoiveEx::soundSourceNeedsAnExistingFile()
{
    QSoundEx sound;
    // setSource fails for an empty name or a file that does not exist.
    QVERIFY(!sound.setSource(QString()));
    QVERIFY(!sound.setSource(QDir(fixtureDir()).filePath(QStringLiteral("missing.wav"))));
    QVERIFY(sound.setSource(m_wav));
}

void TestQMoiveEx::soundPlaysQuietlyWithoutDevice()
{
    g_debugLines.clear();
    // Debug output is captured to read the timestamp line; the old handler is restored after the
    // block.
    g_previousHandler = qInstallMessageHandler(captureDebug);
    {
        QSoundEx sound;
        QVERIFY(sound.setSource(m_wav));
        sound.setVolume(0.5);
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        sound.play(2);
        const qint64 after = QDateTime::currentMSecsSinceEpoch();

        const QStringList lines = g_debugLines.filter(QStringLiteral("---- QSoundEx::"));
        // Exactly one "---- QSoundEx:: <milliseconds>" line is expected, stamped between the clock
        // readings taken around the call, with one millisecond of slack after.
        QCOMPARE(lines.size(), 1);
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("^---- QSoundEx:: (\\d+)$")).match(lines.first());
        QVERIFY2(match.hasMatch(), qPrintable(lines.first()));
        const qint64 stamp = match.captured(1).toLongLong();
        QVERIFY(stamp >= before && stamp <= after + 1);

        // Whether or not a device exists, it plays or fails on its own and
        // is destroyed while it may still be playing.
        QTest::qWait(200);
        // Played again right before the block ends, so the sound object is destroyed while it may
        // still be playing.
        sound.play(1);
    }
    qInstallMessageHandler(g_previousHandler);
}

QTEST_MAIN(TestQMoiveEx)
#include "tst_qmoiveex.moc"
