#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

#include "cefview/qcefwebview.h"
#include "common/framelesswindow.h"
#include "entity/qanswerdata.h"
#include "entity/qreplayanswer.h"

class QFocusEvent;
class QPushButton;
class QTimer;

namespace zorv {

class QAnswerResultStatistics;
class QHttpClient;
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
class QuestionFramePri : public FramelessWindow
{
    Q_OBJECT
public:
    static constexpr int kCountdownIntervalMs = 1000;
    static constexpr int kResultShowMs = 3000;

    QuestionFramePri();
    ~QuestionFramePri() override;

    void sendQuestionMsg(const QString &message);

    QPointer<QCefWebView> m_pageView;

    // Tests shorten the timers; call before sendQuestionMsg.
    void setCountdownIntervalMs(int ms) { m_countdownIntervalMs = ms; }
    void setResultShowMs(int ms) { m_resultShowMs = ms; }
    void setStatisticsShowMs(int ms) { m_statisticsShowMs = ms; }

    // The statistics panel, on closing, ends the sheet: SigClose, then accept.
    void closeAfterStatistics();

signals:
    void SigClose();
    void SigRankingTopTen(zorv::QRePlayAnswer answerInfo);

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
    void onCountdownTick();
    void onCloseClicked();
    void onResultTimeout();

    std::unique_ptr<QuestionFramePriForm> m_ui;
    int m_questionType = 0;
    int m_answerSheetId = 0;
    int m_secondsLeft = 0;
    QAnswerData m_answerData;
    QString m_awardPoints;
    QList<QPushButton *> m_optionButtons;
    bool m_submitted = false;
    bool m_answerRight = true;
    bool m_timedOut = false;
    int m_playType = 0;
    QString m_answerText;
    QTimer *m_countdownTimer = nullptr; // child of the sheet
    int m_countdownIntervalMs = kCountdownIntervalMs;
    bool m_optionChosen = false;
    QHttpClient *m_requestClient = nullptr; // owned

    QRePlayAnswer m_answerResult;
    QPointer<QAnswerResultStatistics> m_statistics; // child of the sheet
    QTimer *m_resultTimer = nullptr;                // child of the sheet
    int m_resultShowMs = kResultShowMs;
    int m_statisticsShowMs = 5000;
    int m_resultState = -1; // -1 none, 0 right, 1 timed out without a choice, 2 wrong
    QString m_selectedStyle;
    QString m_unselectedStyle;
    QString m_optionStyle;
    QString m_trueFalseStyle;
};

} // namespace zorv
