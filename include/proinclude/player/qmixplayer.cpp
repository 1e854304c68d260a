/*
 * Plays media through the mixplayer library and draws it as an OpenGL widget. play() opens on a
 * worker thread; the library then calls back with the picture size, each decoded picture and each
 * status change. Pictures are copied into one packed 4:2:0 buffer guarded by m_frameMutex, and
 * paintGL uploads it as three luminance textures that a shader turns into RGB. Seeks and delayed
 * positioning run on their own worker threads, and m_openMutex pairs the handle with the cancel
 * flag. Every path that closes the handle first waits for the seeking worker, which still uses it.
 */
#include "include/proinclude/player/qmixplayer.h"

#include "core/logging.h"
#include "include/proinclude/player/mixopencancel.h"
#include "mediacore/core/mixplayer.h"
#include "services/syswininfo.h"

#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QImage>
#include <QMetaObject>
#include <QMutexLocker>
#include <QOpenGLShaderProgram>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <vector>

namespace zorv {

namespace {

// Passes each corner position through unchanged and hands its texture coordinate to the fragment
// shader as col.
const char kVertexShader[] = "attribute lowp vec4 posAttr;\n"
                             "attribute lowp vec2 colAttr;\n"
                             "varying lowp vec2 col;\n"
                             "void main(){\n"
                             "\tcol = colAttr;\n"
                             "\tgl_Position = posAttr;\n"
                             "}\n";

// Samples the three single-channel plane textures at the same coordinate, centres both chroma
// samples on zero by subtracting 0.5, then multiplies by a fixed matrix to get RGB; paintGL binds
// tex_y, tex_u and tex_v to texture units 0, 1 and 2.
const char kFragmentShader[] = "varying lowp vec2 col;\n"
                               "uniform sampler2D tex_y;\n"
                               "uniform sampler2D tex_u;\n"
                               "uniform sampler2D tex_v;\n"
                               "void main(){\n"
                               "\tlowp vec3 yuv;\n"
                               "\tlowp vec3 rgb;\n"
                               "\tyuv.x = texture2D(tex_y,col).r;\n"
                               "\tyuv.y = texture2D(tex_u,col).r-0.5;\n"
                               "\tyuv.z = texture2D(tex_v,col).r-0.5;\n"
                               "\trgb = mat3(1,          1,              1,\n"
                               "           0,          -0.39465,       2.03211,\n"
                               "           1.13983,    -0.58060,       0) * yuv;\n"
                               "\tgl_FragColor = vec4(rgb, 1);}\n";

// Seeks closer than this to the end start this far before it.
constexpr qint64 kEndMarginMs = 30000;
// A delayed positioning gives up when playing does not start within this time.
constexpr qint64 kPositionWaitMs = 20000;
// Pause between status checks of the delayed-positioning worker, so it makes about 20000 / 100 =
// 200 checks before giving up.
constexpr unsigned long kPositionPollMs = 100;

// Gives a handle as a plain pointer so the logger prints its address.
const void *addr(const mixplayer_handle *handle)
{
    return static_cast<const void *>(handle);
}

// Luma bytes become 0 and chroma bytes 128, which the shader's minus 0.5 turns into no colour;
// e.g. ySize 4 and bufSize 6 give 0,0,0,0,128,128, and the min keeps a buffer smaller than the
// luma plane in bounds.
void fillBlack(unsigned char *buf, int ySize, int bufSize)
{
    std::memset(buf, 0, static_cast<size_t>(std::min(ySize, bufSize)));
    if (bufSize > ySize)
        std::memset(buf + ySize, 128, static_cast<size_t>(bufSize - ySize));
}

// Chroma planes of a 4:2:0 picture: an odd width or height rounds up.
int chromaSide(int side)
{
    // E.g. a width of 5 gives 3 chroma columns and a width of 4 gives 2.
    return (side + 1) / 2;
}

// E.g. 12.9 gives 12, 300.7 gives 255 and -3.2 gives 0.
unsigned char clampByte(double value)
{
    const int v = static_cast<int>(value); // truncated toward zero
    return static_cast<unsigned char>(std::clamp(v, 0, 255));
}

} // namespace

// Created without a parent; the shader and textures are made later, in initializeGL.
QMixPlayer::QMixPlayer()
    : QOpenGLWidget(nullptr, Qt::WindowFlags())
{
}

QMixPlayer::~QMixPlayer()
{
    // No worker may outlive the engine: an open in progress is cancelled, the
    // positioning and seeking workers are ended or awaited.
    cancelOpen();
    endPositionWorker();
    waitSeekWorker();
    // exchange takes the handle out, so no other path can close it a second time.
    if (mixplayer_handle *handle = m_handle.exchange(nullptr))
        mixplayer_close(handle);
    delete m_playThread;
    delete m_positionThread;
    delete m_seekThread;
    {
        // Freed under the same lock the render callback and painting use, and nulled so they find
        // no buffer.
        QMutexLocker lock(&m_frameMutex);
        delete[] m_frameBuf;
        m_frameBuf = nullptr;
    }
    // Textures exist only if initializeGL ran, and GL calls need this widget's context current.
    if (m_program && context()) {
        makeCurrent();
        glDeleteTextures(1, &m_texY);
        glDeleteTextures(1, &m_texU);
        glDeleteTextures(1, &m_texV);
        doneCurrent();
    }
}

QWidget *QMixPlayer::widget() { return this; }
void QMixPlayer::init() {}
QObject *QMixPlayer::qobject() { return this; }
void QMixPlayer::reserved() {}
// update() only queues a repaint; paintGL runs later on the GUI thread.
void QMixPlayer::updateView() { update(); }

// Returns 1 and does nothing while an open is running or unfinished. Clearing m_openDone refuses a
// second call until the open callback or the open worker sets it again. The position then goes
// through setPosition, with the end margin.
int QMixPlayer::play(const QString &url, qint64 &pos)
{
    if (url.isEmpty() || !m_ready || !m_openDone) {
        ZLOG << "不能播放 -- " << url << " -- " << m_ready.load() << " -- " << m_openDone.load();
        return 1;
    }
    m_openDone = false;
    // Copied because the other overload takes a non-const reference.
    QString copy = url;
    play(copy);
    setPosition(pos);
    return 0;
}

// Returns 0 whether it starts an open or refuses, so callers learn the outcome only from opened()
// and playerstatuschange().
int QMixPlayer::play(QString &url)
{
    if (url.isEmpty() || !m_ready) {
        ZLOG << "不能播放 -- " << url << " -- " << m_ready.load();
        return 0;
    }
    m_url = url;
    // Blocks further plays and setSpeed until the open worker finishes.
    m_ready = false;

    // The previous media is closed here, before the new open starts, so that
    // none of its callbacks or workers can touch the new one.
    if (m_playThread) {
        // Joins any earlier open worker, so two opens never run at the same time.
        m_playThread->wait();
        delete m_playThread;
        m_playThread = nullptr;
    }
    endPositionWorker();
    if (m_handle)
        close();

    // Reset before the worker starts, so a cancel left by an earlier stop does not abort this
    // open.
    m_cancelOpen = false;
    m_playThread = QThread::create([this] { playInThread(this); });
    m_playThread->start(QThread::InheritPriority);

    // A start position given beforehand is reached once the media plays.
    if (m_startPosition > 0) {
        // While this is set, the render callback stores pictures but neither shows nor reports
        // them, so nothing before the start point appears.
        m_holdForStart = true;
        // A stored position is where the pupil left off: no end margin.
        positionWhenPlaying(m_startPosition, false);
    }
    return 0;
}

// Runs on m_playThread. The handle is published under m_openMutex together with a read of
// m_cancelOpen, so cancelOpen either finds a handle to cancel or has set the flag before it is
// read.
int QMixPlayer::playInThread(void *engine)
{
    auto *self = static_cast<QMixPlayer *>(engine);
    if (self->m_handle)
        self->close();

    mixplayer_handle *handle = mixplayer_alloc();
    bool cancelled = false;
    {
        QMutexLocker lock(&self->m_openMutex);
        self->m_handle = handle;
        cancelled = self->m_cancelOpen;
    }
    ZLOG << "********mixplayer_alloc********" << addr(handle);

    if (!cancelled) {
        // Hardware decoding stays on only when the CPU description contains "intel", in any case.
        const bool intel = SysWinInfo::cpuInfo().toLower().contains(QLatin1String("intel"));
        mixplayer_set_disable_hw(handle, intel ? 0 : 1);
        mixplayer_set_url(handle, self->m_url.toUtf8().constData());
        // Each callback gets this widget as its context and casts it back; they run on the
        // library's threads, not the GUI thread.
        mixplayer_set_open_callback(handle, qt_mix_open_call, self);
        mixplayer_set_render_callback(handle, qt_render_call, self);
        mixplayer_set_status_callback(handle, qt_mix_status_call, self);
        // Failures arrive as statuses 0, 7 or 8.
        mixplayer_open(handle);
    }

    {
        // Checked again after the open: a cancel that came meanwhile nulls m_handle here, so stop
        // and close will not close it too.
        QMutexLocker lock(&self->m_openMutex);
        cancelled = self->m_cancelOpen;
        if (cancelled)
            self->m_handle = nullptr;
    }
    if (cancelled) {
        // A stop came during the open: this worker owns the handle it made.
        self->m_status = PS_End;
        mixplayer_close(handle);
        ZLOG << "open cancelled by stop -- " << self->m_url;
    }
    // The open is over, whether it succeeded, failed or was cancelled: a
    // failed open must not refuse every later play with a position.
    self->m_openDone = true;
    self->m_ready = true;
    ZLOG << "********mixplayer_alloc  开始打开流 ********" << addr(cancelled ? nullptr : handle) << " -- "
         << self->m_url;
    return 0;
}

// The flag is set under the lock that playInThread reads it with; once the join returns, no open
// is running.
void QMixPlayer::cancelOpen()
{
    if (!m_playThread)
        return;
    {
        QMutexLocker lock(&m_openMutex);
        m_cancelOpen = true;
        // Makes the library's network waits give up at once.
        cancelMixOpen(m_handle.load());
    }
    m_playThread->wait();
    delete m_playThread;
    m_playThread = nullptr;
}

// Clearing m_positionWaiting ends the poll loop within one pause. The hold is released only after
// the join, so the worker cannot set anything afterwards.
void QMixPlayer::endPositionWorker()
{
    if (!m_positionThread)
        return;
    m_positionWaiting = false;
    m_positionThread->wait();
    m_holdForStart = false;
    delete m_positionThread;
    m_positionThread = nullptr;
}

// The worker is read under the lock but awaited outside it, so seekTo is not blocked for the whole
// seek.
void QMixPlayer::waitSeekWorker()
{
    QThread *worker = nullptr;
    {
        QMutexLocker lock(&m_seekThreadMutex);
        worker = m_seekThread;
    }
    if (worker)
        worker->wait();
}

// Called once the media is open, with its picture size. A non-positive width or height returns -1
// and allocates nothing.
int qt_mix_open_call(void *context, int a, int b, int c, int d, int height, int width, int e)
{
    auto *self = static_cast<QMixPlayer *>(context);
    ZLOG_AS("qt_mix_open_call") << "qt_mix_open_call" << a << " -- " << b << " -- " << c << " -- " << d
                                << " -- " << height << " -- " << width << " -- " << e;
    if (width <= 0 || height <= 0)
        return -1;
    {
        QMutexLocker lock(&self->m_frameMutex);
        self->m_videoHeight = height;
        self->m_videoWidth = width;
        delete[] self->m_frameBuf;
        // E.g. 1920x1080 gives 2073600 + 2·960·540 = 3110400 bytes; 5x3 gives 15 + 2·3·2 = 27.
        self->m_frameBufSize = width * height + 2 * chromaSide(width) * chromaSide(height);
        self->m_frameBuf = new unsigned char[static_cast<size_t>(self->m_frameBufSize)];
        self->m_ySize = width * height;
        fillBlack(self->m_frameBuf, self->m_ySize, self->m_frameBufSize);
        // A new serial makes paintGL upload the black picture.
        ++self->m_pictureSerial;
    }
    if (mixplayer_handle *handle = self->m_handle.load()) {
        double seconds = 0.0;
        // The duration is kept only when the call returns 0; otherwise the earlier value stays.
        if (mixplayer_get_duration(handle, &seconds) == 0)
            self->m_duration = seconds;
    }
    if (!self->m_cancelOpen)
        emit self->opened();
    // Set here as well, so a play with a position is allowed as soon as the media is open.
    self->m_openDone = true;
    return 0;
}

// Render callback: copies one packed picture into the shared buffer, then asks for a repaint and
// reports its time in ms.
int qt_render_call(void *context, const char *, unsigned char *data, int pixels, int, double seconds)
{
    auto *self = static_cast<QMixPlayer *>(context);
    {
        QMutexLocker lock(&self->m_frameMutex);
        if (!self->m_frameBuf) {
            lock.unlock();
            ZLOG_AS("qt_render_call") << "yuvdata 为空。";
            return 0;
        }
        // A picture of the held size fills the buffer, chroma planes rounded
        // up included; of any other size only what fits is taken.
        const int bytes = pixels == self->m_ySize ? self->m_frameBufSize
                                                  : std::min(static_cast<int>(pixels * 1.5), self->m_frameBufSize);
        // E.g. with 5x3 held, pixels 15 copies all 27 bytes where 15·1.5 would take only 22; a
        // 1280x720 picture in a 1920x1080 buffer copies 1382400 of its 3110400 bytes.
        if (data && bytes > 0)
            std::memcpy(self->m_frameBuf, data, static_cast<size_t>(bytes));
        ++self->m_pictureSerial;
    }
    // Counted even when held back, so paintStats' received count includes pictures never shown.
    ++self->m_picturesReceived;
    if (self->m_cancelOpen || self->m_holdForStart)
        return 0;
    self->scheduleRepaint();
    self->m_pts = seconds;
    emit self->positionChanged(static_cast<qlonglong>(seconds * 1000));
    return 0;
}

// Statuses are dropped during a cancel, so a cancelled open reports none; the library's raw number
// is stored and emitted as the enum.
void qt_mix_status_call(void *context, int status)
{
    auto *self = static_cast<QMixPlayer *>(context);
    if (self->m_cancelOpen)
        return;
    self->m_status = status;
    emit self->playerstatuschange(static_cast<zorvPlayerStatus>(status));
}

// exchange returns the old flag: if a repaint is already queued, it will draw whatever picture is
// newest by then. The flag is cleared before update(), so pictures arriving after that queue
// another.
void QMixPlayer::scheduleRepaint()
{
    // One pending repaint at a time: the GUI thread draws the newest picture.
    if (m_repaintPending.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_repaintPending = false;
            update();
        },
        Qt::QueuedConnection);
}

// A seek from the user: close to the end it lands kEndMarginMs earlier.
int QMixPlayer::seek(qint64 &ms, int &result)
{
    return seekTo(ms, result, true);
}

// Returns 1 when not playing or while an earlier seek worker runs, 0 once a seek starts; ms is
// changed in place. E.g. duration 100 s and ms 80000: 100000 − 80000 = 20000 ≤ 30000, so ms
// becomes 50000; with a 20 s duration, ms 10000 becomes −20000 and then 0.
int QMixPlayer::seekTo(qint64 &ms, int &result, bool endMargin)
{
    if (m_status != PS_Playing)
        return 1;
    if (endMargin && static_cast<qint64>(m_duration * 1000) - ms <= kEndMarginMs)
        ms -= kEndMarginMs;
    // Media shorter than the margin: start from the beginning.
    if (ms < 0)
        ms = 0;
    const double seconds = ms / 1000.0;

    QMutexLocker lock(&m_seekThreadMutex);
    if (m_seekThread && m_seekThread->isRunning())
        return 1; // the earlier seek is still in progress; this one is not done
    // The earlier worker has finished, because it is not running.
    delete m_seekThread;
    int *target = &result;
    // The result reaches the caller's variable only through a queued call once the event loop
    // runs, so that variable must outlive the seek.
    m_seekThread = QThread::create([this, seconds, target] {
        handleSeek(seconds);
        // Releases pictures held for a start position, now that the seek is done.
        m_holdForStart = false;
        const int value = m_seekResult;
        // The caller's variable belongs to the engine's thread, which writes it.
        QMetaObject::invokeMethod(
            this, [target, value] { *target = value; }, Qt::QueuedConnection);
    });
    m_seekThread->start(QThread::InheritPriority);
    return 0;
}

void QMixPlayer::handleSeek(double seek)
{
    ZLOG << "In handleSeek: " << seek << " -- " << reinterpret_cast<quintptr>(QThread::currentThreadId())
         << " --- " << QDateTime::currentDateTime();
    // Stored atomically so the worker can read it back after the call.
    m_seekResult = mixplayer_seek(m_handle.load(), seek);
    ZLOG << "seek to mes:" << seek << " --- Res:" << m_seekResult.load() << " --- "
         << QDateTime::currentDateTime();
}

void QMixPlayer::setPosition(qint64 ms)
{
    positionWhenPlaying(ms, true);
}

// Playing media is sought at once, and a seek that does not start releases the hold. Otherwise a
// worker polls the status and seeks once playing starts.
void QMixPlayer::positionWhenPlaying(qint64 ms, bool endMargin)
{
    if (m_status == PS_Playing) {
        qint64 copy = ms;
        if (seekTo(copy, m_positionSeekResult, endMargin) != 0)
            m_holdForStart = false;
        return;
    }
    endPositionWorker();
    m_positionWaiting = true;
    m_positionThread = QThread::create([this, ms, endMargin] {
        QElapsedTimer waited;
        waited.start();
        qint64 target = ms;
        bool seeking = false;
        while (m_positionWaiting) {
            // Gives up after kPositionWaitMs without seeking.
            if (waited.elapsed() >= kPositionWaitMs) {
                m_positionWaiting = false;
            } else if (m_status == PS_Playing) {
                seeking = seekTo(target, m_positionSeekResult, endMargin) == 0;
                m_positionWaiting = false;
            }
            // Sleeps even after its last check, so ending takes up to one pause.
            QThread::msleep(kPositionPollMs);
        }
        // The seeking worker releases held pictures itself; without a seek they show now.
        if (!seeking)
            m_holdForStart = false;
    });
    m_positionThread->start(QThread::InheritPriority);
}

// The speed goes to the library as a truncated percent offset from 1.0: 1.5 gives 50, 1.25 gives
// 25, 0.75 gives −25.
int QMixPlayer::setSpeed(double speed)
{
    if (!m_ready)
        return -1;
    return mixplayer_set_speed(m_handle.load(), static_cast<int>((speed - 1.0) * 100));
}

// Without a handle, the library is not called and MIXPLAYER_ERR_ARG is returned.
int QMixPlayer::pause()
{
    mixplayer_handle *handle = m_handle.load();
    const int r = handle ? mixplayer_pause(handle) : MIXPLAYER_ERR_ARG;
    ZLOG << "暂停结果：" << r;
    return r;
}

// Calls the library only when paused; in any other status it returns 0.
int QMixPlayer::resume()
{
    mixplayer_handle *handle = m_handle.load();
    if (!handle)
        return -1;
    if (m_status == PS_Paused)
        return mixplayer_resume(handle);
    return 0;
}

qint64 QMixPlayer::duration() { return static_cast<qint64>(m_duration * 1000); }
qint64 QMixPlayer::position() { return static_cast<qint64>(m_pts * 1000); }

// Takes a 0–100 value and passes it as a fraction, e.g. 80 becomes 0.8; without a handle, nothing
// is stored.
void QMixPlayer::volume(int v)
{
    mixplayer_handle *handle = m_handle.load();
    if (!handle)
        return;
    m_volume = v;
    ZLOG << "声音设置：" << v / 100.0 << "  ---  " << v;
    mixplayer_set_volume(handle, v / 100.0);
}

void QMixPlayer::mute() { volume(0); }

void QMixPlayer::unmute()
{
    if (m_volume == 0)
        m_volume = 80;
    volume(80);
}

bool QMixPlayer::isPaused() { return m_status == PS_Paused; }
bool QMixPlayer::isStopped() { return m_status == PS_End; }
bool QMixPlayer::isPlaying() { return m_status == PS_Playing; }
int QMixPlayer::getVolume() { return m_volume; }
// The picture is kept by the widget anyway; the flag has no effect here.
bool QMixPlayer::keepFrame() { return false; }
void QMixPlayer::setKeepFrame(bool keep) { m_keepFrame = keep; }
void QMixPlayer::setStartPosition(qint64 ms) { m_startPosition = ms; }
QString QMixPlayer::url() { return m_url; }

// Cancels an open, ends the positioning worker and forgets the start position, so the next play
// starts from the beginning; then stops and closes any handle.
void QMixPlayer::stop()
{
    ZLOG << "Mixplayer stop:" << addr(m_handle.load());
    cancelOpen();
    endPositionWorker();
    m_startPosition = 0;
    if (!m_handle)
        return;
    const int r = mixplayer_stop(m_handle.load());
    ZLOG << "mixplayer_stop: " << r;
    close();
}

// The status becomes PS_End before the handle closes, so paintGL blanks the picture and
// isStopped() is true.
int QMixPlayer::close()
{
    ZLOG << "IN close fun --- " << addr(m_handle.load());
    if (m_handle) {
        ZLOG << "IN ********close******* --- " << addr(m_handle.load()) << " --- " << QDateTime::currentDateTime();
        // The seeking worker still uses the handle.
        waitSeekWorker();
        m_status = PS_End;
        mixplayer_close(m_handle.exchange(nullptr));
        ZLOG << "OVER ********close******* --- " << addr(m_handle.load());
    }
    return 0;
}

// Frees everything like stop, but without mixplayer_stop and without changing the status.
void QMixPlayer::release()
{
    cancelOpen();
    endPositionWorker();
    if (m_handle) {
        waitSeekWorker();
        mixplayer_close(m_handle.exchange(nullptr));
    }
}

// The buffer is copied under the lock and converted outside it, so the render callback is not held
// up during conversion.
QPixmap QMixPlayer::snapshot()
{
    std::vector<unsigned char> copy;
    int width = 0;
    int height = 0;
    int ySize = 0;
    {
        QMutexLocker lock(&m_frameMutex);
        if (m_ySize <= 0 || !m_frameBuf)
            return {};
        copy.assign(m_frameBuf, m_frameBuf + m_frameBufSize);
        width = m_videoWidth;
        height = m_videoHeight;
        ySize = m_ySize;
    }
    const int chromaWidth = chromaSide(width);
    const unsigned char *yPlane = copy.data();
    const unsigned char *uPlane = yPlane + ySize;
    const unsigned char *vPlane = uPlane + chromaWidth * chromaSide(height);
    // Each pixel is written as four bytes, the blue, green and red formulas and then 255, matching
    // RGB32 memory order on little-endian machines.
    QImage image(width, height, QImage::Format_RGB32);
    for (int r = 0; r < height; ++r) {
        unsigned char *out = image.scanLine(r);
        for (int c = 0; c < width; ++c) {
            const double y = yPlane[r * width + c];
            // E.g. width 5, row 3, column 4: chromaWidth 3, so (3/2)·3 + 4/2 = 5.
            const int chroma = (r / 2) * chromaWidth + c / 2;
            const double u = uPlane[chroma] - 128;
            const double v = vPlane[chroma] - 128;
            out[4 * c + 0] = clampByte(y + 1.779 * u);
            out[4 * c + 1] = clampByte(y - 0.3455 * u - 0.7169 * v);
            out[4 * c + 2] = clampByte(y + 1.4075 * v);
            out[4 * c + 3] = 255;
        }
    }
    return QPixmap::fromImage(image);
}

// uploadNs and drawNs are summed nanoseconds; picturesPainted counts uploads, not repaints.
QMixPlayer::PaintStats QMixPlayer::paintStats() const
{
    PaintStats stats;
    stats.picturesReceived = m_picturesReceived;
    stats.picturesPainted = m_picturesPainted;
    stats.uploadNs = m_uploadNs;
    stats.drawNs = m_drawNs;
    return stats;
}

// Builds the shader program and three textures with linear filtering and edge clamping. Zero
// texture sizes force a full allocation at the first paint.
void QMixPlayer::initializeGL()
{
    initializeOpenGLFunctions();
    // The bars beside the picture are opaque black, not see-through.
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    m_program = new QOpenGLShaderProgram(this);
    m_program->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader);
    m_program->addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader);
    m_program->link();
    m_posAttr = m_program->attributeLocation("posAttr");
    m_colAttr = m_program->attributeLocation("colAttr");
    m_texYLoc = m_program->uniformLocation("tex_y");
    m_texULoc = m_program->uniformLocation("tex_u");
    m_texVLoc = m_program->uniformLocation("tex_v");
    for (GLuint *texture : {&m_texY, &m_texU, &m_texV}) {
        glGenTextures(1, texture);
        glBindTexture(GL_TEXTURE_2D, *texture);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    m_texWidth = m_texHeight = 0;
    m_uploadedPicture = 0;
}

void QMixPlayer::resizeGL(int w, int h)
{
    glViewport(0, 0, w, h);
}

void QMixPlayer::paintGL()
{
    const int W = width();
    const int H = height();
    QMutexLocker lock(&m_frameMutex);
    const int vw = m_videoWidth;
    const int vh = m_videoHeight;
    if (vw * vh == 0 || !m_frameBuf || W <= 0 || H <= 0)
        return;
    // When stopped or ended, the buffer is blanked and its serial bumped, so the textures are
    // reloaded with black.
    if (m_status == PS_Stopped || m_status == PS_End) {
        fillBlack(m_frameBuf, m_ySize, m_frameBufSize);
        ++m_pictureSerial;
        qDebug() << "BALCK SCREEN";
    }

    // Truncated, e.g. a ratio of 1.5 gives 1.
    const int dpr = static_cast<int>(devicePixelRatioF());
    glViewport(0, 0, W * dpr, H * dpr);
    glClear(GL_COLOR_BUFFER_BIT);
    m_program->bind();

    // E.g. an 800x600 widget and a 1920x1080 video: hFit 450, wFit 1066, so mh is 0 and mv is 600
    // − 450 = 150. Since 1920·600/800 = 1440 > 1080 and 150 ≥ 60, the bars stay.
    const int hFit = static_cast<int>(static_cast<float>(vh) * W / vw);
    const int wFit = static_cast<int>(static_cast<float>(vw) * H / vh);
    const int mh = hFit > H ? W - wFit : 0;
    int mv = wFit > W ? H - hFit : 0;
    // Thin bars are not worth it: the picture is stretched to the full height.
    if ((vw * H) / W > vh && mv < 60)
        mv = 0;
    const float fx = static_cast<float>(mh) / W;
    const float fy = static_cast<float>(mv) / H;
    // Quad corners in clip space, each side inset by fx or fy; e.g. fy 150/600 = 0.25 spans −0.75
    // to 0.75, i.e. 450 of 600 pixels.
    const GLfloat vertices[] = {fx - 1, fy - 1, 1 - fx, fy - 1, fx - 1, 1 - fy, 1 - fx, 1 - fy};
    // The bottom corners take texture row 1, so the buffer's first row is drawn at the top.
    static const GLfloat texCoords[] = {0, 1, 1, 1, 0, 0, 1, 0};

    QElapsedTimer timer;
    timer.start();
    // The planes are packed, so their rows are not 4-byte aligned in general.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const int chromaPlane = chromaSide(vw) * chromaSide(vh);
    const unsigned char *planes[] = {m_frameBuf, m_frameBuf + m_ySize, m_frameBuf + m_ySize + chromaPlane};
    const GLuint textures[] = {m_texY, m_texU, m_texV};
    const int locations[] = {m_texYLoc, m_texULoc, m_texVLoc};
    // A size change reallocates the textures with glTexImage2D; a new picture of the same size is
    // written into them with glTexSubImage2D.
    const bool newPicture = m_uploadedPicture != m_pictureSerial;
    const bool newSize = m_texWidth != vw || m_texHeight != vh;
    for (int i = 0; i < 3; ++i) {
        const int pw = i == 0 ? vw : chromaSide(vw);
        const int ph = i == 0 ? vh : chromaSide(vh);
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        // One upload per plane and picture; repaints of the same picture reuse the textures.
        if (newSize)
            glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, pw, ph, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, planes[i]);
        else if (newPicture)
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, pw, ph, GL_LUMINANCE, GL_UNSIGNED_BYTE, planes[i]);
        glUniform1i(locations[i], i);
    }
    // Only uploads are counted and timed, not repaints of the same picture.
    if (newSize || newPicture) {
        m_texWidth = vw;
        m_texHeight = vh;
        m_uploadedPicture = m_pictureSerial;
        ++m_picturesPainted;
        m_uploadNs += timer.nsecsElapsed();
    }
    // Released before drawing, since the vertex data is local and the buffer is no longer read.
    lock.unlock();

    timer.restart();
    glVertexAttribPointer(static_cast<GLuint>(m_posAttr), 2, GL_FLOAT, GL_FALSE, 0, vertices);
    glVertexAttribPointer(static_cast<GLuint>(m_colAttr), 2, GL_FLOAT, GL_FALSE, 0, texCoords);
    glEnableVertexAttribArray(static_cast<GLuint>(m_posAttr));
    glEnableVertexAttribArray(static_cast<GLuint>(m_colAttr));
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(static_cast<GLuint>(m_posAttr));
    glDisableVertexAttribArray(static_cast<GLuint>(m_colAttr));
    m_program->release();
    glActiveTexture(GL_TEXTURE0);
    m_drawNs += timer.nsecsElapsed();
}

} // namespace zorv
