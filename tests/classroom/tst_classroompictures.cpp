// The in-class dialogs' shared pictures: whether decoded on first use or
// ahead on a pool thread, each is the file's picture, and a picture a dialog
// already holds stays the shared one when the early decoding arrives.
#include <QtTest>

#include <QApplication>
#include <QImage>
#include <QThreadPool>

#include "classroom/classroomresources.h"

using zorv::classroomPixmap;

namespace {

// The file's picture in the form both sides are compared in.
QImage filePicture(const QString &path)
{
    return QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage shown(const QPixmap &picture)
{
    return picture.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Taken by a "dialog" before the early decoding is asked for.
const QStringList kTakenFirst{QStringLiteral(":/icon/playres/signbtn.png"),
                              QStringLiteral(":/icon/playres/redbackground.png"),
                              QStringLiteral(":/icon/playres/PK_star.png")};

} // namespace

class TestClassroomPictures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        zorv::initClassroomResources();
        for (const QString &path : kTakenFirst) {
            QVERIFY2(!QImage(path).isNull(), qPrintable(path));
            m_taken.insert(path, classroomPixmap(path));
        }
    }

    void decodedOnFirstUse_data()
    {
        QTest::addColumn<QString>("path");
        for (const QString &path : kTakenFirst)
            QTest::newRow(qPrintable(path)) << path;
    }

    // Decoded by the first dialog, shared with the next.
    void decodedOnFirstUse()
    {
        QFETCH(QString, path);
        const QPixmap first = m_taken.value(path);
        QCOMPARE(shown(first), filePicture(path));
        QCOMPARE(classroomPixmap(path).cacheKey(), first.cacheKey());
    }

    void warmed_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("takenFirst");
        // Every picture of the lesson's first dialogs, of both looks.
        const QStringList warmed{QStringLiteral(":/icon/playres/signbackground.png"),
                                 QStringLiteral(":/icon/playres/signok.png"),
                                 QStringLiteral(":/icon/playres/signbtn.png"),
                                 QStringLiteral(":/icon/playres/redbackground.png"),
                                 QStringLiteral(":/icon/playres/redopen.png"),
                                 QStringLiteral(":/icon/playres/redptPubBgPri.png"),
                                 QStringLiteral(":/icon/playres/openPri.png")};
        for (const QString &path : warmed)
            QTest::newRow(qPrintable(path)) << path << kTakenFirst.contains(path);
    }

    void warmed()
    {
        QFETCH(QString, path);
        QFETCH(bool, takenFirst);
        // Once for the process; later rows find it done.
        zorv::warmClassroomPictures();
        QThreadPool::globalInstance()->waitForDone();
        // The decoded pictures reach the GUI thread as posted calls.
        QCoreApplication::sendPostedEvents();
        const QPixmap picture = classroomPixmap(path);
        QCOMPARE(shown(picture), filePicture(path));
        if (takenFirst)
            QCOMPARE(picture.cacheKey(), m_taken.value(path).cacheKey());
        // Shared: the next dialog gets the same one.
        QCOMPARE(classroomPixmap(path).cacheKey(), picture.cacheKey());
    }

private:
    QHash<QString, QPixmap> m_taken;
};

QTEST_MAIN(TestClassroomPictures)
#include "tst_classroompictures.moc"
