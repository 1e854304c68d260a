/*
 * Builds and fills the contest's end window. buildForm takes the title, background and close
 * button from pkparts::buildFrame. On the background it lays out the winner's name, a winner row
 * with one photo and a tie row with two photos and VS, both totals over an LProgress bar, the team
 * names between blue and red chips, the pupil's info bar and the treasure box button. The photo
 * setters keep 70x70 copies and place them by m_result, while showResult chooses the row, heading
 * and button from its argument and reuses those copies. handleOpenBox closes this window and opens
 * a self-deleting OpenBox filled with m_boxScore.
 */
#include "classroom/dialog_pk_result.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

#include "classroom/labelfit.h"
#include "classroom/lprogress.h"
#include "classroom/openbox.h"
#include "classroom/pkdialogparts.h"

namespace pk = zorv::pkparts;

namespace {

// Photos are stretched to this square without keeping their aspect ratio, so a 140x70 picture is
// squeezed to half its width.
constexpr int kPhotoSide = 70;
// The whole out-and-back pop; its largest size comes halfway, at 250 ms.
constexpr int kPopMs = 500;
// Spacing around a team name in its row.
constexpr int kNameGapPx = 12;

QPixmap teamPhoto(const QPixmap &picture)
{
    return picture.scaled(kPhotoSide, kPhotoSide, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

QPushButton *teamChip(const QString &text, const QString &colour, QWidget *parent, const QString &name)
{
    auto *chip = new QPushButton(text, parent);
    chip->setObjectName(name);
    chip->setMinimumSize(28, 14);
    chip->setStyleSheet(
        QStringLiteral("QPushButton{background-color:%1;color:white;border-radius:7px;padding:0 4px;}").arg(colour));
    return chip;
}

// Effect files are read from disk, not from resources: an Effects folder beside the executable,
// e.g. <executable dir>/Effects/get_award.wav.
QString effectFile(const QString &name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Effects/") + name);
}

} // namespace

Dialog_PK_Result::Dialog_PK_Result()
    : zorv::FramelessWindow(nullptr)
    , ui(std::make_unique<Form>())
{
    buildForm();
    ui->progressBar->m_leftColor = QColor(22, 132, 242);
    ui->progressBar->m_rightColor = QColor(242, 48, 22);

    connect(ui->closeBtn, &QPushButton::clicked, this, &Dialog_PK_Result::onClose);
    connect(ui->btnOpenBox, &QPushButton::clicked, this, &Dialog_PK_Result::handleOpenBox);
}

Dialog_PK_Result::~Dialog_PK_Result() = default;

void Dialog_PK_Result::buildForm()
{
    // The shared frame supplies the title, background and close button; every other widget below
    // is placed on that background.
    const pk::Frame frame =
        pk::buildFrame(this, QStringLiteral("Dialog_PK_Result"), 445, 526, 60, QRect(0, 62, 431, 451), QString());
    ui->titile = frame.title;
    ui->background = frame.background;
    ui->closeBtn = frame.closeButton;
    QWidget *panel = ui->background;

    // Two fixed blocks sit on the panel: this one at y 50 with height 288, and the lower one at y
    // 343, which leaves a 5px gap (50 + 288 + 5).
    ui->layoutWidget = new QWidget(panel);
    ui->layoutWidget->setObjectName(QStringLiteral("layoutWidget"));
    ui->layoutWidget->setGeometry(50, 50, 331, 288);
    auto *column = new QVBoxLayout(ui->layoutWidget);
    column->setContentsMargins(0, 0, 0, 0);

    ui->winnerName = new QLabel(QStringLiteral("获胜战队"), ui->layoutWidget);
    ui->winnerName->setObjectName(QStringLiteral("winnerName"));
    ui->winnerName->setAlignment(Qt::AlignCenter);
    ui->winnerName->setWordWrap(true);
    ui->winnerName->setStyleSheet(QStringLiteral("color:white;font-size:22pt;"));
    column->addWidget(ui->winnerName);

    // Holds both the winner row and the tie row; showResult shows one and hides the other.
    ui->widget_4 = new QWidget(ui->layoutWidget);
    ui->widget_4->setObjectName(QStringLiteral("widget_4"));
    ui->widget_4->setMaximumHeight(200);
    auto *rows = new QVBoxLayout(ui->widget_4);
    rows->setContentsMargins(0, 0, 0, 0);

    ui->widget = new QWidget(ui->widget_4);
    ui->widget->setObjectName(QStringLiteral("widget"));
    auto *winnerRow = new QHBoxLayout(ui->widget);
    winnerRow->setContentsMargins(0, 0, 0, 0);
    // No picture yet: showResult gives winnerP the own or opposing team's frame once the winner is
    // known.
    ui->winnerP = pk::teamFrame(QString(), ui->widget, QStringLiteral("winnerP"), &ui->winnerPho,
                                QStringLiteral("winnerPho"));
    winnerRow->addWidget(ui->winnerP, 0, Qt::AlignCenter);
    rows->addWidget(ui->widget);

    ui->widget_3 = new QWidget(ui->widget_4);
    ui->widget_3->setObjectName(QStringLiteral("widget_3"));
    auto *tieRow = new QHBoxLayout(ui->widget_3);
    tieRow->setContentsMargins(0, 0, 0, 0);
    tieRow->addStretch();
    ui->ourTeamWidget = pk::teamFrame(QStringLiteral("PK_ourTeam.png"), ui->widget_3, QStringLiteral("ourTeamWidget"),
                                      &ui->ourPho, QStringLiteral("ourPho"));
    tieRow->addWidget(ui->ourTeamWidget);
    ui->vs_2 = new QLabel(ui->widget_3);
    ui->vs_2->setObjectName(QStringLiteral("vs_2"));
    ui->vs_2->setFixedSize(32, 20);
    ui->vs_2->setStyleSheet(QStringLiteral("border-image:url(:/icon/playres/PK_VS.png);"));
    tieRow->addWidget(ui->vs_2);
    ui->theirTeamWidget = pk::teamFrame(QStringLiteral("PK_theirTeam.png"), ui->widget_3,
                                        QStringLiteral("theirTeamWidget"), &ui->theirPho, QStringLiteral("theirPho"));
    tieRow->addWidget(ui->theirTeamWidget);
    tieRow->addStretch();
    rows->addWidget(ui->widget_3);
    column->addWidget(ui->widget_4);

    const QString boldWhite = QStringLiteral("color:white;font-weight:bold;font-size:14pt;");
    auto *scores = new QHBoxLayout;
    ui->ourScore = new QLabel(QStringLiteral("5000"), ui->layoutWidget);
    ui->ourScore->setObjectName(QStringLiteral("ourScore"));
    ui->ourScore->setStyleSheet(boldWhite);
    scores->addWidget(ui->ourScore);
    scores->addStretch();
    ui->theirScore = new QLabel(QStringLiteral("3000"), ui->layoutWidget);
    ui->theirScore->setObjectName(QStringLiteral("theirScore"));
    ui->theirScore->setStyleSheet(boldWhite);
    scores->addWidget(ui->theirScore);
    column->addLayout(scores);

    ui->progressBar = new LProgress(ui->layoutWidget);
    ui->progressBar->setObjectName(QStringLiteral("progressBar"));
    ui->progressBar->setMinimumHeight(20);
    column->addWidget(ui->progressBar);

    auto *names = new QHBoxLayout;
    ui->ourTeamName = new QLabel(QStringLiteral("本队名称"), ui->layoutWidget);
    ui->ourTeamName->setObjectName(QStringLiteral("ourTeamName"));
    ui->ourTeamName->setStyleSheet(boldWhite);
    names->addWidget(ui->ourTeamName);
    ui->pushButton = teamChip(QStringLiteral("本队"), QStringLiteral("rgb(22,132,242)"), ui->layoutWidget,
                              QStringLiteral("pushButton"));
    names->addWidget(ui->pushButton);
    names->addStretch();
    ui->pushButton_2 = teamChip(QStringLiteral("对方"), QStringLiteral("rgb(212,59,57)"), ui->layoutWidget,
                                QStringLiteral("pushButton_2"));
    names->addWidget(ui->pushButton_2);
    ui->theirTeamName = new QLabel(QStringLiteral("对方名称"), ui->layoutWidget);
    ui->theirTeamName->setObjectName(QStringLiteral("theirTeamName"));
    ui->theirTeamName->setStyleSheet(boldWhite);
    names->addWidget(ui->theirTeamName);
    column->addLayout(names);

    ui->layoutWidget1 = new QWidget(panel);
    ui->layoutWidget1->setObjectName(QStringLiteral("layoutWidget1"));
    ui->layoutWidget1->setGeometry(50, 343, 331, 92);
    auto *lower = new QVBoxLayout(ui->layoutWidget1);
    lower->setContentsMargins(0, 0, 0, 0);

    // The shared info bar supplies the pupil's photo, the text label and the points label, kept as
    // userPho, label and star.
    const pk::InfoBar info =
        pk::buildInfoBar(ui->layoutWidget1, QStringLiteral("我本节课为战队贡献了"), QStringLiteral("label"));
    ui->widget_2 = info.bar;
    ui->widget_2->setMinimumSize(289, 40);
    ui->widget_2->setMaximumHeight(40);
    ui->userPho = info.userPhoto;
    ui->label = info.text;
    ui->star = info.points;
    lower->addWidget(ui->widget_2);

    ui->btnOpenBox = new QPushButton(ui->layoutWidget1);
    ui->btnOpenBox->setObjectName(QStringLiteral("btnOpenBox"));
    lower->addWidget(ui->btnOpenBox, 0, Qt::AlignHCenter);

    // Raising the background and then the title leaves the title as the topmost child, with the
    // background and everything built on it just below.
    ui->background->raise();
    ui->titile->raise();
}

void Dialog_PK_Result::setMyTeamPhoto(const QPixmap &picture)
{
    m_myTeamPhoto = teamPhoto(picture);
    // With m_result 1 the own team is the winner, and with 2 it sits in the tie row. With 0 the
    // copy is only kept, since the winner photo belongs to the other team. m_result must be set
    // before this call for the photo to appear at once, though showResult also reuses the copy.
    if (m_result == 1)
        ui->winnerPho->setPixmap(m_myTeamPhoto);
    else if (m_result == 2)
        ui->ourPho->setPixmap(m_myTeamPhoto);
}

void Dialog_PK_Result::setOtherTeamPhoto(const QPixmap &picture)
{
    m_otherTeamPhoto = teamPhoto(picture);
    // Mirror of setMyTeamPhoto: 0 makes the opposing team the winner, 2 puts it in the tie row,
    // and 1 only keeps the copy.
    if (m_result == 0)
        ui->winnerPho->setPixmap(m_otherTeamPhoto);
    else if (m_result == 2)
        ui->theirPho->setPixmap(m_otherTeamPhoto);
}

void Dialog_PK_Result::showResult(int result)
{
    // The team names share their row with the two chips: a name longer than
    // its half of the row is written smaller rather than cut.
    const int nameRoom = (ui->layoutWidget->width() - ui->pushButton->sizeHint().width()
                          - ui->pushButton_2->sizeHint().width()) / 2 - kNameGapPx;
    // Worked example, with layoutWidget 331 wide and chips whose size hints are 40 each: (331 - 40
    // - 40) / 2 - 12 = 125 - 12 = 113 px per name. Each call restarts from the first font size, so
    // showing results again does not keep shrinking the names.
    zorv::shrinkLabelText(ui->ourTeamName, nameRoom);
    zorv::shrinkLabelText(ui->theirTeamName, nameRoom);
    const QString boxButton = QStringLiteral("border-image: url(:/icon/playres/openBox_tied.png);min-height:40;"
                                             "max-height:40;min-width:120;max-width:120; ");
    switch (result) {
    case 1:
    case 0: {
        // 0 and 1 share the winner row; ours picks which team's frame, photo and name fill it.
        const bool ours = result == 1;
        ui->widget->show();
        ui->widget_3->hide();
        ui->winnerP->setStyleSheet(QStringLiteral("QWidget#winnerP{border-image:url(:/icon/playres/%1);}")
                                       .arg(ours ? QStringLiteral("PK_ourTeam.png") : QStringLiteral("PK_theirTeam.png")));
        ui->winnerPho->setPixmap(ours ? m_myTeamPhoto : m_otherTeamPhoto);
        // The heading reads the name labels as they are now, so the team names must be set before
        // showResult.
        ui->winnerName->setText((ours ? ui->ourTeamName : ui->theirTeamName)->text() + QStringLiteral("队获得胜利！"));
        if (ours) {
            ui->btnOpenBox->setStyleSheet(boxButton);
            ui->btnOpenBox->show();
        } else {
            // A losing team gets no treasure box.
            ui->btnOpenBox->hide();
        }
        break;
    }
    // A tie hides the winner row, shows both photos side by side and offers the treasure box as a
    // win does.
    case 2:
        ui->widget->hide();
        ui->widget_3->show();
        ui->ourPho->setPixmap(m_myTeamPhoto);
        ui->theirPho->setPixmap(m_otherTeamPhoto);
        ui->winnerName->setText(QStringLiteral("平局"));
        ui->btnOpenBox->setStyleSheet(boxButton);
        ui->btnOpenBox->show();
        break;
    // Any other value leaves the rows, heading and button as they were, though the names were
    // already refitted above.
    default:
        break;
    }
}

void Dialog_PK_Result::onClose()
{
    close();
}

void Dialog_PK_Result::handleOpenBox()
{
    close();

    // No parent: the box deletes itself when its countdown ends.
    auto *box = new OpenBox;
    box->show();

    const QString movieFile = effectFile(QStringLiteral("pk-treasure.gif"));
    const QString soundFile = effectFile(QStringLiteral("get_award.wav"));
    box->m_movie->setFileName(movieFile);
    QPixmap first;
    // QPixmap loads the GIF's first frame, which gives the aspect ratio, and the width check keeps
    // the division below from dividing by zero. A missing or unreadable file leaves the scaled
    // size unset.
    if (QFile::exists(movieFile) && first.load(movieFile) && first.width() > 0) {
        const int width = box->ui->label->width();
        // The animation takes the label's width and keeps the frame's proportions: a 400x300 GIF
        // in the 266px label gives 266 x (266 * 300 / 400) = 266x199 in integer arithmetic.
        box->m_movie->setScaledSize(QSize(width, width * first.height() / first.width()));
    }
    box->m_sound.setSource(soundFile);

    // The score becomes decimal text whose characters fill the three digit labels from the right,
    // hiding unused leading ones: 7 fills num_3 only, 45 puts 4 in num_2 and 5 in num_3, and 120
    // uses all three. Four or more characters set no digit; a minus sign's digitValue is -1, which
    // setDigit ignores.
    const QString digits = QString::number(m_boxScore);
    OpenBox::Form *form = box->ui.get();
    switch (digits.size()) {
    case 1:
        form->num_1->hide();
        form->num_2->hide();
        OpenBox::setDigit(form->num_3, digits.at(0).digitValue());
        break;
    case 2:
        form->num_1->hide();
        OpenBox::setDigit(form->num_2, digits.at(0).digitValue());
        OpenBox::setDigit(form->num_3, digits.at(1).digitValue());
        break;
    case 3:
        OpenBox::setDigit(form->num_1, digits.at(0).digitValue());
        OpenBox::setDigit(form->num_2, digits.at(1).digitValue());
        OpenBox::setDigit(form->num_3, digits.at(2).digitValue());
        break;
    default:
        break;
    }

    // The score group pops to one and a half times its size and back; it
    // belongs to the box and goes with it.
    const QRect group = form->widget_3->geometry();
    // Worked example: the group at 90,90 with size 131x33 grows to 196x49 at 250 ms (fractions
    // truncated) and then back. The top-left corner stays put, so it grows right and down.
    auto *pop = new QPropertyAnimation(form->widget_3, "geometry", box);
    pop->setDuration(kPopMs);
    pop->setKeyValueAt(0, group);
    pop->setKeyValueAt(0.5, QRect(group.topLeft(), QSize(static_cast<int>(group.width() * 1.5),
                                                         static_cast<int>(group.height() * 1.5))));
    pop->setKeyValueAt(1, group);
    pop->start();

    // Both start only after the file name, scaled size and digits are set, so the first frame
    // already has its final size.
    box->m_movie->start();
    box->m_sound.play(1);
}
