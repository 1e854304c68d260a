#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

namespace kavolo::test {

// Runs ffmpeg quietly on `args` (its output overwritten); false when it does
// not end well within three minutes, with its error output in *error.
bool runFfmpeg(const QStringList &args, QString *error);

// A clip made at test time: a moving test picture with a tone, in H.264 and
// AAC with a key frame every second.
struct TestClip
{
    int seconds = 0;
    QString size;              // "640x360"
    int rate = 10;             // pictures a second
    QString band;              // the colour of a band a sixth of the height, none when empty
    bool bandAtBottom = false; // else at the top
    int toneHz = 440;
    QString audioBitrate = QStringLiteral("48k");
    QStringList output;        // options before the file name (a format, flags)
};

// Makes `path` (below `root`, its folder too) unless it is there already. It
// is written under a temporary name first, so a run that broke off never
// leaves a half clip behind for the next one.
bool makeTestClip(const QDir &root, const QString &path, const TestClip &clip, QString *error);

// Makes the HLS playlist `playlist` (below `root`) with 10 s segments from the
// clip `source` unless it is there already.
bool makeHlsPlaylist(const QDir &root, const QString &source, const QString &playlist, QString *error);

} // namespace kavolo::test
