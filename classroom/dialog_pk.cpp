/*
 * Builds the contest start window in code at its 1500x843 design layout. The constructor pins the
 * main pieces to fixed sizes and starts a one-second timer that counts m_seconds down to closing.
 * scaleToRect resizes and moves those pieces by the ratio between a new lesson view size and
 * m_lastSize, which starts at 1920x1080. Because m_lastSize then takes the new size, successive
 * calls compound. Both the timer and the close button lead to onClose, which emits wndClose once
 * and schedules the window's deletion.
 */
#include "classroom/dialog_pk.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdlib>

#include "classroom/classroomresources.h"
#include "classroom/pkdialogparts.h"

namespace {

// With m_seconds starting at 5, the window closes on the fifth tick, five seconds after
// construction.
constexpr int kTickMs = 1000;
// The team pictures' margins in their 200x200 frames.
constexpr int kTeamFrameMargin = 20;
// A lesson view this close to a design width is laid out as that design.
constexpr int kSnapPixels = 9;

// Builds a fixed 41x23 rounded button. `colour` fills %1 as a CSS colour such as
// "rgb(22,132,242)", and the text is white.
QPushButton *teamChip(const QString &text, const QString &colour, QWidget *parent, const QString &name)
{
    auto *chip = new QPushButton(text, parent);
    chip->setObjectName(name);
    chip->setFixedSize(41, 23);
    chip->setStyleSheet(QStringLiteral("QPushButton{background-color:%1;color:white;border-radius:10px;"
                                       "font-family:\"微软雅黑 Light\";}")
                            .arg(colour));
    return chip;
}

// The placeholder text stays until the lesson view sets the name. Word wrap lets a long name break
// inside its column instead of widening the row.
QLabel *teamName(QWidget *parent, const QString &name)
{
    auto *label = new QLabel(QStringLiteral("战队名称"), parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color:white;font-size:12pt;font-family:\"微软雅黑 Light\";"));
    return label;
}

// Truncates toward zero. For example, 1481 * (1280 / 1920.0) = 987.33 becomes 987, so each rescale
// can lose up to a pixel.
int scaled(int value, double factor)
{
    return static_cast<int>(value * factor);
}

} // namespace

Dialog_PK::Dialog_PK()
    : zorv::FramelessWindow(nullptr)
    , ui(std::make_unique<Form>())
    , m_timer(new QTimer(this))
{
    // Runs before buildForm because its style sheets load pictures from the registered resources.
    zorv::initClassroomResources();
    buildForm();
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setWindowTitle(QStringLiteral("Vantrel"));

    ui->title->move(428, 67);
    // Shows the starting 5 before the first tick.
    ui->leftTime->setText(QString::number(m_seconds));
    connect(m_timer, &QTimer::timeout, this, &Dialog_PK::countDown);
    connect(ui->closeBtn, &QToolButton::clicked, this, &Dialog_PK::onClose);

    // The first scaleToRect measures its ratio against this design size. A 1280x720 view gives fx
    // = fy = 0.6667.
    m_lastSize = QSize(1920, 1080);
    m_timer->start(kTickMs);

    // setFixedSize sets both the minimum and the maximum size. scaleToRect reads minimumSize back
    // as the current size, so these fixed sizes are what it scales. Here 1481x836 replaces the
    // 1500x843 minimum set in buildForm.
    setFixedSize(1481, 836);
    ui->title->setFixedSize(510, 240);
    ui->ourTeamPhoW->setFixedSize(200, 200);
    ui->theirTeamPhoW->setFixedSize(200, 200);
    ui->widget_2->setFixedSize(580, 275);
    // The pictures stretch with their labels, so scaling a frame scales its picture too.
    ui->ourTeamPho->setScaledContents(true);
    ui->theirTeamPho->setScaledContents(true);
}

Dialog_PK::~Dialog_PK() = default;

// All positions and sizes below are in the 1500x843 design layout that scaleToRect later rescales.
void Dialog_PK::buildForm()
{
    setObjectName(QStringLiteral("Dialog_PK"));
    resize(1500, 843);
    setMinimumSize(1500, 843);
    // The ID selector gives the stretched background to this window alone, so child widgets do not
    // inherit it.
    setStyleSheet(QStringLiteral("#Dialog_PK{border-image:url(:/icon/playres/PK_Background.png);}"
                                 "QLabel{font-family:\"微软雅黑 Light\";}"));

    ui->title = new QLabel(this);
    ui->title->setObjectName(QStringLiteral("title"));
    ui->title->setGeometry(428, 67, 510, 240);
    ui->title->setFixedSize(510, 240);
    ui->title->setStyleSheet(QStringLiteral("border-image:url(:/icon/playres/PK_titile.png);"));

    ui->widget = new QWidget(this);
    ui->widget->setObjectName(QStringLiteral("widget"));
    ui->widget->setGeometry(1310, 10, 91, 21);
    // A plain QWidget paints a style sheet background only with this attribute. The countdown chip
    // and the points chips need it.
    ui->widget->setAttribute(Qt::WA_StyledBackground);
    ui->widget->setStyleSheet(QStringLiteral("QWidget#widget{background-color:rgb(45,39,92);border-radius:10px;}"));
    // The chip holds the seconds, the "S后关闭" suffix and the close button in one row.
    auto *chip = new QHBoxLayout(ui->widget);
    chip->setSpacing(1);
    chip->setContentsMargins(0, 0, 0, 0);
    ui->leftTime = new QLabel(ui->widget);
    ui->leftTime->setObjectName(QStringLiteral("leftTime"));
    // Right alignment keeps the number against its suffix as it shrinks from two digits to one.
    ui->leftTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ui->leftTime->setStyleSheet(QStringLiteral("color:white;"));
    chip->addWidget(ui->leftTime);
    ui->label_4 = new QLabel(QStringLiteral("S后关闭"), ui->widget);
    ui->label_4->setObjectName(QStringLiteral("label_4"));
    ui->label_4->setStyleSheet(QStringLiteral("color:white;"));
    chip->addWidget(ui->label_4);
    ui->closeBtn = new QToolButton(ui->widget);
    ui->closeBtn->setObjectName(QStringLiteral("closeBtn"));
    ui->closeBtn->setMaximumSize(16, 16);
    ui->closeBtn->setStyleSheet(QStringLiteral("border-image:url(:/icon/playres/PK_close1.png);"));
    chip->addWidget(ui->closeBtn);

    ui->widget_2 = new QWidget(this);
    ui->widget_2->setObjectName(QStringLiteral("widget_2"));
    ui->widget_2->setGeometry(422, 360, 580, 275);
    ui->widget_2->setFixedSize(580, 275);
    auto *row = new QHBoxLayout(ui->widget_2);

    auto *ours = new QVBoxLayout;
    // The inner picture label is returned through the pointer argument, and the constructor later
    // enables scaled contents on it.
    ui->ourTeamPhoW = zorv::pkparts::teamFrame(QStringLiteral("PK_ourTeam.png"), ui->widget_2,
                                               QStringLiteral("ourTeamPhoW"), &ui->ourTeamPho,
                                               QStringLiteral("ourTeamPho"), kTeamFrameMargin, 0);
    ours->addWidget(ui->ourTeamPhoW, 0, Qt::AlignHCenter);
    ui->label_2 = teamName(ui->widget_2, QStringLiteral("label_2"));
    ours->addWidget(ui->label_2);
    ui->pushButton = teamChip(QStringLiteral("本队"), QStringLiteral("rgb(22,132,242)"), ui->widget_2,
                              QStringLiteral("pushButton"));
    ours->addWidget(ui->pushButton, 0, Qt::AlignHCenter);
    row->addLayout(ours);

    // The stretches above and below centre the VS picture vertically between the two team columns.
    auto *middle = new QVBoxLayout;
    middle->addStretch();
    ui->vs = new QLabel(ui->widget_2);
    ui->vs->setObjectName(QStringLiteral("vs"));
    ui->vs->setFixedSize(44, 28);
    ui->vs->setStyleSheet(QStringLiteral("border-image:url(:/icon/playres/PK_VS.png);"));
    middle->addWidget(ui->vs);
    middle->addStretch();
    row->addLayout(middle);

    auto *theirs = new QVBoxLayout;
    ui->theirTeamPhoW = zorv::pkparts::teamFrame(QStringLiteral("PK_theirTeam.png"), ui->widget_2,
                                                 QStringLiteral("theirTeamPhoW"), &ui->theirTeamPho,
                                                 QStringLiteral("theirTeamPho"), kTeamFrameMargin, 0);
    theirs->addWidget(ui->theirTeamPhoW, 0, Qt::AlignHCenter);
    ui->label_3 = teamName(ui->widget_2, QStringLiteral("label_3"));
    theirs->addWidget(ui->label_3);
    ui->pushButton_2 = teamChip(QStringLiteral("对方"), QStringLiteral("rgb(212,59,57)"), ui->widget_2,
                                QStringLiteral("pushButton_2"));
    theirs->addWidget(ui->pushButton_2, 0, Qt::AlignHCenter);
    row->addLayout(theirs);

    // The hint line is only moved by scaleToRect, never resized.
    ui->widget_3 = new QWidget(this);
    ui->widget_3->setObjectName(QStringLiteral("widget_3"));
    ui->widget_3->setGeometry(440, 730, 524, 31);
    auto *hint = new QHBoxLayout(ui->widget_3);
    hint->setContentsMargins(0, 0, 0, 0);
    ui->label = new QLabel(QStringLiteral("积极回答问题，帮助你的战队获得胜利，可以获得更多"), ui->widget_3);
    ui->label->setObjectName(QStringLiteral("label"));
    ui->label->setStyleSheet(QStringLiteral("color:white;"));
    hint->addWidget(ui->label);
    ui->pushButton_4 = new QPushButton(ui->widget_3);
    ui->pushButton_4->setObjectName(QStringLiteral("pushButton_4"));
    ui->pushButton_4->setMaximumSize(12, 12);
    ui->pushButton_4->setStyleSheet(QStringLiteral("border-image:url(:/icon/playres/PK_star.png);"));
    hint->addWidget(ui->pushButton_4);
    ui->label_5 = new QLabel(QStringLiteral("积分奖励哟！"), ui->widget_3);
    ui->label_5->setObjectName(QStringLiteral("label_5"));
    ui->label_5->setStyleSheet(QStringLiteral("color:white;"));
    hint->addWidget(ui->label_5);
}

void Dialog_PK::scaleToRect(QRect &rect)
{
    // Only the width is compared, so a 1915x1000 view snaps to 1920x1080. The caller's rect is
    // changed too.
    if (std::abs(rect.width() - 1920) <= kSnapPixels)
        rect = QRect(0, 0, 1920, 1080);
    else if (std::abs(rect.width() - 1280) <= kSnapPixels)
        rect = QRect(0, 0, 1280, 720);

    // A later call with 1920x1080 after 1280x720 gives 1.5, bringing 987 back to only 1480, not
    // 1481.
    const double fx = static_cast<double>(rect.width()) / m_lastSize.width();
    const double fy = static_cast<double>(rect.height()) / m_lastSize.height();
    // Updated before scaling so that the next call measures against this size.
    m_lastSize = rect.size();

    const auto scaleSize = [fx, fy](const QSize &size) {
        return QSize(scaled(size.width(), fx), scaled(size.height(), fy));
    };
    const auto scalePos = [fx, fy](const QPoint &pos) { return QPoint(scaled(pos.x(), fx), scaled(pos.y(), fy)); };

    // minimumSize equals the fixed size set last, so each call scales the current size rather than
    // the design size.
    setFixedSize(scaleSize(minimumSize()));
    ui->title->setFixedSize(scaleSize(ui->title->minimumSize()));
    // Positions scale from the parent's origin. The title at (428, 67) moves to (285, 44) at
    // 1280x720.
    ui->title->move(scalePos(ui->title->pos()));
    ui->ourTeamPhoW->setFixedSize(scaleSize(ui->ourTeamPhoW->minimumSize()));
    ui->theirTeamPhoW->setFixedSize(scaleSize(ui->theirTeamPhoW->minimumSize()));
    // The team row's contents follow its layout, while the two picture frames are scaled
    // explicitly as well.
    ui->widget_2->setFixedSize(scaleSize(ui->widget_2->minimumSize()));
    ui->widget_2->move(scalePos(ui->widget_2->pos()));
    // The countdown chip and the hint line keep their sizes and only move.
    ui->widget->move(scalePos(ui->widget->pos()));
    ui->widget_3->move(scalePos(ui->widget_3->pos()));
}

void Dialog_PK::countDown()
{
    // The decrement comes first, so the window shows 4, 3, 2 and 1, then closes on the tick that
    // reaches 0 without showing it.
    if (--m_seconds <= 0) {
        onClose();
        return;
    }
    ui->leftTime->setText(QString::number(m_seconds));
}

void Dialog_PK::onClose()
{
    // The close button may be pressed in the same moment as the last tick.
    if (m_closing)
        return;
    // Set first so that a click and the last tick together close the window only once.
    m_closing = true;
    m_timer->stop();
    // Emitted before closing so receivers can still read the window. Because deleteLater follows,
    // no pointer to it may be kept past the return to the event loop.
    emit wndClose();
    close();
    deleteLater();
}
