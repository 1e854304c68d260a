#pragma once

#include <QJsonObject>
#include <QString>

namespace zorv {

// One teacher of a lesson.
class QTeacherInfo
{
public:
    QString teacher_id;
    QString teacher_name;
    QString teacher_avatar;

    // An empty object leaves the teacher as it was.
    void AnalyzeJosnToEntity(const QJsonObject &object);
    QJsonObject ToJson() const;
};

} // namespace zorv
