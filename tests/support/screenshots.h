#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QVector>

namespace kavolo::test {

// The screenshots of one run: a folder artifactsDir()/<name>/ that is emptied
// when this object is made, so that a check never finds an earlier run's
// picture under the same name.
class RunScreenshots
{
public:
    explicit RunScreenshots(const QString &name);

    QString path() const { return m_path; }
    // <path>/<name>.png
    QString filePath(const QString &name) const;
    // The picture <name>.png of this run (null when there is none).
    QImage image(const QString &name) const;

private:
    QString m_path;
};

// Content checks of a screenshot. An area is given as fractions (0..1) of the
// picture's width and height; the default is the whole picture.
namespace shot {

const QRectF kWhole(0, 0, 1, 1);

// The area (fractions of `image`) of a rectangle given in its pixels.
QRectF areaOf(const QImage &image, const QRect &pixels);

// Colours sampled on a 32 x 32 grid over the area.
QVector<QColor> samples(const QImage &image, const QRectF &area = kWhole);
// Share (0..1) of the samples whose red, green and blue differ from `colour`
// by at most `tolerance` in sum.
double colourShare(const QImage &image, const QColor &colour, int tolerance = 45, const QRectF &area = kWhole);
// Share (0..1) of the samples that match no colour of the most common one
// (within `tolerance`): 0 for a picture of one colour, as a window grabbed
// before it painted anything gives.
double variedShare(const QImage &image, int tolerance = 45, const QRectF &area = kWhole);
// Share (0..1) of the samples that differ by more than `tolerance` between two
// pictures of the same size (1 when the sizes differ).
double changedShare(const QImage &first, const QImage &second, int tolerance = 60, const QRectF &area = kWhole);
// Mean lightness (0..255) of the samples.
double meanLightness(const QImage &image, const QRectF &area = kWhole);
// A short description for a failed check: size, mean lightness, most common colour.
QByteArray describe(const QImage &image);

} // namespace shot

} // namespace kavolo::test
