#pragma once

#include "classroom/redpacketdialog.h"

namespace zorv {

// The red packet of primary-class replays: the same behaviour in its own look.
class RedPacketPrimaryClassDlg : public RedPacketDialog
{
    Q_OBJECT
public:
    RedPacketPrimaryClassDlg();
    ~RedPacketPrimaryClassDlg() override;

protected:
    void showOpenedBackground() override;

private:
    static Look primaryLook();
};

} // namespace zorv
