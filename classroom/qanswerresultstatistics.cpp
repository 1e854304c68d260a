/*
 * Shows one labelled percentage bar per answer option over a fixed 560x280 picture panel. The
 * sheet fills m_answerInfo and calls buildBars, which appends the bar groups below an empty head
 * widget. When the sheet starts m_closeTimer, its timeout emits SigClose and closes the panel, and
 * the close event asks a QuestionFramePri parent to close as well.
 */
#include "classroom/qanswerresultstatistics.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

#include "classroom/classroomresources.h"
#include "classroom/questionframepri.h"

namespace zorv {

namespace {

const QString kBarStyle = QStringLiteral(
    "QProgressBar {max-width:432px;max-height:8px;min-width:432px;min-height:8px;"
    "background:rgba(238,238,238,1);opacity:1;border-radius:4px;}"
    "QProgressBar::chunk {background-color: %1;border-radius:4px;}");
const QString kBarLabelStyle = QStringLiteral(
    "max-width:50px;max-height:22px;min-width:35px;min-height:22px;font-size:16px;font-family:微软雅黑;"
    "font-weight:400;line-height:20px;color:rgba(48,49,51,1);opacity:1;");

} // namespace

// The two bar styles are made once from kBarStyle and differ only in the chunk colour.
QAnswerResultStatistics::QAnswerResultStatistics(QWidget *parent)
    : QWidget(parent)
    , m_closeTimer(new QTimer(this))
    , m_rightStyle(kBarStyle.arg(QStringLiteral("rgba(55,202,104,1)")))
    , m_otherStyle(kBarStyle.arg(QStringLiteral("rgba(173,175,180,1)")))
{
    // Called before the panel's style sheet names the :/icon picture.
    initClassroomResources();
    setObjectName(QStringLiteral("QAnswerResultStatistics"));
    resize(598, 321);
    setStyleSheet(QStringLiteral("#QAnswerResultStatistics{background:transparent;}"));
    setWindowTitle(QStringLiteral("QAnswerResultStatistics"));

    m_resultWidget = new QWidget(this);
    m_resultWidget->setObjectName(QStringLiteral("widget_result"));
    m_resultWidget->setGeometry(20, 20, 560, 280);
    // Lets the plain QWidget paint its style-sheet background picture.
    m_resultWidget->setAttribute(Qt::WA_StyledBackground);
    m_resultWidget->setStyleSheet(QStringLiteral(
        "#widget_result{min-width:560px;max-width:560px;min-height:280px;max-height:280px;"
        "background-image:url(:/icon/playres/AnswerResultStc.png);}"));
    m_resultLayout = new QVBoxLayout(m_resultWidget);
    m_resultLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_resultLayout->setSpacing(0);
    m_resultLayout->setContentsMargins(0, 0, 0, 0);
    auto *head = new QWidget(m_resultWidget);
    head->setObjectName(QStringLiteral("widget"));
    auto *headLayout = new QVBoxLayout(head);
    headLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    headLayout->setSpacing(6);
    // Keeps the layout's default top and bottom margins and sets 64 px at the sides, matching the
    // bar groups below.
    const QMargins margins = headLayout->contentsMargins();
    headLayout->setContentsMargins(64, margins.top(), 64, margins.bottom());
    m_resultLayout->addWidget(head);

    // The timer is connected here but not started.
    connect(m_closeTimer, &QTimer::timeout, this, &QAnswerResultStatistics::handleCloseTimeout);
}

QAnswerResultStatistics::~QAnswerResultStatistics() = default;

void QAnswerResultStatistics::buildBars()
{
    // With no options the call changes nothing, and any bars already built stay.
    if (m_answerInfo.answer_option_percent.isEmpty())
        return;
    m_bars.clear();
    for (const QAnswerOptionPercent &option : m_answerInfo.answer_option_percent) {
        BarGroup bars;
        bars.group = new QWidget(m_resultWidget);
        // The object name carries the option value, for example "widgetA" for option "A".
        bars.group->setObjectName(QStringLiteral("widget") + option.option_value);
        auto *groupLayout = new QVBoxLayout(bars.group);
        groupLayout->setObjectName(QStringLiteral("verticalLayout_2"));
        groupLayout->setSpacing(0);
        const QMargins margins = groupLayout->contentsMargins();
        groupLayout->setContentsMargins(64, margins.top(), 64, margins.bottom());
        // Expanding spacers above the row and below the bar centre each group vertically in its
        // share of the panel.
        groupLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

        bars.row = new QWidget(bars.group);
        bars.row->setObjectName(QStringLiteral("widget_2"));
        bars.row->setMinimumSize(0, 30);
        // 16777215 is Qt's largest widget size, so only the height is fixed, at 30.
        bars.row->setMaximumSize(16777215, 30);
        auto *rowLayout = new QHBoxLayout(bars.row);
        rowLayout->setObjectName(QStringLiteral("horizontalLayout"));
        rowLayout->setSpacing(0);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        bars.name = new QLabel(option.option_value, bars.row);
        bars.name->setObjectName(QStringLiteral("label"));
        // The percent text is shown as received with a percent sign added, e.g. "35" becomes
        // "35%".
        bars.percent = new QLabel(option.percent + QLatin1Char('%'), bars.row);
        bars.percent->setObjectName(QStringLiteral("label_2"));
        for (QLabel *label : {bars.name, bars.percent}) {
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            label->setStyleSheet(kBarLabelStyle);
        }
        rowLayout->addWidget(bars.name);
        rowLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        rowLayout->addWidget(bars.percent);
        groupLayout->addWidget(bars.row);

        bars.bar = new QProgressBar(bars.group);
        bars.bar->setObjectName(QStringLiteral("progressBar"));
        bars.bar->setTextVisible(false);
        bars.bar->setRange(1, 100);
        // Below the minimum (0 or not a number) the bar stays empty.
        bars.bar->setValue(option.percent.toInt());
        // An option whose is_answer is exactly "1" gets the green chunk; any other value gets
        // grey.
        bars.bar->setStyleSheet(option.is_answer == QLatin1String("1") ? m_rightStyle : m_otherStyle);
        groupLayout->addWidget(bars.bar);
        groupLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
        m_bars.append(bars);
    }
    // Groups go into the layout only after all are built, one after another under the head.
    for (const BarGroup &bars : qAsConst(m_bars))
        m_resultLayout->addWidget(bars.group);
}

void QAnswerResultStatistics::handleCloseTimeout()
{
    // SigClose goes out before the panel closes, so its receivers see the panel still open.
    emit SigClose();
    // Stopping keeps a repeating timer from firing again after the close.
    m_closeTimer->stop();
    close();
}

void QAnswerResultStatistics::closeEvent(QCloseEvent *event)
{
    // Only a QuestionFramePri parent is told; with any other parent just the panel closes.
    if (auto *sheet = qobject_cast<QuestionFramePri *>(parentWidget()))
        sheet->closeAfterStatistics();
    event->accept();
}

} // namespace zorv
