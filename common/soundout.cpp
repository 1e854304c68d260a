#include "common/soundout.h"

#include <QFile>
#include <QMediaPlayer>
#include <QSoundEffect>
#include <QUrl>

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

class EffectSoundOut final : public SoundOut
{
public:
    ~EffectSoundOut() override
    {
        if (m_effect.isPlaying())
            m_effect.stop();
    }

    bool setSource(const QString &file) override
    {
        if (!usableFile(file))
            return false;
        m_effect.setSource(QUrl::fromLocalFile(file));
        return true;
    }
    void setVolume(qreal volume) override { m_effect.setVolume(qBound<qreal>(0.0, volume, 1.0)); }
    void play(int loops) override
    {
        m_effect.setLoopCount(loops == QSoundEffect::Infinite ? loops : qMax(1, loops));
        m_effect.play();
    }
    void stop() override { m_effect.stop(); }
    bool isPlaying() const override { return m_effect.isPlaying(); }

private:
    QSoundEffect m_effect;
};

// QMediaPlayer has no loop count of its own: the remaining rounds restart the
// file when it reaches its end.
class MediaSoundOut final : public SoundOut
{
public:
    MediaSoundOut()
    {
        QObject::connect(&m_player, &QMediaPlayer::mediaStatusChanged, &m_player,
                         [this](QMediaPlayer::MediaStatus status) {
                             if (status != QMediaPlayer::EndOfMedia)
                                 return;
                             if (m_roundsLeft < 0 || --m_roundsLeft > 0) {
                                 m_player.setPosition(0);
                                 m_player.play();
                             }
                         });
    }
    ~MediaSoundOut() override { m_player.stop(); }

    bool setSource(const QString &file) override
    {
        if (!usableFile(file))
            return false;
        m_player.setMedia(QUrl::fromLocalFile(file));
        return true;
    }
    void setVolume(qreal volume) override
    {
        m_player.setVolume(qRound(qBound<qreal>(0.0, volume, 1.0) * 100));
    }
    void play(int loops) override
    {
        m_roundsLeft = loops == QSoundEffect::Infinite ? -1 : qMax(1, loops);
        m_player.play();
    }
    void stop() override
    {
        m_roundsLeft = 0;
        m_player.stop();
    }
    bool isPlaying() const override { return m_player.state() == QMediaPlayer::PlayingState; }

private:
    QMediaPlayer m_player;
    int m_roundsLeft = 0;
};

} // namespace

SoundOut::~SoundOut() = default;

std::unique_ptr<SoundOut> SoundOut::create(Kind kind)
{
    if (installedFactory())
        return installedFactory()(kind);
    if (kind == Kind::Media)
        return std::make_unique<MediaSoundOut>();
    return std::make_unique<EffectSoundOut>();
}

void SoundOut::setFactory(Factory factory)
{
    installedFactory() = std::move(factory);
}

} // namespace zorv
