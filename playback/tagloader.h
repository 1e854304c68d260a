#pragma once

#include <QString>
#include <QThread>
#include <QUrlQuery>

namespace zorv {

class ImportantTagsEntity;
class QHttpClient;

// One load of a replay's key-moment tags: asks for the first page of the tags
// of one teacher video, waits until the frame has stored the reply (the
// frame's handler of the client's SigImportantTagsEvent runs on the GUI thread
// during the emission), then asks for each tag's picture and ends.
//
// Everything the run needs is captured at construction, on the GUI thread;
// the worker only emits into the client's request worker and reads the tag
// record through its own lock. quit() (or requestInterruption()) ends a wait
// that no reply ends; the owner then waits for the thread before it deletes
// the client or the record.
class TagLoader : public QThread
{
    Q_OBJECT
public:
    TagLoader(QHttpClient *client, ImportantTagsEntity *tags, const QString &token, const QString &url,
              const QUrlQuery &lessonQuery, const QString &type, QObject *parent = nullptr);
    ~TagLoader() override;

    // Asks the worker to stop: ends its wait and skips the picture requests.
    void stop();

protected:
    void run() override;

private:
    // GUI thread owns these; the worker reads them only.
    QHttpClient *m_client = nullptr;
    ImportantTagsEntity *m_tags = nullptr;
    QString m_token;
    QString m_url;
    QUrlQuery m_lessonQuery;
    QString m_type;
};

} // namespace zorv
