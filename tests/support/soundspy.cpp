/*
 * While a SoundSpy lives, the sound players' factory makes SpyPlayer objects instead. Each player
 * numbers itself from the spy's counter and reports every call, with its own state after the call,
 * to the spy reached through a pointer at namespace scope. Destroying the spy hands the factory an
 * empty function and clears the pointer, so players that outlive it keep working but record
 * nothing. A second spy made meanwhile overwrites the pointer.
 */
#include "soundspy.h"

#include <QFile>
#include <QFileInfo>

namespace kavolo::test {

namespace {

SoundSpy *g_spy = nullptr;

class SpyPlayer final : public zorv::SoundOut
{
public:
    SpyPlayer(int id, Kind kind)
        : m_id(id)
        , m_kind(kind)
    {
    }

    bool setSource(const QString &file) override
    {
        // A rejected source leaves the previous file in place, and the call is still recorded with
        // accepted false.
        const bool ok = !file.isEmpty() && QFile::exists(file);
        if (ok)
            m_file = file;
        record(QStringLiteral("setSource"), 0, ok);
        return ok;
    }
    void setVolume(qreal volume) override
    {
        // The volume is clamped to 0..1, so setVolume(1.5) is recorded as 1.
        m_volume = qBound<qreal>(0.0, volume, 1.0);
        record(QStringLiteral("setVolume"));
    }
    void play(int loops) override
    {
        m_playing = true;
        record(QStringLiteral("play"), loops);
    }
    void stop() override
    {
        m_playing = false;
        record(QStringLiteral("stop"));
    }
    bool isPlaying() const override { return m_playing; }

private:
    void record(const QString &call, int loops = 0, bool accepted = true)
    {
        if (!g_spy)
            return;
        SoundCall entry;
        entry.player = m_id;
        entry.kind = m_kind;
        entry.call = call;
        entry.file = m_file;
        entry.volume = m_volume;
        entry.loops = loops;
        entry.accepted = accepted;
        entry.timeMs = QDateTime::currentMSecsSinceEpoch();
        g_spy->record(entry);
    }

    int m_id;
    Kind m_kind;
    QString m_file;
    qreal m_volume = 1.0;
    bool m_playing = false;
};

} // namespace

SoundSpy::SoundSpy()
{
    g_spy = this;
    zorv::SoundOut::setFactory([this](zorv::SoundOut::Kind kind) {
        // The pre-increment makes the first player made under this spy number 1.
        return std::make_unique<SpyPlayer>(++m_playersMade, kind);
    });
}

SoundSpy::~SoundSpy()
{
    zorv::SoundOut::setFactory({});
    g_spy = nullptr;
}

QVector<SoundCall> SoundSpy::plays() const
{
    QVector<SoundCall> result;
    for (const SoundCall &call : m_calls) {
        if (call.call == QLatin1String("play"))
            result.append(call);
    }
    return result;
}

QStringList SoundSpy::playedNames() const
{
    QStringList names;
    for (const SoundCall &call : plays())
        names.append(QFileInfo(call.file).fileName());
    return names;
}

} // namespace kavolo::test
