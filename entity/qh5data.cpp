/*
 * Reads an H5 courseware message into text fields plus a numeric id, and writes the same keys back
 * with the same key table.
 */
#include "entity/qh5data.h"

#include "core/logging.h"
#include "entity/entityfields.h"

namespace zorv {

namespace {

const TextField<QH5Data> kH5Fields[] = {
    {"h5_publish_id", &QH5Data::h5_publish_id},
    {"mode_url", &QH5Data::mode_url},
    {"teacher_user_id", &QH5Data::teacher_user_id},
    {"teacher_type", &QH5Data::teacher_type},
    {"msg_current_timestamp", &QH5Data::msg_current_timestamp},
};

} // namespace

void QH5Data::AnalyzeJosnToEntity(const QJsonObject &data)
{
    json = data;
    if (data.isEmpty())
        return;
    ZLOG << data;
    readTextFields(*this, data, kH5Fields);
    // Numeric text is read as well, so "12" gives 12, the same as 12.
    id = jsonValueToInt(data.value(QStringLiteral("id")));
}

QJsonObject QH5Data::ToJson() const
{
    QJsonObject object;
    writeTextFields(*this, object, kH5Fields);
    // id goes back out as a JSON number, even when it came in as text.
    object.insert(QStringLiteral("id"), id);
    ZLOG << object;
    return object;
}

} // namespace zorv
