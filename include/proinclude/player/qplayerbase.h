#pragma once

#include <QPixmap>
#include <QString>
#include <QtGlobal>

class QObject;
class QWidget;

namespace zorv {

// The operations that every player engine offers. Engines are Qt objects with
// their own signals (opened, playerstatuschange, positionChanged, started,
// stopped); `qobject` gives the engine for connections. An engine is deleted
// through its concrete class, never through this interface.
class QPlayerBase
{
public:
    virtual QWidget *widget() = 0;
    virtual void init() = 0;
    // Opens url and then moves to pos; 1 when refused.
    virtual int play(const QString &url, qint64 &pos) = 0;
    virtual int play(QString &url) = 0;
    // ms may be moved by the engine and is written back; result receives the
    // engine's seek result later, on the thread that owns the engine.
    virtual int seek(qint64 &ms, int &result) = 0;
    virtual int setSpeed(double speed) = 0;
    virtual int pause() = 0;
    virtual int resume() = 0;
    virtual qint64 duration() = 0;
    virtual qint64 position() = 0;
    virtual void volume(int v) = 0;
    virtual void mute() = 0;
    virtual void unmute() = 0;
    virtual bool isPaused() = 0;
    virtual bool isStopped() = 0;
    virtual bool isPlaying() = 0;
    virtual QObject *qobject() = 0;
    virtual void reserved() = 0;
    virtual int getVolume() = 0;
    virtual bool keepFrame() = 0;
    virtual void setKeepFrame(bool keep) = 0;
    virtual void setStartPosition(qint64 ms) = 0;
    virtual void setPosition(qint64 ms) = 0;
    virtual void stop() = 0;
    virtual QString url() = 0;
    virtual void release() = 0;
    virtual QPixmap snapshot() = 0;
    virtual void updateView() = 0;

protected:
    QPlayerBase() = default;
    ~QPlayerBase() = default;
    QPlayerBase(const QPlayerBase &) = delete;
    QPlayerBase &operator=(const QPlayerBase &) = delete;
};

} // namespace zorv
