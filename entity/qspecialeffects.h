#pragma once

#include "entity/qbaseentity.h"

#include <QJsonObject>
#include <QString>
#include <QVector>

namespace zorv {

// One effect resource: the animation and the sound, saved under uuid.
struct QEffectResource
{
    QString uuid;
    QString description;
    QString gif_url;
    QString audio_url;
    QString duration; // text here, a number in QEffectInfo
};

// The effect resources that the player windows download ahead.
class QSpecialEffects : public QBaseEntity
{
public:
    QVector<QEffectResource> data;
    QJsonObject json;
    // Set when the last non-empty reply read had no array `data`; the list
    // then keeps what it held.
    bool parse_failed = false;

    void AnalyzeJosnToEntity(const QJsonObject &reply);
    void AnalyzeJosnToEntity(const QString &text);
};

} // namespace zorv
