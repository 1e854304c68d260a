#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantHash>

class QAbstractVideoSurface;
class QMediaPlayer;
class QWidget;

// A small media player layer with the names and calls that the second player
// engine uses. Playback, decoding and sound come from Qt Multimedia; the
// buffering knobs have no counterpart there and are only kept and reported.
namespace QtAV {
Q_NAMESPACE

// Media states, numbered as the engine expects them (0..8).
enum MediaStatus {
    UnknownMediaStatus = 0,
    NoMedia = 1,
    LoadingMedia = 2,
    LoadedMedia = 3,
    StalledMedia = 4,
    BufferingMedia = 5,
    BufferedMedia = 6,
    EndOfMedia = 7,
    InvalidMedia = 8,
};
Q_ENUM_NS(MediaStatus)

enum BufferMode {
    BufferTime = 0,
    BufferBytes = 1,
    BufferPackets = 2,
};
Q_ENUM_NS(BufferMode)

enum MediaEndActionFlag {
    MediaEndAction_Default = 0,
    // The last picture stays on screen when the media ends.
    MediaEndAction_KeepDisplay = 1,
};
Q_DECLARE_FLAGS(MediaEndAction, MediaEndActionFlag)
Q_FLAG_NS(MediaEndAction)

class VideoFrameWidget;
class VideoFrameSurface;

// The sound of a player; volume 0..1.
class AudioOutput : public QObject
{
    Q_OBJECT
public:
    explicit AudioOutput(QMediaPlayer *player, QObject *parent = nullptr);

    bool setVolume(qreal volume);
    qreal volume() const;

private:
    QMediaPlayer *m_player;
    qreal m_volume = 1.0;
};

// A video output with its own widget. The widget is null when no media
// service is installed, as then nothing could ever be drawn into it.
// The widget draws the pictures itself, so that a grab of it shows the
// picture and the last picture can stay when the media ends.
class VideoOutput : public QObject
{
    Q_OBJECT
public:
    explicit VideoOutput(QObject *parent = nullptr);
    ~VideoOutput() override;

    QWidget *widget() const;

    // Used by the player that renders into this output.
    QAbstractVideoSurface *surface() const;
    void setKeepLastPicture(bool keep);
    void clearPicture();
    int picturesShown() const;

private:
    QPointer<VideoFrameWidget> m_widget;
    VideoFrameSurface *m_surface = nullptr;
};

class AVPlayer : public QObject
{
    Q_OBJECT
public:
    enum State { StoppedState = 0, PlayingState = 1, PausedState = 2 };
    Q_ENUM(State)

    explicit AVPlayer(QObject *parent = nullptr);
    ~AVPlayer() override;

    // Opens file (a local path or a URL) and starts playing it.
    void play(const QString &file);
    // true pauses a playing player, false resumes a paused one.
    void pause(bool p = true);
    void stop();
    void seek(qint64 ms);
    void setPosition(qint64 ms);
    void setSpeed(qreal speed);
    qreal speed() const;

    void setRenderer(VideoOutput *output);
    VideoOutput *renderer() const;
    AudioOutput *audio() const;

    void setOptionsForFormat(const QVariantHash &options);
    QVariantHash optionsForFormat() const;
    void setBufferMode(BufferMode mode);
    BufferMode bufferMode() const;
    void setBufferValue(qint64 value);
    qint64 bufferValue() const;
    void setMediaEndAction(MediaEndAction action);
    MediaEndAction mediaEndAction() const;
    void setNotifyInterval(int ms);
    int notifyInterval() const;
    // Where the next opened media starts, in ms; applied once it is loaded.
    void setStartPosition(qint64 ms);
    qint64 startPosition() const;

    State state() const;
    bool isPlaying() const;
    bool isPaused() const;
    qint64 duration() const;
    qint64 position() const;
    QString file() const;

    QMediaPlayer *mediaPlayer() const { return m_player; }

signals:
    void positionChanged(qint64 position);
    void started();
    void stopped();
    void notifyIntervalChanged();
    void mediaStatusChanged(QtAV::MediaStatus status);
    void bufferProgressChanged(qreal progress);

private:
    void onStateChanged(int state);
    void onMediaStatusChanged(int status);
    void checkStarted();

    // GUI thread only.
    QMediaPlayer *m_player = nullptr;
    AudioOutput *m_audio = nullptr;
    QPointer<VideoOutput> m_renderer;
    QString m_file;
    QVariantHash m_formatOptions;
    BufferMode m_bufferMode = BufferPackets;
    qint64 m_bufferValue = -1;
    MediaEndAction m_mediaEndAction = MediaEndAction_Default;
    qint64 m_startPosition = 0;
    bool m_startPending = false;
    int m_state = StoppedState;
    int m_mediaStatus = NoMedia;
    // Set once playback of the current media has really begun.
    bool m_started = false;
};

} // namespace QtAV

Q_DECLARE_OPERATORS_FOR_FLAGS(QtAV::MediaEndAction)
