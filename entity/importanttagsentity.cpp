/*
 * Reads the key-moment tags reply into ImportantTagsEntity. Pagination and tags are read only when
 * the status is the JSON number 200. Numbers inside the reply are taken only from decimal text.
 * The tag list is written and read under the record's mutex.
 */
#include "entity/importanttagsentity.h"

#include "core/logging.h"
#include "entity/qbaseentity.h"

#include <QMutexLocker>

namespace zorv {

namespace {

// The tags reply carries its numbers as decimal text; a JSON number is not taken.
int intFromText(const QJsonValue &value)
{
    // "90" gives 90, while the number 90, "1.5" or "abc" give 0.
    if (!value.isString())
        return 0;
    bool ok = false;
    const int n = value.toString().toInt(&ok, 10);
    return ok ? n : 0;
}

} // namespace

// The mutex cannot be copied, so the copy gets a fresh mutex and fills its members through the
// assignment.
ImportantTagsEntity::ImportantTagsEntity(const ImportantTagsEntity &other)
{
    *this = other;
}

ImportantTagsEntity &ImportantTagsEntity::operator=(const ImportantTagsEntity &other)
{
    if (this == &other)
        return *this;
    // The source list is taken under the source's lock before this record's lock is taken, so the
    // two locks are never held together.
    const QVector<ImportantTagItem> tags = other.getTagList();
    total = other.total;
    count = other.count;
    per_page = other.per_page;
    current_page = other.current_page;
    total_pages = other.total_pages;
    last_page = other.last_page;
    QMutexLocker locker(&m_mutex);
    m_tags = tags;
    return *this;
}

void ImportantTagsEntity::AnalyzeJosnToEntity(const QJsonObject &reply)
{
    QMutexLocker locker(&m_mutex);
    // The list is cleared for every reply, so any status but 200 leaves it empty. The pagination
    // keeps its previous values in that case.
    m_tags.clear();

    // Unlike other replies, only a JSON number counts as this reply's status.
    const QJsonValue statusValue = reply.value(QStringLiteral("status_code"));
    // A status sent as the string "200" gives 0, and then nothing is read.
    const int status = statusValue.isDouble() ? statusValue.toInt(0) : 0;
    const QString message = jsonValueToString(reply.value(QStringLiteral("message")));

    if (status == 200) {
        const QJsonObject data = jsonValueToObject(reply.value(QStringLiteral("data")));
        const QJsonObject meta = jsonValueToObject(data.value(QStringLiteral("meta")));
        const QJsonObject pagination = jsonValueToObject(meta.value(QStringLiteral("pagination")));
        count = intFromText(pagination.value(QStringLiteral("count")));
        total = intFromText(pagination.value(QStringLiteral("total")));
        per_page = intFromText(pagination.value(QStringLiteral("per_page")));
        current_page = intFromText(pagination.value(QStringLiteral("current_page")));
        total_pages = intFromText(pagination.value(QStringLiteral("total_pages")));
        last_page = intFromText(pagination.value(QStringLiteral("last_page")));

        const QJsonArray tags = jsonValueToArray(data.value(QStringLiteral("data")));
        m_tags.reserve(tags.size());
        for (const QJsonValue &element : tags) {
            const QJsonObject tag = jsonValueToObject(element);
            ImportantTagItem item;
            item.video_img_url = jsonValueToString(tag.value(QStringLiteral("video_img_url")));
            item.video_duration = intFromText(tag.value(QStringLiteral("video_duration")));
            item.content = jsonValueToString(tag.value(QStringLiteral("content")));
            m_tags.append(item);
        }
    } else if (status == 400) {
        // Statuses other than 200 and 400 are dropped without a log line.
        ZLOG << "status code:" << 400 << "error message:" << message;
    }
}

QVector<ImportantTagItem> ImportantTagsEntity::getTagList() const
{
    QMutexLocker locker(&m_mutex);
    return m_tags;
}

} // namespace zorv
