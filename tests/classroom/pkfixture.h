#pragma once

#include <QString>

class QPixmap;

namespace kavolo::test::classroom {

// An animated GIF of `frames` frames at 25 per second, `width` x `height`,
// played once (loop false) or for ever; true when ffmpeg made it.
bool makeGif(const QString &path, int frames, bool loop, int width = 200, int height = 100);
// Effects/pk-treasure.gif (looping) and the sounds of makeEffectFiles().
bool makeContestFiles();
// A plain team picture of one colour.
QPixmap teamPicture(const QString &colour, int side = 120);

} // namespace kavolo::test::classroom
