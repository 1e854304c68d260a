/*
 * Builds the treasure box window and runs its life span. buildForm lays the animation label over
 * the window and puts the score group ("+", three digit labels and "score") on a holder raised
 * above it. The constructor gives the pieces their pictures, ties the movie to the label and
 * starts a 1 s timer. countDown counts m_seconds down from 5 and then closes and deletes the
 * window, so callers only fill and start it.
 */
#include "classroom/openbox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QTimer>

#include "classroom/classroomresources.h"

namespace {

constexpr int kTickMs = 1000;

} // namespace

OpenBox::OpenBox()
    : zorv::FramelessWindow(nullptr)
    , ui(std::make_unique<Form>())
    , m_movie(new QMovie(this))
    , m_timer(new QTimer(this))
{
    zorv::initClassroomResources();
    buildForm();
    // This replaces all window flags, keeping the window frameless and above other windows.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("Vantrel"));

    ui->label->setMovie(m_movie);
    ui->label_4->setStyleSheet(QStringLiteral("border-image:url(:/icon/playres/add.png);"));
    ui->label_4->setFixedSize(21, 21);
    ui->label_3->setStyleSheet(QStringLiteral("border-image:url(:/icon/playres/score.png);"));
    ui->label_3->setFixedSize(42, 18);

    connect(m_movie, &QMovie::finished, ui->widget, &QWidget::show);
    connect(m_timer, &QTimer::timeout, this, &OpenBox::countDown);
    m_timer->start(kTickMs);
}

OpenBox::~OpenBox() = default;

void OpenBox::buildForm()
{
    setObjectName(QStringLiteral("OpenBox"));
    resize(284, 273);

    // handleOpenBox reads this label's 266px width to scale the animation.
    ui->label = new QLabel(this);
    ui->label->setObjectName(QStringLiteral("label"));
    ui->label->move(10, 7);
    ui->label->setFixedSize(266, 255);
    ui->label->setStyleSheet(QStringLiteral("background:transparent;"));

    ui->widget = new QWidget(this);
    ui->widget->setObjectName(QStringLiteral("widget"));
    ui->widget->setGeometry(0, 50, 281, 161);

    ui->widget_3 = new QWidget(ui->widget);
    ui->widget_3->setObjectName(QStringLiteral("widget_3"));
    // This sits inside widget, which is at y 50, so the group appears at 90,140 in the window;
    // this geometry is where the pop animation starts.
    ui->widget_3->setGeometry(90, 90, 131, 33);
    auto *row = new QHBoxLayout(ui->widget_3);
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();

    ui->label_4 = new QLabel(ui->widget_3);
    ui->label_4->setObjectName(QStringLiteral("label_4"));
    row->addWidget(ui->label_4);

    ui->widget_2 = new QWidget(ui->widget_3);
    ui->widget_2->setObjectName(QStringLiteral("widget_2"));
    auto *digits = new QHBoxLayout(ui->widget_2);
    digits->setSpacing(3);
    digits->setContentsMargins(0, 0, 0, 0);
    // Creates num_1 to num_3 in order from left to right; each can grow from 21x33 to twice that
    // size.
    QLabel **labels[] = {&ui->num_1, &ui->num_2, &ui->num_3};
    int index = 1;
    for (QLabel **label : labels) {
        *label = new QLabel(ui->widget_2);
        (*label)->setObjectName(QStringLiteral("num_%1").arg(index++));
        (*label)->setMinimumSize(21, 33);
        (*label)->setMaximumSize(42, 66);
        (*label)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        digits->addWidget(*label);
    }
    row->addWidget(ui->widget_2);

    ui->label_3 = new QLabel(ui->widget_3);
    ui->label_3->setObjectName(QStringLiteral("label_3"));
    row->addWidget(ui->label_3);

    // The score group lies over the animation.
    ui->widget->raise();
}

void OpenBox::setDigit(QWidget *label, int digit)
{
    if (!label || digit < 0 || digit > 9)
        return;
    // For example, 7 sets Num_7.png as the label's border-image.
    label->setStyleSheet(QStringLiteral("border-image:url(:/icon/playres/Num_%1.png);").arg(digit));
}

void OpenBox::countDown()
{
    // Starting from 5, the first four ticks return here; the fifth, 5 s after construction,
    // reaches zero.
    if (--m_seconds > 0)
        return;
    // Stopping first means no further tick arrives before the deferred delete.
    m_timer->stop();
    close();
    // Nothing refers to a closed box; its animation and the pop go with it.
    deleteLater();
}
