#pragma once

#include "entity/qbaseentity.h"

#include <QJsonObject>
#include <QString>

namespace zorv {

// The raise-hand request; the caller fills the head from the lesson record.
class QRaiseHand : public QBaseEntity
{
public:
    QString hand_up_id; // the hand-up call the pupil answers

    QJsonObject ToJson() const;
};

} // namespace zorv
