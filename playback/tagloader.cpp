#include "playback/tagloader.h"

#include "core/logging.h"
#include "entity/importanttagsentity.h"
#include "include/proinclude/nettype.h"
#include "include/proinclude/qhttp.h"
#include "include/proinclude/qhttpclient.h"
#include "playback/replaylogic.h"

#include <QEventLoop>

namespace zorv {

namespace {
constexpr int kTagsPerPage = 200;
}

TagLoader::TagLoader(QHttpClient *client, ImportantTagsEntity *tags, const QString &token, const QString &url,
                     const QUrlQuery &lessonQuery, const QString &type, QObject *parent)
    : QThread(parent)
    , m_client(client)
    , m_tags(tags)
    , m_token(token)
    , m_url(url)
    , m_lessonQuery(lessonQuery)
    , m_type(type)
{
    // The request worker is started by its sender, on the GUI thread.
    if (m_client)
        m_client->http()->startThread();
}

TagLoader::~TagLoader()
{
    stop();
    wait();
}

void TagLoader::stop()
{
    requestInterruption();
    quit();
}

void TagLoader::run()
{
    if (!m_client || !m_tags)
        return;
    QUrlQuery query = m_lessonQuery;
    query.addQueryItem(QStringLiteral("type"), m_type);
    query.addQueryItem(QStringLiteral("per_page"), QString::number(kTagsPerPage));

    QEventLoop loop;
    // Queued into this thread: the frame's own handler, connected before on
    // the GUI thread, has stored the reply by the time the loop ends.
    connect(m_client, &QHttpClient::SigImportantTagsEvent, &loop, [&loop](QByteArray, int, int) { loop.quit(); },
            Qt::QueuedConnection);
    emit m_client->http()->SigGet(m_token, m_url, query, NetType::ImportantTagsEvent);
    // A quit() from the owner ends the wait as well, also one that came
    // before the loop began.
    if (!isInterruptionRequested())
        loop.exec();
    if (isInterruptionRequested())
        return;

    const auto tags = m_tags->getTagList();
    for (int i = 0; i < tags.size(); ++i) {
        // Pictures over http(s) only; the lesson's token only to the
        // school's own hosts.
        const QString &url = tags.at(i).video_img_url;
        if (!ReplayLogic::isPictureUrl(url))
            continue;
        emit m_client->http()->SigGet(m_token, url, ReplayLogic::pictureQuery(url, m_lessonQuery, i),
                                      NetType::ImportantImageEvent);
    }
}

} // namespace zorv
