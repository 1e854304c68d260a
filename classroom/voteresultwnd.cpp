/*
 * Shows a result picture that, kLifeMs after construction, accepts and deletes itself.
 */
#include "classroom/voteresultwnd.h"

#include <QTimer>

VoteResultWnd::VoteResultWnd(const QString &picturePath)
    : UnRegularWnd(picturePath)
{
    QTimer::singleShot(kLifeMs, this, [this] {
        accept();
        deleteLater();
    });
}

VoteResultWnd::~VoteResultWnd() = default;
