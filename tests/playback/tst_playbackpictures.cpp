#include <QtTest>

#include <QImage>
#include <QMovie>

#include "playback/playbackresources.h"
#include "qrcfiles.h"

namespace {

// Every picture the replay forms and frames ask for by name.
const char *const kPictures[] = {
    // named by the forms' style sheets and icons
    "flower.png", "down.png", "playagain.png", "playprogress.png", "volum.png", "skipClose.png",
    "proChunkPri.png", "btnPri-grey.png", "btnPri.png", "close2.png", "ctrlbgPri.png", "volumPri.png",
    // the frames' themed pictures: side panel, right-column toggle, marker tips
    "imtTags.png", "note.png", "note-disable.png", "imtTagsPri.png", "NotePri.png", "note-disablePri.png",
    "shrink.png", "Expand.png", "answercard.png", "lessontest.png", "H5.png", "answercardPri.png",
    "lessontestPri.png", "h5Pri.png", "redptPri.png", "PKPri.png",
};

} // namespace

class TestPlaybackPictures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { zorv::initPlaybackResources(); }
    void picturesLoad_data();
    void picturesLoad();
    void loadingAnimationIsAMovie();
    void everyPictureIsCompiledInOnce();
};

void TestPlaybackPictures::picturesLoad_data()
{
    QTest::addColumn<QString>("path");
    for (const char *name : kPictures)
        QTest::newRow(name) << QStringLiteral(":/icon/playres/") + QLatin1String(name);
}

void TestPlaybackPictures::picturesLoad()
{
    QFETCH(QString, path);
    QVERIFY(QFile::exists(path));
    const QImage image(path);
    QVERIFY(!image.isNull());
    QVERIFY(image.width() > 0 && image.height() > 0);
}

void TestPlaybackPictures::loadingAnimationIsAMovie()
{
    QMovie movie(QStringLiteral(":/icon/playres/VideoLoading.gif"));
    QVERIFY(movie.isValid());
    QVERIFY(movie.frameCount() > 1);
    // Every frame decodes, at the size the end panel shows it.
    for (int frame = 0; frame < movie.frameCount(); ++frame) {
        QVERIFY(movie.jumpToNextFrame());
        QCOMPARE(movie.currentImage().size(), QSize(180, 180));
    }
}

// One resource path, one file: a picture that another folder compiles in is
// not added a second time, or the later registration would hide the other.
void TestPlaybackPictures::everyPictureIsCompiledInOnce()
{
    const QStringList paths = compiledInResourcePaths(QStringLiteral(KAVOLO_SOURCE_DIR));
    QStringList names;
    for (const char *name : kPictures)
        names << QLatin1String(name);
    names << QStringLiteral("VideoLoading.gif");
    for (const QString &name : qAsConst(names))
        QVERIFY2(paths.count(QStringLiteral(":/icon/playres/") + name) == 1, qPrintable(name));
    QStringList seen;
    for (const QString &path : paths) {
        if (path.startsWith(QStringLiteral(":/icon/playres/")))
            QVERIFY2(!seen.contains(path), qPrintable(path));
        seen << path;
    }
}

QTEST_MAIN(TestPlaybackPictures)
#include "tst_playbackpictures.moc"
