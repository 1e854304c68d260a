#pragma once

#include "include/proinclude/player/qplayerbase.h"
#include "include/proinclude/player/zorvplayerstatus.h"
#include "platform/av/avplayer.h"

#include <QMutex>
#include <QObject>

namespace zorv {

// The second engine: plays through the player layer in platform/av and
// shows the pictures in that layer's widget. `init` makes the player; before
// it (and for an engine that never becomes current) every operation does
// nothing and answers 0, false or an empty value. GUI thread only.
class QtAvPlayer : public QObject, public QPlayerBase
{
    Q_OBJECT
public:
    explicit QtAvPlayer(QObject *parent = nullptr);
    ~QtAvPlayer() override;

    QWidget *widget() override;
    void init() override;
    int play(const QString &url, qint64 &pos) override;
    int play(QString &url) override;
    int seek(qint64 &ms, int &result) override;
    int setSpeed(double speed) override;
    int pause() override;
    int resume() override;
    qint64 duration() override;
    qint64 position() override;
    void volume(int v) override;
    void mute() override;
    void unmute() override;
    bool isPaused() override;
    bool isStopped() override;
    bool isPlaying() override;
    QObject *qobject() override;
    void reserved() override;
    int getVolume() override;
    bool keepFrame() override;
    void setKeepFrame(bool keep) override;
    void setStartPosition(qint64 ms) override;
    void setPosition(qint64 ms) override;
    QString url() override;
    void release() override;
    QPixmap snapshot() override;
    void updateView() override;

    // The media state numbering of the back end (0 unknown .. 8 invalid) mapped
    // onto the status values 10..18; "no media" (1) is reported as 10.
    static zorvPlayerStatus mapMediaStatus(int mediaStatus);

    // The layer objects made by `init`, for inspection; null before it.
    QtAV::AVPlayer *avPlayer() const { return m_player; }
    QtAV::VideoOutput *videoOutput() const { return m_output; }

signals:
    void positionChanged(qlonglong position);
    void started();
    void stopped();
    void notifyIntervalChanged();
    void opened();
    void playerstatuschange(zorvPlayerStatus status);
    void sigBufferProgressChanged(double ibufProg);

public slots:
    void stop() override;
    void handlemediaStatusChanged(QtAV::MediaStatus status);

private:
    QtAV::VideoOutput *m_output = nullptr;
    QtAV::AVPlayer *m_player = nullptr;
    QMutex m_mutex;
    int m_volume = 100;
    bool m_keepFrame = false;
    int m_mediaStatus = 0;
};

} // namespace zorv
