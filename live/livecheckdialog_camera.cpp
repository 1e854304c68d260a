// The camera list and preview of the device check.
#include "live/livecheckdialog.h"
#include "ui_livecheckdialog.h"

#include <QPainter>
#include <QSettings>
#include <QTimer>

#include "context/servercontext.h"
#include "core/settingskeys.h"
#include "live/qtrtcvideorender.h"
#include "platform/rtc/trtccloud.h"

namespace zorv {

namespace {

// Refresh period of the preview timer; 50 ms gives about 20 preview redraws a second.
constexpr int kFrameRefreshMs = 50;

QString utf8(const char *text)
{
    // A null device string becomes an empty QString, so a device without a name or PID still gets
    // an entry instead of failing the conversion.
    return QString::fromUtf8(text ? text : "");
}

} // namespace

// Keeps the device list in m_cameraList until teardownPreview releases it. Combo row i,
// m_cameras[i] and its index field all refer to device i, and restoreCamera relies on that when it
// sets the combo from a record's index. An empty or missing list leaves both the combo and
// m_cameras empty.
void LiveCheckDialog::fillCameraList()
{
    m_cameraList = rtc::sharedCloud()->getCameraDevicesList();
    if (!m_cameraList || m_cameraList->getCount() == 0)
        return;
    for (uint32_t i = 0; i < m_cameraList->getCount(); ++i) {
        const QString name = utf8(m_cameraList->getDeviceName(i));
        ui->cameraDevices->addItem(name);
        m_cameras.append({name, utf8(m_cameraList->getDevicePID(i)), static_cast<int>(i)});
    }
}

// The preview is started without a view; frames reach m_render as BGRA32 buffers through the
// render callback. The timer is only created here and does not run until restoreCamera starts it.
void LiveCheckDialog::setupPreview()
{
    // No scaled contents: the refresh scales each frame itself, keeping its
    // aspect ratio, and the label centres it.
    m_frameTimer = new QTimer(this);
    connect(m_frameTimer, &QTimer::timeout, this, &LiveCheckDialog::refreshCameraImage);
    if (!m_render)
        m_render = new QTRTCVideoRender;
    m_render->clearImage();
    ITRTCCloud *cloud = rtc::sharedCloud();
    cloud->startLocalPreview(nullptr);
    cloud->setLocalVideoRenderCallback(TRTCVideoPixelFormat_BGRA32, TRTCVideoBufferType_Buffer, m_render);
}

void LiveCheckDialog::restoreCamera()
{
    // Without cameras there is nothing to restore or refresh.
    if (!m_cameraList || m_cameras.isEmpty())
        return;
    // The setting holds a device PID, not a display name.
    const QString stored = ServerContext::instance()->m_settings->value(SettingsKey::kCameraName).toString();
    // With no stored PID, or none that matches, the combo shows the first camera and the device is
    // not switched. If the stored PID matches the camera at index 2, the combo shows row 2 and
    // that device is made current.
    int idx = 0;
    if (!stored.isEmpty()) {
        for (const CameraDeviceInfo &camera : qAsConst(m_cameras)) {
            if (camera.pid == stored) {
                idx = camera.index;
                const QByteArray id = stored.toUtf8();
                rtc::sharedCloud()->setCurrentCameraDevice(id.constData());
                break;
            }
        }
    }
    ui->cameraDevices->setCurrentIndex(idx);
    if (!m_frameTimer->isActive())
        m_frameTimer->start(kFrameRefreshMs);
}

void LiveCheckDialog::refreshCameraImage()
{
    const QPair<QString, QImage> frame = m_render->snapshot();
    // A null image or a non-empty first element skips this tick, and the previous picture stays.
    if (frame.second.isNull() || !frame.first.isEmpty())
        return;
    // Scales to the label's size with the aspect ratio kept. For example, a 1280x720 frame in a
    // 400x300 label becomes 400x225, and the centred alignment gives equal bands above and below.
    const QImage scaled =
        frame.second.scaled(ui->cameraImage->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    ui->cameraImage->setPixmap(QPixmap::fromImage(scaled));
    ui->cameraImage->setAlignment(Qt::AlignCenter);
}

void LiveCheckDialog::handleChangeCamera(QString index)
{
    if (index.isEmpty() || m_cameras.isEmpty())
        return;
    ITRTCCloud *cloud = rtc::sharedCloud();
    for (const CameraDeviceInfo &camera : qAsConst(m_cameras)) {
        // Matching is by display name; if two devices share a name, each is selected in turn and
        // the last one stays current.
        if (camera.name == index) {
            const QByteArray id = camera.pid.toUtf8();
            cloud->setCurrentCameraDevice(id.constData());
        }
    }

    // The timer is stopped while the label is blanked, so the old camera's last frame is not shown
    // over the switch; it then restarts for the new device.
    m_frameTimer->stop();
    QImage black(ui->cameraImage->size(), QImage::Format_ARGB32);
    {
        QPainter painter(&black);
        // Source mode writes opaque black over the image's uninitialised pixels instead of
        // blending with them.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(black.rect(), Qt::black);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    }
    ui->cameraImage->setPixmap(QPixmap::fromImage(black));
    ui->cameraImage->setAlignment(Qt::AlignCenter);
    m_frameTimer->start(kFrameRefreshMs);

    // Saves the device the engine reports as current, not the chosen record, so the setting
    // matches what is actually in use.
    storeCurrentCamera();
}

void LiveCheckDialog::storeCurrentCamera()
{
    ITRTCDeviceInfo *current = rtc::sharedCloud()->getCurrentCameraDevice();
    if (!current)
        return;
    ServerContext::instance()->m_settings->setValue(SettingsKey::kCameraName, utf8(current->getDevicePID()));
    // The device info returned by the engine is released here once its PID has been copied.
    current->release();
}

void LiveCheckDialog::teardownPreview()
{
    if (m_frameTimer)
        m_frameTimer->stop();
    // The speaking seat may have ended the shared instance meanwhile; its
    // callbacks died with it, and a fresh one has nothing to undo.
    if (ITRTCCloud *cloud = rtc::cachedCloud()) {
        cloud->startLocalPreview(nullptr);
        cloud->stopLocalPreview();
        // The render callback is cleared before m_render is deleted, so the engine holds no
        // pointer to the freed renderer.
        cloud->setLocalVideoRenderCallback(TRTCVideoPixelFormat_Unknown, TRTCVideoBufferType_Unknown, nullptr);
    }
    delete m_render;
    m_render = nullptr;
    if (m_cameraList) {
        m_cameraList->release();
        m_cameraList = nullptr;
    }
}

} // namespace zorv
