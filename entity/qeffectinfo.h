#pragma once

#include "entity/qbaseentity.h"

#include <QJsonObject>
#include <QString>

namespace zorv {

// One special effect (praise, flowers) for a pupil or a team. The head is not
// read.
class QEffectInfo : public QBaseEntity
{
public:
    QString uuid; // resource name; the effect's files are saved under it
    QString gif_url;
    QString audio_url;
    int duration = 0;
    QString name;
    QString msg_current_timestamp;
    QString student_name;
    QString student_user_id;
    QString svga_url;
    int teacher_type = 0;
    QString teacher_user_id;
    int type = 0;
    QString description;
    QString team_id;
    QString team_name;
    QString effect_id;
    QJsonObject json;

    void AnalyzeJosnToEntity(const QJsonObject &object);
};

} // namespace zorv
