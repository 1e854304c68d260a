/*
 * Drives QEffectAnswerDlg through its modal run using effect GIFs made once in initTestCase. Each
 * test creates the dialog on the heap and watches it through a QPointer, then checks that it
 * deletes itself after exec returns. halfWayTexts checks the result labels from inside the movie's
 * SigHalf handler. execEndsAtLastFrame checks the deferred release. withoutAnimationStillEnds
 * holds the test clock to time the fallback end when the GIF is missing or broken, and then
 * remakes the files.
 */
#include <QtTest>

#include <QLabel>
#include <QMovie>
#include <QPointer>

#include "classroom/qeffectanswerdlg.h"
#include "classroomfixture.h"
#include "common/qmoiveex.h"
#include "heldclock.h"

using namespace kavolo::test;
using zorv::QEffectAnswerDlg;

// The answer effect: which animation, what shows half-way, and how its modal
// run ends, with and without a playable animation.
class TestAnswerEffect : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void halfWayTexts_data();
    void halfWayTexts();
    void execEndsAtLastFrame();
    void withoutAnimationStillEnds_data();
    void withoutAnimationStillEnds();
};

void TestAnswerEffect::initTestCase()
{
    QVERIFY(classroom::makeEffectFiles(12));
}

void TestAnswerEffect::halfWayTexts_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<bool>("strive");
    // Positive points choose Congratulations.gif in orange with no strive label. Zero and negative
    // points both take the regret path, in grey with the strive label.
    QTest::newRow("won") << 5 << "Congratulations.gif" << "rgba(255,87,51,1)" << false;
    QTest::newRow("none") << 0 << "regret.gif" << "rgba(144,147,153,1)" << true;
    QTest::newRow("negative") << -1 << "regret.gif" << "rgba(144,147,153,1)" << true;
}

void TestAnswerEffect::halfWayTexts()
{
    QFETCH(int, points);
    QFETCH(QString, file);
    QFETCH(QString, colour);
    QFETCH(bool, strive);

    auto *dialog = new QEffectAnswerDlg(points);
    // The guard goes null once the dialog deletes itself, which the end of the test waits for.
    QPointer<QEffectAnswerDlg> guard(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Vantrel"));
    QVERIFY(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    // The animation file is picked in the effects directory according to the points.
    QCOMPARE(dialog->m_movie->m_movie->fileName(), QDir(classroom::effectsDir()).filePath(file));
    // All three result labels stay hidden until the half-way notification.
    QVERIFY(dialog->label_num->isHidden());
    QVERIFY(dialog->label_Tip->isHidden());
    QVERIFY(dialog->label_Strive->isHidden());

    // What the labels show at the half-way notification, before the end.
    bool sawHalf = false;
    // The handler runs inside exec's event loop. sawHalf is set before the checks, so the later
    // check proves the signal arrived. A failing QVERIFY here only returns from the lambda, but
    // the failure is still recorded for the test.
    connect(dialog->m_movie, &QMoiveEx::SigHalf, this, [&] {
        sawHalf = true;
        QVERIFY(!dialog->label_num->isHidden());
        QCOMPARE(dialog->label_num->text(), QString::number(points));
        QVERIFY(!dialog->label_Tip->isHidden());
        QVERIFY(dialog->label_Tip->styleSheet().contains(colour));
        QVERIFY(dialog->label_num->styleSheet().contains(colour));
        QCOMPARE(!dialog->label_Strive->isHidden(), strive);
        // For a 12-frame GIF, SigHalf must come while frame index 5, the sixth frame, is current.
        QCOMPARE(dialog->m_movie->m_movie->currentFrameNumber() + 1, dialog->m_movie->m_movie->frameCount() / 2);
    });
    // The movie is started before exec, so it is already running when the modal loop begins.
    dialog->start();
    // exec returns Accepted with no user input, because the animation's end closes the dialog.
    QCOMPARE(dialog->exec(), int(QDialog::Accepted));
    QVERIFY(sawHalf);
    // QTRY_VERIFY spins the event loop, which lets the pending deletion happen.
    QTRY_VERIFY(guard.isNull());
}

void TestAnswerEffect::execEndsAtLastFrame()
{
    auto *dialog = new QEffectAnswerDlg(3);
    QPointer<QEffectAnswerDlg> guard(dialog);
    QPointer<QMoiveEx> movie(dialog->m_movie);
    // Only the inner QMovie is started here; exec must still return once it reaches its last
    // frame.
    dialog->m_movie->m_movie->start();
    QCOMPARE(dialog->exec(), int(QDialog::Accepted));
    // The animation is released later; it still stands on its last frame.
    QVERIFY(!guard.isNull());
    // The dialog has already dropped its movie pointer, even though the QMoiveEx object still
    // exists.
    QVERIFY(guard->m_movie == nullptr);
    QVERIFY(!movie.isNull());
    QCOMPARE(movie->m_movie->currentFrameNumber(), movie->m_movie->frameCount() - 1);
    QCOMPARE(movie->m_movie->state(), QMovie::NotRunning);
    // One pass of the event loop later both are gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(guard.isNull());
    QVERIFY(movie.isNull());
}

void TestAnswerEffect::withoutAnimationStillEnds_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    // In the first row no file is left at all. In the second, the file starts with a GIF header
    // but does not decode.
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("not a picture") << QByteArray("GIF89a but not really");
}

void TestAnswerEffect::withoutAnimationStillEnds()
{
    QFETCH(QByteArray, content);
    // Clears the animations, so Congratulations.gif, which 4 points would pick, holds only this
    // row's content or nothing.
    classroom::removeEffectAnimations();
    if (!content.isEmpty()) {
        QFile file(QDir(classroom::effectsDir()).filePath(QStringLiteral("Congratulations.gif")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    HeldClock clock;
    // The time is read before construction, because the fallback end is measured from the dialog's
    // making and not from start().
    const qint64 created = clock.now();
    auto *dialog = new QEffectAnswerDlg(4);
    QPointer<QEffectAnswerDlg> guard(dialog);
    // The result texts show at once.
    QVERIFY(!dialog->label_num->isHidden());
    QCOMPARE(dialog->label_num->text(), QStringLiteral("4"));
    QVERIFY(!dialog->label_Tip->isHidden());
    QVERIFY(dialog->label_Strive->isHidden());

    dialog->start();
    // Open for its whole time from its making...
    QVERIFY(clock.stopShortOf(created + QEffectAnswerDlg::kNoAnimationEndMs, QEffectAnswerDlg::kNoAnimationEndMs));
    QVERIFY(!guard.isNull());
    QVERIFY(dialog->m_movie);
    // ...and ends by itself at its end.
    clock.set(created + QEffectAnswerDlg::kNoAnimationEndMs);
    QCOMPARE(dialog->exec(), int(QDialog::Accepted));
    QTRY_VERIFY(guard.isNull());
    // Remakes the effect files removed above, so later rows and tests find them again.
    QVERIFY(classroom::makeEffectFiles(12));
}

QTEST_MAIN(TestAnswerEffect)
#include "tst_answereffect.moc"
