#include "live/qtrtcvideorender.h"

#include <QMutexLocker>

#include <cstring>

QTRTCVideoRender::QTRTCVideoRender() = default;

QTRTCVideoRender::~QTRTCVideoRender() = default;

void QTRTCVideoRender::onRenderVideoFrame(const char *userId, int /*streamType*/, TRTCVideoFrame *frame)
{
    if (!frame || frame->bufferType != TRTCVideoBufferType_Buffer || !frame->data)
        return;
    const int width = static_cast<int>(frame->width);
    const int height = static_cast<int>(frame->height);
    const qint64 rowBytes = qint64(width) * 4;
    // A frame shorter than its size claims would be read past its end.
    if (width <= 0 || height <= 0 || qint64(frame->length) < rowBytes * height)
        return;

    // Copied before taking the lock, so readers never wait for a copy.
    QImage image(width, height, QImage::Format_ARGB32);
    if (image.isNull())
        return;
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), frame->data + rowBytes * y, static_cast<size_t>(rowBytes));

    QMutexLocker lock(&m_mutex);
    m_userId = QString::fromUtf8(userId ? userId : "");
    m_image = image;
}

void QTRTCVideoRender::clearImage()
{
    QImage image(100, 100, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QMutexLocker lock(&m_mutex);
    m_image = image;
}

QPair<QString, QImage> QTRTCVideoRender::snapshot() const
{
    QMutexLocker lock(&m_mutex);
    return qMakePair(m_userId, m_image);
}
