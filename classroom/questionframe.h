#pragma once

#include <QPointer>
#include <QString>

#include <memory>

#include "classroom/answersheetdialog.h"

namespace zorv {

class QEffectAnswerDlg;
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
class QuestionFrame : public AnswerSheetDialog
{
    Q_OBJECT
public:
    static constexpr int kTimedOutAwardDelayMs = 100;
    static constexpr qreal kSoundVolume = 0.8;

    QuestionFrame();
    ~QuestionFrame() override;

    // Reads the sheet message (JSON text), builds the options and starts the countdown.
    void sendQuestionMsg(const QString &message);

signals:
    void SigClose();

private:
    void addQuestion();
    void hideResultWidgets();
    void pushAnswerBtn() override;
    void showSecondsLeft() override;
    void showAnswer(const QString &answeredBefore) override;
    void onCloseClicked() override;
    void playSound(const QString &fileName);

    std::unique_ptr<QuestionFrameForm> m_ui;
    QPointer<QEffectAnswerDlg> m_effectDlg;
    std::unique_ptr<SoundOut> m_soundPlayer;
    QString m_soundDir;
};

} // namespace zorv
