#pragma once

#include "qplayerbase.h"
#include "zorvplayerstatus.h"

#include <QMutex>
#include <QObject>

namespace zorv {

// The second engine. Until its media back end is in place it has no player:
// every operation behaves as it does before `init` (nothing happens, and the
// answers are 0, false or empty), and no signal is ever emitted.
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
    void handlemediaStatusChanged(int status);

private:
    QMutex m_mutex;
    int m_volume = 100;
    bool m_keepFrame = false;
    int m_mediaStatus = 0;
};

} // namespace zorv
