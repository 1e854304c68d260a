/*
 * Produces media files under a root folder by running the ffmpeg program. makeTestClip synthesizes
 * a clip from a test picture and a tone, and makeHlsPlaylist remuxes an existing clip into an HLS
 * playlist; both launch ffmpeg through runFfmpeg, which waits for it and reports its error output.
 * Each maker first asks made whether its target already exists with a non-empty size, so repeated
 * calls reuse earlier output. A clip is written under a temporary name and renamed into place only
 * after ffmpeg succeeded.
 */
#include "schoolserver/schoolmedia.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace kavolo::test {

namespace {

bool made(const QDir &root, const QString &path)
{
    // A missing file reports size 0, so both an absent file and an empty leftover count as not
    // made and get rebuilt.
    return QFileInfo(root.filePath(path)).size() > 0;
}

} // namespace

bool runFfmpeg(const QStringList &args, QString *error)
{
    QProcess ffmpeg;
    // The fixed options come before the caller's: no banner, only errors logged, and -y so that an
    // existing output file is overwritten instead of ffmpeg asking on its input.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                             QStringLiteral("-y")}
                     + args);
    // The run fails when it does not finish within 180000 ms (three minutes), when it crashes, or
    // when its exit code is nonzero.
    if (!ffmpeg.waitForFinished(180000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        // error is optional; a null pointer just skips the message.
        if (error)
            *error = QString::fromLocal8Bit(ffmpeg.readAllStandardError());
        return false;
    }
    return true;
}

bool makeTestClip(const QDir &root, const QString &path, const TestClip &clip, QString *error)
{
    if (made(root, path))
        return true;
    // The folder is taken relative to root, e.g. "recorded" for "recorded/hd.mp4"; mkpath's result
    // is not checked, and a failure there shows up as the ffmpeg error.
    root.mkpath(QFileInfo(path).path());
    const QString seconds = QString::number(clip.seconds);
    // Two lavfi inputs of clip.seconds each: a moving picture of clip.size at clip.rate frames a
    // second and a sine tone, e.g. testsrc2=size=640x360:rate=10:duration=3.
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc2=size=%1:rate=%2:duration=%3").arg(clip.size).arg(clip.rate).arg(seconds),
                     QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2").arg(clip.toneHz).arg(seconds)};
    // The band is a filled box the full width and a sixth of the height, at y = ih*5/6 for the
    // bottom or 0 for the top.
    if (!clip.band.isEmpty()) {
        args << QStringLiteral("-vf")
             << QStringLiteral("drawbox=x=0:y=%1:w=iw:h=ih/6:color=%2:t=fill")
                    .arg(clip.bandAtBottom ? QStringLiteral("ih*5/6") : QStringLiteral("0"), clip.band);
    }
    // -g equal to the frame rate puts a key frame every second, e.g. every 10 frames at rate 10.
    args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset") << QStringLiteral("ultrafast")
         << QStringLiteral("-g") << QString::number(clip.rate) << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p")
         << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a") << clip.audioBitrate;
    // The temporary name keeps the suffix that tells ffmpeg the format.
    const QString partial = root.filePath(path + QStringLiteral(".part.") + QFileInfo(path).suffix());
    // clip.output sits just before the file name so its options apply to the output. The rename
    // runs only after ffmpeg succeeded, e.g. recorded/hd.mp4.part.mp4 becomes recorded/hd.mp4.
    return runFfmpeg(args + clip.output + QStringList{partial}, error) && QFile::rename(partial, root.filePath(path));
}

bool makeHlsPlaylist(const QDir &root, const QString &source, const QString &playlist, QString *error)
{
    if (made(root, playlist))
        return true;
    root.mkpath(QFileInfo(playlist).path());
    // -c copy remuxes without re-encoding, -hls_time 10 cuts segments of about ten seconds, and
    // -hls_list_size 0 keeps every segment in the playlist. The playlist is written straight to
    // its final name, so only its own size decides whether it counts as made.
    return runFfmpeg(QStringList{QStringLiteral("-i"), root.filePath(source), QStringLiteral("-c"), QStringLiteral("copy"),
                                 QStringLiteral("-f"), QStringLiteral("hls"), QStringLiteral("-hls_time"),
                                 QStringLiteral("10"), QStringLiteral("-hls_list_size"), QStringLiteral("0"),
                                 root.filePath(playlist)},
                     error);
}

} // namespace kavolo::test
