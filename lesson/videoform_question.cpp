// The lesson view's questions: the quiz window and its page messages, the
// answer sheets of live, recorded and replayed lessons with the primary-class
// ranking, replayed red packets and the class test folded into the frame.
#include "lesson/videoform.h"

#include "classroom/qanswerrankingdlg.h"
#include "classroom/questionframe.h"
#include "classroom/questionframepri.h"
#include "classroom/redpacketdialog.h"
#include "classroom/redpacketprimaryclassdlg.h"
#include "common/layoutwidget.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "entity/qlessoninfoent.h"
#include "entity/qquestionevent.h"
#include "include/proinclude/player/player.h"
#include "include/proinclude/player/qplayerbase.h"
#include "lesson/recordplayerframe.h"
#include "live/liveplayerframe.h"
#include "live/livequiz.h"
#include "playback/liverecplayerframe.h"
#include "playback/liverecprimaryclass.h"

#include <QJsonDocument>

namespace zorv {

namespace {

const QSize kAnswerSheetSize(379, 398);
// The primary-class sheet is larger and centred, with no offset.
const QSize kPrimaryAnswerSheetSize(686, 592);
constexpr int kAnswerSheetXOffset = -35;
// The ranking window's corners: (103, H - 518) and (433, H - 50).
constexpr int kRankingLeft = 103;
constexpr int kRankingRight = 433;
// For a view 800 px high the window runs from y 282 to y 750, so it is 330 x 468.
constexpr int kRankingTopFromBottom = 518;
constexpr int kRankingBottomFromBottom = 50;
// course_mode value that marks a replay page; only then do answer sheets get the page view.
constexpr int kReplayPlayType = 3;

QString compactJson(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The quiz page's class-test message: {"countdown": .., "name": ..}. The
// countdown passes as text whatever it is; a text that is not a JSON object
// gives "0" and an empty name.
void readMinTest(const QString &text, QString *countDown, QString *name)
{
    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
    const QJsonValue count = object.value(QStringLiteral("countdown"));
    *countDown = count.isString() ? count.toString() : QString::number(count.toInt());
    const QJsonValue nameValue = object.value(QStringLiteral("name"));
    *name = nameValue.isString() ? nameValue.toString() : QString();
}

} // namespace

// True only when a lesson record exists and its teach_type is the text "2".
bool VideoForm::isPrimaryClass() const
{
    return m_context->m_lessonInfo && m_context->m_lessonInfo->teach_type == QLatin1String("2");
}

// Resumes the view's current player if both exist; the answer-sheet close handlers call it to
// continue a replay.
void VideoForm::resumeEngine()
{
    if (m_player && m_player->m_curPlayer)
        m_player->m_curPlayer->resume();
}

// Builds a quiz window in advance for takeQuizWindow. It needs the view visible and a live or
// replay frame, and does nothing while a window is in use or already waiting.
void VideoForm::prepareQuizWindow()
{
    // Only lessons that can show a quiz or courseware, and only once.
    if (m_liveQuiz || m_readyQuiz || !isVisible() || !(m_liveFrame || m_replayFrame || m_priReplayFrame))
        return;
    // Made in its place in the grid's widget: moving a page view to another
    // parent later would cost what is saved.
    m_readyQuiz = new LiveQuiz;
    m_readyQuiz->setParent(m_layoutWidget);
    // The waiting window gets the view's current size.
    m_readyQuiz->standBy(size());
}

// Hands over the waiting window and empties the slot, so a second call builds a fresh LiveQuiz;
// with none waiting, delete on null does nothing.
LiveQuiz *VideoForm::takeQuizWindow()
{
    LiveQuiz *ready = m_readyQuiz;
    m_readyQuiz = nullptr;
    if (ready && ready->isStandingBy())
        return ready;
    // One that lost its view serves nothing: it goes rather than staying
    // hidden in the grid for the rest of the lesson.
    delete ready;
    return new LiveQuiz;
}

// Shows a question: adds the quiz window on first use, drops any answer sheet, then loads the
// "question" message. isAnswered counts only when reopened is true.
void VideoForm::openQuiz(const QJsonValue &value, bool reopened, bool isAnswered)
{
    if (!m_liveQuiz) {
        m_liveQuiz = takeQuizWindow();
        m_layoutWidget->addWidget(m_liveQuiz, 0, 0, 3, 3, 0, 0, Qt::AlignCenter);
    }
    if (m_questionFrame) {
        m_questionFrame->deleteLater();
        m_questionFrame = nullptr;
    }
    m_liveQuiz->setFixedSize(size());
    m_liveQuiz->m_isAnswered = reopened && isAnswered;
    m_liveQuiz->m_byButton = reopened;
    ZLOG << "quiz:" << m_liveQuiz->width() << "x" << m_liveQuiz->height() << " grid:" << m_layoutWidget->width() << "x"
         << m_layoutWidget->height();
    if (reopened) {
        // A resize makes the grid place its items again.
        m_layoutWidget->resize(width() - 1, height() - 1);
        // The second resize undoes the first, so the net size stays unchanged.
        m_layoutWidget->resize(width() + 1, height() + 1);
    } else {
        m_layoutWidget->updateLayout();
    }

    const QJsonObject data = value.toObject();
    const QLessonInfoEnt *lesson = m_context->m_lessonInfo;
    // m_questionJson is kept so handleGetQuestion can resend it; keys are overwritten per
    // question, never cleared.
    m_questionJson.insert(QStringLiteral("oper"), QStringLiteral("question"));
    // The question data goes as compact JSON, percent-encoded into a string: {"a":1} becomes
    // %7B%22a%22%3A1%7D.
    m_questionJson.insert(QStringLiteral("data"),
                          QString::fromLatin1(QJsonDocument(data).toJson(QJsonDocument::Compact).toPercentEncoding()));
    m_questionJson.insert(QStringLiteral("live"), true);
    // Without a lesson record both ids go as empty strings.
    m_questionJson.insert(QStringLiteral("lessonId"), lesson ? lesson->lesson_id : QString());
    m_questionJson.insert(QStringLiteral("student_course_id"), lesson ? lesson->student_course_id : QString());
    m_liveQuiz->load(compactJson(m_questionJson));
    m_liveQuiz->show();
    m_inLiveQuiz = true;

    QQuestionEvent question;
    question.AnalyzeJosnToEntity(data);
    // Only a live lesson also passes the parsed question to its frame.
    if (m_liveFrame)
        m_liveFrame->SetLessonTestInfo(question);
}

// New question: ignored while the live frame is leaving, and a value that is not an object is only
// logged. Returns true on every path.
bool VideoForm::handleQuestion(QJsonValue value)
{
    ZLOG << "进入 handleQuestion!";
    if (m_liveFrame && m_liveFrame->m_bLeaving)
        return true;
    ZLOG << value.type() << value;
    if (value.isObject())
        openQuiz(value, false, false);
    ZLOG << "即将退出 handleQuestion!";
    return true;
}

// Same as handleQuestion for a question opened again, passing isAnswered through.
void VideoForm::SltGetquestionEvent(QJsonValue value, bool isAnswered)
{
    ZLOG << "进入 SltGetquestionEvent!";
    if (m_liveFrame && m_liveFrame->m_bLeaving)
        return;
    ZLOG << value.type() << value;
    if (value.isObject())
        openQuiz(value, true, isAnswered);
    ZLOG << "即将退出 SltGetquestionEvent!";
}

// Answers the page's request by resending the last question message; before any question it sends
// {}.
bool VideoForm::handleGetQuestion(QJsonValue value)
{
    Q_UNUSED(value)
    ZLOG << "进入 handleGetQuestion";
    if (m_liveQuiz)
        m_liveQuiz->sendJson(compactJson(m_questionJson));
    ZLOG << "即将退出 handleGetQuestion";
    return true;
}

// Forwards the end to the page, then clears the live frame's class test: hides its test dialog or
// else its audio row, then deleteMinTest.
bool VideoForm::handleQuestionEnd(QJsonValue value)
{
    ZLOG << "进入 handleQuestionEnd!";
    // {"oper":"question_end","data":{..}}, oper first as the page sees it.
    const QString message = QStringLiteral("{\"oper\":\"question_end\",\"data\":") + compactJson(value.toObject())
                            + QLatin1Char('}');
    if (m_liveQuiz)
        m_liveQuiz->sendJson(message);
    if (m_liveFrame) {
        if (m_liveFrame->m_pMinTestDlg)
            m_liveFrame->m_pMinTestDlg->hide();
        else if (QWidget *row = m_liveFrame->audioStreamWidget())
            row->hide();
        m_liveFrame->deleteMinTest();
    }
    ZLOG << "即将退出 handleQuestionEnd!";
    return true;
}

// Tells the page the question was answered; without a quiz window nothing happens.
void VideoForm::handleQuestionAnswered(QJsonValue value)
{
    ZLOG << "进入 handleQuestionAnswered:" << value;
    if (m_liveQuiz)
        m_liveQuiz->handleQuestionAnswer();
}

// Replaces any answer sheet with a new one on the right; the old one leaves the grid now and is
// deleted later. The quiz window is only hidden, so its page stays loaded.
bool VideoForm::handleAnswerSheet(QJsonValue value)
{
    ZLOG << "进入 handleAnswerSheet:  " << value << " Type:" << value.type();
    if (m_liveQuiz)
        m_liveQuiz->hide();
    if (m_questionFrame) {
        m_questionFrame->deleteLater();
        m_layoutWidget->removeWidget(m_questionFrame.data());
    }
    auto *sheet = new QuestionFrame;
    m_questionFrame = sheet;
    sheet->setFixedSize(kAnswerSheetSize);
    m_layoutWidget->addWidget(sheet, 0, 0, 3, 2, kAnswerSheetXOffset, 0, Qt::AlignRight | Qt::AlignVCenter);
    m_layoutWidget->updateLayout();
    sheet->sendQuestionMsg(compactJson(value.toObject()));
    sheet->show();
    ZLOG << " handleAnswerSheet 完成 ";
    return true;
}

void VideoForm::handleCloseClassTest()
{
    if (!m_liveQuiz)
        return;
    ZLOG << "答题卡出现，隐藏测试题";
    m_liveQuiz->hide();
}

// Answer sheet for recorded and replayed lessons: primary classes get the larger centred sheet
// with the top-ten ranking, others the ordinary one. The page view is attached only on a replay
// page.
void VideoForm::handleReliveAnwsersheet(QString value, QCefWebView *view)
{
    ZLOG << "进入 handleReliveAnwsersheet" << value;
    if (m_liveQuiz)
        m_liveQuiz->hide();
    const bool replayPage = m_context->m_lessonInfo && m_context->m_lessonInfo->course_mode == kReplayPlayType;
    QWidget *sheet = nullptr;
    if (isPrimaryClass()) {
        if (m_questionFramePri) {
            m_questionFramePri->deleteLater();
            m_layoutWidget->removeWidget(m_questionFramePri.data());
        }
        auto *primary = new QuestionFramePri;
        m_questionFramePri = primary;
        // Closing the primary sheet resumes playback only for a primary replay frame.
        connect(primary, &QuestionFramePri::SigClose, this, [this] {
            if (m_priReplayFrame)
                resumeEngine();
        });
        connect(primary, &QuestionFramePri::SigRankingTopTen, this, &VideoForm::showRanking);
        primary->setFixedSize(kPrimaryAnswerSheetSize);
        m_layoutWidget->addWidget(primary, 0, 0, 3, 2, 0, 0, Qt::AlignCenter);
        m_layoutWidget->updateLayout();
        primary->setWindowFlags(primary->windowFlags() | Qt::WindowStaysOnTopHint);
        // The dialog took its play type from the lesson record too.
        if (replayPage)
            primary->m_pageView = view;
        primary->sendQuestionMsg(value);
        sheet = primary;
    } else {
        if (m_questionFrame) {
            m_questionFrame->deleteLater();
            m_layoutWidget->removeWidget(m_questionFrame.data());
        }
        auto *ordinary = new QuestionFrame;
        m_questionFrame = ordinary;
        // Each replay frame that exists triggers one resume, so with both present the player is
        // resumed twice.
        connect(ordinary, &QuestionFrame::SigClose, this, [this] {
            // Both replay frames play through the view's facade.
            if (m_replayFrame)
                resumeEngine();
            if (m_priReplayFrame)
                resumeEngine();
        });
        ordinary->setFixedSize(kAnswerSheetSize);
        m_layoutWidget->addWidget(ordinary, 0, 0, 3, 2, kAnswerSheetXOffset, 0, Qt::AlignRight | Qt::AlignVCenter);
        m_layoutWidget->updateLayout();
        ordinary->setWindowFlags(ordinary->windowFlags() | Qt::WindowStaysOnTopHint);
        if (replayPage)
            ordinary->m_pageView = view;
        ordinary->sendQuestionMsg(value);
        sheet = ordinary;
    }
    // setWindowFlags hides a widget in Qt, so this show has to come after it.
    sheet->show();
}

// The dialog is made once as a child of the view and re-placed from the current height at each
// call, so it follows a resize only when shown again.
void VideoForm::showRanking(QRePlayAnswer answerInfo)
{
    const QRePlayAnswer answer = answerInfo;
    if (!m_rankingDlg)
        m_rankingDlg = new QAnswerRankingDlg(this);
    const int h = height();
    m_rankingDlg->setGeometry(QRect(QPoint(kRankingLeft, h - kRankingTopFromBottom),
                                    QPoint(kRankingRight, h - kRankingBottomFromBottom)));
    m_rankingDlg->setRankingData(answer);
    m_rankingDlg->show();
    m_rankingDlg->raise();
}

// Replaces the red-packet dialog of the lesson's kind; the old one is deleted even when the new
// value is not an object, so such a value just closes it.
void VideoForm::handleReliveRedpacket(QJsonValue value, QCefWebView *view)
{
    ZLOG << "进入 handleReliveRedpacket" << value;
    // value is captured by reference; the lambda runs only inside this call, while value lives.
    const auto place = [this, &value, view](RedPacketDialog *dialog) {
        dialog->setWindowFlags(dialog->windowFlags() | Qt::WindowStaysOnTopHint);
        dialog->m_pWebView = view;
        dialog->m_redPacket.AnalyzeData(value.toObject());
        dialog->setFixedSize(dialog->size());
        m_layoutWidget->addWidget(dialog, 0, 0, 3, 2, 0, 0, Qt::AlignCenter);
        m_layoutWidget->updateLayout();
        dialog->show();
    };
    if (isPrimaryClass()) {
        if (m_redPacketDialogPri) {
            m_redPacketDialogPri->deleteLater();
            m_redPacketDialogPri = nullptr;
        }
        if (value.isObject()) {
            auto *dialog = new RedPacketPrimaryClassDlg;
            m_redPacketDialogPri = dialog;
            place(dialog);
        }
    } else {
        if (m_redPacketDialog) {
            m_redPacketDialog->deleteLater();
            m_redPacketDialog = nullptr;
        }
        if (value.isObject()) {
            auto *dialog = new RedPacketDialog;
            m_redPacketDialog = dialog;
            place(dialog);
        }
    }
}

// The page reports a class test: a live frame only resumes its player, while the first replay or
// recorded frame found gets the countdown and name. Then the quiz page closes; without a quiz
// window nothing happens.
void VideoForm::handleMinTest(QString szCountDown)
{
    ZLOG << " 测试题倒计时数据： " << szCountDown;
    if (!m_liveQuiz)
        return;
    QString countDown;
    QString name;
    readMinTest(szCountDown, &countDown, &name);
    if (m_liveFrame) {
        if (m_liveFrame->m_pPlayer && m_liveFrame->m_pPlayer->m_curPlayer)
            m_liveFrame->m_pPlayer->m_curPlayer->resume();
    } else if (m_replayFrame) {
        m_replayFrame->hanldeMinTest(countDown, name);
    } else if (m_recordFrame) {
        m_recordFrame->hanldeMinTest(countDown, name);
    } else if (m_priReplayFrame) {
        m_priReplayFrame->hanldeMinTest(countDown, name);
    }
    m_liveQuiz->closeWeb();
    m_inLiveQuiz = false;
}

// Shows the quiz window again and hides the live frame's test dialog or audio row; the grid is
// shrunk by one pixel without the restoring resize of openQuiz.
void VideoForm::handleShowTest()
{
    if (m_liveQuiz) {
        m_inLiveQuiz = true;
        m_liveQuiz->setFixedSize(size());
        m_layoutWidget->resize(width() - 1, height() - 1);
        m_liveQuiz->show();
    }
    if (m_liveFrame) {
        if (m_liveFrame->m_pMinTestDlg)
            m_liveFrame->m_pMinTestDlg->hide();
        else if (QWidget *row = m_liveFrame->audioStreamWidget())
            row->hide();
    }
}

} // namespace zorv
