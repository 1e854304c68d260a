/*
 * Reads the out-of-room message: an empty object only clears has_data, otherwise readTextFields
 * copies the five keys listed in kOutSideFields into their members.
 */
#include "entity/qoutsidedata.h"

#include "entity/entityfields.h"

namespace zorv {

namespace {

const TextField<QOutSideData> kOutSideFields[] = {
    {"teacher_user_id", &QOutSideData::teacher_user_id},
    {"teacher_type", &QOutSideData::teacher_type},
    {"teacher_name", &QOutSideData::teacher_name},
    {"message", &QOutSideData::message},
    {"current_time", &QOutSideData::current_time},
};

} // namespace

void QOutSideData::AnalyzeJosnToEntity(const QJsonObject &object)
{
    has_data = !object.isEmpty();
    // An empty object leaves the text fields as the previous message set them.
    if (!has_data)
        return;
    readTextFields(*this, object, kOutSideFields);
}

} // namespace zorv
