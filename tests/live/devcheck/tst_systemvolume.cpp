// Mixer arithmetic and card choice of the system volume layer.
#include <QtTest>

#include "platform/volume/systemvolume.h"

using zorv::SystemVolume;

class TestSystemVolume : public QObject
{
    Q_OBJECT
private slots:
    void toRaw_data();
    void toRaw();
    void toPercent_data();
    void toPercent();
    void card_data();
    void card();
    void refusedWriteKeepsValue();
};

void TestSystemVolume::toRaw_data()
{
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("raw");
    // The rows expect rounding to the nearest step: 50% of 31 is 15.5, expected as 16, while 0%
    // and 100% land on the range's ends.
    QTest::newRow("half of 0..31") << 0 << 31 << 50 << 16;
    QTest::newRow("all of 0..31") << 0 << 31 << 100 << 31;
    QTest::newRow("none of 0..31") << 0 << 31 << 0 << 0;
    // The percent is taken over the span, not from zero: 25% of the 100-wide span -20..80 is 25
    // steps, so the expected raw value is -20 + 25 = 5.
    QTest::newRow("offset range") << -20 << 80 << 25 << 5;
    // A span wider than 16 bits: 31% of 65536 is 20316.16, expected as 20316.
    QTest::newRow("wide range") << 0 << 65536 << 31 << 20316;
}

void TestSystemVolume::toRaw()
{
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, percent);
    // QTEST compares with the int column's type, hence the cast of the result.
    QTEST(int(SystemVolume::rawFromPercent(min, max, percent)), "raw");
}

void TestSystemVolume::toPercent_data()
{
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("raw");
    QTest::addColumn<int>("percent");
    // 16 of 31 is 51.6%, expected as 52, so converting 50% to raw and back gives 52, not 50.
    QTest::newRow("16 of 0..31") << 0 << 31 << 16 << 52;
    QTest::newRow("31 of 0..31") << 0 << 31 << 31 << 100;
    QTest::newRow("offset range") << -20 << 80 << 5 << 25;
    // With min equal to max there is no span to divide by; the row expects 0 rather than a
    // failure.
    QTest::newRow("empty range") << 5 << 5 << 5 << 0;
}

void TestSystemVolume::toPercent()
{
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, raw);
    QTEST(SystemVolume::percentFromRaw(min, max, raw), "percent");
}

void TestSystemVolume::card_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("card");
    // A CARD= id or a card number becomes hw:<card> with any device part dropped; a name with
    // neither gives default.
    QTest::newRow("card id") << "sysdefault:CARD=PCH" << "hw:PCH";
    QTest::newRow("card id with device") << "hw:CARD=Camera,DEV=0" << "hw:Camera";
    QTest::newRow("card number") << "hw:1,0" << "hw:1";
    QTest::newRow("plug card number") << "plughw:2,0" << "hw:2";
    QTest::newRow("default") << "default" << "default";
    QTest::newRow("pulse source") << "alsa_input.pci-0000_00_1f.3.analog-stereo" << "default";
}

void TestSystemVolume::card()
{
    QFETCH(QString, device);
    QTEST(SystemVolume::cardForDevice(device), "card");
}

void TestSystemVolume::refusedWriteKeepsValue()
{
    // Out-of-range writes are refused before any mixer is touched.
    int volume = 101;
    // 101 is one past the top of the percent range, so the write fails and the variable is left as
    // it was.
    QVERIFY(!SystemVolume::instance()->outputVolume(SystemVolume::ModeWrite, volume));
    QCOMPARE(volume, 101);
    volume = -1;
    // -1 is below the bottom; the mic call refuses it the same way.
    QVERIFY(!SystemVolume::instance()->micVolume(QStringLiteral("default"), SystemVolume::ModeWrite, volume));
    QCOMPARE(volume, -1);
    // On a machine without a mixer a read fails and keeps the value.
    volume = 77;
    // Whether a mixer exists depends on the machine, so either outcome passes, but a successful
    // read must land in 0..100.
    if (!SystemVolume::instance()->outputVolume(SystemVolume::ModeRead, volume))
        QCOMPARE(volume, 77);
    else
        QVERIFY(volume >= 0 && volume <= 100);
}

QTEST_GUILESS_MAIN(TestSystemVolume)
#include "tst_systemvolume.moc"
