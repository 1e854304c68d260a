#pragma once

#include <QRect>

class QLabel;

namespace zorv {

// Makes a one-line label hold its whole text. A label whose text is wider
// than its room grows, within `envelope` (its parent's coordinates), from
// the side its alignment keeps: a left-aligned label to the right, a
// right-aligned one to the left, a centred one both ways. When the envelope
// is still too narrow, the font's pixel size goes down until the text fits.
// A text that already fits leaves the label as it was.
void fitLabelText(QLabel *label, const QRect &envelope);

// Lowers the font's pixel size of a label whose width a layout decides until
// its text fits `width`. Each call starts from the label's first size, so a
// shorter text later gets that size back.
void shrinkLabelText(QLabel *label, int width);

} // namespace zorv
