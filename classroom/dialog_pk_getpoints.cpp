/*
 * Builds the contest points window. A pkparts frame holds both team pictures and names, each
 * team's points chip, the user's contribution bar and a countdown chip that stays hidden. A
 * one-second timer counts down from 3 and then closes and deletes the window; the close button
 * takes the same path through onClose. The two photo setters fit a team picture to its label at
 * the label's current size.
 */
#include "classroom/dialog_pk_getpoints.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "classroom/pkdialogparts.h"

namespace pk = zorv::pkparts;

namespace {

// With m_seconds at 3, the window closes on the third tick.
constexpr int kTickMs = 1000;

// Builds a rounded chip with right-aligned bold white text followed by a star picture. The label
// comes back through `label` so the caller can keep it.
QWidget *pointsChip(const QString &colour, const QString &text, QWidget *parent, const QString &name,
                    QLabel **label, const QString &labelName)
{
    auto *chip = new QWidget(parent);
    chip->setObjectName(name);
    chip->setAttribute(Qt::WA_StyledBackground);
    // In the arg call, %1 takes `name` and %2 takes `colour`. The ID selector colours the chip
    // alone, not its label.
    chip->setStyleSheet(QStringLiteral("QWidget#%1{background-color:%2;border-radius:10px;}").arg(name, colour));
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(2, 2, 2, 2);
    *label = new QLabel(text, chip);
    (*label)->setObjectName(labelName);
    (*label)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    (*label)->setStyleSheet(QStringLiteral("color:white;font-weight:bold;font-size:10pt;"));
    row->addWidget(*label);
    row->addWidget(pk::starPicture(chip));
    return chip;
}

} // namespace

Dialog_PK_GetPoints::Dialog_PK_GetPoints()
    : zorv::FramelessWindow(nullptr)
    , ui(std::make_unique<Form>())
    , m_timer(new QTimer(this))
{
    buildForm();

    // The frame's close button and the timer both end in onClose, whose guard makes the second
    // caller return.
    connect(ui->closeBtn, &QPushButton::clicked, this, &Dialog_PK_GetPoints::onClose);
    connect(m_timer, &QTimer::timeout, this, &Dialog_PK_GetPoints::countDown);

    // Matches the "3" the hidden countdown label starts with.
    m_seconds = 3;
    m_timer->start(kTickMs);
    // The countdown chip is hidden, but the timer still closes the window after three seconds.
    ui->widget_4->hide();
}

Dialog_PK_GetPoints::~Dialog_PK_GetPoints() = default;

void Dialog_PK_GetPoints::buildForm()
{
    // Every other piece is placed inside `background`, in its coordinates.
    const pk::Frame frame = pk::buildFrame(this, QStringLiteral("Dialog_PK_GetPoints"), 435, 378, 61,
                                           QRect(1, 62, 433, 314), QStringLiteral("border-radius:4px;"));
    ui->titile = frame.title;
    ui->background = frame.background;
    ui->closeBtn = frame.closeButton;
    QWidget *panel = ui->background;

    // The picture labels come back through the pointer arguments, and the photo setters scale to
    // them.
    ui->winnerP = pk::teamFrame(QStringLiteral("PK_ourTeam.png"), panel, QStringLiteral("winnerP"), &ui->ourPho,
                                QStringLiteral("ourPho"));
    // The two frames sit side by side, with the VS picture between them at x 202.
    ui->winnerP->move(75, 92);
    ui->winnerP_2 = pk::teamFrame(QStringLiteral("PK_theirTeam.png"), panel, QStringLiteral("winnerP_2"),
                                  &ui->theirPho, QStringLiteral("theirPho"));
    ui->winnerP_2->move(281, 92);

    ui->vs = new QLabel(panel);
    ui->vs->setObjectName(QStringLiteral("vs"));
    ui->vs->move(202, 120);
    ui->vs->setFixedSize(32, 20);
    ui->vs->setStyleSheet(QStringLiteral("border-image:url(:/icon/playres/PK_VS.png);"));

    const QString nameStyle = QStringLiteral("color:white;font-weight:bold;font-size:14pt;");
    ui->ourTeamName = new QLabel(QStringLiteral("本队名称"), panel);
    ui->ourTeamName->setObjectName(QStringLiteral("ourTeamName"));
    ui->ourTeamName->setGeometry(3, 190, 221, 25);
    ui->ourTeamName->setAlignment(Qt::AlignCenter);
    ui->ourTeamName->setStyleSheet(nameStyle);
    ui->theirTeamName = new QLabel(QStringLiteral("对方名称"), panel);
    ui->theirTeamName->setObjectName(QStringLiteral("theirTeamName"));
    ui->theirTeamName->setGeometry(220, 190, 211, 25);
    ui->theirTeamName->setAlignment(Qt::AlignCenter);
    ui->theirTeamName->setStyleSheet(nameStyle);

    // The chips start with placeholder text, and label_2 and label_3 are kept in the form for
    // later changes.
    ui->widget = pointsChip(QStringLiteral("rgb(22,132,242)"), QStringLiteral("本队+200"), panel,
                            QStringLiteral("widget"), &ui->label_2, QStringLiteral("label_2"));
    ui->widget->setGeometry(73, 218, 91, 21);
    ui->widget_3 = pointsChip(QStringLiteral("rgb(212,59,57)"), QStringLiteral("对方+200"), panel,
                              QStringLiteral("widget_3"), &ui->label_3, QStringLiteral("label_3"));
    ui->widget_3->setGeometry(280, 218, 91, 21);

    // The bar's photo, text and points pieces are kept in the form under the names the rest of the
    // code uses.
    const pk::InfoBar info = pk::buildInfoBar(panel, QStringLiteral("我为战队贡献了"), QStringLiteral("username"));
    ui->widget_2 = info.bar;
    ui->widget_2->setGeometry(20, 250, 397, 50);
    ui->widget_2->setMinimumSize(371, 50);
    ui->userPho = info.userPhoto;
    ui->username = info.text;
    ui->star = info.points;
    ui->star->setMaximumSize(100, 25);

    // The countdown chip sits at the panel's top right and is hidden by the constructor.
    ui->widget_4 = new QWidget(panel);
    ui->widget_4->setObjectName(QStringLiteral("widget_4"));
    ui->widget_4->setGeometry(347, 6, 61, 21);
    ui->widget_4->setAttribute(Qt::WA_StyledBackground);
    ui->widget_4->setStyleSheet(
        QStringLiteral("QWidget#widget_4{background-color:rgb(45,39,92);border-radius:10px;}"));
    auto *chip = new QHBoxLayout(ui->widget_4);
    chip->setSpacing(1);
    chip->setContentsMargins(0, 0, 0, 0);
    ui->leftTime_2 = new QLabel(QStringLiteral("3"), ui->widget_4);
    ui->leftTime_2->setObjectName(QStringLiteral("leftTime_2"));
    ui->leftTime_2->setStyleSheet(QStringLiteral("color:white;"));
    chip->addWidget(ui->leftTime_2);
    ui->label_5 = new QLabel(QStringLiteral("S后关闭"), ui->widget_4);
    ui->label_5->setObjectName(QStringLiteral("label_5"));
    ui->label_5->setStyleSheet(QStringLiteral("color:white;"));
    chip->addWidget(ui->label_5);

    // The background is raised first and then the title, so the title ends topmost among the
    // window's children.
    ui->background->raise();
    ui->titile->raise();
}

void Dialog_PK_GetPoints::setMyTeamPhoto(const QPixmap &picture)
{
    // Uses the label's size at the time of the call, with no aspect kept and no smoothing, so it
    // should be called after the label has its final size.
    ui->ourPho->setPixmap(picture.scaled(ui->ourPho->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

void Dialog_PK_GetPoints::setOtherTeamPhoto(const QPixmap &picture)
{
    ui->theirPho->setPixmap(picture.scaled(ui->theirPho->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

void Dialog_PK_GetPoints::countDown()
{
    // Starting from 3, ticks show 2 and 1, and the third tick closes the window.
    if (--m_seconds <= 0) {
        onClose();
        return;
    }
    ui->leftTime_2->setText(QString::number(m_seconds));
}

void Dialog_PK_GetPoints::onClose()
{
    // Unlike the start window, this window emits no signal on closing. The guard still stops a
    // second close and a second deleteLater.
    if (m_closing)
        return;
    m_closing = true;
    m_timer->stop();
    close();
    deleteLater();
}
