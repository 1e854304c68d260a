/*
 * Reads the lesson-info reply into the lesson record and writes it back out for web pages and as
 * URL queries. AnalyzeJosnToEntity checks the response head, then fills the fields from the `data`
 * object, handing nested objects to the teacher, video, live-data, asset and contest entities.
 * ToJson rebuilds a `data` envelope from those fields and picks live or video data by course_mode.
 * The record owns one QLiveData, created in the constructor and deleted in the destructor, so each
 * parse updates it in place instead of replacing it.
 */
#include "entity/qlessoninfoent.h"

#include "entity/qlivedata.h"

#include "core/logging.h"

namespace zorv {

// Writes only the two counts; the stored `json` copy is left out.
QJsonObject QLessonAsset::ToJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("integral_num"), integral_num);
    object.insert(QStringLiteral("coin_num"), coin_num);
    ZLOG << object;
    return object;
}

// An empty object leaves team_id untouched; the lesson record clears it itself when the reply has
// no team.
void QPkTeam::AnalyzeJosnToEntity(const QJsonObject &object)
{
    ZLOG << object;
    if (object.isEmpty())
        return;
    team_id = jsonValueToString(object.value(QStringLiteral("team_id")));
}

// Created once here and deleted in the destructor; parsing only updates this object in place.
QLessonInfoEnt::QLessonInfoEnt()
    : live_data(new QLiveData)
{
}

QLessonInfoEnt::~QLessonInfoEnt()
{
    delete live_data;
}

// Any status other than 200, or a `data` that is not an object, stops parsing and leaves the
// earlier field values in place. has_data changes only when the status is 200.
void QLessonInfoEnt::AnalyzeJosnToEntity(const QJsonObject &reply)
{
    AnalyzeResponseHead(reply);
    if (status_code != 200)
        return;
    const QJsonValue dataValue = reply.value(QStringLiteral("data"));
    has_data = dataValue.isObject();
    if (!has_data)
        return;

    const QJsonObject data = dataValue.toObject();
    // The whole reply is kept only when it carried a data object.
    json = reply;
    ZLOG << "   -------------------  :" << data;

    // Each helper reads one key of `data`. The field it feeds is overwritten even when the key is
    // absent.
    auto text = [&data](const char *key) { return jsonValueToString(data.value(QLatin1String(key))); };
    auto number = [&data](const char *key) { return jsonValueToInt(data.value(QLatin1String(key))); };
    auto object = [&data](const char *key) { return jsonValueToObject(data.value(QLatin1String(key))); };

    course_id = text("course_id");
    lesson_id = text("lesson_id");
    course_name = text("course_name");
    course_type = number("course_type");
    course_mode = number("course_mode");
    teach_mode = number("teach_mode");
    lesson_name = text("lesson_name");
    lesson_num = text("lesson_num");
    lesson_name_custom_show = text("lesson_name_custom_show");

    // Old entries go first, so a reply without video_data leaves the list empty rather than stale.
    video_data.clearVideos();
    const QJsonObject videoObject = object("video_data");
    if (!videoObject.isEmpty())
        video_data.AnalyzeJosnToEntity(videoObject);

    // Both log fields are read even when collect_log_info is absent, so they are overwritten, not
    // kept.
    const QJsonObject logInfo = object("collect_log_info");
    log_address = jsonValueToString(logInfo.value(QStringLiteral("log_address")));
    log_token = jsonValueToString(logInfo.value(QStringLiteral("log_token")));

    lesson_major_teacher_info.AnalyzeJosnToEntity(object("lesson_major_teacher_info"));
    lesson_assistant_teacher_info.AnalyzeJosnToEntity(object("lesson_assistant_teacher_info"));

    lesson_introduction = text("lesson_introduction");
    video_duration = text("video_duration");
    last_watch_second = text("last_watch_second");
    // Taken as text first: a bare JSON number gives 0.
    lesson_video_status = text("lesson_video_status").toInt();

    error_message = text("error_message");
    student_lesson_token = text("student_lesson_token");
    // This class shadows the base entity's field of the same name. Code that reads through
    // QBaseEntity sees the new token only because of this copy.
    QBaseEntity::student_lesson_token = student_lesson_token;
    next_lesson_id = text("next_lesson_id");
    course_class_group_id = text("course_class_group_id");

    // json is always replaced, but the counts change only when lesson_asset is non-empty. Without
    // it, the earlier counts remain.
    lesson_asset.json = object("lesson_asset");
    if (!lesson_asset.json.isEmpty()) {
        lesson_asset.integral_num = jsonValueToString(lesson_asset.json.value(QStringLiteral("integral_num")));
        lesson_asset.coin_num = jsonValueToString(lesson_asset.json.value(QStringLiteral("coin_num")));
    }

    // Without live_data the same QLiveData stays, marked empty with its texts cleared. Its
    // websocket is also left as it was.
    const QJsonObject liveObject = object("live_data");
    if (liveObject.isEmpty())
        live_data->markEmpty();
    else
        live_data->AnalyzeJosnToEntity(liveObject);

    category_name = text("category_name");
    class_date_range = text("class_date_range");
    class_rate = text("class_rate");
    class_time_range = text("class_time_range");
    course_form = text("course_form");
    grade_names = text("grade_names");
    total_lesson_num = text("total_lesson_num");
    has_assistant_teacher = text("has_assistant_teacher");
    // A lesson that does not say counts as having an assistant teacher.
    if (has_assistant_teacher.isEmpty())
        has_assistant_teacher = QStringLiteral("1");

    subject_name = text("subject_name");

    // An absent pk_team clears team_id, so a team from an earlier lesson is not carried over.
    const QJsonObject team = object("pk_team");
    if (team.isEmpty())
        pk_team.team_id.clear();
    else
        pk_team.AnalyzeJosnToEntity(team);
}

// Numbers go out as strings, so course_type 3 becomes "3". subject_name, pk_team,
// student_course_id and teach_type are not written.
QJsonObject QLessonInfoEnt::ToJson() const
{
    QJsonObject data;
    data.insert(QStringLiteral("course_id"), course_id);
    data.insert(QStringLiteral("lesson_id"), lesson_id);
    data.insert(QStringLiteral("course_name"), course_name);
    data.insert(QStringLiteral("course_type"), QString::number(course_type));
    data.insert(QStringLiteral("course_mode"), QString::number(course_mode));
    data.insert(QStringLiteral("teach_mode"), QString::number(teach_mode));
    data.insert(QStringLiteral("lesson_name"), lesson_name);
    data.insert(QStringLiteral("lesson_num"), lesson_num);
    data.insert(QStringLiteral("lesson_name_custom_show"), lesson_name_custom_show);

    QJsonObject logInfo;
    logInfo.insert(QStringLiteral("log_address"), log_address);
    logInfo.insert(QStringLiteral("log_token"), log_token);
    data.insert(QStringLiteral("collect_log_info"), logInfo);

    data.insert(QStringLiteral("lesson_major_teacher_info"), lesson_major_teacher_info.ToJson());
    data.insert(QStringLiteral("lesson_assistant_teacher_info"), lesson_assistant_teacher_info.ToJson());
    data.insert(QStringLiteral("lesson_introduction"), lesson_introduction);
    data.insert(QStringLiteral("video_duration"), video_duration);
    data.insert(QStringLiteral("last_watch_second"), last_watch_second);
    data.insert(QStringLiteral("lesson_video_status"), QString::number(lesson_video_status));
    data.insert(QStringLiteral("error_message"), error_message);
    data.insert(QStringLiteral("student_lesson_token"), student_lesson_token);
    data.insert(QStringLiteral("next_lesson_id"), next_lesson_id);
    data.insert(QStringLiteral("course_class_group_id"), course_class_group_id);
    data.insert(QStringLiteral("lesson_asset"), lesson_asset.ToJson());

    // Only course_mode 1 sends live data. Every other mode sends null live_data and an empty
    // video_data object, not the parsed video entries.
    if (course_mode == 1) {
        data.insert(QStringLiteral("live_data"), live_data->ToJson());
        data.insert(QStringLiteral("video_data"), QJsonValue::Null);
    } else {
        data.insert(QStringLiteral("live_data"), QJsonValue::Null);
        data.insert(QStringLiteral("video_data"), QJsonObject());
    }

    data.insert(QStringLiteral("category_name"), category_name);
    data.insert(QStringLiteral("class_date_range"), class_date_range);
    data.insert(QStringLiteral("class_rate"), class_rate);
    data.insert(QStringLiteral("class_time_range"), class_time_range);
    data.insert(QStringLiteral("course_form"), course_form);
    data.insert(QStringLiteral("grade_names"), grade_names);
    data.insert(QStringLiteral("total_lesson_num"), total_lesson_num);
    data.insert(QStringLiteral("has_assistant_teacher"), has_assistant_teacher);

    QJsonObject result;
    result.insert(QStringLiteral("data"), data);
    ZLOG << result;
    return result;
}

// device_type is fixed to desktop. The other three values come from this record's own fields, not
// the base entity's.
QUrlQuery QLessonInfoEnt::ToLessonInfoQuery() const
{
    // An empty value still goes out as "key=": a null text would drop the "=".
    auto value = [](const QString &text) { return text.isNull() ? QStringLiteral("") : text; };
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("device_type"), QStringLiteral("desktop"));
    query.addQueryItem(QStringLiteral("lesson_id"), value(lesson_id));
    query.addQueryItem(QStringLiteral("student_course_id"), value(student_course_id));
    query.addQueryItem(QStringLiteral("student_lesson_token"), value(student_lesson_token));
    return query;
}

// These are the same three fields without device_type and without the null-to-empty step, so an
// unset field goes out as a bare key.
QUrlQuery QLessonInfoEnt::ToLessonQuery() const
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("lesson_id"), lesson_id);
    query.addQueryItem(QStringLiteral("student_course_id"), student_course_id);
    query.addQueryItem(QStringLiteral("student_lesson_token"), student_lesson_token);
    return query;
}

// course_type 2, 3 and 4 each have their own name; 0, 1 and any other value fall to the default
// name.
QString QLessonInfoEnt::getCourseTypeName() const
{
    switch (course_type) {
    case 2:
        return QStringLiteral("专题课");
    case 3:
        return QStringLiteral("公开课");
    case 4:
        return QStringLiteral("云课");
    default:
        return QStringLiteral("同步课");
    }
}

QVideoData QLessonInfoEnt::getVideoData() const
{
    return video_data;
}

} // namespace zorv
