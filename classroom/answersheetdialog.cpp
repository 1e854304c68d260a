/*
 * Drives one answer sheet from message to reply. readQuestion parses the sheet and starts the
 * countdown. Option clicks go through answersheet::choose and re-enable submit. pushAnswerBtn, run
 * by the submit button or by the countdown reaching zero, judges the buttons and posts the answer
 * only once. The client's SigAnswerSheet reply reaches handleAnswerReply, which keeps the points
 * and passes the answeredBefore flag to the derived sheet's showAnswer. attachControls must run
 * before the countdown can submit, because pushAnswerBtn uses the controls it stores.
 */
#include "classroom/answersheetdialog.h"

#include <QPushButton>
#include <QTimer>

#include "classroom/answersheetcore.h"
#include "classroom/classroomresources.h"
#include "classroom/pagemessage.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "entity/qlessoninfoent.h"
#include "include/proinclude/qhttpclient.h"

namespace zorv {

// The client is created without a parent, which is why the destructor deletes it by hand.
AnswerSheetDialog::AnswerSheetDialog()
    : FramelessWindow(nullptr)
    , m_requestClient(new QHttpClient)
{
    // Registers the pictures before the derived constructor builds a form whose styles refer to
    // them.
    initClassroomResources();
}

AnswerSheetDialog::~AnswerSheetDialog()
{
    // The sheet is the context object of the SigAnswerSheet connection, so a reply queued after
    // this point is no longer delivered to it.
    delete m_requestClient;
}

void AnswerSheetDialog::attachControls(const QList<QPushButton *> &options, QPushButton *submitButton,
                                       QPushButton *closeButton, QWidget *countdownBadge,
                                       const QString &selectedStyle, const QString &unselectedStyle)
{
    m_optionButtons = options;
    m_submitButton = submitButton;
    m_closeButton = closeButton;
    m_countdownBadge = countdownBadge;
    m_selectedStyle = selectedStyle;
    m_unselectedStyle = unselectedStyle;
    answersheet::clearChoices(m_optionButtons);
    answersheet::setStyles(m_optionButtons, m_unselectedStyle);

    for (QPushButton *button : m_optionButtons)
        connect(button, &QPushButton::clicked, this, [this, button] { handleOptionClicked(button); });
    connect(m_submitButton, &QPushButton::clicked, this, &AnswerSheetDialog::pushAnswerBtn);
    // Slots run in connection order, so the window closes before the derived onCloseClicked runs.
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(m_closeButton, &QPushButton::clicked, this, &AnswerSheetDialog::onCloseClicked);
    connect(m_requestClient, &QHttpClient::SigAnswerSheet, this, &AnswerSheetDialog::handleAnswerReply);

    // The play type is read once here, while handleAnswerReply reads course_mode again when the
    // reply arrives.
    m_playType = ServerContext::instance()->m_lessonInfo->course_mode;
    m_submitButton->setEnabled(false);
    setWindowTitle(QStringLiteral("Vantrel"));
}

void AnswerSheetDialog::readQuestion(const QString &message)
{
    m_answerData.AnalyzeData(message);
    m_questionType = m_answerData.question_type.toInt();
    m_answerSheetId = m_answerData.answer_sheet_id.toInt();
    // toInt gives 0 for missing or non-numeric text, so such a sheet submits on its first tick.
    m_secondsLeft = m_answerData.answer_time.toInt();

    m_countdownTimer = new QTimer(this);
    m_countdownTimer->setInterval(m_countdownIntervalMs);
    connect(m_countdownTimer, &QTimer::timeout, this, &AnswerSheetDialog::onCountdownTick);
    m_countdownTimer->start();
    ZLOG << "question type:" << m_questionType << "sheet:" << m_answerSheetId << "time:" << m_secondsLeft;
}

void AnswerSheetDialog::handleOptionClicked(QPushButton *button)
{
    answersheet::choose(m_optionButtons, button, m_questionType, m_selectedStyle, m_unselectedStyle);
    updateSubmitEnabled();
}

void AnswerSheetDialog::updateSubmitEnabled()
{
    m_submitButton->setEnabled(answersheet::anyChosen(m_optionButtons));
}

void AnswerSheetDialog::onCountdownTick()
{
    // qMax keeps the count at zero. With 30 seconds, the thirtieth tick reaches 0 and submits.
    // With 0, the first tick gives max(0, -1) = 0 and submits at once.
    m_secondsLeft = qMax(0, m_secondsLeft - 1);
    showSecondsLeft();
    if (m_secondsLeft == 0) {
        m_countdownTimer->stop();
        // Set before submitting so that an override of pushAnswerBtn can tell a timeout from a
        // click.
        m_timedOut = true;
        pushAnswerBtn();
    }
}

void AnswerSheetDialog::pushAnswerBtn()
{
    // Stops a second submission, for example when the countdown ends after a click.
    if (m_submitted)
        return;
    m_submitted = true;

    // A timeout with nothing chosen still posts, with chosen false.
    const answersheet::Verdict verdict = answersheet::judge(m_optionButtons, m_questionType);
    m_answerText = verdict.answerText;
    m_answerRight = verdict.right;
    m_optionChosen = verdict.chosen;
    ZLOG << "answer:" << m_answerText << "right:" << m_answerRight;

    m_closeButton->show();
    // Until the reply arrives, awardedPoints reports "0".
    m_awardPoints.clear();
    m_countdownBadge->hide();
    answersheet::postAnswer(m_requestClient, m_answerSheetId, m_answerText);
    // The timer exists only after readQuestion has run.
    if (m_countdownTimer)
        m_countdownTimer->stop();
}

void AnswerSheetDialog::handleAnswerReply(const QByteArray &body, int errorCode, int index)
{
    Q_UNUSED(index);
    const answersheet::ReplyResult result = answersheet::readReply(
        ServerContext::instance()->m_lessonInfo->course_mode, body, errorCode, m_replyRecord);
    m_awardPoints = result.points;
    // showAnswer still runs after a failure, so the sheet shows its result either way.
    if (result.failed)
        answersheet::showNetworkToast(this);
    showAnswer(result.answeredBefore);
}

QString AnswerSheetDialog::awardedPoints() const
{
    const QString points = m_awardPoints.isEmpty() ? QStringLiteral("0") : m_awardPoints;
    ZLOG << "points:" << points;
    return points;
}

void AnswerSheetDialog::sendPointsToPage(const QString &points)
{
    // The QPointer becomes null once the page is destroyed, which sends this call to the log
    // branch.
    if (m_pageView && m_answerRight && m_playType == 3) {
        sendJsonToPage(m_pageView, lessonAssetMessage(points));
    } else {
        ZLOG << "WebView is nullptr or answerRight is false................" << m_playType
             << " .......................";
    }
}

void AnswerSheetDialog::focusInEvent(QFocusEvent *event)
{
    ZLOG << "IN FOCUS";
    FramelessWindow::focusInEvent(event);
}

void AnswerSheetDialog::focusOutEvent(QFocusEvent *event)
{
    ZLOG << "LOSE FOCUS";
    FramelessWindow::focusOutEvent(event);
}

} // namespace zorv
