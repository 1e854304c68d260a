#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include "cefview/qcefwebview.h"
#include "common/framelesswindow.h"
#include "entity/qanswerdata.h"

class QFocusEvent;
class QPushButton;
class QTimer;

namespace zorv {

class QHttpClient;
class QRePlayAnswer;

// The procedure the ordinary and the primary-class answer sheets follow
// alike: reading the sheet message, the countdown, choosing, submitting
// through the sheet's own request client and reading the reply. Each sheet
// builds its own form, hands its controls over once and shows the result in
// its own look.
//
// No Q_OBJECT on purpose: each sheet's meta-object keeps FramelessWindow as
// its direct super class and declares its own signals.
//
// GUI thread only; the request runs on the client's worker thread and its
// reply comes back queued.
class AnswerSheetDialog : public FramelessWindow
{
public:
    static constexpr int kCountdownIntervalMs = 1000;

    ~AnswerSheetDialog() override;

    // The page that receives the points message; set by the lesson view in replays only.
    QPointer<QCefWebView> m_pageView;

    // Tests shorten the countdown's tick; call before sendQuestionMsg.
    void setCountdownIntervalMs(int ms) { m_countdownIntervalMs = ms; }

protected:
    AnswerSheetDialog();

    // Called once by the sheet's constructor after its form is built: the
    // option buttons start unchosen in the unselected style, the submit
    // button disabled until a choice. `countdownBadge` is hidden on
    // submission; `closeButton` shown.
    void attachControls(const QList<QPushButton *> &options, QPushButton *submitButton, QPushButton *closeButton,
                        QWidget *countdownBadge, const QString &selectedStyle, const QString &unselectedStyle);

    // Reads the sheet message (JSON text) and starts the countdown.
    void readQuestion(const QString &message);

    // Submits once: the verdict, the request, the countdown stopped. Also
    // called when the countdown runs out.
    virtual void pushAnswerBtn();
    // The seconds left have changed (one tick of the countdown).
    virtual void showSecondsLeft() = 0;
    // The reply has been read: `answeredBefore` "0" when the server had not
    // seen an answer to this sheet.
    virtual void showAnswer(const QString &answeredBefore) = 0;
    virtual void onCloseClicked() = 0;

    // The points to show: the reply's, or "0" when it brought none.
    QString awardedPoints() const;
    // In replays a right answer's points go to the page as "lesson-asset".
    void sendPointsToPage(const QString &points);

    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

    int m_questionType = 0;
    int m_answerSheetId = 0;
    int m_secondsLeft = 0;
    QAnswerData m_answerData;
    QString m_awardPoints;
    QList<QPushButton *> m_optionButtons;
    QString m_selectedStyle;
    QString m_unselectedStyle;
    bool m_submitted = false;
    bool m_answerRight = true;
    bool m_timedOut = false;
    bool m_optionChosen = false;
    int m_playType = 0;
    QString m_answerText;
    QTimer *m_countdownTimer = nullptr; // child of the sheet
    // Receives the whole replay reply when set (the primary-class sheet).
    QRePlayAnswer *m_replyRecord = nullptr;

private:
    void handleOptionClicked(QPushButton *button);
    void updateSubmitEnabled();
    void handleAnswerReply(const QByteArray &body, int errorCode, int index);
    void onCountdownTick();

    int m_countdownIntervalMs = kCountdownIntervalMs;
    QPushButton *m_submitButton = nullptr;
    QPushButton *m_closeButton = nullptr;
    QWidget *m_countdownBadge = nullptr;
    QHttpClient *m_requestClient = nullptr; // owned
};

} // namespace zorv
