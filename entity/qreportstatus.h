#pragma once

#include "entity/qbaseentity.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace zorv {

// The live status report: its request body and its reply.
class QReportStatus : public QBaseEntity
{
public:
    QString student_course_id; // the body's value, not the head's
    QString status;            // from the reply
    bool has_data = false;     // the last reply read was a non-empty object

    void AnalyzeJosnToEntity(const QJsonObject &reply);
    void AnalyzeJosnToEntity(const QByteArray &bytes);
    QJsonObject ToJson() const;
};

} // namespace zorv
