/*
 * Keeps one run's screenshots in a freshly emptied folder under the artifacts folder, and measures
 * pictures by sampling them. Every check goes through samples, which reads a fixed 32 by 32 grid
 * of cell centres over a fractional area, so each result is a share of 1024 samples whatever the
 * picture size. Colour closeness is the summed difference of red, green and blue; colourShare,
 * variedShare and changedShare count samples within or beyond a tolerance of that sum. describe
 * combines these measures for failure messages.
 */
#include "screenshots.h"

#include "testsupport.h"

#include <QDir>
#include <QHash>

namespace kavolo::test {

RunScreenshots::RunScreenshots(const QString &name)
    : m_path(QDir(artifactsDir()).filePath(name))
{
    // Because the folder is emptied first, image() gives a null picture for a name this run never
    // saved, never an old file.
    QDir(m_path).removeRecursively();
    QDir().mkpath(m_path);
}

QString RunScreenshots::filePath(const QString &name) const
{
    return QDir(m_path).filePath(name + QStringLiteral(".png"));
}

QImage RunScreenshots::image(const QString &name) const
{
    return QImage(filePath(name));
}

namespace shot {

namespace {

// Side of the sampling grid: 32 x 32 = 1024 samples per area.
constexpr int kGrid = 32;

// Alpha is ignored, and the result ranges from 0 to 765; for example, (10,20,30) against (40,20,0)
// gives 30 + 0 + 30 = 60.
int distance(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
}

QColor mostCommon(const QVector<QColor> &colours)
{
    QHash<QRgb, int> counts;
    for (const QColor &colour : colours)
        ++counts[colour.rgb()];
    // On equal counts the first key the hash yields wins, so ties depend on hash order; an empty
    // list gives QRgb 0, black.
    QRgb best = 0;
    int bestCount = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > bestCount) {
            best = it.key();
            bestCount = it.value();
        }
    }
    return QColor::fromRgb(best);
}

} // namespace

QRectF areaOf(const QImage &image, const QRect &pixels)
{
    if (image.isNull())
        return {};
    // Example: a 100 x 50 rectangle at (200,100) in an 800 x 400 picture gives (0.25, 0.25, 0.125,
    // 0.125).
    return QRectF(double(pixels.x()) / image.width(), double(pixels.y()) / image.height(),
                  double(pixels.width()) / image.width(), double(pixels.height()) / image.height());
}

QVector<QColor> samples(const QImage &image, const QRectF &area)
{
    QVector<QColor> colours;
    if (image.isNull())
        return colours;
    for (int row = 0; row < kGrid; ++row) {
        for (int column = 0; column < kGrid; ++column) {
            // Each sample sits at the centre of its grid cell; over a whole 640-wide picture,
            // column 0 lies at fraction 1/64, pixel x 10.
            const double fx = area.left() + area.width() * (column + 0.5) / kGrid;
            const double fy = area.top() + area.height() * (row + 0.5) / kGrid;
            // The clamp keeps samples inside the picture when the area reaches past its edges; an
            // area narrower than 32 pixels samples some pixels more than once.
            const int x = qBound(0, static_cast<int>(image.width() * fx), image.width() - 1);
            const int y = qBound(0, static_cast<int>(image.height() * fy), image.height() - 1);
            colours << image.pixelColor(x, y);
        }
    }
    return colours;
}

double colourShare(const QImage &image, const QColor &colour, int tolerance, const QRectF &area)
{
    const QVector<QColor> colours = samples(image, area);
    if (colours.isEmpty())
        return 0;
    int matching = 0;
    for (const QColor &sample : colours) {
        if (distance(sample, colour) <= tolerance)
            ++matching;
    }
    return double(matching) / colours.size();
}

double variedShare(const QImage &image, int tolerance, const QRectF &area)
{
    const QVector<QColor> colours = samples(image, area);
    if (colours.isEmpty())
        return 0;
    // colourShare samples the same grid again, so every sample of the most common colour matches
    // at distance 0; the result is at most 1 minus that colour's count out of 1024.
    return 1.0 - colourShare(image, mostCommon(colours), tolerance, area);
}

double changedShare(const QImage &first, const QImage &second, int tolerance, const QRectF &area)
{
    // A null first picture, or pictures of different sizes, count as wholly changed.
    if (first.isNull() || first.size() != second.size())
        return 1;
    const QVector<QColor> a = samples(first, area);
    const QVector<QColor> b = samples(second, area);
    int changed = 0;
    for (int i = 0; i < a.size(); ++i) {
        if (distance(a.at(i), b.at(i)) > tolerance)
            ++changed;
    }
    // Both lists come from the same grid on same-sized pictures, so index i compares the same
    // pixel in each.
    return double(changed) / a.size();
}

double meanLightness(const QImage &image, const QRectF &area)
{
    const QVector<QColor> colours = samples(image, area);
    double sum = 0;
    for (const QColor &colour : colours)
        sum += colour.lightness();
    return colours.isEmpty() ? 0 : sum / colours.size();
}

QByteArray describe(const QImage &image)
{
    if (image.isNull())
        return QByteArrayLiteral("no picture");
    // The most common colour is taken over the whole picture, matching the defaults of
    // meanLightness and variedShare below.
    const QColor common = mostCommon(samples(image));
    return QStringLiteral("%1x%2, mean lightness %3, most common %4, varied %5")
        .arg(image.width())
        .arg(image.height())
        .arg(meanLightness(image), 0, 'f', 1)
        .arg(common.name())
        .arg(variedShare(image), 0, 'f', 3)
        .toUtf8();
}

} // namespace shot

} // namespace kavolo::test
