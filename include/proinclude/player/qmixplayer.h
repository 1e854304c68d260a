#pragma once

#include "include/proinclude/player/qplayerbase.h"
#include "include/proinclude/player/zorvplayerstatus.h"

#include <QMutex>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QtGlobal>
#include <atomic>

class QOpenGLShaderProgram;
class QThread;
struct mixplayer_handle;

namespace zorv {

// Callbacks handed to the media player library, each with the engine as context.
int qt_mix_open_call(void *context, int, int, int, int, int height, int width, int);
int qt_render_call(void *context, const char *tag, unsigned char *data, int pixels, int format, double seconds);
void qt_mix_status_call(void *context, int status);

// The engine over the client's own media player library: the library decodes
// and plays the sound and hands every picture over as YUV 4:2:0, which this
// widget draws with a small shader. Opening, seeking and waiting for the
// playing state run on worker threads.
class QMixPlayer : public QOpenGLWidget, public QPlayerBase, protected QOpenGLFunctions
{
    Q_OBJECT
public:
    QMixPlayer();
    ~QMixPlayer() override;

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
    void stop() override;
    QString url() override;
    void release() override;
    QPixmap snapshot() override;
    void updateView() override;

    int playInThread(void *engine);
    int close();
    // The open library handle, null without one.
    mixplayer_handle *libraryHandle() const { return m_handle.load(); }

    // What drawing costs, for the benchmark and for diagnosis: pictures handed
    // over by the library, pictures drawn, and the time spent in the texture
    // uploads and in the draw call (CPU side, nanoseconds).
    struct PaintStats {
        qint64 picturesReceived = 0;
        qint64 picturesPainted = 0;
        qint64 uploadNs = 0;
        qint64 drawNs = 0;
    };
    PaintStats paintStats() const;

signals:
    void opened();
    void playerstatuschange(zorvPlayerStatus status);
    void positionChanged(qlonglong position);
    void started();
    void stopped();

public slots:
    void handleSeek(double seek);

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    friend int qt_mix_open_call(void *, int, int, int, int, int, int, int);
    friend int qt_render_call(void *, const char *, unsigned char *, int, int, double);
    friend void qt_mix_status_call(void *, int);

    int seekTo(qint64 &ms, int &result, bool endMargin);
    void positionWhenPlaying(qint64 ms, bool endMargin);
    void cancelOpen();
    void endPositionWorker();
    void waitSeekWorker();
    void scheduleRepaint();

    // GUI thread; the opening worker reads it once the open has started.
    QString m_url;

    // GUI thread (GL state).
    int m_posAttr = -1;
    int m_colAttr = -1;
    int m_texYLoc = -1;
    int m_texULoc = -1;
    int m_texVLoc = -1;
    GLuint m_texY = 0;
    GLuint m_texU = 0;
    GLuint m_texV = 0;
    QOpenGLShaderProgram *m_program = nullptr;
    int m_texWidth = 0;  // size the textures were allocated with
    int m_texHeight = 0;
    quint64 m_uploadedPicture = 0;

    // Under m_frameMutex: the held picture, shared by the library's threads,
    // painting and snapshots.
    int m_videoWidth = 0;
    int m_videoHeight = 0;
    int m_ySize = 0;
    unsigned char *m_frameBuf = nullptr;
    int m_frameBufSize = 0;
    quint64 m_pictureSerial = 0;
    mutable QMutex m_frameMutex;

    // The library handle: made by the opening worker, used by the GUI thread
    // and the seeking worker, closed on the GUI thread once the workers ended.
    std::atomic<mixplayer_handle *> m_handle{nullptr};
    // Orders the opening worker's publishing and closing of its handle against
    // a cancelling stop on the GUI thread.
    QMutex m_openMutex;
    std::atomic<bool> m_cancelOpen{false};

    // Written by the library's threads, read anywhere.
    std::atomic<double> m_duration{0.0};
    std::atomic<double> m_pts{0.0};
    std::atomic<int> m_status{PS_None};
    std::atomic<bool> m_ready{true};
    std::atomic<bool> m_openDone{true};
    std::atomic<int> m_seekResult{-1};
    std::atomic<bool> m_positionWaiting{false};
    std::atomic<bool> m_repaintPending{false};
    // Set while the start position is still to be reached: the pictures from
    // the beginning are neither shown nor reported.
    std::atomic<bool> m_holdForStart{false};

    // GUI thread.
    int m_volume = 100;
    qint64 m_startPosition = 0;
    bool m_keepFrame = false;
    int m_positionSeekResult = -1; // result target of the positioning worker's seek
    QThread *m_playThread = nullptr;
    QThread *m_positionThread = nullptr;

    // The seeking worker may be started by the positioning worker, so its
    // pointer is guarded.
    QMutex m_seekThreadMutex;
    QThread *m_seekThread = nullptr;

    std::atomic<qint64> m_picturesReceived{0};
    std::atomic<qint64> m_picturesPainted{0};
    std::atomic<qint64> m_uploadNs{0};
    std::atomic<qint64> m_drawNs{0};
};

} // namespace zorv
