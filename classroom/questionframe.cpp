/*
 * A single-question answer sheet on a 379x398 translucent dialog. setupUi builds the card, and the
 * constructor hands its option, submit and close buttons and its countdown to the base class
 * through attachControls. sendQuestionMsg reads a question message, fills the options and names
 * the question type, and showSecondsLeft redraws the countdown and warns at five seconds.
 * showAnswer turns the card into a result with a points strip, right and own answer rows and a
 * sound; it reports the points to the page and may run the points effect modally. One media sound
 * player serves every sound, and each new one stops the last.
 */
#include "classroom/questionframe.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

#include "classroom/answersheetcore.h"
#include "classroom/labelfit.h"
#include "classroom/qeffectanswerdlg.h"
#include "common/soundout.h"
#include "context/qthemepath.h"
#include "context/servercontext.h"
#include "core/logging.h"

namespace zorv {

namespace {

// Style of a chosen option. It goes to attachControls together with s_unselectedStyle, and
// showAnswer resets every option to the unselected one.
const QString s_selectedStyle = QStringLiteral(
    "width:140px;height:40px;background:rgba(8,188,149,1);background:rgba(220,245,239,1);"
    "color:rgba(8,188,149,1);opacity:1;border:2px solid rgba(8,188,149,1);border-radius:20px;");
const QString s_unselectedStyle = QStringLiteral(
    "width:150px;height:40px;border:2px solid rgba(8,188,149,1);color:rgba(8,188,149,1);"
    "opacity:1;border-radius:20px;");
// Styles for the "your answer" row in the result: green when right, red when wrong.
const QString s_answerRightStyle = QStringLiteral(
    "width:140px;height:40px;color:white;background:rgba(8,188,149,1);border-radius:20px;");
const QString s_answerWrongStyle = QStringLiteral(
    "width:140px;height:40px;background:rgba(255,87,51,1);opacity:1;color:white;border-radius:20px;");

const QString kTitleTextStyle = QStringLiteral(
    "font-family:\"PingFang SC\";font-weight:bold;font-size:18px;color:rgba(8,188,149,1);");
const QString kErrorTextStyle = QStringLiteral("font-weight:bold;font-size:18px;color:rgba(255,87,51,1);");

// Size of the points strip that replaces the title picture when the result shows.
constexpr int kResultStripWidth = 256;
constexpr int kResultStripHeight = 64;
// "正确答案:" and "你的答案:" are five characters each, so a row longer than seven holds three or more
// option letters.
constexpr int kLongAnswerRowChars = 7;
// The widths the countdown's title and seconds may take on the stopwatch's
// round face (about 41 px across at its middle): the face's width at the top
// of each line, less a little, so that the white glyphs keep clear of its edge.
constexpr int kCountdownTitleRoom = 28;
constexpr int kCountdownSecondsRoom = 24;
// Pixels added on each side of the button column for such long rows.
constexpr int kAnswerRowWiden = 10;

QLabel *makeLabel(const QString &name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

} // namespace

// The sheet's widgets, named as the lesson view and the tests look them up.
struct QuestionFrameForm
{
    QFrame *frame = nullptr;
    QWidget *titleWidget = nullptr;
    QLabel *titleLabel = nullptr;
    QLabel *questLabel = nullptr;
    QLabel *errorTitleLabel = nullptr;
    QLabel *errorResultLabel = nullptr;
    QWidget *rightResponseLabel = nullptr;
    QLabel *label_6 = nullptr;
    QLabel *countLabel = nullptr;
    QLabel *label_8 = nullptr;
    QWidget *mainWidget = nullptr;
    QWidget *buttonWidget = nullptr;
    QPushButton *selection[5] = {};
    QLabel *label_sp = nullptr;
    QPushButton *answerPushBtn = nullptr;
    QWidget *countdownWidget = nullptr;
    QLabel *label_4 = nullptr;
    QLabel *countdownLabel = nullptr;
    QPushButton *closeBtn = nullptr;

    void setupUi(QWidget *dialog);
};

void QuestionFrameForm::setupUi(QWidget *dialog)
{
    frame = new QFrame(dialog);
    frame->setObjectName(QStringLiteral("QuestionFrame"));
    // The frame covers the whole 379x398 dialog; the card below starts at y 24, so the title
    // picture can reach above its top edge.
    frame->setGeometry(0, 0, 379, 398);
    frame->setStyleSheet(QStringLiteral("background:transparent;"));

    mainWidget = new QWidget(frame);
    mainWidget->setObjectName(QStringLiteral("mainWidget"));
    mainWidget->setGeometry(0, 24, 379, 370);
    mainWidget->setAttribute(Qt::WA_StyledBackground);
    mainWidget->setStyleSheet(QStringLiteral(
        "#mainWidget{background:white;border:5px solid rgba(242,251,249,1);border-radius:20px;}"));

    titleWidget = new QWidget(frame);
    titleWidget->setObjectName(QStringLiteral("titleWidget"));
    // x 82 with width 210 puts the title's centre at 187, near the middle of the 379 px card.
    titleWidget->setGeometry(82, 0, 210, 81);
    titleWidget->setAttribute(Qt::WA_StyledBackground);
    titleWidget->setStyleSheet(QStringLiteral("#titleWidget{border-image:url(:/icon/playres/answer_sheet_bg.png);}"));
    auto *titleLayout = new QVBoxLayout(titleWidget);
    titleLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    titleLayout->setSpacing(0);
    titleLabel = makeLabel(QStringLiteral("titleLabel"), QStringLiteral("答题卡"), titleWidget);
    questLabel = makeLabel(QStringLiteral("questLabel"), QStringLiteral("单选"), titleWidget);
    errorTitleLabel = makeLabel(QStringLiteral("errorTitleLabel"), QStringLiteral("回答超时"), titleWidget);
    errorResultLabel = makeLabel(QStringLiteral("errorResultLabel"), QStringLiteral("获得0积分"), titleWidget);
    for (QLabel *label : {titleLabel, questLabel})
        label->setStyleSheet(kTitleTextStyle);
    for (QLabel *label : {errorTitleLabel, errorResultLabel})
        label->setStyleSheet(kErrorTextStyle);
    // All four texts sit in the title layout; hideResultWidgets hides the two error texts.
    for (QLabel *label : {titleLabel, questLabel, errorTitleLabel, errorResultLabel}) {
        label->setAlignment(Qt::AlignCenter);
        titleLayout->addWidget(label);
    }
    rightResponseLabel = new QWidget(titleWidget);
    rightResponseLabel->setObjectName(QStringLiteral("rightResponseLabel"));
    auto *pointsRow = new QHBoxLayout(rightResponseLabel);
    pointsRow->setContentsMargins(0, 5, 0, 5);
    // Expanding spacers on both sides centre the "获得 N 积分" row.
    pointsRow->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    label_6 = makeLabel(QStringLiteral("label_6"), QStringLiteral("获得"), rightResponseLabel);
    label_6->setStyleSheet(QStringLiteral("font-family:微软雅黑;font-weight:bold;font-size:16px;color:white;"));
    countLabel = makeLabel(QStringLiteral("countLabel"), QStringLiteral("2"), rightResponseLabel);
    countLabel->setStyleSheet(QStringLiteral("font-weight:bold;font-size:30px;color:rgba(255,255,0,1);"));
    label_8 = makeLabel(QStringLiteral("label_8"), QStringLiteral("积分"), rightResponseLabel);
    label_8->setStyleSheet(QStringLiteral("font-size:16px;color:white;"));
    pointsRow->addWidget(label_6);
    pointsRow->addWidget(countLabel);
    pointsRow->addWidget(label_8);
    pointsRow->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    titleLayout->addWidget(rightResponseLabel);

    buttonWidget = new QWidget(mainWidget);
    buttonWidget->setObjectName(QStringLiteral("buttonWidget"));
    buttonWidget->setGeometry(102, 70, 170, 288);
    auto *buttons = new QVBoxLayout(buttonWidget);
    buttons->setObjectName(QStringLiteral("verticalLayout"));
    buttons->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
    QFont optionFont(QStringLiteral("苹方 中等"));
    optionFont.setPointSize(16);
    const QString letters = QStringLiteral("ABCDE");
    // Five option buttons, named selectionA to selectionE; during the result the first two are
    // reused as the answer rows.
    for (int i = 0; i < 5; ++i) {
        selection[i] = new QPushButton(letters.at(i), buttonWidget);
        selection[i]->setObjectName(QStringLiteral("selection") + letters.at(i));
        selection[i]->setMinimumHeight(40);
        selection[i]->setFont(optionFont);
        buttons->addWidget(selection[i]);
        // label_sp sits between the first and second buttons, an 11 px gap that shows only between
        // the two result rows.
        if (i == 0) {
            label_sp = makeLabel(QStringLiteral("label_sp"), QString(), buttonWidget);
            label_sp->setFixedHeight(11);
            buttons->addWidget(label_sp);
        }
    }
    buttons->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
    buttons->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
    answerPushBtn = new QPushButton(QStringLiteral("确定"), buttonWidget);
    answerPushBtn->setObjectName(QStringLiteral("answerPushBtn"));
    answerPushBtn->setMinimumHeight(40);
    answerPushBtn->setStyleSheet(QStringLiteral(
        "QPushButton{background:rgba(8,188,149,1);color:white;font-size:18px;border-radius:20px;}"
        "QPushButton:disabled{background:rgba(238,239,238,1);}"
        "QPushButton:pressed{background:white;color:black;}"));
    buttons->addWidget(answerPushBtn);
    buttons->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));

    countdownWidget = new QWidget(mainWidget);
    countdownWidget->setObjectName(QStringLiteral("countdownWidget"));
    // A 43x51 stopwatch at the card's top right corner.
    countdownWidget->setGeometry(306, 0, 43, 51);
    countdownWidget->setAttribute(Qt::WA_StyledBackground);
    countdownWidget->setStyleSheet(QStringLiteral("#countdownWidget{border-image:url(:/icon/playres/timeout_bg.png);}"));
    auto *countdownLayout = new QVBoxLayout(countdownWidget);
    countdownLayout->setObjectName(QStringLiteral("verticalLayout_3"));
    // Both texts sit on the stopwatch's round face, below its crown, in the
    // face's wide middle band.
    countdownLayout->setContentsMargins(5, 19, 5, 9);
    countdownLayout->setSpacing(0);
    label_4 = makeLabel(QStringLiteral("label_4"), QStringLiteral("倒计时"), countdownWidget);
    QFont smallFont(QStringLiteral("苹方 中等"));
    smallFont.setPointSize(8);
    label_4->setFont(smallFont);
    label_4->setStyleSheet(QStringLiteral("color:white;"));
    label_4->setAlignment(Qt::AlignCenter);
    // The face is narrowest under the title's top: white glyphs that reach its
    // edge run into the white card around the stopwatch and read as cut.
    shrinkLabelText(label_4, kCountdownTitleRoom);
    countdownLabel = makeLabel(QStringLiteral("countdownLabel"), QString(), countdownWidget);
    countdownLabel->setFont(QFont(QStringLiteral("苹方 粗体")));
    countdownLabel->setStyleSheet(QStringLiteral("color:white;"));
    countdownLabel->setAlignment(Qt::AlignCenter);
    countdownLayout->addWidget(label_4);
    countdownLayout->addWidget(countdownLabel);

    closeBtn = new QPushButton(mainWidget);
    closeBtn->setObjectName(QStringLiteral("closeBtn"));
    closeBtn->setGeometry(342, 10, 23, 23);
    closeBtn->setIcon(QIcon(QStringLiteral(":/icon/playres/closeR.png")));
    closeBtn->setIconSize(QSize(23, 23));
    closeBtn->setFocusPolicy(Qt::NoFocus);
    closeBtn->setFlat(true);

    // Raising the card and then the title keeps the title picture over the card's top edge.
    mainWidget->raise();
    titleWidget->raise();
}

QuestionFrame::QuestionFrame()
    : m_ui(std::make_unique<QuestionFrameForm>())
    , m_soundPlayer(SoundOut::create(SoundOut::Kind::Media))
{
    setObjectName(QStringLiteral("QuestionFrameDialog"));
    resize(379, 398);
    setAttribute(Qt::WA_TranslucentBackground);
    m_ui->setupUi(this);

    // Hands the five option buttons, the submit and close buttons, the countdown and both option
    // styles to the base class.
    attachControls({std::begin(m_ui->selection), std::end(m_ui->selection)}, m_ui->answerPushBtn, m_ui->closeBtn,
                   m_ui->countdownWidget, s_selectedStyle, s_unselectedStyle);
    // Result widgets start hidden; showAnswer shows what the result needs.
    hideResultWidgets();
    // Sound files are looked up in the effects folder that the server context names.
    m_soundDir = ServerContext::instance()->m_effectsDir;
    m_ui->label_sp->hide();
}

QuestionFrame::~QuestionFrame() = default;

// Hides every button in m_optionButtons, the error texts, the points row and the close button.
// showAnswer calls it first and then shows only what its case needs.
void QuestionFrame::hideResultWidgets()
{
    for (QPushButton *button : m_optionButtons)
        button->hide();
    m_ui->errorTitleLabel->hide();
    m_ui->errorResultLabel->hide();
    m_ui->rightResponseLabel->hide();
    m_ui->closeBtn->hide();
}

void QuestionFrame::sendQuestionMsg(const QString &message)
{
    ZLOG << "answer sheet message received";
    // readQuestion comes first; addQuestion then fills the option buttons from m_answerData and
    // m_questionType.
    readQuestion(message);
    addQuestion();
    // Types 1, 2 and 3 set the single-choice, multiple-choice and true-or-false labels; any other
    // type keeps the label's current text, which is "单选" at first.
    switch (m_questionType) {
    case 1:
        m_ui->questLabel->setText(QStringLiteral("单选"));
        break;
    case 2:
        m_ui->questLabel->setText(QStringLiteral("多选"));
        break;
    case 3:
        m_ui->questLabel->setText(QStringLiteral("判断"));
        break;
    default:
        break;
    }
}

void QuestionFrame::addQuestion()
{
    answersheet::fillOptions(m_optionButtons, m_answerData, m_questionType);
}

void QuestionFrame::showSecondsLeft()
{
    // e.g. 12 seconds left shows "12s", shrunk to fit the 24 px room on the stopwatch face.
    m_ui->countdownLabel->setText(QString::number(m_secondsLeft) + QLatin1Char('s'));
    shrinkLabelText(m_ui->countdownLabel, kCountdownSecondsRoom);
    // The warning sound plays only on the tick that shows exactly 5, and not once the answer has
    // been submitted.
    if (m_secondsLeft == 5 && !m_submitted)
        playSound(QStringLiteral("countdown.wav"));
}

void QuestionFrame::pushAnswerBtn()
{
    // A submission ends whatever the sheet is playing, also a repeated one.
    if (m_soundPlayer->isPlaying())
        m_soundPlayer->stop();
    // The stop comes before the base class's submission runs.
    AnswerSheetDialog::pushAnswerBtn();
}

void QuestionFrame::showAnswer(const QString &answeredBefore)
{
    // Every option first goes back to the unselected style, so no chosen highlight carries into
    // the result.
    answersheet::setStyles(m_optionButtons, s_unselectedStyle);
    hideResultWidgets();
    m_ui->closeBtn->show();

    const QString stripPicture = QThemePath::instance()->resourcePath(QStringLiteral("integralbg"), QStringLiteral("png"));
    m_ui->titleWidget->setStyleSheet(
        QStringLiteral("#titleWidget{min-width:%1px;max-width:%1px;min-height:%2px;max-height:%2px;"
                       "border-image:url(%3);}")
            .arg(kResultStripWidth)
            .arg(kResultStripHeight)
            .arg(stripPicture));
    m_ui->titleWidget->setFixedSize(kResultStripWidth, kResultStripHeight);
    // With the dialog's 379 px width, the strip goes to x (379 - 256) / 2 = 61.
    m_ui->titleWidget->move((width() - kResultStripWidth) / 2, 0);

    m_ui->titleLabel->hide();
    m_ui->questLabel->hide();
    m_ui->errorResultLabel->hide();
    m_ui->errorTitleLabel->hide();
    // The same points text feeds the label, the award sound check, the page message and the effect
    // dialog.
    const QString points = awardedPoints();
    m_ui->countLabel->setText(points);
    m_ui->answerPushBtn->hide();
    m_ui->countdownWidget->hide();

    // Three cases: right; wrong, when time did not run out or an option was chosen; and timed out
    // with nothing chosen.
    if (m_answerRight) {
        m_ui->label_6->setText(QStringLiteral("回答正确，获得"));
        m_ui->rightResponseLabel->show();
        // The award sound plays only for more than 0 points; after a timeout it waits
        // kTimedOutAwardDelayMs.
        if (points.toInt() > 0) {
            if (m_timedOut)
                QTimer::singleShot(kTimedOutAwardDelayMs, this, [this] { playSound(QStringLiteral("get_award.wav")); });
            else
                playSound(QStringLiteral("get_award.wav"));
        }
    } else if (!m_timedOut || m_optionChosen) {
        m_ui->label_6->setText(QStringLiteral("回答错误，获得"));
        m_ui->rightResponseLabel->show();
        playSound(QStringLiteral("wrong_answer.wav"));
    } else {
        m_ui->label_6->setText(QStringLiteral("回答超时，获得"));
        m_ui->rightResponseLabel->show();
        playSound(QStringLiteral("wrong_answer.wav"));
    }

    QString rightRow = QStringLiteral("正确答案:");
    QString ownRow = QStringLiteral("你的答案:");
    // The rows are collected before the first two buttons get new text; e.g. right answers B and D
    // give "正确答案:BD".
    for (QPushButton *button : m_optionButtons) {
        if (button->property(answersheet::kAnswerProperty).toBool())
            rightRow += button->text();
        if (button->property(answersheet::kPushProperty).toBool())
            ownRow += button->text();
    }
    // e.g. "正确答案:ABC" has eight characters, more than seven, so the 170 px column at x 102 becomes
    // 190 px at x 92.
    if (rightRow.size() > kLongAnswerRowChars || ownRow.size() > kLongAnswerRowChars) {
        const QRect area = m_ui->buttonWidget->geometry();
        m_ui->buttonWidget->setGeometry(area.adjusted(-kAnswerRowWiden, 0, kAnswerRowWiden, 0));
    }
    m_ui->label_sp->show();
    // The first two option buttons are reused as the right-answer and own-answer rows.
    QPushButton *rightButton = m_ui->selection[0];
    QPushButton *ownButton = m_ui->selection[1];
    rightButton->setText(rightRow);
    ownButton->setText(ownRow);
    for (QPushButton *button : {rightButton, ownButton}) {
        button->show();
        // Disabled, so the rows cannot be clicked as options.
        button->setEnabled(false);
    }
    // With nothing chosen before the timeout there is no own answer, so that row is hidden.
    if (m_timedOut && !m_optionChosen)
        ownButton->hide();
    ownButton->setStyleSheet(m_answerRight ? s_answerRightStyle : s_answerWrongStyle);

    sendPointsToPage(points);

    // An effect dialog still held from an earlier result is deleted before a new one is made.
    if (m_effectDlg)
        delete m_effectDlg;
    // The effect plays only when answeredBefore is exactly "0"; any other value skips it.
    if (answeredBefore == QLatin1String("0")) {
        auto *effect = new QEffectAnswerDlg(points.toInt());
        m_effectDlg = effect;
        // Started before exec, because exec blocks in its own event loop until the effect accepts
        // itself.
        effect->start();
        // The lesson view may delete this sheet while the effect runs.
        QPointer<QuestionFrame> self(this);
        effect->exec();
        // The sheet may be gone after exec returns, so nothing past this point may touch its
        // members.
        if (!self)
            return;
    }
}

void QuestionFrame::playSound(const QString &fileName)
{
    const QString path = m_soundDir + QLatin1Char('/') + fileName;
    ZLOG << " ------------- 声音路径：" << path;
    // A new sound cuts off the one playing.
    if (m_soundPlayer->isPlaying())
        m_soundPlayer->stop();
    // A source that cannot be set leaves the player stopped and plays nothing.
    if (!m_soundPlayer->setSource(path))
        return;
    m_soundPlayer->setVolume(kSoundVolume);
    m_soundPlayer->play(1);
}

void QuestionFrame::onCloseClicked()
{
    // SigClose goes out before accept, so its receivers run while the dialog is still open.
    emit SigClose();
    accept();
}

} // namespace zorv
