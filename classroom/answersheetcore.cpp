/*
 * Holds the shared steps of the answer sheet. Option buttons keep their state in dynamic
 * properties: "push" for chosen, "answer" for correct, and "val" for the value that is submitted.
 * fillOptions labels and shows the buttons from the question's options. choose and clearChoices
 * change the chosen set, and anyChosen and judge read it back. postAnswer sends the judged text
 * through the HTTP client, readReply decodes the server's reply according to the play type, and
 * showNetworkToast shows a note when the network fails.
 */
#include "classroom/answersheetcore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QVariant>

#include "classroom/qanswersheetsubmit.h"
#include "common/notedialog.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "entity/qanswerdata.h"
#include "entity/qlessoninfoent.h"
#include "entity/qlessontesteventdata.h"
#include "entity/qreplayanswer.h"
#include "include/proinclude/nettype.h"
#include "include/proinclude/qhttp.h"
#include "include/proinclude/qhttpclient.h"

namespace zorv::answersheet {

const char kPushProperty[] = "push";
const char kAnswerProperty[] = "answer";
const char kValueProperty[] = "val";

namespace {

constexpr int kPlayTypeLive = 1;
constexpr int kPlayTypeReplay = 3;
constexpr int kToastTickMs = 1000;

} // namespace

const QVector<QSheetOption> &optionList(const QAnswerData &data)
{
    // The options list wins; option_list is used only when options is empty.
    return data.options.isEmpty() ? data.option_list : data.options;
}

int fillOptions(const QList<QPushButton *> &buttons, const QAnswerData &data, int questionType)
{
    const QVector<QSheetOption> &options = optionList(data);
    int filled = 0;
    // Stops at the shorter list: 4 options and 6 buttons fill and show 4 buttons and return 4, and
    // buttons 5 and 6 are left untouched.
    for (int i = 0; i < options.size() && i < buttons.size(); ++i) {
        const QSheetOption &option = options.at(i);
        QPushButton *button = buttons.at(i);
        ZLOG << "option value:" << option.value << "is_answer:" << option.is_answer << "name:" << option.name;
        // is_answer is converted to an integer; only 1 sets the answer mark, and nothing here sets
        // it to false.
        if (option.is_answer.toInt() == 1)
            button->setProperty(kAnswerProperty, true);
        button->setText(option.value);
        button->setProperty(kValueProperty, option.value);
        // Type 3 shows the option's name, but the submitted "val" stays its value.
        if (questionType == 3)
            button->setText(option.name);
        button->show();
        ++filled;
    }
    return filled;
}

void clearChoices(const QList<QPushButton *> &buttons)
{
    for (QPushButton *button : buttons)
        button->setProperty(kPushProperty, false);
}

void setStyles(const QList<QPushButton *> &buttons, const QString &style)
{
    for (QPushButton *button : buttons)
        button->setStyleSheet(style);
}

void choose(const QList<QPushButton *> &buttons, QPushButton *clicked, int questionType,
            const QString &selectedStyle, const QString &unselectedStyle)
{
    // Read before the others are dropped, so a second click on the chosen
    // option of a single-choice question deselects it.
    const bool wasPushed = clicked->property(kPushProperty).toBool();
    // Type 2 keeps the other choices, so several options can be chosen; every other type clears
    // them first.
    if (questionType != 2) {
        clearChoices(buttons);
        setStyles(buttons, unselectedStyle);
    }
    clicked->setStyleSheet(wasPushed ? unselectedStyle : selectedStyle);
    clicked->setProperty(kPushProperty, !wasPushed);
}

bool anyChosen(const QList<QPushButton *> &buttons)
{
    for (QPushButton *button : buttons) {
        if (!button->isHidden() && button->property(kPushProperty).toBool())
            return true;
    }
    return false;
}

Verdict judge(const QList<QPushButton *> &buttons, int questionType)
{
    Verdict verdict;
    QJsonArray values;
    for (QPushButton *button : buttons) {
        const bool pushed = button->property(kPushProperty).toBool();
        const bool answer = button->property(kAnswerProperty).toBool();
        // right becomes false at the first button whose chosen and answer marks differ, hidden
        // buttons included. For example, with A and C correct, choosing only A is judged wrong.
        if (verdict.right && pushed != answer)
            verdict.right = false;
        if (pushed) {
            verdict.chosen = true;
            // Values are collected only for a question type above 0; type 0 gives "[]".
            if (questionType > 0)
                values.append(button->property(kValueProperty).toString());
        }
    }
    // Built as JSON, so a value holding a quote or a backslash stays a valid array.
    verdict.answerText = QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact));
    return verdict;
}

QString submitUrl(int playType)
{
    ServerContext *context = ServerContext::instance();
    QString url = context->m_confJson.value(QStringLiteral("AnswerSheet")).toString();
    // Any play type other than replay uses the AnswerSheet address; postAnswer passes the lesson's
    // course_mode as the play type.
    if (playType == kPlayTypeReplay)
        url = context->m_confJson.value(QStringLiteral("ReplayAnswerSheet")).toString();
    return url;
}

void postAnswer(QHttpClient *client, int answerSheetId, const QString &answerText)
{
    ServerContext *context = ServerContext::instance();
    const QLessonInfoEnt *lesson = context->m_lessonInfo;
    QAnswerSheetSubmit submit;
    submit.lesson_id = lesson->lesson_id;
    submit.answer_sheet_id = QString::number(answerSheetId);
    submit.student_course_id = lesson->student_course_id;
    submit.answer = answerText;
    submit.student_lesson_token = lesson->student_lesson_token;

    // The client's worker thread is started before the post signal is emitted.
    client->http()->startThread();
    emit client->http()->SigPost(context->token(), submitUrl(lesson->course_mode), submit.ToJson(),
                                 static_cast<int>(NetType::AnswerSheet));
}

ReplyResult readReply(int playType, const QByteArray &body, int errorCode, QRePlayAnswer *replay)
{
    ReplyResult result;
    QBaseEntity head;
    head.AnalyzeResponseHead(QJsonDocument::fromJson(body).object());
    result.status = head.status_code;
    // A transport error or any status other than 200 counts as a failure.
    result.failed = errorCode != 0 || head.status_code != 200;

    if (playType == kPlayTypeLive) {
        QLessonTestEventData reply;
        reply.AnalyzeJosnToEntity(body);
        result.points = reply.integral_num;
        // Live replies carry no answered flag, so "0" is used; a replay reply fills the caller's
        // object when one is given.
        result.answeredBefore = QStringLiteral("0");
    } else if (playType == kPlayTypeReplay) {
        QRePlayAnswer local;
        QRePlayAnswer &reply = replay ? *replay : local;
        reply.AnalyzeJosnToEntity(body);
        result.points = reply.integral_num;
        result.answeredBefore = reply.is_answered;
    }
    if (result.failed) {
        ZLOG << "answer sheet submission failed: status" << result.status << "error" << errorCode;
        // On failure the points are cleared, so none are shown.
        result.points.clear();
    }
    return result;
}

void showNetworkToast(QWidget *over)
{
    auto *toast = new NoteDialog;
    toast->setText(QStringLiteral("网络异常"));
    if (over) {
        const QRect area = over->frameGeometry();
        toast->move(area.center() - QPoint(toast->width() / 2, toast->height() / 2));
    }
    toast->show();
    // The toast is centred over the widget's frame when one is given, and its timer ticks every
    // 1000 ms.
    toast->m_timer.start(kToastTickMs);
}

} // namespace zorv::answersheet
