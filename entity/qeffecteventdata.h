#pragma once

#include "entity/qbaseentity.h"
#include "entity/qeffectinfo.h"

#include <QJsonObject>
#include <QString>

namespace zorv {

// The reply that wraps one effect when a replay fetches an effect event.
class QEffectEventData : public QBaseEntity
{
public:
    QEffectInfo data;
    bool has_data = false; // the last reading found a non-empty `data`
    QJsonObject json;

    void AnalyzeJosnToEntity(const QJsonObject &reply);
    void AnalyzeJosnToEntity(const QString &text);
    // The effect as one flat object for the effect handlers. The message time,
    // the teacher's fields and the effect id are not written.
    QJsonObject ToJson() const;
};

} // namespace zorv
