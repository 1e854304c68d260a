#include <QtTest>

#include <QProcess>

#include "common/qsoundex.h"
#include "common/soundout.h"
#include "soundspy.h"

using kavolo::test::SoundSpy;
using zorv::SoundOut;

Q_DECLARE_METATYPE(zorv::SoundOut::Kind)

// The sound seam: what the real players accept, the factory that tests put in
// their place, and QSoundEx on top of it.
class TestSoundOut : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sources_data();
    void sources();
    void failureEndsPlaying_data();
    void failureEndsPlaying();
    void spyReplacesPlayersWhileItLives();
    void soundExGoesThroughTheSeam();

private:
    QString m_wav;
    QString m_notSound;
};

void TestSoundOut::initTestCase()
{
    m_wav = QDir(QCoreApplication::applicationDirPath()).filePath("beep.wav");
    const int code = QProcess::execute("ffmpeg", {"-y", "-v", "error", "-f", "lavfi", "-i", "sine=f=440:d=0.1", m_wav});
    QCOMPARE(code, 0);
    // A file by a sound's name that is none: no player can load it.
    m_notSound = QDir(QCoreApplication::applicationDirPath()).filePath("notsound.wav");
    QFile notSound(m_notSound);
    QVERIFY(notSound.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(notSound.write(QByteArray(4096, 'Z')) == 4096);
}

void TestSoundOut::sources_data()
{
    QTest::addColumn<SoundOut::Kind>("kind");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("accepted");
    for (auto kind : {SoundOut::Kind::Effect, SoundOut::Kind::Media}) {
        const char *name = kind == SoundOut::Kind::Effect ? "effect" : "media";
        QTest::addRow("%s, empty", name) << kind << QString() << false;
        QTest::addRow("%s, missing", name) << kind << QString("/nonexistent/beep.wav") << false;
        QTest::addRow("%s, file", name) << kind << QString("beep.wav") << true;
    }
}

void TestSoundOut::sources()
{
    QFETCH(SoundOut::Kind, kind);
    QFETCH(QString, file);
    QFETCH(bool, accepted);
    const QString path = file == "beep.wav" ? m_wav : file;
    std::unique_ptr<SoundOut> player = SoundOut::create(kind);
    QVERIFY(player);
    QCOMPARE(player->setSource(path), accepted);
    player->setVolume(0.8);
    QVERIFY(!player->isPlaying());
    // Without a sound device playing must not fail loudly; stop always works.
    player->play(1);
    player->stop();
    QVERIFY(!player->isPlaying());
}

void TestSoundOut::failureEndsPlaying_data()
{
    QTest::addColumn<SoundOut::Kind>("kind");
    QTest::addColumn<QString>("file");
    for (auto kind : {SoundOut::Kind::Effect, SoundOut::Kind::Media}) {
        const char *name = kind == SoundOut::Kind::Effect ? "effect" : "media";
        QTest::addRow("%s, not a sound", name) << kind << QString("notsound.wav");
        // Played to its end where there is a sound server, failed where there is none.
        QTest::addRow("%s, a sound", name) << kind << QString("beep.wav");
    }
}

// A sound that cannot be played ends its round like one played to its end:
// whoever waits for the player to fall silent is not kept waiting for ever.
void TestSoundOut::failureEndsPlaying()
{
    QFETCH(SoundOut::Kind, kind);
    QFETCH(QString, file);
    const QString path = file == "beep.wav" ? m_wav : m_notSound;
    std::unique_ptr<SoundOut> player = SoundOut::create(kind);
    QVERIFY(player->setSource(path));
    player->setVolume(0.2);
    // play() marks its round as playing before it returns, and only the
    // player's own end of that very round clears the mark. Whether the mark is
    // still seen right after play() is a race with the sound thread (a round
    // that fails at once may already be over), so it is not asserted: falling
    // back to silence is what proves the round was ended.
    player->play(1);
    QTRY_VERIFY_WITH_TIMEOUT(!player->isPlaying(), 30000);
    // Again with the source already loaded or failed.
    player->play(1);
    QTRY_VERIFY_WITH_TIMEOUT(!player->isPlaying(), 30000);
}

void TestSoundOut::spyReplacesPlayersWhileItLives()
{
    {
        SoundSpy spy;
        std::unique_ptr<SoundOut> player = SoundOut::create(SoundOut::Kind::Media);
        QVERIFY(!player->setSource("/nonexistent.wav"));
        QVERIFY(player->setSource(m_wav));
        player->setVolume(0.8);
        player->play(2);
        QVERIFY(player->isPlaying());
        QCOMPARE(spy.playersMade(), 1);
        QCOMPARE(spy.plays().size(), 1);
        const kavolo::test::SoundCall play = spy.plays().first();
        QCOMPARE(play.kind, SoundOut::Kind::Media);
        QCOMPARE(play.file, m_wav);
        QCOMPARE(play.volume, 0.8);
        QCOMPARE(play.loops, 2);
        QCOMPARE(spy.calls().first().accepted, false);
    }
    // Gone with the spy: Qt's players again, which the spy no longer sees.
    SoundSpy later;
    later.clear();
    SoundOut::setFactory({});
    std::unique_ptr<SoundOut> player = SoundOut::create(SoundOut::Kind::Effect);
    player->play(1);
    QCOMPARE(later.calls().size(), 0);
}

void TestSoundOut::soundExGoesThroughTheSeam()
{
    SoundSpy spy;
    {
        QSoundEx sound;
        QVERIFY(!sound.setSource(QString()));
        QVERIFY(sound.setSource(m_wav));
        sound.setVolume(0.5);
        sound.play(3);
    }
    QCOMPARE(spy.playersMade(), 1);
    QCOMPARE(spy.plays().size(), 1);
    QCOMPARE(spy.plays().first().kind, SoundOut::Kind::Effect);
    QCOMPARE(spy.plays().first().volume, 0.5);
    QCOMPARE(spy.plays().first().loops, 3);
    // A playing sound is stopped when its owner goes.
    QCOMPARE(spy.calls().last().call, QStringLiteral("stop"));
}

QTEST_MAIN(TestSoundOut)
#include "tst_soundout.moc"
