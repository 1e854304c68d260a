#pragma once

#include "entity/qbaseentity.h"

#include <QJsonObject>
#include <QString>

namespace zorv {

// The room message that sends the pupil out of the room. Its `message` is the
// reason shown to the pupil, a text of its own apart from the head.
class QOutSideData : public QBaseEntity
{
public:
    QString teacher_user_id;
    QString teacher_type;
    QString teacher_name;
    QString message;
    QString current_time;
    bool has_data = false; // the last message read was not empty

    void AnalyzeJosnToEntity(const QJsonObject &object);
};

} // namespace zorv
