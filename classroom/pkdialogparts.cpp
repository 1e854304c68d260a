/*
 * Builds the shared parts of the contest windows on the GUI thread. buildFrame dresses the given
 * window and returns pointers to its title, panel and close button. teamFrame wraps a picture
 * label in a bordered holder and hands the label back through an out-parameter, and buildInfoBar
 * lays out the points row. Every widget is created with a parent, so the window owns them and the
 * returned structs only point into it.
 */
#include "classroom/pkdialogparts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QVBoxLayout>
#include <QWidget>

#include "classroom/classroomresources.h"

namespace zorv {
namespace pkparts {

Frame buildFrame(QWidget *window, const QString &objectName, int width, int height, int titleX,
                 const QRect &panelArea, const QString &panelExtraStyle)
{
    // Runs before any style sheet below names a :/icon/playres picture.
    initClassroomResources();
    window->setObjectName(objectName);
    window->resize(width, height);
    // Applies to every label in the window, including the parts the caller adds later.
    window->setStyleSheet(QStringLiteral("QLabel{font-family:\"微软雅黑\";}"));

    Frame frame;
    frame.title = new QLabel(window);
    frame.title->setObjectName(QStringLiteral("titile"));
    frame.title->setGeometry(titleX, 0, 320, 136);
    frame.title->setStyleSheet(QStringLiteral("border-image:url(:/icon/playres/PK_titile.png);"));

    frame.background = new QWidget(window);
    frame.background->setObjectName(QStringLiteral("background"));
    frame.background->setGeometry(panelArea);
    // Without this attribute a plain QWidget does not paint its style-sheet border image.
    frame.background->setAttribute(Qt::WA_StyledBackground);
    frame.background->setStyleSheet(
        QStringLiteral("QWidget#background{border-image:url(:/icon/playres/PK_Background.png);%1}")
            .arg(panelExtraStyle));

    frame.closeButton = new QPushButton(frame.background);
    frame.closeButton->setObjectName(QStringLiteral("closeBtn"));
    // Fixed at x 410 in the panel, whatever width panelArea gives it.
    frame.closeButton->setGeometry(410, 10, 14, 14);
    frame.closeButton->setStyleSheet(QStringLiteral("border-image:url(:/icon/playres/PK_close2.png);"));

    window->setAttribute(Qt::WA_TranslucentBackground);
    // ORs the flag in, so the flags already set on the window are kept.
    window->setWindowFlags(window->windowFlags() | Qt::WindowStaysOnTopHint);
    window->setWindowTitle(QStringLiteral("Vantrel"));
    return frame;
}

QWidget *teamFrame(const QString &frame, QWidget *parent, const QString &name, QLabel **picture,
                   const QString &pictureName, int margin, int side)
{
    auto *holder = new QWidget(parent);
    holder->setObjectName(name);
    // A side of 0 or less leaves the size to the layout.
    if (side > 0)
        holder->setFixedSize(side, side);
    holder->setAttribute(Qt::WA_StyledBackground);
    // The selector names the holder only, so the picture label inside does not inherit the border
    // image.
    if (!frame.isEmpty())
        holder->setStyleSheet(QStringLiteral("QWidget#%1{border-image:url(:/icon/playres/%2);}").arg(name, frame));
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(margin, margin, margin, margin);
    *picture = new QLabel(holder);
    (*picture)->setObjectName(pictureName);
    layout->addWidget(*picture);
    return holder;
}

QLabel *starPicture(QWidget *parent)
{
    auto *star = new QLabel(parent);
    star->setFixedSize(12, 12);
    star->setStyleSheet(QStringLiteral("border-image:url(:/icon/playres/PK_star.png);"));
    return star;
}

InfoBar buildInfoBar(QWidget *parent, const QString &text, const QString &textName)
{
    InfoBar info;
    info.bar = new QWidget(parent);
    info.bar->setObjectName(QStringLiteral("widget_2"));
    info.bar->setAttribute(Qt::WA_StyledBackground);
    info.bar->setStyleSheet(QStringLiteral("QWidget#widget_2{background-color:rgba(6,6,6,64);border-radius:10px;}"));
    auto *row = new QHBoxLayout(info.bar);
    // Stretches on both ends keep the row's items centred in the bar.
    row->addStretch();
    info.userPhoto = new QLabel(info.bar);
    info.userPhoto->setObjectName(QStringLiteral("userPho"));
    info.userPhoto->setFixedSize(24, 24);
    row->addWidget(info.userPhoto);
    info.text = new QLabel(text, info.bar);
    info.text->setObjectName(textName);
    info.text->setStyleSheet(QStringLiteral("color:white;font-size:14pt;"));
    row->addWidget(info.text);
    info.points = new QLabel(QStringLiteral("10"), info.bar);
    info.points->setObjectName(QStringLiteral("star"));
    info.points->setStyleSheet(QStringLiteral("color:rgb(255,198,0);font-weight:bold;font-size:14pt;"));
    row->addWidget(info.points);
    row->addWidget(starPicture(info.bar));
    row->addStretch();
    return info;
}

} // namespace pkparts
} // namespace zorv
