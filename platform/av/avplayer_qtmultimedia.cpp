#include "platform/av/avplayer.h"

#include <QAbstractVideoSurface>
#include <QImage>
#include <QMediaPlayer>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QThread>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSurfaceFormat>
#include <QWidget>
#include <QtMath>
#include <atomic>

namespace QtAV {

// Shows the latest picture, fitted into the widget on a black ground.
// A frame is handed over from the media back end and only turned into a
// picture when the widget paints, on the GUI thread.
class VideoFrameWidget : public QWidget
{
public:
    explicit VideoFrameWidget(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMinimumSize(16, 16);
    }

    // Keeps a reference to the frame; no pixel is touched here.
    void setFrame(const QVideoFrame &frame)
    {
        {
            QMutexLocker lock(&m_mutex);
            m_frame = frame;
            m_cleared = false;
        }
        QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
    }

    void clear()
    {
        {
            QMutexLocker lock(&m_mutex);
            m_frame = QVideoFrame();
            m_cleared = true;
        }
        QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QVideoFrame frame;
        bool cleared = false;
        {
            QMutexLocker lock(&m_mutex);
            frame = m_frame;
            m_frame = QVideoFrame();
            cleared = m_cleared;
            m_cleared = false;
        }
        if (cleared)
            m_picture = QImage();
        if (frame.isValid()) {
            // The image may still point into the frame's buffer, which goes
            // back to the decoder: keep a copy. A frame that cannot be read
            // leaves the last picture.
            const QImage converted = frame.image();
            if (!converted.isNull())
                m_picture = converted.copy();
        }
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        if (m_picture.isNull())
            return;
        QSize fitted = m_picture.size().scaled(size(), Qt::KeepAspectRatio);
        QRect target(QPoint(0, 0), fitted);
        target.moveCenter(rect().center());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_picture);
    }

private:
    QMutex m_mutex;
    // Handed over, not yet painted; guarded by m_mutex.
    QVideoFrame m_frame;
    bool m_cleared = false;
    // GUI thread only.
    QImage m_picture;
};

// Receives the decoded pictures of a media player and passes them on to the
// widget. The back end waits a bounded time for each hand-over and takes a
// hand-over still running when that time is up for a failed picture, which
// stops the whole stream: so present() only passes the frame on, and the
// reading and conversion wait for the widget's paint.
class VideoFrameSurface : public QAbstractVideoSurface
{
public:
    VideoFrameSurface(VideoFrameWidget *widget, QObject *parent)
        : QAbstractVideoSurface(parent)
        , m_widget(widget)
    {
    }

    QList<QVideoFrame::PixelFormat> supportedPixelFormats(
        QAbstractVideoBuffer::HandleType type) const override
    {
        if (type != QAbstractVideoBuffer::NoHandle)
            return {};
        return {QVideoFrame::Format_RGB32, QVideoFrame::Format_ARGB32, QVideoFrame::Format_YUV420P,
                QVideoFrame::Format_YV12, QVideoFrame::Format_NV12, QVideoFrame::Format_NV21,
                QVideoFrame::Format_UYVY, QVideoFrame::Format_YUYV};
    }

    bool present(const QVideoFrame &frame) override
    {
        if (!frame.isValid())
            return false;
        ++m_shown;
        if (m_widget)
            m_widget->setFrame(frame);
        return true;
    }

    void stop() override
    {
        QAbstractVideoSurface::stop();
        if (!m_keepLast && m_widget)
            m_widget->clear();
    }

    QPointer<VideoFrameWidget> m_widget;
    std::atomic<bool> m_keepLast{false};
    std::atomic<int> m_shown{0};
};

AudioOutput::AudioOutput(QMediaPlayer *player, QObject *parent)
    : QObject(parent)
    , m_player(player)
{
}

bool AudioOutput::setVolume(qreal volume)
{
    m_volume = qBound<qreal>(0.0, volume, 1.0);
    m_player->setVolume(qRound(m_volume * 100));
    return true;
}

qreal AudioOutput::volume() const { return m_volume; }

VideoOutput::VideoOutput(QObject *parent)
    : QObject(parent)
{
    // Without a media service no picture can ever arrive: then there is no
    // widget, and the caller learns that it has no renderer. The installed
    // services do not change while the program runs: one probe player for
    // the process, not one per lesson.
    static const bool serviceMissing = [] {
        QMediaPlayer probe;
        return probe.availability() == QMultimedia::ServiceMissing;
    }();
    if (serviceMissing)
        return;
    m_widget = new VideoFrameWidget;
    m_surface = new VideoFrameSurface(m_widget, this);
}

VideoOutput::~VideoOutput()
{
    // The widget may have been put into a layout; it goes with its output.
    delete m_widget.data();
}

QWidget *VideoOutput::widget() const { return m_widget.data(); }
QAbstractVideoSurface *VideoOutput::surface() const { return m_surface; }

void VideoOutput::setKeepLastPicture(bool keep)
{
    if (m_surface)
        m_surface->m_keepLast = keep;
}

void VideoOutput::clearPicture()
{
    if (m_widget)
        m_widget->clear();
}

int VideoOutput::picturesShown() const { return m_surface ? m_surface->m_shown.load() : 0; }

AVPlayer::AVPlayer(QObject *parent)
    : QObject(parent)
    , m_player(new QMediaPlayer(this))
    , m_audio(new AudioOutput(m_player, this))
{
    // Until a start position is applied the back end counts from the head of
    // the media: those positions are not where the playback stands.
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        if (!m_startPending)
            emit positionChanged(position);
    });
    connect(m_player, &QMediaPlayer::notifyIntervalChanged, this, [this] { emit notifyIntervalChanged(); });
    connect(m_player, &QMediaPlayer::bufferStatusChanged, this,
            [this](int percent) { emit bufferProgressChanged(percent / 100.0); });
    connect(m_player, &QMediaPlayer::stateChanged, this,
            [this](QMediaPlayer::State state) { onStateChanged(static_cast<int>(state)); });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) { onMediaStatusChanged(static_cast<int>(status)); });
}

AVPlayer::~AVPlayer()
{
    // Quietly: the owner is going away and wants no more signals.
    disconnect(m_player, nullptr, this, nullptr);
    m_player->stop();
}

void AVPlayer::play(const QString &file)
{
    m_file = file;
    m_startPending = m_startPosition > 0;
    // A new media starts anew, even when the previous one never stopped.
    m_started = false;
    const QUrl url = QUrl::fromUserInput(file, QString(), QUrl::AssumeLocalFile);
    m_player->setMedia(url);
    m_player->play();
}

void AVPlayer::pause(bool p)
{
    if (p) {
        if (m_player->state() == QMediaPlayer::PlayingState)
            m_player->pause();
    } else if (m_player->state() == QMediaPlayer::PausedState) {
        m_player->play();
    }
}

void AVPlayer::stop()
{
    m_startPending = false;
    m_player->stop();
    if (m_renderer)
        m_renderer->clearPicture();
}

// A position asked for before the start position was applied replaces it.
void AVPlayer::seek(qint64 ms) { setPosition(ms); }

void AVPlayer::setPosition(qint64 ms)
{
    m_startPending = false;
    m_player->setPosition(ms);
}

void AVPlayer::setSpeed(qreal speed) { m_player->setPlaybackRate(speed); }
qreal AVPlayer::speed() const { return m_player->playbackRate(); }

void AVPlayer::setRenderer(VideoOutput *output)
{
    m_renderer = output;
    if (output && output->surface()) {
        output->setKeepLastPicture(m_mediaEndAction.testFlag(MediaEndAction_KeepDisplay));
        m_player->setVideoOutput(output->surface());
    }
}

VideoOutput *AVPlayer::renderer() const { return m_renderer.data(); }
AudioOutput *AVPlayer::audio() const { return m_audio; }

void AVPlayer::setOptionsForFormat(const QVariantHash &options) { m_formatOptions = options; }
QVariantHash AVPlayer::optionsForFormat() const { return m_formatOptions; }
void AVPlayer::setBufferMode(BufferMode mode) { m_bufferMode = mode; }
BufferMode AVPlayer::bufferMode() const { return m_bufferMode; }
void AVPlayer::setBufferValue(qint64 value) { m_bufferValue = value; }
qint64 AVPlayer::bufferValue() const { return m_bufferValue; }

void AVPlayer::setMediaEndAction(MediaEndAction action)
{
    m_mediaEndAction = action;
    if (m_renderer)
        m_renderer->setKeepLastPicture(action.testFlag(MediaEndAction_KeepDisplay));
}

MediaEndAction AVPlayer::mediaEndAction() const { return m_mediaEndAction; }
void AVPlayer::setNotifyInterval(int ms) { m_player->setNotifyInterval(ms); }
int AVPlayer::notifyInterval() const { return m_player->notifyInterval(); }
void AVPlayer::setStartPosition(qint64 ms) { m_startPosition = ms; }
qint64 AVPlayer::startPosition() const { return m_startPosition; }

AVPlayer::State AVPlayer::state() const { return static_cast<State>(m_state); }
bool AVPlayer::isPlaying() const { return m_state == PlayingState; }
bool AVPlayer::isPaused() const { return m_state == PausedState; }
qint64 AVPlayer::duration() const { return m_player->duration(); }
qint64 AVPlayer::position() const { return m_startPending ? m_startPosition : m_player->position(); }
QString AVPlayer::file() const { return m_file; }

void AVPlayer::onStateChanged(int state)
{
    const int previous = m_state;
    m_state = state;
    if (previous != StoppedState && state == StoppedState && m_started) {
        m_started = false;
        emit stopped();
    }
    checkStarted();
}

void AVPlayer::onMediaStatusChanged(int status)
{
    m_mediaStatus = status;
    if (status == InvalidMedia)
        m_startPending = false;
    // The start position needs a loaded media to move in.
    if (m_startPending && (status == LoadedMedia || status == BufferingMedia || status == BufferedMedia)) {
        m_startPending = false;
        m_player->setPosition(m_startPosition);
    }
    emit mediaStatusChanged(static_cast<MediaStatus>(status));
    checkStarted();
}

// The back end reports the playing state as soon as it is asked to play;
// playback has started only once the media is loaded as well.
void AVPlayer::checkStarted()
{
    if (m_started || m_state != PlayingState)
        return;
    if (m_mediaStatus == LoadedMedia || m_mediaStatus == BufferingMedia || m_mediaStatus == BufferedMedia) {
        m_started = true;
        emit started();
    }
}

} // namespace QtAV
