/*
 * Checks the gamma ramp that zorv::screenGammaRamp builds from a scale and a tint level, and
 * checks that zorv::setScreenGamma returns rather than ending the process, whether or not an X
 * display can be reached. The ramp tests call the builder directly and compare chosen entries of
 * each channel. The apply test reads log.txt, so initTestCase deletes that file before logging
 * starts.
 */
#include "services/screengamma.h"

#include "core/logging.h"
#include "testsupport.h"

#include <QFile>
#include <QTest>

using zorv::GammaRamp;

class TestScreenGamma : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QFile::remove(QStringLiteral("log.txt"));
        zorv::initLogging();
    }

    void rampEntries_data()
    {
        QTest::addColumn<int>("scale");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("red");
        QTest::addColumn<int>("green");
        QTest::addColumn<int>("blue");
        // At scale 255 and level 0 each channel entry is 255 * index: index 1 gives 255 and index
        // 255 gives 65025.
        QTest::newRow("normal, first") << 255 << 0 << 0 << 0 << 0 << 0;
        QTest::newRow("normal, 1") << 255 << 0 << 1 << 255 << 255 << 255;
        QTest::newRow("normal, last") << 255 << 0 << 255 << 65025 << 65025 << 65025;
        // In these rows red stays scale * index (220 * 1 = 220, 220 * 255 = 56100), while a
        // positive level lowers green and blue, and blue more than green.
        QTest::newRow("warm, 1") << 220 << 220 << 1 << 220 << 175 << 131;
        QTest::newRow("warm, last") << 220 << 220 << 255 << 56100 << 44834 << 33558;
        // Level 500 keeps red at 65025 and cuts blue to less than a tenth of it.
        QTest::newRow("full tint, last") << 255 << 500 << 255 << 65025 << 35347 << 5644;
        // s * i is taken as a 16-bit value before the factors apply.
        QTest::newRow("scale past 16 bits") << 300 << 0 << 255 << 10964 << 10964 << 10964;
        // Below level 0 the factors pass 1; entries stop at the 16-bit maximum.
        QTest::newRow("negative level") << 255 << -500 << 255 << 65025 << 65535 << 65535;
        // At level 1500 green and blue reach 0 rather than going below it, and red is unchanged.
        QTest::newRow("beyond full tint") << 255 << 1500 << 255 << 65025 << 0 << 0;
    }
    void rampEntries()
    {
        QFETCH(int, scale);
        QFETCH(int, level);
        QFETCH(int, index);
        QFETCH(int, red);
        QFETCH(int, green);
        QFETCH(int, blue);
        // quint16(scale) keeps 300 as 300, so the wrap in the "scale past 16 bits" row happens
        // inside the builder: 300 * 255 = 76500, and 76500 - 65536 = 10964.
        const GammaRamp ramp = zorv::screenGammaRamp(quint16(scale), level);
        QCOMPARE(int(ramp.red[index]), red);
        QCOMPARE(int(ramp.green[index]), green);
        QCOMPARE(int(ramp.blue[index]), blue);
    }

    // Checks all 256 entries, not only the sampled ones, so level 0 must leave every channel at
    // exactly 255 * i.
    void normalRampIsIdentity()
    {
        const GammaRamp ramp = zorv::screenGammaRamp(255, 0);
        for (int i = 0; i < 256; ++i) {
            QCOMPARE(int(ramp.red[i]), 255 * i);
            QCOMPARE(int(ramp.green[i]), 255 * i);
            QCOMPARE(int(ramp.blue[i]), 255 * i);
        }
    }

    // On the test display (Xvfb) and without any display the call returns
    // instead of ending the process on an X error.
    void applyReturns()
    {
        // Both calls must return the same value, 0 or 1, so the result depends on the display and
        // not on the requested scale or level.
        const int warm = zorv::setScreenGamma(220, 220);
        const int normal = zorv::setScreenGamma(255, 0);
        QCOMPARE(warm, normal);
        QVERIFY(warm == 0 || warm == 1);

        const QByteArray display = qgetenv("DISPLAY");
        // With DISPLAY unset the call must return 0 and write a log line. The old value is put
        // back afterwards so later code runs in the same environment.
        qunsetenv("DISPLAY");
        QCOMPARE(zorv::setScreenGamma(220, 220), 0);
        qputenv("DISPLAY", display);
        QVERIFY(kavolo::test::readFile(QStringLiteral("log.txt")).contains("the display took no gamma ramp"));
    }
};

QTEST_MAIN(TestScreenGamma)
#include "tst_screengamma.moc"
