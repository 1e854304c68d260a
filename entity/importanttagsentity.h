#pragma once

#include <QJsonObject>
#include <QMutex>
#include <QString>
#include <QVector>

namespace zorv {

// One key moment of a replay: a picture, its position and its text.
struct ImportantTagItem
{
    QString video_img_url;
    int video_duration = 0; // seconds into the video
    QString content;
};

// The key-moment tags of a replay with the reply's pagination.
//
// A replay frame keeps one instance for its lifetime: the GUI thread reads
// replies into it while the frame's tag loader thread takes the list, so the
// list is guarded by the record's own lock. The pagination is written only by
// the reader and read by nobody else.
class ImportantTagsEntity
{
public:
    int total = 0;
    int count = 0;
    int per_page = 0;
    int current_page = 0;
    int total_pages = 0;
    int last_page = 0;

    ImportantTagsEntity() = default;
    ImportantTagsEntity(const ImportantTagsEntity &other);
    ImportantTagsEntity &operator=(const ImportantTagsEntity &other);

    // The whole reply; the tags are read only with status 200.
    void AnalyzeJosnToEntity(const QJsonObject &reply);

    QVector<ImportantTagItem> getTagList() const;

private:
    mutable QMutex m_mutex;
    QVector<ImportantTagItem> m_tags;
};

} // namespace zorv
