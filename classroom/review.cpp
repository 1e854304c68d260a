#include "review.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace zorv {

namespace {
constexpr int kStarsPerRow = 5;
constexpr int kStarRows = 2;
}

Review::Review(QWidget *parent)
    : FramelessWindow(parent)
{
    setObjectName(QStringLiteral("Review"));
    setWindowTitle(QStringLiteral("Vantrel"));
    setFixedSize(560, 420);

    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("课程评价"), this);
    layout->addWidget(title);

    auto *grid = new QGridLayout;
    for (int row = 0; row < kStarRows; ++row) {
        for (int column = 0; column < kStarsPerRow; ++column) {
            auto *star = new QPushButton(QStringLiteral("☆"), this);
            star->setObjectName(QStringLiteral("star_%1").arg(row * kStarsPerRow + column));
            star->setCheckable(true);
            const int index = row * kStarsPerRow + column;
            connect(star, &QPushButton::clicked, this, [this, index] { lightStars(index); });
            grid->addWidget(star, row, column);
            m_stars.append(star);
        }
    }
    layout->addLayout(grid);

    m_teacherComment = new QTextEdit(this);
    m_teacherComment->setObjectName(QStringLiteral("teacherComment"));
    m_lessonComment = new QTextEdit(this);
    m_lessonComment->setObjectName(QStringLiteral("lessonComment"));
    layout->addWidget(m_teacherComment);
    layout->addWidget(m_lessonComment);

    auto *submit = new QPushButton(QStringLiteral("提交"), this);
    submit->setObjectName(QStringLiteral("submitBtn"));
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("closeBtn"));
    connect(submit, &QPushButton::clicked, this, &QDialog::accept);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(submit);
    buttons->addWidget(close);
    layout->addLayout(buttons);
}

Review::~Review() = default;

void Review::resetInput()
{
    for (QPushButton *star : qAsConst(m_stars)) {
        star->setChecked(false);
        star->setText(QStringLiteral("☆"));
    }
    m_teacherComment->clear();
    m_lessonComment->clear();
}

void Review::lightStars(int index)
{
    // Each row rates one thing: stars up to the clicked one light up.
    const int rowStart = (index / kStarsPerRow) * kStarsPerRow;
    for (int i = rowStart; i < rowStart + kStarsPerRow; ++i) {
        const bool lit = i <= index;
        m_stars[i]->setChecked(lit);
        m_stars[i]->setText(lit ? QStringLiteral("★") : QStringLiteral("☆"));
    }
}

} // namespace zorv
