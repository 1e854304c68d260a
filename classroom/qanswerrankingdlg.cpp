/*
 * Shows a titled list of at most ten ranked names. Each call to setRankingData drops the old rows
 * and builds new ones between the title and a trailing stretch, each row with its own fade-in.
 */
#include "classroom/qanswerrankingdlg.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace zorv {

namespace {
constexpr int kTopCount = 10;
}

QAnswerRankingDlg::QAnswerRankingDlg(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("QAnswerRankingDlg"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#QAnswerRankingDlg{background:rgba(255,250,236,235);border-radius:16px;}"
                                 "QLabel{color:#6b3a00;font-size:16px;}"
                                 "QLabel#rankingTitle{font-size:20px;font-weight:bold;color:#e0761a;}"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(20, 16, 20, 16);
    m_layout->setSpacing(6);
    auto *title = new QLabel(QStringLiteral("答题排行榜"), this);
    title->setObjectName(QStringLiteral("rankingTitle"));
    title->setAlignment(Qt::AlignCenter);
    m_layout->addWidget(title);
    m_layout->addStretch(1);
}

QAnswerRankingDlg::~QAnswerRankingDlg() = default;

void QAnswerRankingDlg::setRankingData(const QRePlayAnswer &answer)
{
    // Deleting a row also deletes its opacity effect and its animation, which belong to it.
    qDeleteAll(m_rows);
    m_rows.clear();
    // Entries past the tenth are ignored; an empty list leaves just the title.
    const int count = qMin(kTopCount, answer.top10.size());
    for (int i = 0; i < count; ++i) {
        const QAnswerOptionTop10 &entry = answer.top10.at(i);
        const QString name = entry.real_name.isEmpty() ? entry.student_name : entry.real_name;
        auto *row = new QLabel(QStringLiteral("%1. %2").arg(i + 1).arg(name), this);
        row->setObjectName(QStringLiteral("rankingRow%1").arg(i + 1));
        // Inserting at count() - 1 places each row just above the trailing stretch, so rows stay
        // in place order under the title.
        m_layout->insertWidget(m_layout->count() - 1, row);
        m_rows.append(row);
        // Each row fades in after the one before.
        auto *fade = new QGraphicsOpacityEffect(row);
        fade->setOpacity(0.0);
        row->setGraphicsEffect(fade);
        auto *animation = new QPropertyAnimation(fade, "opacity", row);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        // All animations start together; row 1 reaches full opacity after 200 ms, row 3 after 600
        // ms.
        animation->setDuration(kRowAnimationMs * (i + 1));
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

} // namespace zorv
