#pragma once

#include <QJsonObject>
#include <QString>

#include <memory>

#include "common/framelesswindow.h"

class Label;
class QLabel;
class QPropertyAnimation;

namespace zorv {

class QHttpClient;
class SoundOut;

// The body of a sign-in: every value a JSON string.
class QSignSubmit
{
public:
    QString lesson_id;
    QString sign_id;
    QString student_lesson_token;
    QString student_course_id;

    QJsonObject ToJson() const;
};

// The roll call: the teacher's name with "开始点名啦" over a sign button. One
// click signs the pupil in; on success a confirmation picture grows over the
// window (with the award sound and the points picture when points were
// granted) and the window hides 3 s after the reply; on failure it hides at
// once and the toast "网络异常" shows for three ticks over its place.
// GUI thread only; the request runs on the dialog's own request client.
class SignDialog : public FramelessWindow
{
    Q_OBJECT
public:
    static constexpr int kHideAfterReplyMs = 3000;
    static constexpr int kGrowMs = 1000;
    static constexpr int kToastTickMs = 1000;
    static constexpr qreal kSoundVolume = 0.8;

    SignDialog();
    ~SignDialog() override;

    // Keeps the event and shows the roll-call line.
    void setSignInfo(const QJsonObject &signInfo);

    struct Form
    {
        QLabel *label = nullptr;
        Label *btnSign = nullptr;
        QLabel *labelTName = nullptr;
        QLabel *signOk = nullptr;
    };
    std::unique_ptr<Form> ui;

    // Tests shorten the delays.
    void setHideAfterReplyMs(int ms) { m_hideAfterReplyMs = ms; }
    void setToastTickMs(int ms) { m_toastTickMs = ms; }

signals:
    // Emitted when the window is due to hide after a reply; connected to accept().
    void SigAccptSign();

private:
    void buildForm();
    void handleSign();
    void handleSignReply(const QByteArray &body);

    QJsonObject m_signInfo;
    QHttpClient *m_pHttp = nullptr; // owned
    std::unique_ptr<SoundOut> m_soundEffect;
    bool m_bSubmitted = false;
    int m_hideAfterReplyMs = kHideAfterReplyMs;
    int m_toastTickMs = kToastTickMs;
};

} // namespace zorv
