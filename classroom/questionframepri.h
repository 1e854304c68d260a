#pragma once

#include <QPointer>
#include <QString>

#include <memory>

#include "classroom/answersheetdialog.h"
#include "entity/qreplayanswer.h"

class QTimer;

namespace zorv {

class QAnswerResultStatistics;
struct QuestionFramePriForm;

// "mm:ss" of a duration in milliseconds (minutes with at least two digits;
// negative counts as 0).
QString formatCountdown(qint64 milliseconds);

// The answer sheet of primary classes (replays only): the same message,
// choice, submission and reply as the ordinary sheet, in its own look, with a
// result panel and row in place of the title strip and the effect. It closes
// itself 3000 ms after the result; after a question that ran out without a
// choice it first shows the answer statistics for 5000 ms. No sounds.
// GUI thread only.
class QuestionFramePri : public AnswerSheetDialog
{
    Q_OBJECT
public:
    static constexpr int kResultShowMs = 3000;

    QuestionFramePri();
    ~QuestionFramePri() override;

    void sendQuestionMsg(const QString &message);

    // Tests shorten the timers; call before sendQuestionMsg.
    void setResultShowMs(int ms) { m_resultShowMs = ms; }
    void setStatisticsShowMs(int ms) { m_statisticsShowMs = ms; }

    // The statistics panel, on closing, ends the sheet: SigClose, then accept.
    void closeAfterStatistics();

signals:
    void SigClose();
    void SigRankingTopTen(zorv::QRePlayAnswer answerInfo);

private:
    void addQuestion();
    void hideResultWidgets();
    void showSecondsLeft() override;
    void showAnswer(const QString &answeredBefore) override;
    void onCloseClicked() override;
    void onResultTimeout();

    std::unique_ptr<QuestionFramePriForm> m_ui;
    QRePlayAnswer m_answerResult;
    QPointer<QAnswerResultStatistics> m_statistics; // child of the sheet
    QTimer *m_resultTimer = nullptr;                // child of the sheet
    int m_resultShowMs = kResultShowMs;
    int m_statisticsShowMs = 5000;
    int m_resultState = -1; // -1 none, 0 right, 1 timed out without a choice, 2 wrong
    QString m_optionStyle;
    QString m_trueFalseStyle;
};

} // namespace zorv
