#pragma once

#include <QFrame>
#include <QImage>
#include <QString>
#include <QTimer>
#include <QVector>

#include <functional>

#include "entity/qinvitespeakdata.h"
#include "live/zorvtrtcmsg.h"

class QNetworkAccessManager;
class QTRTCCloud;
class QTRTCVideoRender;

namespace Ui {
class SpeakVideoFrame;
}

// The speaking-seat panel: enters the teacher's real-time room with the room
// data of an invitation, publishes camera and microphone, shows the pupil's
// own picture, hands the teacher's picture to its owner, follows the room's
// events and reports the outcome to the server. Everything runs on the GUI
// thread; the layer's callbacks arrive queued through m_cloud.
class SpeakVideoFrame : public QFrame
{
    Q_OBJECT
public:
    SpeakVideoFrame();
    ~SpeakVideoFrame() override;

    // Enters the room of m_inviteData (nothing while m_bErrorSent is set).
    void joinRoom();
    // Leaves the room; goBack true: the lesson is being left, and sigExitRoom
    // tells when that may happen.
    void closeInv(bool goBack);
    // Stops the pictures and the local camera.
    void closeInvVideo();
    // Posts the error report, once per invitation.
    void sendError(const QString &error, int deviceStatus);

    // The generated form; the live frame writes the name label and shows or
    // hides the fold button.
    Ui::SpeakVideoFrame *ui;

    // Written by the live frame before joinRoom.
    zorv::QInviteSpeakData m_inviteData;
    // The room has been left or has failed; closeInvVideo then leaves the layer alone.
    bool m_bExitRoom = false;
    // An error report has been posted for the current invitation.
    bool m_bErrorSent = false;
    // Receives the teacher's pictures (GUI thread).
    std::function<void(QImage)> m_pictureCallback;

signals:
    void upClicked();
    void signalVideoClose();
    void signalSendError(QString err, int status);
    void sigExitRoom(QString szReason);
    void sigRTCErrToParent(QString szErr);

public slots:
    void handleTrtcCallbackMsg(ZORVTrtcMsg msg);

private:
    void onError(int errCode, const QString &message);
    void onExitRoom(int reason);
    void onFirstVideoFrame(const QString &userId);
    void handleOnEnterRoom(int result);
    void selectDevices();
    void postReport();
    void postForm(const QString &body);
    void refreshPictures();

    bool m_bNeedExitRoom = false;
    bool m_bGoBack = false;
    // Numbers the room entries; m_awaitedLeaves holds, oldest first, the entry
    // each exitRoom still unanswered left. The layer answers every exitRoom
    // later and in order, so answers to earlier leaves can arrive after the
    // next room was entered or left: only the last awaited answer, for the
    // room in hand, counts as leaving it.
    quint64 m_roomSerial = 0;
    QVector<quint64> m_awaitedLeaves;
    QTRTCVideoRender *m_render = nullptr;
    QString m_remoteUserId;
    QTimer *m_frameTimer = nullptr;
    QTRTCCloud *m_cloud = nullptr;
    bool m_bReportPending = false;
    QString m_postData;
    QNetworkAccessManager *m_network = nullptr;
};
