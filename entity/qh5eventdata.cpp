/*
 * Reads an H5 courseware event in three layers: the event, its one courseware item under
 * `courseware_list`, and that item's mode under `courseware_mode`. Each layer is filled from key
 * tables that also write it back, so ToJson mirrors the reading key for key. Whole-reply readers
 * take the head first and then the `data` object. Every copy sent to the log has the signing
 * secret masked.
 */
#include "entity/qh5eventdata.h"

#include "core/logging.h"
#include "entity/entityfields.h"

namespace zorv {

namespace {

const TextField<QH5CoursewareMode> kModeFields[] = {
    {"id", &QH5CoursewareMode::id},
    {"mode_type", &QH5CoursewareMode::mode_type},
    {"mode_url", &QH5CoursewareMode::mode_url},
};

// Keys read before the nested mode object; the tail table is read after it.
const TextField<QH5CoursewareList> kItemHeadFields[] = {
    {"courseware_guid", &QH5CoursewareList::courseware_guid},
    {"courseware_json", &QH5CoursewareList::courseware_json},
};

const TextField<QH5CoursewareList> kItemTailFields[] = {
    {"courseware_mode_id", &QH5CoursewareList::courseware_mode_id},
    {"courseware_name", &QH5CoursewareList::courseware_name},
    {"created_at", &QH5CoursewareList::created_at},
    {"deleted_at", &QH5CoursewareList::deleted_at},
    {"id", &QH5CoursewareList::id},
    {"max_score", &QH5CoursewareList::max_score},
    {"plan_time", &QH5CoursewareList::plan_time},
    {"updated_at", &QH5CoursewareList::updated_at},
};

const TextField<QH5EventData> kEventHeadFields[] = {
    {"course_id", &QH5EventData::course_id},
    {"courseware_guid", &QH5EventData::courseware_guid},
};

const TextField<QH5EventData> kEventTailFields[] = {
    {"created_at", &QH5EventData::created_at},
    {"deleted_at", &QH5EventData::deleted_at},
    {"h5_publish_id", &QH5EventData::h5_publish_id},
    {"id", &QH5EventData::id},
    {"lesson_id", &QH5EventData::lesson_id},
    {"mode_url", &QH5EventData::mode_url},
    {"sign_secret", &QH5EventData::sign_secret},
    {"updated_at", &QH5EventData::updated_at},
};

// The courseware's signing secret is kept for the page but never written to
// the log; the logging layer's own list does not know this key.
QJsonObject withoutSignSecret(QJsonObject reply)
{
    const QString dataKey = QStringLiteral("data");
    const QString secretKey = QStringLiteral("sign_secret");
    // The reply is a copy, so the stored json keeps the real secret. Only a key that is present
    // gets masked, e.g. {"data":{"sign_secret":"s"}} logs as {"data":{"sign_secret":"***"}}.
    if (reply.contains(secretKey))
        reply.insert(secretKey, QStringLiteral("***"));
    QJsonValue data = reply.value(dataKey);
    if (data.isObject()) {
        QJsonObject inner = data.toObject();
        if (inner.contains(secretKey)) {
            inner.insert(secretKey, QStringLiteral("***"));
            // The inner object is a copy too, so it must be put back for the mask to show.
            reply.insert(dataKey, inner);
        }
    }
    return reply;
}

} // namespace

void QH5CoursewareMode::AnalyzeJosnToEntity(const QJsonObject &object)
{
    has_data = false;
    json = object;
    if (object.isEmpty())
        return;
    ZLOG << object;
    // Any non-empty object sets has_data, even one that holds none of the known keys.
    has_data = true;
    readTextFields(*this, object, kModeFields);
}

void QH5CoursewareList::AnalyzeJosnToEntity(const QJsonObject &object)
{
    has_data = false;
    json = object;
    if (object.isEmpty())
        return;
    ZLOG << object;
    has_data = true;
    readTextFields(*this, object, kItemHeadFields);
    const QJsonObject mode = jsonValueToObject(object.value(QStringLiteral("courseware_mode")));
    // A missing mode object leaves the earlier mode record untouched.
    if (!mode.isEmpty())
        courseware_mode.AnalyzeJosnToEntity(mode);
    readTextFields(*this, object, kItemTailFields);
}

QJsonObject QH5CoursewareList::ToJson() const
{
    QJsonObject object;
    writeTextFields(*this, object, kItemHeadFields);
    QJsonObject mode;
    // The mode is always written, as an object of its three texts, even if it was never read.
    writeTextFields(courseware_mode, mode, kModeFields);
    object.insert(QStringLiteral("courseware_mode"), mode);
    writeTextFields(*this, object, kItemTailFields);
    ZLOG << object;
    return object;
}

void QH5EventData::AnalyzeJosnToEntity(const QJsonObject &reply)
{
    has_data = false;
    json = reply;
    if (reply.isEmpty())
        return;
    AnalyzeResponseHead(reply);
    ZLOG << withoutSignSecret(reply);

    const QJsonObject data = jsonValueToObject(reply.value(QStringLiteral("data")));
    // A missing `data` object leaves has_data false and the fields as they were.
    if (!data.isEmpty())
        AnalyzeData(data);
}

void QH5EventData::AnalyzeJosnToEntity(const QString &text)
{
    has_data = false;
    if (text.isEmpty())
        return;
    // Unlike the effect event's text reading, this one turns the text into bytes as UTF-8.
    AnalyzeJosnToEntity(jsonObjectFromBytes(textToBytes(text, TextEncoding::Utf8)));
}

void QH5EventData::AnalyzeData(const QJsonObject &data)
{
    // AnalyzeData can be called on its own with a room message's data, so it resets has_data
    // itself.
    has_data = false;
    if (data.isEmpty())
        return;
    has_data = true;
    readTextFields(*this, data, kEventHeadFields);
    // A missing item gives an empty object, which AnalyzeCoursewareList logs and then ignores.
    AnalyzeCoursewareList(jsonValueToObject(data.value(QStringLiteral("courseware_list"))));
    readTextFields(*this, data, kEventTailFields);
}

void QH5EventData::AnalyzeCoursewareList(const QJsonObject &object)
{
    ZLOG << object;
    if (!object.isEmpty())
        courseware_list.AnalyzeJosnToEntity(object);
}

QJsonObject QH5EventData::ToJson() const
{
    QJsonObject object;
    writeTextFields(*this, object, kEventHeadFields);
    // The item is always written, even when none was read.
    object.insert(QStringLiteral("courseware_list"), courseware_list.ToJson());
    writeTextFields(*this, object, kEventTailFields);
    ZLOG << withoutSignSecret(object);
    return object;
}

} // namespace zorv
