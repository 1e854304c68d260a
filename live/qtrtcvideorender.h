#pragma once

#include <QImage>
#include <QMutex>
#include <QPair>
#include <QString>

#include "platform/rtc/trtccloud.h"

// Keeps the latest video frame of any user, with that user's id, for the GUI
// to fetch. The real-time layer writes on its threads; readers take a
// snapshot. Frames of all users share the one slot.
class QTRTCVideoRender : public ITRTCVideoRenderCallback
{
public:
    QTRTCVideoRender();
    ~QTRTCVideoRender() override;

    // Layer thread: keeps a memory frame (32-bit BGRA, i.e. ARGB32 in memory)
    // as a picture that owns its pixels; other buffer types are ignored.
    void onRenderVideoFrame(const char *userId, int streamType, TRTCVideoFrame *frame) override;

    // A fully transparent 100 x 100 picture; the user id stays.
    void clearImage();
    // (user id, picture), copied under the lock; the picture is shared, not duplicated.
    QPair<QString, QImage> snapshot() const;

private:
    // Guards m_userId and m_image (layer threads write, the GUI thread reads).
    mutable QMutex m_mutex;
    QString m_userId;
    QImage m_image;
};
