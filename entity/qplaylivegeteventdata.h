#pragma once

#include "entity/qbaseentity.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace zorv {

// The question state fetched on entering a live lesson: the latest question
// ("classroom_exercise" or "h5") and whether the pupil has answered it.
class QPlayLiveGetEventData : public QBaseEntity
{
public:
    QString type;
    QString object_id;
    bool is_answered = false; // only the JSON literal true counts
    QJsonValue content;       // as sent, of any type; a missing key gives undefined

    void AnalyzeJosnToEntity(const QJsonObject &reply);
};

} // namespace zorv
