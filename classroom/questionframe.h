#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

#include "cefview/qcefwebview.h"
#include "common/framelesswindow.h"
#include "entity/qanswerdata.h"

class QFocusEvent;
class QPushButton;
class QTimer;

namespace zorv {

class QEffectAnswerDlg;
class QHttpClient;
class SoundOut;
struct QuestionFrameForm;

// The answer sheet of a question the teacher publishes: single choice,
// multiple choice or true-false, with up to five options and a countdown.
// The pupil chooses and presses "确定" (or the countdown submits); the sheet
// posts the answer with its own request client and turns into a result card
// with the verdict, the points, the answer rows, a sound, the answer effect
// and, in replays, a "lesson-asset" message to the page.
//
// The lesson view creates one per question, sets m_pageView in replays,
// calls sendQuestionMsg once and shows it. GUI thread only; the request runs
// on the client's worker thread and its reply comes back queued.
class QuestionFrame : public FramelessWindow
{
    Q_OBJECT
public:
    static constexpr int kCountdownIntervalMs = 1000;
    static constexpr int kTimedOutAwardDelayMs = 100;
    static constexpr qreal kSoundVolume = 0.8;

    QuestionFrame();
    ~QuestionFrame() override;

    // Reads the sheet message (JSON text), builds the options and starts the countdown.
    void sendQuestionMsg(const QString &message);

    // The page that receives the points message; set by the lesson view in replays only.
    QPointer<QCefWebView> m_pageView;

    // Tests shorten the countdown's tick; call before sendQuestionMsg.
    void setCountdownIntervalMs(int ms) { m_countdownIntervalMs = ms; }

signals:
    void SigClose();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void addQuestion();
    void handleOptionClicked(QPushButton *button);
    void updateSubmitEnabled();
    void hideResultWidgets();
    void pushAnswerBtn();
    void postAnswer();
    void handleAnswerReply(const QByteArray &body, int errorCode, int index);
    void showAnswer(const QString &answeredBefore);
    void playSound(const QString &fileName);
    void onCountdownTick();
    void onCloseClicked();

    std::unique_ptr<QuestionFrameForm> m_ui;
    int m_questionType = 0;
    int m_answerSheetId = 0;
    int m_secondsLeft = 0;
    QAnswerData m_answerData;
    QString m_awardPoints;
    QList<QPushButton *> m_optionButtons;
    bool m_submitted = false;
    QPointer<QEffectAnswerDlg> m_effectDlg;
    bool m_answerRight = true;
    bool m_timedOut = false;
    int m_playType = 0;
    QString m_answerText;
    QTimer *m_countdownTimer = nullptr; // child of the dialog
    int m_countdownIntervalMs = kCountdownIntervalMs;
    bool m_optionChosen = false;
    std::unique_ptr<SoundOut> m_soundPlayer;
    QString m_soundDir;
    QHttpClient *m_requestClient = nullptr; // owned
};

} // namespace zorv
