/*
 * Makes label text fit its room by measuring it with the label's own font and lowering the size
 * through the style sheet. fitLabelText first widens the label within its envelope and only then
 * shrinks. shrinkLabelText only shrinks, and it stores the label's first pixel size in a dynamic
 * property so each call starts from it. Both shrink 1px at a time, down to 9px.
 */
#include "classroom/labelfit.h"

#include <QFontMetrics>
#include <QLabel>
#include <QRegularExpression>
#include <QVariant>
#include <QFontInfo>

namespace zorv {

namespace {

// The floor: at 9px the loop stops even if the text still overflows.
constexpr int kLeastPixelSize = 9;
constexpr char kFirstPixelSize[] = "kavoloFirstPixelSize";

// Room the label's frame, margins and indent take around its text.
int chrome(const QLabel *label)
{
    const QMargins margins = label->contentsMargins();
    // A negative indent counts as none here.
    const int indent = label->indent() > 0 ? label->indent() : 0;
    return margins.left() + margins.right() + 2 * label->margin() + indent;
}

int textWidth(const QLabel *label)
{
    return QFontMetrics(label->font()).horizontalAdvance(label->text());
}

// A style sheet's font size wins over setFont, so a smaller size is written
// into the label's own sheet.
void setPixelSize(QLabel *label, int pixels)
{
    // Matches rules such as "font-size:14pt" or "font-size: 12.5px", so
    // "color:white;font-size:14pt;" becomes "color:white;font-size:13px;".
    static const QRegularExpression size(QStringLiteral(R"(font-size\s*:\s*[0-9.]+\s*(px|pt))"));
    QString sheet = label->styleSheet();
    const QString rule = QStringLiteral("font-size:%1px").arg(pixels);
    if (sheet.contains(size))
        sheet.replace(size, rule);
    else
        sheet += rule + QLatin1Char(';');
    label->setStyleSheet(sheet);
    label->ensurePolished();
}

// Lowers the font until the text fits `width`, down to the least size.
void shrinkTo(QLabel *label, int width)
{
    int pixels = QFontInfo(label->font()).pixelSize();
    while (textWidth(label) + chrome(label) > width && pixels > kLeastPixelSize)
        setPixelSize(label, --pixels);
}

} // namespace

void fitLabelText(QLabel *label, const QRect &envelope)
{
    if (!label || label->text().isEmpty())
        return;
    label->ensurePolished();
    const int need = textWidth(label) + chrome(label);
    QRect place = label->geometry();
    if (need <= place.width())
        return;

    const int width = qMin(need, envelope.width());
    const Qt::Alignment horizontal = label->alignment() & Qt::AlignHorizontal_Mask;
    int left = place.left();
    // Worked example for a label spanning x 100 to 199 that needs 140 px: right-aligned, left
    // becomes 200 - 140 = 60. Centred, the centre 149 gives 150 - 70 = 80, so the label spans 80
    // to 219.
    if (horizontal & Qt::AlignRight)
        left = place.right() + 1 - width;
    else if (horizontal & Qt::AlignHCenter)
        left = place.center().x() + 1 - width / 2;
    left = qBound(envelope.left(), left, envelope.right() + 1 - width);
    place = QRect(left, place.top(), width, place.height());
    label->setFixedSize(place.size());
    label->setGeometry(place);
    // width is below need when the envelope is narrower than the text, so the font may still have
    // to shrink.
    shrinkTo(label, width);
}

void shrinkLabelText(QLabel *label, int width)
{
    if (!label)
        return;
    label->ensurePolished();
    // For example, a name first shown at 24px and shrunk to 16px gets 24px back on the next call
    // before it is measured again.
    const QVariant first = label->property(kFirstPixelSize);
    if (first.isValid())
        setPixelSize(label, first.toInt());
    else
        label->setProperty(kFirstPixelSize, QFontInfo(label->font()).pixelSize());
    shrinkTo(label, width);
}

} // namespace zorv
