// The second engine where no media service is installed: `init` warns that
// no video renderer can be made, and the engine stays silent and empty.

#include "context/servercontext.h"
#include "include/proinclude/player/player.h"
#include "include/proinclude/player/qtavplayer.h"
#include "mediafixtures.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QMediaPlayer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using zorv::Player;
using zorv::QtAvPlayer;

class TstQtAvPlayerNoService : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void warnsWithoutRenderer();

private:
    QTemporaryDir m_noPlugins;
};

void TstQtAvPlayerNoService::initTestCase()
{
    zorv::ServerContext::instance();
    QVERIFY(m_noPlugins.isValid());
    // Media services are plugins; an empty plugin folder leaves none, while
    // the platform plugin is already loaded.
    QCoreApplication::setLibraryPaths({m_noPlugins.path()});
}

void TstQtAvPlayerNoService::warnsWithoutRenderer()
{
    Player player;
    auto *engine = static_cast<QtAvPlayer *>(player.engine(0));
    player.m_curPlayer = engine;
    QSignalSpy statuses(engine, &QtAvPlayer::playerstatuschange);
    QSignalSpy started(engine, &QtAvPlayer::started);

    QString title;
    QString text;
    kavolo::test::answerNextModal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return;
        title = box->windowTitle();
        text = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    engine->init();
    QCOMPARE(title, QStringLiteral("QtAV error"));
    QCOMPARE(text, QStringLiteral("Can not create video renderer"));

    QVERIFY(!engine->widget());
    QVERIFY(engine->snapshot().isNull());
    // Nothing was set up on the layer.
    QVERIFY(!engine->avPlayer()->renderer());
    QCOMPARE(engine->avPlayer()->bufferValue(), -1);
    const QString clip = kavolo::mediatest::fixture(kavolo::mediatest::Fixture::Vga);
    QVERIFY(!clip.isEmpty());
    QString url = clip;
    player.play(url);
    // The play reached the media layer, which has no service to play with:
    // it says so (a queued error) and does nothing more.
    QTRY_COMPARE_WITH_TIMEOUT(engine->avPlayer()->mediaPlayer()->error(), QMediaPlayer::ServiceMissingError, 30000);
    QVERIFY(kavolo::test::flushPostedEvents());
    QVERIFY(!engine->isPlaying());
    QCOMPARE(statuses.count(), 0);
    QCOMPARE(started.count(), 0);
    engine->stop();
}

QTEST_MAIN(TstQtAvPlayerNoService)
#include "tst_qtavplayer_noservice.moc"
