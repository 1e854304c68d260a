/*
 * Builds and runs the primary-style answer sheet: a translucent 677 x 603 dialog with an option
 * row, a submit button that carries the countdown, and a result card (points badge plus a "my
 * choice | correct answer" row). The constructor builds the form and hands all five option
 * buttons, the submit button, the close button, the countdown widget and two button styles to
 * attachControls. sendQuestionMsg reads the message and styles the options. showAnswer then fills
 * the card, sends the points to the page and starts the single-shot result timer. When that timer
 * fires, onResultTimeout either opens a statistics panel or emits SigClose and accepts the dialog.
 */
#include "classroom/questionframepri.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

#include "classroom/answersheetcore.h"
#include "classroom/qanswerresultstatistics.h"
#include "context/qthemepath.h"
#include "core/logging.h"

namespace zorv {

namespace {

// Default grey 56 x 56 option style, given to E and to A–D when the form is built.
const QString kPriButtonStyle = QStringLiteral(
    "width:56px;height:56px;background:rgba(192,196,204,1);border-radius:12px;color:white;");
// Shared by both result texts, label_MyRes and label_RgithRes, so the two halves of the result row
// look the same.
const QString kResultTextStyle = QStringLiteral(
    "font-size:24px;font-family:\"PingFang SC\";color:rgba(96,98,102,1);");
const QString kIdeographicComma = QStringLiteral("、");

QLabel *makeLabel(const QString &name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

// Gives a flat 24 x 24 button whose whole face is the given picture, drawn as a border-image.
QPushButton *makeIconButton(const QString &name, const QString &picture, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    button->setFixedSize(24, 24);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("border-image:url(%1);").arg(picture));
    return button;
}

} // namespace

// Negative input is clamped to zero and whole seconds are kept, so 95000 ms gives "01:35". The
// field width pads but does not cut, so 6000 s gives "100:00".
QString formatCountdown(qint64 milliseconds)
{
    const qint64 seconds = qMax<qint64>(0, milliseconds) / 1000;
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Holds raw pointers only. Every widget is parented into the dialog's tree from setupUi, so Qt
// deletes the widgets, and the unique_ptr that holds this struct frees only the struct.
struct QuestionFramePriForm
{
    QFrame *frame = nullptr;
    QWidget *mainWidget = nullptr;
    QLabel *resultLabel = nullptr;
    QLabel *label = nullptr;
    QLabel *answeredLabel = nullptr;
    QWidget *countdownWidget = nullptr;
    QLabel *label_4 = nullptr;
    QLabel *countdownLabel = nullptr;
    QPushButton *closeBtn = nullptr;
    QPushButton *selection[5] = {};
    QWidget *widget_2 = nullptr;
    QWidget *widget_Res = nullptr;
    QLabel *label_Res_img = nullptr;
    QLabel *label_6 = nullptr;
    QLabel *label_MyRes = nullptr;
    QPushButton *btn_Right_img = nullptr;
    QPushButton *btn_Wrong_img = nullptr;
    QLabel *label_3 = nullptr;
    QLabel *label_RgithRes = nullptr;
    QPushButton *btn_Right_img1 = nullptr;
    QPushButton *btn_Wrong_img1 = nullptr;
    QWidget *buttonWidget = nullptr;
    QWidget *widget = nullptr;
    QPushButton *answerPushBtn = nullptr;

    void setupUi(QWidget *dialog);
};

// Lays out every widget at fixed pixel positions. Layouts are used only inside widget_2, which
// stacks the result row above the option row.
void QuestionFramePriForm::setupUi(QWidget *dialog)
{
    frame = new QFrame(dialog);
    frame->setObjectName(QStringLiteral("QuestionFramePri"));
    frame->setGeometry(0, 0, 677, 603);
    frame->setStyleSheet(QStringLiteral("background:transparent;"));

    mainWidget = new QWidget(frame);
    mainWidget->setObjectName(QStringLiteral("mainWidget"));
    mainWidget->setGeometry(118, 30, 400, 290);
    mainWidget->setFixedSize(400, 290);
    mainWidget->setAttribute(Qt::WA_StyledBackground);
    mainWidget->setStyleSheet(QStringLiteral("#mainWidget{background-image: url(:/icon/playres/getPri.png);}"));
    // "0" is a placeholder; showAnswer writes the awarded points here.
    resultLabel = makeLabel(QStringLiteral("resultLabel"), QStringLiteral("0"), mainWidget);
    resultLabel->setGeometry(66, 123, 151, 78);
    resultLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    resultLabel->setStyleSheet(QStringLiteral(
        "font-size:64px;font-weight:bold;font-family:微软雅黑;color:rgba(246,148,1,1);"));
    label = makeLabel(QStringLiteral("label"), QString(), mainWidget);
    label->setGeometry(232, 159, 24, 24);
    label->setFixedSize(24, 24);
    label->setStyleSheet(QStringLiteral("border-image:url(:/icon/playres/integralPri.png);"));
    // Hidden by the constructor; showAnswer shows it only when answeredBefore is "1".
    answeredLabel = makeLabel(QStringLiteral("answeredLabel"), QStringLiteral("本题已做答"), mainWidget);
    answeredLabel->setGeometry(126, 210, 160, 40);
    answeredLabel->setFixedSize(160, 40);
    answeredLabel->setAlignment(Qt::AlignCenter);
    answeredLabel->setStyleSheet(QStringLiteral(
        "font-family:微软雅黑;font-weight:bold;font-size:18px;color:rgba(205,82,30,1);"
        "background:rgb(255,237,183);border-radius:20px;"));

    // The countdown badge, the close button and option E lie outside the
    // visible 677 x 603: this sheet never shows them.
    countdownWidget = new QWidget(frame);
    countdownWidget->setObjectName(QStringLiteral("countdownWidget"));
    countdownWidget->setGeometry(730, 280, 43, 51);
    auto *countdownLayout = new QVBoxLayout(countdownWidget);
    countdownLayout->setContentsMargins(5, 0, 5, 0);
    label_4 = makeLabel(QStringLiteral("label_4"), QStringLiteral("倒计时"), countdownWidget);
    countdownLabel = makeLabel(QStringLiteral("countdownLabel"), QString(), countdownWidget);
    countdownLayout->addWidget(label_4);
    countdownLayout->addWidget(countdownLabel);
    closeBtn = new QPushButton(frame);
    closeBtn->setObjectName(QStringLiteral("closeBtn"));
    closeBtn->setGeometry(770, 150, 23, 23);
    closeBtn->setIcon(QIcon(QStringLiteral(":/icon/playres/closeR.png")));
    closeBtn->setIconSize(QSize(23, 23));
    closeBtn->setFocusPolicy(Qt::NoFocus);
    selection[4] = new QPushButton(QStringLiteral("E"), frame);
    selection[4]->setObjectName(QStringLiteral("selectionE"));
    selection[4]->setGeometry(780, 320, 56, 56);
    selection[4]->setStyleSheet(kPriButtonStyle);

    widget_2 = new QWidget(frame);
    widget_2->setObjectName(QStringLiteral("widget_2"));
    widget_2->setGeometry(21, 359, 632, 216);
    auto *rows = new QVBoxLayout(widget_2);
    rows->setObjectName(QStringLiteral("verticalLayout"));
    rows->setContentsMargins(0, 0, 0, 0);

    widget_Res = new QWidget(widget_2);
    widget_Res->setObjectName(QStringLiteral("widget_Res"));
    widget_Res->setFixedSize(572, 96);
    widget_Res->setAttribute(Qt::WA_StyledBackground);
    widget_Res->setStyleSheet(QStringLiteral("#widget_Res{background:white;border-radius:20px;}"));
    auto *resultRow = new QHBoxLayout(widget_Res);
    resultRow->setObjectName(QStringLiteral("horizontalLayout_3"));
    resultRow->setContentsMargins(40, 0, 40, 0);
    label_Res_img = makeLabel(QStringLiteral("label_Res_img"), QString(), widget_Res);
    label_Res_img->setFixedSize(40, 40);
    label_Res_img->setScaledContents(true);
    label_6 = makeLabel(QStringLiteral("label_6"), QString(), widget_Res);
    label_6->setFixedWidth(16);
    // Sample text only; showAnswer replaces it, and the right-answer label below it, with the real
    // choices.
    label_MyRes = makeLabel(QStringLiteral("label_MyRes"), QStringLiteral("我的选择：B、C"), widget_Res);
    label_MyRes->setStyleSheet(kResultTextStyle);
    btn_Right_img = makeIconButton(QStringLiteral("btn_Right_img"), QStringLiteral(":/icon/playres/correctPri.png"), widget_Res);
    btn_Wrong_img = makeIconButton(QStringLiteral("btn_Wrong_img"), QStringLiteral(":/icon/playres/wrongPri.png"), widget_Res);
    label_3 = makeLabel(QStringLiteral("label_3"), QStringLiteral("|"), widget_Res);
    label_3->setMinimumSize(32, 20);
    label_3->setMaximumSize(80, 20);
    label_3->setAlignment(Qt::AlignCenter);
    label_3->setStyleSheet(QStringLiteral("color:rgba(185,191,202,1);"));
    label_RgithRes = makeLabel(QStringLiteral("label_RgithRes"), QStringLiteral("正确答案：B、C"), widget_Res);
    label_RgithRes->setStyleSheet(kResultTextStyle);
    btn_Right_img1 = makeIconButton(QStringLiteral("btn_Right_img1"), QStringLiteral(":/icon/playres/correctPri.png"), widget_Res);
    btn_Wrong_img1 = makeIconButton(QStringLiteral("btn_Wrong_img1"), QStringLiteral(":/icon/playres/wrongPri.png"), widget_Res);
    resultRow->addWidget(label_Res_img);
    resultRow->addWidget(label_6);
    resultRow->addWidget(label_MyRes);
    resultRow->addWidget(btn_Right_img);
    resultRow->addWidget(btn_Wrong_img);
    resultRow->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    resultRow->addWidget(label_3);
    resultRow->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    resultRow->addWidget(label_RgithRes);
    resultRow->addWidget(btn_Right_img1);
    resultRow->addWidget(btn_Wrong_img1);
    resultRow->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    rows->addWidget(widget_Res, 0, Qt::AlignHCenter);

    buttonWidget = new QWidget(widget_2);
    buttonWidget->setObjectName(QStringLiteral("buttonWidget"));
    buttonWidget->setFixedSize(614, 96);
    buttonWidget->setAttribute(Qt::WA_StyledBackground);
    buttonWidget->setStyleSheet(QStringLiteral("#buttonWidget{background:white;border-radius:20px;}"));
    auto *optionRow = new QHBoxLayout(buttonWidget);
    optionRow->setObjectName(QStringLiteral("horizontalLayout"));
    optionRow->setContentsMargins(0, 0, 27, 0);
    widget = new QWidget(buttonWidget);
    widget->setObjectName(QStringLiteral("widget"));
    auto *options = new QHBoxLayout(widget);
    options->setObjectName(QStringLiteral("horizontalLayout_2"));
    options->setContentsMargins(40, 0, 67, 9);
    options->addItem(new QSpacerItem(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    QFont optionFont(QStringLiteral("苹方 中等"));
    optionFont.setPointSize(16);
    const QString letters = QStringLiteral("ABCD");
    // Creates A to D with object names selectionA to selectionD. Together with E from above, all
    // five selection slots are non-null before attachControls receives the array.
    for (int i = 0; i < 4; ++i) {
        selection[i] = new QPushButton(letters.at(i), widget);
        selection[i]->setObjectName(QStringLiteral("selection") + letters.at(i));
        selection[i]->setMinimumHeight(40);
        selection[i]->setFont(optionFont);
        selection[i]->setStyleSheet(kPriButtonStyle);
        options->addWidget(selection[i]);
    }
    options->addItem(new QSpacerItem(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    optionRow->addWidget(widget);
    optionRow->addItem(new QSpacerItem(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // Initial text only; showSecondsLeft rewrites it in the same "mm:ss 提交" form on each countdown
    // update.
    answerPushBtn = new QPushButton(QStringLiteral("00:30 提交"), buttonWidget);
    answerPushBtn->setObjectName(QStringLiteral("answerPushBtn"));
    answerPushBtn->setMinimumSize(136, 40);
    // The button picture is compiled in with the replay frames' pictures.
    answerPushBtn->setStyleSheet(QStringLiteral(
        "font-size:16px;font-family:微软雅黑;color:white;background-image:url(:/icon/playres/btnPri.png);"));
    optionRow->addWidget(answerPushBtn);
    rows->addWidget(buttonWidget, 0, Qt::AlignHCenter);
}

// The result timer is parented to the dialog, so it is deleted with the dialog.
QuestionFramePri::QuestionFramePri()
    : m_ui(std::make_unique<QuestionFramePriForm>())
    , m_resultTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("QuestionFramePriDialog"));
    resize(677, 603);
    setAttribute(Qt::WA_TranslucentBackground);
    // The form must be built before anything below, because every later step dereferences m_ui's
    // widget pointers.
    m_ui->setupUi(this);

    const QString tabs = QStringLiteral("\t\t\t\t\t\t\t\t\t");
    // The selected and unselected styles differ only in background colour, orange versus grey.
    // Both are passed to attachControls.
    const QString selectedStyle = QStringLiteral("width:56px;height:56px;background:rgba(252,177,10,1);") + tabs
                                  + QStringLiteral("opacity:1;border-radius:12px;color:rgba(255,255,255,1);");
    const QString unselectedStyle = QStringLiteral("width:56px;height:56px;background:rgba(192,196,204,1);") + tabs
                                    + QStringLiteral("opacity:1;border-radius:12px;color:rgba(255,255,255,1);");
    // Same grey as the unselected style; addQuestion applies it to ordinary options.
    m_optionStyle = QStringLiteral("width:56px;height:56px;background:rgba(192, 196, 204, 1);opacity:1;"
                                   "border-radius:12px;color:rgba(255, 255, 255, 1); ");
    m_trueFalseStyle = QStringLiteral("width:136px;height:56px;background:rgba(192,196,204,1);opacity:1;"
                                      "border-radius:12px;color:rgba(255, 255, 255, 1);");

    // Points the base record at m_answerResult, the same object that onResultTimeout copies into
    // the statistics panel.
    m_replyRecord = &m_answerResult;
    attachControls({std::begin(m_ui->selection), std::end(m_ui->selection)}, m_ui->answerPushBtn, m_ui->closeBtn,
                   m_ui->countdownWidget, selectedStyle, unselectedStyle);
    movable = false;
    // Starts in question mode: the result widgets, the points badge, the icons and the card are
    // all hidden until showAnswer.
    hideResultWidgets();
    answersheet::clearChoices({m_ui->btn_Right_img, m_ui->btn_Wrong_img, m_ui->btn_Right_img1, m_ui->btn_Wrong_img1});
    m_ui->answeredLabel->hide();
    m_ui->mainWidget->hide();
    m_ui->widget_Res->hide();

    // The result card is dismissed once per answer; onResultTimeout also calls stop, which is
    // harmless on a single-shot timer.
    m_resultTimer->setSingleShot(true);
    connect(m_resultTimer, &QTimer::timeout, this, &QuestionFramePri::onResultTimeout);
}

QuestionFramePri::~QuestionFramePri() = default;

// Hides every button in m_optionButtons, whatever fillOptions put there, along with the points
// label and the four right/wrong icons. showAnswer calls it again so leftovers from an earlier
// display do not remain.
void QuestionFramePri::hideResultWidgets()
{
    for (QPushButton *button : m_optionButtons)
        button->hide();
    m_ui->resultLabel->hide();
    for (QPushButton *icon : {m_ui->btn_Right_img, m_ui->btn_Wrong_img, m_ui->btn_Right_img1, m_ui->btn_Wrong_img1})
        icon->hide();
}

// readQuestion must run first, because addQuestion styles the options from the m_answerData and
// m_questionType that it fills.
void QuestionFramePri::sendQuestionMsg(const QString &message)
{
    ZLOG << "primary answer sheet message received";
    readQuestion(message);
    addQuestion();
}

void QuestionFramePri::addQuestion()
{
    // fillOptions returns how many buttons it filled; the loop below touches at most the first two
    // of them.
    const int filled = answersheet::fillOptions(m_optionButtons, m_answerData, m_questionType);
    const QVector<QSheetOption> &options = answersheet::optionList(m_answerData);
    const QString icons[2] = {QStringLiteral("correctPri"), QStringLiteral("errorPri")};
    for (int i = 0; i < qMin(filled, 2); ++i) {
        QPushButton *button = m_optionButtons.at(i);
        // With m_questionType 3, the first two buttons become 136 x 56, show the option name, and
        // get the correctPri or errorPri icon in that order.
        if (m_questionType == 3) {
            button->setStyleSheet(m_trueFalseStyle);
            button->setFixedSize(136, 56);
            button->setText(options.at(i).name);
            button->setIcon(QIcon(QThemePath::instance()->resourcePath(icons[i], QStringLiteral("png"))));
            button->setIconSize(QSize(16, 16));
        } else {
            button->setStyleSheet(m_optionStyle);
        }
    }
}

void QuestionFramePri::showSecondsLeft()
{
    // Converts the remaining seconds to ms for formatCountdown: 30 gives "00:30 提交".
    m_ui->answerPushBtn->setText(formatCountdown(qint64(m_secondsLeft) * 1000) + QStringLiteral(" 提交"));
}

void QuestionFramePri::showAnswer(const QString &answeredBefore)
{
    // Resets every option to the unselected style before the answer rows are read from the button
    // properties.
    answersheet::setStyles(m_optionButtons, m_unselectedStyle);
    hideResultWidgets();
    m_ui->closeBtn->show();

    const QString points = awardedPoints();
    m_ui->resultLabel->setText(points);
    // m_resultState is 0 when the answer is right, 1 when time ran out with no option chosen, and
    // 2 for any other wrong answer. onResultTimeout reads it.
    m_resultState = -1;
    m_ui->answerPushBtn->hide();
    m_ui->countdownWidget->hide();
    m_ui->answeredLabel->hide();

    QThemePath *theme = QThemePath::instance();
    QString verdictPicture = theme->resourcePath(QStringLiteral("rightPri"), QStringLiteral("png"));
    // Uses the empty-points background by default; only a right answer switches to the getPri
    // background.
    m_ui->mainWidget->setStyleSheet(QStringLiteral("#mainWidget{background-image: url(:/icon/playres/getNullPri.png);}"));
    if (m_answerRight) {
        m_resultState = 0;
        m_ui->mainWidget->setStyleSheet(QStringLiteral("#mainWidget{background-image: url(:/icon/playres/getPri.png);}"));
    } else if (!m_timedOut || m_optionChosen) {
        verdictPicture = theme->resourcePath(QStringLiteral("errorPri"), QStringLiteral("png"));
        m_resultState = 2;
    } else {
        m_resultState = 1;
        verdictPicture = theme->resourcePath(QStringLiteral("errorPri"), QStringLiteral("png"));
    }

    m_ui->mainWidget->show();
    m_ui->resultLabel->show();
    m_ui->label_Res_img->setPixmap(QPixmap(verdictPicture));
    m_ui->widget_Res->show();
    // The option row gives way to the result card, so the pupil can no longer press options.
    m_ui->buttonWidget->hide();
    for (QPushButton *icon : {m_ui->btn_Right_img, m_ui->btn_Wrong_img, m_ui->btn_Right_img1, m_ui->btn_Wrong_img1})
        icon->hide();

    QString rightText = QStringLiteral("正确答案:");
    QString ownText = m_resultState == 1 ? QStringLiteral("回答超时") : QStringLiteral("我的选择:");
    // For buttons, selection[0] maps to the right icons and any other button maps to the wrong
    // icons. btn_Right_img or btn_Wrong_img marks the pupil's pick, and the "1" icons mark the
    // correct one. The text labels keep only their prefixes.
    if (m_questionType == 3) {
        for (QPushButton *button : m_optionButtons) {
            const bool first = button == m_ui->selection[0];
            if (button->property(answersheet::kPushProperty).toBool())
                (first ? m_ui->btn_Right_img : m_ui->btn_Wrong_img)->show();
            if (button->property(answersheet::kAnswerProperty).toBool())
                (first ? m_ui->btn_Right_img1 : m_ui->btn_Wrong_img1)->show();
        }
    } else {
        // Pushed and correct option letters are joined with "、" and the trailing separator is cut,
        // so B and C pushed give "我的选择:B、C".
        for (QPushButton *button : m_optionButtons) {
            if (button->property(answersheet::kPushProperty).toBool())
                ownText += button->text() + kIdeographicComma;
            if (button->property(answersheet::kAnswerProperty).toBool())
                rightText += button->text() + kIdeographicComma;
        }
        for (QString *text : {&rightText, &ownText}) {
            if (text->endsWith(kIdeographicComma))
                text->chop(kIdeographicComma.size());
        }
    }
    m_ui->label_MyRes->setText(ownText);
    m_ui->label_RgithRes->setText(rightText);

    // An earlier answer ("1") overrides only the labels: the choice shows the timeout text, the
    // badge shows 0, and the "本题已做答" tag appears. The points passed to sendPointsToPage below are
    // still the ones read above.
    if (answeredBefore == QLatin1String("1")) {
        m_ui->label_MyRes->setText(QStringLiteral("回答超时"));
        m_ui->resultLabel->setText(QStringLiteral("0"));
        m_ui->answeredLabel->show();
        m_ui->resultLabel->show();
    }

    sendPointsToPage(points);
    // The card stays up for m_resultShowMs, then onResultTimeout takes over.
    m_resultTimer->start(m_resultShowMs);
}

// Hides the card. Only state 1 keeps the dialog open, showing statistics; states 0 and 2 close it
// right away.
void QuestionFramePri::onResultTimeout()
{
    m_ui->widget_Res->hide();
    m_ui->mainWidget->hide();
    m_resultTimer->stop();
    if (m_resultState == 1) {
        // Deletes any earlier panel so repeated timeouts never stack two statistics panels.
        delete m_statistics;
        m_statistics = new QAnswerResultStatistics(this);
        m_statistics->m_answerInfo = m_answerResult;
        // Bars are built only when percentages came back; otherwise the panel shows without them.
        if (!m_answerResult.answer_option_percent.isEmpty())
            m_statistics->buildBars();
        // Centres the panel in the dialog and starts its own close timer for m_statisticsShowMs.
        m_statistics->move((width() - m_statistics->width()) / 2, (height() - m_statistics->height()) / 2);
        m_statistics->show();
        m_statistics->m_closeTimer->start(m_statisticsShowMs);
        return;
    }
    emit SigClose();
    accept();
}

// Ends the dialog after the statistics panel, sending the same SigClose plus accept pair as the
// other close paths.
void QuestionFramePri::closeAfterStatistics()
{
    emit SigClose();
    accept();
}

void QuestionFramePri::onCloseClicked()
{
    // Stopping the timer first keeps onResultTimeout from firing on a dialog that has already been
    // accepted.
    m_resultTimer->stop();
    emit SigClose();
    accept();
}

} // namespace zorv
