/*
 * Gives the shared red-packet constructor the primary-class Look and replaces only the
 * opened-envelope step; all behaviour comes from RedPacketDialog.
 */
#include "classroom/redpacketprimaryclassdlg.h"

#include <QLabel>

#include "context/qthemepath.h"

namespace zorv {

RedPacketDialog::Look RedPacketPrimaryClassDlg::primaryLook()
{
    Look look;
    look.dialogSize = QSize(400, 438);
    look.closeRect = QRect(365, 3, 33, 33);
    look.backgroundRect = QRect(10, 10, 381, 416);
    look.backgroundPicture = QStringLiteral(":/icon/playres/redptPubBgPri.png");
    // Pins the background label to 381 by 416 so the closed envelope keeps its size.
    look.fixedBackground = true;
    look.openRect = QRect(140, 226, 111, 111);
    look.openPicture = QStringLiteral(":/icon/playres/openPri.png");
    look.openStyleSize = 129;
    look.numberRect = QRect(132, 64, 141, 78);
    look.numberStyle = QStringLiteral(
        "font-size:83px;font-family:微软雅黑;font-weight:bold;line-height:101px;color:rgba(246,69,0,1);");
    look.numberAlignment = Qt::AlignCenter;
    look.coinRect = QRect(186, 150, 42, 29);
    look.coinStyle = QStringLiteral(
        "font-family:微软雅黑;font-weight:bold;font-size:21px;line-height:29px;color:rgba(246,69,0,1);");
    // The unit sits under the centred amount and spreads both ways.
    look.coinAlignment = Qt::AlignCenter;
    look.lookCoinRect = QRect(141, 197, 144, 22);
    look.avatarRect = QRect(161, 235, 90, 90);
    look.nameRect = QRect(110, 350, 201, 26);
    look.cardRect = QRect(36, 44, 328, 290);
    look.nameBandRect = QRect(105, 345, 190, 38);
    return look;
}

RedPacketPrimaryClassDlg::RedPacketPrimaryClassDlg()
    : RedPacketDialog(primaryLook())
{
}

RedPacketPrimaryClassDlg::~RedPacketPrimaryClassDlg() = default;

// If the opened picture fails to load, the closed envelope stays. Otherwise the label takes the
// picture's own size, replacing the fixed 381 by 416, at the same top-left corner.
void RedPacketPrimaryClassDlg::showOpenedBackground()
{
    QPixmap opened;
    if (!opened.load(QThemePath::instance()->resourcePath(QStringLiteral("openResPri"), QStringLiteral("png"))))
        return;
    ui->redBackground->setFixedSize(opened.width(), opened.height());
    ui->redBackground->setPixmap(opened);
}

} // namespace zorv
