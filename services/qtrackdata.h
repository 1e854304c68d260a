#pragma once

#include "entity/qbaseentity.h"
#include "platform/sensors/sensorssdk.h"

#include <QMetaType>
#include <QString>

namespace zorv {

class QLessonInfoEnt;

// One analytics event: its name and properties. A plain value: it crosses to
// the analytics thread by copy in a queued signal.
class QTrackData : public QBaseEntity
{
public:
    QString eventName;
    sensors::PropertiesNode properties;

    // The properties every log-in and lesson-start event carries:
    // is_account_binding, plat and the logged-in user's id. Reads the context,
    // so GUI thread only.
    void setCommonProperties();
    // What a lesson-start event tells of the lesson's course: grade, subject,
    // categories, form, course, main teacher and tutor, dates, times and week.
    void setCourseProperties(const QLessonInfoEnt &lesson);
};

} // namespace zorv

Q_DECLARE_METATYPE(zorv::QTrackData)
