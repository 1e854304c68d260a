/*
 * Exercises PictureViewer with pictures made in memory: each test builds PictureItem records that
 * point at heap pixmaps, hands the list to setPixmapList, then drives showPixmap or the viewer's
 * named child buttons and reads back the pixmap on its "labelPicture" label. The test owns every
 * item and pixmap, and cleanup deletes the viewer before them, so the viewer is gone before
 * anything its list points at is freed. The checks cover scaling to the 970 by 570 frame, rounded
 * corners, stepping that stops at the list ends, button visibility by list size, items not yet
 * loaded, out-of-range indexes and a screenshot for a person to look at.
 */
#include <QtTest>

#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "common/pictureitem.h"
#include "common/pictureviewer.h"
#include "testsupport.h"

namespace {

// A single colour, so the centre pixel alone tells which picture the viewer shows.
QPixmap filled(const QSize &size, const QColor &colour)
{
    QPixmap pixmap(size);
    pixmap.fill(colour);
    return pixmap;
}

// A picture a person can recognise in the screenshot.
QPixmap drawing(const QSize &size)
{
    QPixmap pixmap(size);
    QPainter painter(&pixmap);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(70, 140, 220));
    sky.setColorAt(1, QColor(200, 230, 250));
    painter.fillRect(pixmap.rect(), sky);
    painter.setBrush(QColor(250, 200, 40));
    painter.setPen(Qt::NoPen);
    // The sun is centred three quarters across and a quarter down with radius 40; for 400 by 300
    // that is (300, 75).
    painter.drawEllipse(QPoint(size.width() * 3 / 4, size.height() / 4), 40, 40);
    painter.setBrush(QColor(60, 150, 80));
    painter.drawRect(0, size.height() * 2 / 3, size.width(), size.height() / 3);
    painter.setPen(Qt::black);
    QFont font = painter.font();
    font.setPixelSize(36);
    painter.setFont(font);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("chat picture 1"));
    return pixmap;
}

} // namespace

class TestPictureViewer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void scaledSizes_data();
    void scaledSizes();
    void roundedCorners();
    void nextAndPreviousStopAtTheEnds();
    void buttonsOnlyForSeveralPictures_data();
    void buttonsOnlyForSeveralPictures();
    void pictureNotYetDownloadedKeepsTheOldOne();
    void emptyListAndOutOfRange();
    void closeButtonCloses();
    void screenshot();

private:
    // Children are found by object name, so renaming them in the viewer makes these lookups return
    // null.
    QLabel *pictureLabel() const { return m_viewer->findChild<QLabel *>(QStringLiteral("labelPicture")); }
    QPushButton *button(const char *name) const
    {
        return m_viewer->findChild<QPushButton *>(QString::fromLatin1(name));
    }
    QColor shownColour() const
    {
        // The centre pixel is read because the corners of the shown pixmap are made transparent.
        const QImage image = pictureLabel()->pixmap(Qt::ReturnByValue).toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }

    // Created fresh in init and deleted first in cleanup.
    PictureViewer *m_viewer = nullptr;
    // Owned here; several items may share one pixmap, so pixmaps are deleted separately from
    // items.
    QVector<QPixmap *> m_pixmaps;
    QVector<PictureItem *> m_items;
};

void TestPictureViewer::init()
{
    m_viewer = new PictureViewer;
}

void TestPictureViewer::cleanup()
{
    delete m_viewer;
    m_viewer = nullptr;
    // Items and pixmaps are freed after the viewer, which only holds pointers to them.
    qDeleteAll(m_items);
    qDeleteAll(m_pixmaps);
    m_items.clear();
    m_pixmaps.clear();
}

void TestPictureViewer::scaledSizes_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("shown");

    // The rows show the rule: a picture at or beyond 970 wide or 570 high is shown at exactly 970
    // by 570, stretched if needed (1200 by 300 and 970 by 100 both become 970 by 570), while 969
    // by 569 and smaller stay as they are.
    QTest::newRow("wide and low is stretched") << QSize(1200, 300) << QSize(970, 570);
    QTest::newRow("just below both limits") << QSize(969, 569) << QSize(969, 569);
    QTest::newRow("exactly as wide") << QSize(970, 100) << QSize(970, 570);
    QTest::newRow("exactly as high") << QSize(100, 570) << QSize(970, 570);
    QTest::newRow("large") << QSize(4000, 3000) << QSize(970, 570);
    QTest::newRow("small") << QSize(16, 16) << QSize(16, 16);
}

void TestPictureViewer::scaledSizes()
{
    QFETCH(QSize, source);
    QFETCH(QSize, shown);

    m_pixmaps.append(new QPixmap(filled(source, Qt::red)));
    // Aggregate order is the loaded flag, a string, then the picture pointer, as later set through
    // loaded and picture.
    m_items.append(new PictureItem{true, QStringLiteral("http://127.0.0.1/p.png"), m_pixmaps.last()});
    m_viewer->setPixmapList(m_items);
    QVERIFY(m_viewer->showPixmap(0));
    QCOMPARE(pictureLabel()->pixmap(Qt::ReturnByValue).size(), shown);
}

void TestPictureViewer::roundedCorners()
{
    // A null pixmap gives a null result rather than an empty rounded one.
    QVERIFY(PictureViewer::getRoundRectPixmap(QPixmap(), 7).isNull());

    const QImage rounded =
        PictureViewer::getRoundRectPixmap(filled(QSize(100, 60), Qt::blue), 7).toImage();
    QCOMPARE(rounded.size(), QSize(100, 60));
    // With radius 7 each corner pixel is fully transparent, while the points at 7 along the top
    // edge, mid left edge and 99 - 7 = 92 on the bottom edge stay opaque blue.
    for (const QPoint &corner : {QPoint(0, 0), QPoint(99, 0), QPoint(0, 59), QPoint(99, 59)})
        QCOMPARE(qAlpha(rounded.pixel(corner)), 0);
    for (const QPoint &inside : {QPoint(50, 30), QPoint(7, 0), QPoint(0, 30), QPoint(92, 59)})
        QCOMPARE(rounded.pixelColor(inside), QColor(Qt::blue));

    // What the viewer shows has those corners too.
    m_pixmaps.append(new QPixmap(filled(QSize(200, 100), Qt::green)));
    // 200 by 100 is below both limits, so it is shown unscaled and (100, 50) is its centre.
    m_items.append(new PictureItem{true, QString(), m_pixmaps.last()});
    m_viewer->setPixmapList(m_items);
    QVERIFY(m_viewer->showPixmap(0));
    const QImage shown = pictureLabel()->pixmap(Qt::ReturnByValue).toImage();
    QCOMPARE(qAlpha(shown.pixel(0, 0)), 0);
    QCOMPARE(shown.pixelColor(100, 50), QColor(Qt::green));
}

void TestPictureViewer::nextAndPreviousStopAtTheEnds()
{
    const QList<QColor> colours{Qt::red, Qt::green, Qt::blue};
    for (const QColor &colour : colours) {
        m_pixmaps.append(new QPixmap(filled(QSize(50, 50), colour)));
        m_items.append(new PictureItem{true, QString(), m_pixmaps.last()});
    }
    m_viewer->setPixmapList(m_items);
    m_viewer->show();
    QVERIFY(m_viewer->showPixmap(0));

    QPushButton *next = button("btnNext");
    QPushButton *previous = button("btnPre");
    QVERIFY(next && previous);

    // At index 0 the previous button leaves the index and the picture unchanged.
    previous->click();
    QCOMPARE(m_viewer->currentIndex(), 0);
    QCOMPARE(shownColour(), QColor(Qt::red));

    next->click();
    QCOMPARE(m_viewer->currentIndex(), 1);
    QCOMPARE(shownColour(), QColor(Qt::green));
    next->click();
    QCOMPARE(m_viewer->currentIndex(), 2);
    QCOMPARE(shownColour(), QColor(Qt::blue));
    // At the last index the next button does nothing either.
    next->click();
    QCOMPARE(m_viewer->currentIndex(), 2);
    QCOMPARE(shownColour(), QColor(Qt::blue));

    previous->click();
    previous->click();
    QCOMPARE(m_viewer->currentIndex(), 0);
    QCOMPARE(shownColour(), QColor(Qt::red));
    previous->click();
    QCOMPARE(m_viewer->currentIndex(), 0);
}

void TestPictureViewer::buttonsOnlyForSeveralPictures_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("buttonsShown");
    QTest::newRow("none") << 0 << false;
    QTest::newRow("one") << 1 << false;
    QTest::newRow("two") << 2 << true;
    QTest::newRow("five") << 5 << true;
}

void TestPictureViewer::buttonsOnlyForSeveralPictures()
{
    QFETCH(int, count);
    QFETCH(bool, buttonsShown);

    // The list before decides nothing.
    m_pixmaps.append(new QPixmap(filled(QSize(10, 10), Qt::gray)));
    QVector<PictureItem *> earlier;
    // The earlier list has the opposite outcome: one picture when buttons are expected, three when
    // not, so the second call must change button visibility in both directions.
    for (int i = 0; i < (buttonsShown ? 1 : 3); ++i) {
        m_items.append(new PictureItem{true, QString(), m_pixmaps.last()});
        earlier.append(m_items.last());
    }
    m_viewer->setPixmapList(earlier);

    QVector<PictureItem *> list;
    for (int i = 0; i < count; ++i) {
        m_items.append(new PictureItem{true, QString(), m_pixmaps.last()});
        list.append(m_items.last());
    }
    m_viewer->setPixmapList(list);
    m_viewer->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_viewer));
    QCOMPARE(button("btnNext")->isVisible(), buttonsShown);
    QCOMPARE(button("btnPre")->isVisible(), buttonsShown);
    QVERIFY(button("btnClose")->isVisible());
}

void TestPictureViewer::pictureNotYetDownloadedKeepsTheOldOne()
{
    m_pixmaps.append(new QPixmap(filled(QSize(50, 50), Qt::red)));
    m_items.append(new PictureItem{true, QStringLiteral("a"), m_pixmaps.last()});
    // An item not yet loaded and, next, a null item both make showPixmap return false while still
    // moving the index and leaving the previous picture in the label.
    m_items.append(new PictureItem{false, QStringLiteral("b"), nullptr});
    m_items.append(nullptr);
    m_viewer->setPixmapList(m_items);
    QVERIFY(m_viewer->showPixmap(0));

    QVERIFY(!m_viewer->showPixmap(1));
    QCOMPARE(m_viewer->currentIndex(), 1);
    QCOMPARE(shownColour(), QColor(Qt::red));

    QVERIFY(!m_viewer->showPixmap(2));
    QCOMPARE(m_viewer->currentIndex(), 2);
    QCOMPARE(shownColour(), QColor(Qt::red));

    // Once downloaded, the frame shows the current index again.
    m_pixmaps.append(new QPixmap(filled(QSize(50, 50), Qt::yellow)));
    m_items[1]->picture = m_pixmaps.last();
    m_items[1]->loaded = true;
    QVERIFY(m_viewer->showPixmap(1));
    QCOMPARE(shownColour(), QColor(Qt::yellow));

    // Stepping onto a missing picture moves the index and keeps the picture.
    button("btnNext")->click();
    QCOMPARE(m_viewer->currentIndex(), 2);
    QCOMPARE(shownColour(), QColor(Qt::yellow));
    m_items.removeAll(nullptr);
}

void TestPictureViewer::emptyListAndOutOfRange()
{
    m_pixmaps.append(new QPixmap(filled(QSize(50, 50), Qt::red)));
    m_items.append(new PictureItem{true, QString(), m_pixmaps.last()});
    m_viewer->setPixmapList(m_items);
    QVERIFY(m_viewer->showPixmap(0));
    // Indexes past the end or below zero return false and leave the current index at 0.
    QVERIFY(!m_viewer->showPixmap(1));
    QVERIFY(!m_viewer->showPixmap(-1));
    QCOMPARE(m_viewer->currentIndex(), 0);

    // With an empty list the buttons still move currentIndex from 0 to 1 and back, and the label
    // keeps the red picture from before.
    m_viewer->setPixmapList({});
    QVERIFY(!m_viewer->showPixmap(0));
    button("btnNext")->click();
    QCOMPARE(m_viewer->currentIndex(), 1);
    button("btnPre")->click();
    QCOMPARE(m_viewer->currentIndex(), 0);
    QCOMPARE(shownColour(), QColor(Qt::red));
}

void TestPictureViewer::closeButtonCloses()
{
    m_viewer->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_viewer));
    button("btnClose")->click();
    QVERIFY(!m_viewer->isVisible());
}

void TestPictureViewer::screenshot()
{
    m_pixmaps.append(new QPixmap(drawing(QSize(1200, 700))));
    m_items.append(new PictureItem{true, QString(), m_pixmaps.last()});
    m_pixmaps.append(new QPixmap(drawing(QSize(400, 300))));
    m_items.append(new PictureItem{true, QString(), m_pixmaps.last()});
    m_viewer->setPixmapList(m_items);
    QVERIFY(m_viewer->showPixmap(0));
    m_viewer->move(200, 200);
    m_viewer->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_viewer));
    // The first picture is 1200 by 700, beyond both limits, so the viewer takes the full 970 by
    // 570 frame.
    QCOMPARE(m_viewer->size(), QSize(970, 570));
    // Thirds of 970 truncate: the right column ends at 969.
    QCOMPARE(button("btnNext")->geometry(), QRect(929, 245, 40, 80));
    // Both side buttons are centred vertically, (570 - 80) / 2 = 245; the close button sits in the
    // top right corner at 970 - 56 = 914.
    QCOMPARE(button("btnPre")->geometry(), QRect(0, 245, 40, 80));
    QCOMPARE(button("btnClose")->geometry(), QRect(914, 0, 56, 56));
    QVERIFY(kavolo::test::saveScreenshot(m_viewer, QStringLiteral("pictureviewer-large")));

    // The second picture is 400 by 300, below the limits, so the next screenshot shows it
    // unscaled.
    button("btnNext")->click();
    QVERIFY(kavolo::test::saveScreenshot(m_viewer, QStringLiteral("pictureviewer-small")));
}

QTEST_MAIN(TestPictureViewer)
#include "tst_pictureviewer.moc"
