#pragma once

#include "entity/qbaseentity.h"

#include <QJsonObject>
#include <QString>

namespace zorv {

// An H5 courseware publish (or close) message of a live lesson. The head is
// not read; the lesson view sets its lesson_id when it builds one from a
// courseware event.
class QH5Data : public QBaseEntity
{
public:
    QString h5_publish_id;
    QString mode_url;
    QString teacher_user_id;
    QString teacher_type;
    QString msg_current_timestamp;
    int id = 0;
    QJsonObject json;

    // The room message's data object.
    void AnalyzeJosnToEntity(const QJsonObject &data);
    QJsonObject ToJson() const;
};

} // namespace zorv
