/*
 * Builds the contest's score strip and keeps it in step with the scores. buildForm lays out a
 * white panel with the own and opposing points, each followed by a star, then the LProgress tug
 * bar and the two team tags. The constructor colours the bar blue on the left and red on the right
 * and starts both values at 10. setScores writes new points to the bar and both labels, and
 * mousePressEvent swallows presses so the strip stays put.
 */
#include "classroom/dialog_pk_progresswnd.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "classroom/classroomresources.h"
#include "classroom/lprogress.h"

namespace {

// A 12x12 button whose star picture is a border-image, so it stretches to fill the button.
QPushButton *starButton(QWidget *parent, const QString &name)
{
    auto *star = new QPushButton(parent);
    star->setObjectName(name);
    star->setFixedSize(12, 12);
    star->setStyleSheet(QStringLiteral("border-image:url(:/icon/playres/PK_star.png);"));
    return star;
}

// A fixed 40x20 pill: the 10px radius is half the height, so the ends are fully round. colour
// fills %1 for the text and background fills %2.
QLabel *teamTag(const QString &text, const QString &colour, const QString &background, QWidget *parent,
                const QString &name)
{
    auto *tag = new QLabel(text, parent);
    tag->setObjectName(name);
    tag->setFixedSize(40, 20);
    tag->setAlignment(Qt::AlignCenter);
    tag->setStyleSheet(QStringLiteral("color:%1;background-color:%2;border-radius:10px;").arg(colour, background));
    return tag;
}

} // namespace

Dialog_PK_progressWnd::Dialog_PK_progressWnd()
    : zorv::FramelessWindow(nullptr)
    , ui(std::make_unique<Form>())
{
    zorv::initClassroomResources();
    buildForm();
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("Vantrel"));
    movable = false;
    ui->progressBar->m_leftColor = QColor(22, 132, 242);
    ui->progressBar->m_rightColor = QColor(242, 48, 22);
    // Even until the first scores arrive.
    ui->progressBar->m_leftValue = 10;
    // Through LProgress, 10 and 10 give a share of 10/20 of the span, so the marker starts in the
    // middle; 0 and 0 would draw no bars at all.
    ui->progressBar->m_rightValue = 10;
}

Dialog_PK_progressWnd::~Dialog_PK_progressWnd() = default;

void Dialog_PK_progressWnd::buildForm()
{
    setObjectName(QStringLiteral("Dialog_PK_progressWnd"));
    // 318x98 is the panel's fixed 300x80 from its style sheet plus the 9px outer margin on each
    // side.
    resize(318, 98);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(9, 9, 9, 9);
    ui->widget = new QWidget(this);
    ui->widget->setObjectName(QStringLiteral("widget"));
    // A plain QWidget paints a style-sheet background only with WA_StyledBackground. The #widget
    // selector keeps the white fill and rounded left end to this panel, while the QLabel rule
    // reaches every label inside it.
    ui->widget->setAttribute(Qt::WA_StyledBackground);
    ui->widget->setStyleSheet(QStringLiteral(
        "QWidget#widget{background-color:white;min-width:300px;max-width:300px;min-height:80px;max-height:80px;"
        "border-top-left-radius:40px;border-bottom-left-radius:40px;border-top-right-radius:6px;"
        "border-bottom-right-radius:6px;}"
        "QLabel{font-family:\"微软雅黑\";}"));
    outer->addWidget(ui->widget);

    auto *column = new QVBoxLayout(ui->widget);
    column->setContentsMargins(20, 9, 20, 9);

    auto *points = new QHBoxLayout;
    const QString pointStyle = QStringLiteral("color:rgb(96,98,102);font-size:12pt;");
    ui->label_3 = new QLabel(QStringLiteral("1300"), ui->widget);
    ui->label_3->setObjectName(QStringLiteral("label_3"));
    ui->label_3->setStyleSheet(pointStyle);
    points->addWidget(ui->label_3);
    ui->pushButton_5 = starButton(ui->widget, QStringLiteral("pushButton_5"));
    points->addWidget(ui->pushButton_5);
    points->addStretch();
    ui->label_4 = new QLabel(QStringLiteral("12000"), ui->widget);
    ui->label_4->setObjectName(QStringLiteral("label_4"));
    ui->label_4->setStyleSheet(pointStyle);
    points->addWidget(ui->label_4);
    ui->pushButton_6 = starButton(ui->widget, QStringLiteral("pushButton_6"));
    points->addWidget(ui->pushButton_6);
    column->addLayout(points);

    ui->progressBar = new LProgress(ui->widget);
    ui->progressBar->setObjectName(QStringLiteral("progressBar"));
    ui->progressBar->setMinimumHeight(20);
    column->addWidget(ui->progressBar);

    auto *tags = new QHBoxLayout;
    ui->label = teamTag(QStringLiteral("本队"), QStringLiteral("rgb(22,132,242)"), QStringLiteral("rgb(192,214,245)"),
                        ui->widget, QStringLiteral("label"));
    tags->addWidget(ui->label);
    tags->addStretch();
    ui->label_2 = teamTag(QStringLiteral("对方"), QStringLiteral("rgb(212,59,57)"), QStringLiteral("rgb(212,207,225)"),
                          ui->widget, QStringLiteral("label_2"));
    tags->addWidget(ui->label_2);
    column->addLayout(tags);
}

void Dialog_PK_progressWnd::setScores(int own, int other)
{
    // Both zero would make LProgress draw no bars, so the bar keeps its last split (10:10 until
    // real scores come) and only the labels change.
    if (own == 0 && other == 0) {
        ui->label_3->setText(QStringLiteral("0"));
        ui->label_4->setText(QStringLiteral("0"));
        return;
    }
    ui->progressBar->m_leftValue = own;
    ui->progressBar->m_rightValue = other;
    // The bar's values are plain members, so it repaints only when asked.
    ui->progressBar->update();
    ui->label_3->setText(QString::number(own));
    ui->label_4->setText(QString::number(other));
}

void Dialog_PK_progressWnd::mousePressEvent(QMouseEvent *event)
{
    Q_UNUSED(event);
}
