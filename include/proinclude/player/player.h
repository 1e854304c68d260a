#pragma once

#include "include/proinclude/player/zorvplayerstatus.h"
#include "platform/av/avplayer.h"

#include <QMap>
#include <QObject>
#include <QString>

namespace zorv {

class QPlayerBase;
class ServerContext;

// The object through which a lesson plays its video: owns one engine of each
// kind (0 the second engine, 1 the media-library engine), exposes the current
// one, relays both engines' signals and filters position reports around a
// seek target. Lives on the GUI thread; engine signals from other threads
// arrive here queued.
class Player : public QObject
{
    Q_OBJECT
public:
    explicit Player(QObject *parent = nullptr);
    ~Player() override;

    void play(QString &url);
    void pauseOrResume();
    static QString formatTime(qint64 ms, bool withHours);

    QPlayerBase *engine(int key) const { return m_players.value(key, nullptr); }

    // Both engines by key, owned: 0 the second engine, 1 the library engine.
    // The lesson view picks the current one from here.
    QMap<int, QPlayerBase *> m_players;
    // Set by the lesson view; every operation goes to it.
    QPlayerBase *m_curPlayer = nullptr;
    // Filter state, set by the frames around a seek (GUI thread only).
    bool m_ignorePosition = false;
    qint64 m_seekTarget = 0;
    int m_targetReached = 1;
    bool m_isLive = false;
    bool m_keepFrame = false;

signals:
    void positionChanged(qlonglong position);
    void playerstatuschange(zorvPlayerStatus status);
    void started();
    void stopped();
    void opened();
    void running();
    void buffing(double ibufProg);

public slots:
    void stop();
    void handlePlayerStatusChange(zorvPlayerStatus status);
    // Media states and player states of the second engine's back end; kept
    // for its wiring, not connected.
    void handlemediaStatusChanged(QtAV::MediaStatus status);
    void handleStatus(QtAV::AVPlayer::State state);
    void handlePositionChanged(qlonglong position);
    void InitPosAndRet();

private:
    ServerContext *m_context = nullptr;
};

} // namespace zorv
