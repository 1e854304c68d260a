/*
 * Builds test media for the contest tests. makeGif has ffmpeg render its synthetic test pattern
 * into a GIF. makeContestFiles adds a looping treasure animation after the effect sounds from
 * makeEffectFiles. teamPicture paints a solid square with a white circle outline.
 */
#include "pkfixture.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include "classroomfixture.h"

namespace kavolo::test::classroom {

bool makeGif(const QString &path, int frames, bool loop, int width, int height)
{
    // Creates the target folder first so ffmpeg can write there; the result is ignored, and a
    // failure shows up as runFfmpeg failing.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // For ffmpeg's GIF muxer, -loop 0 repeats the animation for ever and -1 plays it once; at rate
    // 25, 10 frames give a 0.4 s pass.
    return runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("testsrc=size=%1x%2:rate=25").arg(width).arg(height), QStringLiteral("-frames:v"),
                      QString::number(frames), QStringLiteral("-f"), QStringLiteral("gif"), QStringLiteral("-loop"),
                      loop ? QStringLiteral("0") : QStringLiteral("-1"), path});
}

bool makeContestFiles()
{
    // The && short-circuits, so the treasure GIF is not made when the effect files fail.
    return makeEffectFiles()
           && makeGif(QDir(effectsDir()).filePath(QStringLiteral("pk-treasure.gif")), 10, true, 200, 100);
}

QPixmap teamPicture(const QString &colour, int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(QColor(colour));
    QPainter painter(&image);
    painter.setPen(Qt::white);
    // The circle is inset by a quarter side: side 120 gives a 60x60 ellipse at (30,30).
    painter.drawEllipse(side / 4, side / 4, side / 2, side / 2);
    return QPixmap::fromImage(image);
}

} // namespace kavolo::test::classroom
