#pragma once

#include "entity/qbaseentity.h"

#include <QJsonObject>
#include <QString>

namespace zorv {

// The room message that a live lesson has started; its pull_info goes to the
// live data's stream addresses.
class QLiveStartData : public QBaseEntity
{
public:
    QString flower_num;
    int id = 0; // only a JSON number is taken
    QString live_start_time;
    QString msg_current_timestamp;
    QJsonObject pull_info;
    int teacher_type = 0;
    QString teacher_user_id;
    QJsonObject json; // the whole message

    void AnalyzeJosnToEntity(const QJsonObject &message);
};

} // namespace zorv
