#include "common/soundout.h"

#include <QAudioDeviceInfo>
#include <QCoreApplication>
#include <QFile>
#include <QMediaPlayer>
#include <QSoundEffect>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <atomic>

namespace zorv {

namespace {

SoundOut::Factory &installedFactory()
{
    static SoundOut::Factory factory;
    return factory;
}

bool usableFile(const QString &file)
{
    return !file.isEmpty() && QFile::exists(file);
}

// The players' own thread, one for the process. Making a player touches the
// audio service, and the first media player of a process starts the media
// framework (its plugin registry, the audio device), which takes seconds;
// every source a media player opens probes the device again. A dialog that
// wants a sound must not wait for any of that, so the players are made and
// driven there, never on the GUI thread. Started with the first player, ended
// when the application object goes.
QThread *soundThread()
{
    static QThread *thread = [] {
        auto *made = new QThread;
        made->setObjectName(QStringLiteral("SoundOut"));
        made->start();
        qAddPostRoutine([] {
            QThread *ending = soundThread();
            ending->quit();
            ending->wait();
        });
        return made;
    }();
    return thread;
}

// One player on the sound thread, of either kind. QMediaPlayer has no loop count of its own: the
// remaining rounds restart the file when it reaches its end.
class SoundWorker : public QObject
{
public:
    // `state` is the owner's: its round number times two, plus one while that
    // round plays; the worker clears the bit once the round it played is over.
    SoundWorker(SoundOut::Kind kind, std::shared_ptr<std::atomic<quint64>> state)
        : m_kind(kind)
        , m_state(std::move(state))
    {
    }

    // Makes the player now, so that its first sound does not wait for it.
    void make()
    {
        if (m_kind == SoundOut::Kind::Media)
            media();
        else
            effect();
    }
    void setSource(const QUrl &url)
    {
        if (m_kind == SoundOut::Kind::Media)
            media()->setMedia(url);
        else
            effect()->setSource(url);
    }
    void setVolume(qreal volume)
    {
        if (m_kind == SoundOut::Kind::Media)
            media()->setVolume(qRound(volume * 100));
        else
            effect()->setVolume(volume);
    }
    void play(int loops, quint64 round)
    {
        m_round = round;
        if (m_kind == SoundOut::Kind::Media) {
            m_roundsLeft = loops;
            media()->play();
        } else {
            // Without a sound server the effect would stay loading, and
            // playing, for ever.
            if (QAudioDeviceInfo::defaultOutputDevice().isNull()) {
                roundOver(false);
                return;
            }
            effect()->setLoopCount(loops);
            effect()->play();
            if (effectFailed())
                roundOver(false);
        }
    }
    void stop()
    {
        m_roundsLeft = 0;
        if (m_media)
            m_media->stop();
        if (m_effect)
            m_effect->stop();
    }

private:
    QMediaPlayer *media()
    {
        if (m_media)
            return m_media;
        m_media = new QMediaPlayer(this);
        connect(m_media, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (status != QMediaPlayer::EndOfMedia)
                return;
            if (m_roundsLeft < 0 || --m_roundsLeft > 0) {
                m_media->setPosition(0);
                m_media->play();
            }
        });
        connect(m_media, &QMediaPlayer::stateChanged, this, [this](QMediaPlayer::State state) {
            if (state == QMediaPlayer::StoppedState)
                checkMediaOver();
        });
        // A player that cannot play at all (no media service) reports an
        // error without ever leaving the stopped state.
        connect(m_media, QOverload<QMediaPlayer::Error>::of(&QMediaPlayer::error), this, [this] { checkMediaOver(); });
        return m_media;
    }

    // The end of a file, an error or a stop: looked at once the restart of a
    // loop (if any) has had its turn.
    void checkMediaOver()
    {
        QTimer::singleShot(0, this, [this] { roundOver(m_media->state() == QMediaPlayer::PlayingState); });
    }

    QSoundEffect *effect()
    {
        if (m_effect)
            return m_effect;
        m_effect = new QSoundEffect(this);
        connect(m_effect, &QSoundEffect::playingChanged, this, [this] { roundOver(m_effect->isPlaying()); });
        // A source that fails to load (no sound server, a file that is no
        // sound) never plays: no playingChanged comes, only the status.
        connect(m_effect, &QSoundEffect::statusChanged, this, [this] {
            if (effectFailed())
                roundOver(false);
        });
        return m_effect;
    }

    bool effectFailed() const
    {
        const QSoundEffect::Status status = m_effect->status();
        return !m_effect->isPlaying() && (status == QSoundEffect::Error || status == QSoundEffect::Null);
    }

    void roundOver(bool stillPlaying)
    {
        if (stillPlaying)
            return;
        quint64 playing = m_round * 2 + 1;
        m_state->compare_exchange_strong(playing, m_round * 2);
    }

    const SoundOut::Kind m_kind;
    std::shared_ptr<std::atomic<quint64>> m_state;
    QMediaPlayer *m_media = nullptr;
    QSoundEffect *m_effect = nullptr;
    int m_roundsLeft = 0;
    quint64 m_round = 0;
};

// The GUI thread's side: hands every call to its worker on the sound thread,
// in order, and answers isPlaying() from the state the worker keeps.
class ThreadedSoundOut final : public SoundOut
{
public:
    explicit ThreadedSoundOut(Kind kind)
        : m_state(std::make_shared<std::atomic<quint64>>(0))
        , m_worker(new SoundWorker(kind, m_state))
        , m_kind(kind)
    {
        m_worker->moveToThread(soundThread());
        post([](SoundWorker *worker) { worker->make(); });
    }
    ~ThreadedSoundOut() override
    {
        post([](SoundWorker *worker) {
            worker->stop();
            worker->deleteLater();
        });
    }

    bool setSource(const QString &file) override
    {
        if (!usableFile(file))
            return false;
        const QUrl url = QUrl::fromLocalFile(file);
        post([url](SoundWorker *worker) { worker->setSource(url); });
        return true;
    }
    void setVolume(qreal volume) override
    {
        const qreal bounded = qBound<qreal>(0.0, volume, 1.0);
        post([bounded](SoundWorker *worker) { worker->setVolume(bounded); });
    }
    void play(int loops) override
    {
        int rounds = loops == QSoundEffect::Infinite ? QSoundEffect::Infinite : qMax(1, loops);
        if (m_kind == Kind::Media && rounds == QSoundEffect::Infinite)
            rounds = -1;
        const quint64 round = ++m_round;
        m_state->store(round * 2 + 1);
        post([rounds, round](SoundWorker *worker) { worker->play(rounds, round); });
    }
    void stop() override
    {
        m_state->store(++m_round * 2);
        post([](SoundWorker *worker) { worker->stop(); });
    }
    bool isPlaying() const override { return (m_state->load() & 1) != 0; }

private:
    template <typename Call>
    void post(Call call)
    {
        SoundWorker *worker = m_worker;
        QMetaObject::invokeMethod(worker, [worker, call] { call(worker); });
    }

    std::shared_ptr<std::atomic<quint64>> m_state;
    // Lives on the sound thread; deleted there.
    SoundWorker *m_worker;
    const Kind m_kind;
    quint64 m_round = 0;
};

} // namespace

SoundOut::~SoundOut() = default;

std::unique_ptr<SoundOut> SoundOut::create(Kind kind)
{
    if (installedFactory())
        return installedFactory()(kind);
    return std::make_unique<ThreadedSoundOut>(kind == Kind::Media ? Kind::Media : Kind::Effect);
}

void SoundOut::setFactory(Factory factory)
{
    installedFactory() = std::move(factory);
}

} // namespace zorv
