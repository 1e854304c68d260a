#pragma once

#include <QPixmap>
#include <QString>

namespace zorv {

// Registers the compiled-in pictures of the in-class dialogs. They live in a
// static library, so every dialog calls this first; only the first call counts.
void initClassroomResources();

// The large pictures of the in-class dialogs, decoded once per process and
// shared by every dialog: decoding them (drawn at twice their shown size, for
// sharp screens) took most of a dialog's making on the GUI thread. The
// picture at `path` is decoded here on first use unless
// warmClassroomPictures() has brought it already. GUI thread only.
QPixmap classroomPixmap(const QString &path);

// Decodes those pictures once per process on a pool thread, so that the
// lesson's first dialogs find them ready; each becomes the shared one on the
// GUI thread, unless a dialog has decoded it meanwhile. Later calls do
// nothing. GUI thread only.
void warmClassroomPictures();

} // namespace zorv
