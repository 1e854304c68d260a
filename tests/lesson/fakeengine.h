/*
 * A test double for the player engine that keeps a log of each call the frame makes to it. Opened
 * URLs with their start positions, seeks, speeds, volumes, mutes, stops and view updates are
 * stored in public fields for the test to check. Queries are answered from fields the test sets
 * itself. No call moves the playback position or changes the play state.
 */
#pragma once

#include "include/proinclude/player/qplayerbase.h"

#include <QObject>
#include <QPixmap>
#include <QStringList>
#include <QVector>
#include <QWidget>

// An engine double that records what the frame asks of it: speeds, volumes,
// mutes, opened URLs. Duration and state are set by the test.
class FakeEngine : public QObject, public zorv::QPlayerBase
{
public:
    QWidget *widget() override { return &m_widget; }
    void init() override {}
    // Records the caller's start position. The single-argument overload below records 0 in its
    // place, so startPositions stays in step with opens.
    int play(const QString &url, qint64 &pos) override
    {
        m_url = url;
        opens.append(url);
        startPositions.append(pos);
        return 0;
    }
    int play(QString &url) override
    {
        m_url = url;
        opens.append(url);
        startPositions.append(0);
        return 0;
    }
    // Returns seekResult, which is 1 unless the test changes it. Neither positionMs nor the second
    // argument is touched.
    int seek(qint64 &ms, int &) override
    {
        seeks.append(ms);
        return seekResult;
    }
    int setSpeed(double speed) override
    {
        speeds.append(speed);
        // Takes the queued answers in order. For example, with {-1} queued, the first call returns
        // -1 and every later call returns 0.
        return speedResults.isEmpty() ? 0 : speedResults.takeFirst();
    }
    int pause() override
    {
        paused = true;
        return 0;
    }
    int resume() override
    {
        paused = false;
        return 0;
    }
    qint64 duration() override { return durationMs; }
    // Moved only by the test, never by seek or setPosition.
    qint64 position() override { return positionMs; }
    void volume(int v) override { volumes.append(v); }
    void mute() override { ++mutes; }
    void unmute() override { ++unmutes; }
    bool isPaused() override { return paused; }
    bool isStopped() override { return stopped; }
    bool isPlaying() override { return playing; }
    QObject *qobject() override { return this; }
    void reserved() override {}
    // Returns the last value passed to volume(), or 100 before any such call.
    int getVolume() override { return volumes.isEmpty() ? 100 : volumes.last(); }
    bool keepFrame() override { return false; }
    void setKeepFrame(bool) override {}
    void setStartPosition(qint64 ms) override { presetStarts.append(ms); }
    void setPosition(qint64 ms) override { positions.append(ms); }
    void stop() override { ++stops; }
    QString url() override { return m_url; }
    void release() override {}
    QPixmap snapshot() override { return picture; }
    void updateView() override { ++viewUpdates; }

    qint64 durationMs = 0;
    qint64 positionMs = 0;
    bool paused = false;
    bool playing = false;
    // What isStopped() answers.
    bool stopped = false;
    int stops = 0;
    QStringList opens;
    QVector<qint64> startPositions;
    // Start positions set ahead of a play (setStartPosition).
    QVector<qint64> presetStarts;
    QVector<double> speeds;
    QVector<int> volumes;
    int mutes = 0;
    int unmutes = 0;
    QVector<qint64> positions;
    // Answers of the next setSpeed calls, in order; 0 once they are used up.
    QVector<int> speedResults;
    int seekResult = 1;
    QVector<qint64> seeks;
    QPixmap picture;
    int viewUpdates = 0;

private:
    // A member, so widget() returns the same object for the engine's whole lifetime.
    QWidget m_widget;
    QString m_url;
};
