#pragma once

#include <QByteArray>
#include <QPointer>
#include <QRect>
#include <QString>

#include <memory>

#include "cefview/qcefwebview.h"
#include "common/framelesswindow.h"
#include "entity/qredpacketeventdata.h"

class Label;
class QLabel;
class QPushButton;

namespace zorv {

class QHttpClient;
class SoundOut;

// The red-packet window: a large open button over the envelope; opening asks
// the server for the reward (points "积分" or coins "Lirmo币") and shows the
// amount, the unit, the teacher's round avatar and name, plays the award sound
// and, in replays (m_pWebView set), tells the chat page what was won. It hides
// itself 3 s after the first click. A failed open hides it at once and shows
// the toast "网络异常" for about a second.
//
// The primary-class twin (RedPacketPrimaryClassDlg) shares all of it and
// differs only in artwork and layout. GUI thread only; requests run on the
// dialog's own request client.
class RedPacketDialog : public FramelessWindow
{
    Q_OBJECT
public:
    static constexpr int kAutoCloseMs = 3000;
    static constexpr int kToastMs = 1000;
    static constexpr qreal kSoundVolume = 0.8;

    RedPacketDialog();
    ~RedPacketDialog() override;

    // The widgets, by the names callers and tests look them up with.
    struct Form
    {
        QPushButton *btnClose = nullptr;
        QLabel *redBackground = nullptr;
        Label *btnOpen = nullptr;
        QLabel *number = nullptr;
        QLabel *coin = nullptr;
        QLabel *lookCoin = nullptr;
        QLabel *label_TchImg = nullptr;
        QLabel *label_TchName = nullptr;
    };
    std::unique_ptr<Form> ui;

    // Written by the lesson view before the pupil can click.
    QRedPacketEventData m_redPacket;
    QPointer<QCefWebView> m_pWebView;

    // Tests shorten the automatic close and the toast.
    void setAutoCloseMs(int ms) { m_autoCloseMs = ms; }
    void setToastMs(int ms) { m_toastMs = ms; }

signals:
    void SigClose();

public slots:
    void handleOpen();
    void handleShowCoin(QByteArray byNetRes);
    void handleWebPhoto(QByteArray byNetRes, int iErr, int iIdx);
    void handleClose();

protected:
    // What differs between the two looks.
    struct Look
    {
        QSize dialogSize;
        QRect closeRect;
        QRect backgroundRect;
        QString backgroundPicture;
        bool fixedBackground = false;
        QRect openRect;
        QString openPicture;
        int openStyleSize = 113;
        QRect numberRect;
        QString numberStyle;
        Qt::Alignment numberAlignment;
        QRect coinRect;
        QString coinStyle;
        Qt::Alignment coinAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        QRect lookCoinRect;
        QRect avatarRect;
        QRect nameRect;
        // Where a text too long for its label may spread: the opened card
        // (unit and hint) and the band the teacher's name is written on.
        QRect cardRect;
        QRect nameBandRect;
    };
    explicit RedPacketDialog(const Look &look);
    // Puts the opened envelope in place of the closed one.
    virtual void showOpenedBackground();

private:
    static Look defaultLook();
    void buildForm(const Look &look);
    void requestAvatar();
    void showAvatar(const QPixmap &picture);

    QRect m_cardRect;
    QRect m_nameBandRect;
    QHttpClient *m_pHttp = nullptr; // owned
    std::unique_ptr<SoundOut> m_soundEffect;
    bool m_bOpened = false;
    int m_autoCloseMs = kAutoCloseMs;
    int m_toastMs = kToastMs;
};

} // namespace zorv
