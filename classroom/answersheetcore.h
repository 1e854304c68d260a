#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

class QPushButton;
class QWidget;

namespace zorv {

class QAnswerData;
class QHttpClient;
class QRePlayAnswer;
class QSheetOption;

// What the ordinary and the primary-class answer sheets share: the option
// buttons' state, the answer and its verdict, the submission and the reading
// of its reply. Each option button carries the dynamic properties "push"
// (chosen), "answer" (a right option) and "val" (the value sent). GUI thread only.
namespace answersheet {

extern const char kPushProperty[];
extern const char kAnswerProperty[];
extern const char kValueProperty[];

// The sheet's options: `options`, or `option_list` when `options` is empty.
const QVector<QSheetOption> &optionList(const QAnswerData &data);

// Fills button i with option i (at most as many as there are buttons): the
// "answer" flag for `is_answer` "1", text and "val" from `value` (text from
// `name` in a true-false question, type 3); shows it. Returns the count filled.
int fillOptions(const QList<QPushButton *> &buttons, const QAnswerData &data, int questionType);

void clearChoices(const QList<QPushButton *> &buttons);
void setStyles(const QList<QPushButton *> &buttons, const QString &style);

// A click on `clicked`: outside multiple choice (type 2) every other choice is
// dropped first; then the clicked button toggles.
void choose(const QList<QPushButton *> &buttons, QPushButton *clicked, int questionType,
            const QString &selectedStyle, const QString &unselectedStyle);
// At least one shown button is chosen.
bool anyChosen(const QList<QPushButton *> &buttons);

struct Verdict
{
    QString answerText;  // compact JSON array of the chosen values
    bool right = true;   // every button's choice equals its answer flag
    bool chosen = false; // at least one button was chosen
};
// Values are collected only for a question type above 0, as the server expects.
Verdict judge(const QList<QPushButton *> &buttons, int questionType);

// The conf.json address of the submission for the lesson's play type.
QString submitUrl(int playType);
// Posts the answer of the current lesson through `client` (request code 17).
void postAnswer(QHttpClient *client, int answerSheetId, const QString &answerText);

struct ReplyResult
{
    QString points;         // integral_num; empty when absent or on failure
    QString answeredBefore; // "0" for live lessons; is_answered for replays
    bool failed = false;    // transport failure or a status other than 200
    int status = 0;
};
// Reads a submission reply as the play type asks. `replay` (may be null)
// receives the whole replay reply.
ReplyResult readReply(int playType, const QByteArray &body, int errorCode, QRePlayAnswer *replay);

// The non-modal "网络异常" toast over `over`; it closes itself after three ticks.
void showNetworkToast(QWidget *over);

} // namespace answersheet
} // namespace zorv
