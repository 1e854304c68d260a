#pragma once

#include "entity/qbaseentity.h"

#include <QJsonObject>
#include <QString>

namespace zorv {

// The mode of a courseware item: its type and page address.
class QH5CoursewareMode : public QBaseEntity
{
public:
    QString id;
    QString mode_type;
    QString mode_url;
    bool has_data = false;
    QJsonObject json;

    void AnalyzeJosnToEntity(const QJsonObject &object);
};

// One courseware item.
class QH5CoursewareList : public QBaseEntity
{
public:
    QString courseware_guid;
    QString courseware_json;
    QH5CoursewareMode courseware_mode;
    QString courseware_mode_id;
    QString courseware_name;
    QString created_at;
    QString deleted_at;
    QString id;
    QString max_score;
    QString plan_time;
    QString updated_at;
    bool has_data = false;
    QJsonObject json;

    void AnalyzeJosnToEntity(const QJsonObject &object);
    QJsonObject ToJson() const;
};

// The H5 courseware event of a recorded lesson or a replay; it holds one
// courseware item. Its `id` and `lesson_id` are texts, apart from the head.
class QH5EventData : public QBaseEntity
{
public:
    QString course_id;
    QString courseware_guid;
    QH5CoursewareList courseware_list;
    QString created_at;
    QString deleted_at;
    QString h5_publish_id;
    QString id;
    QString lesson_id;
    QString mode_url;
    QString sign_secret;
    QString updated_at;
    bool has_data = false;
    QJsonObject json;

    // A whole fetched event.
    void AnalyzeJosnToEntity(const QJsonObject &reply);
    void AnalyzeJosnToEntity(const QString &text);
    // The data object alone.
    void AnalyzeData(const QJsonObject &data);
    void AnalyzeCoursewareList(const QJsonObject &object);
    QJsonObject ToJson() const;
};

} // namespace zorv
