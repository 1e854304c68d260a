/*
 * Keeps analytics events in an in-memory store (m_staged) that is mirrored, whole, into the
 * staging file after every change. init checks its settings and loads records left from an earlier
 * run. track wraps an event and its properties into a record, appends it and rewrites the file.
 * flush sends the oldest records in batches, and removes each batch from the store and the file
 * only once the server has accepted it. sendBatch blocks in a local event loop until the reply
 * finishes.
 */
#include "platform/sensors/sensorssdk.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSysInfo>
#include <QUrl>

namespace zorv::sensors {

void PropertiesNode::setString(const QString &key, const QString &value)
{
    m_values.insert(key, value);
}

void PropertiesNode::setNumber(const QString &key, double value)
{
    m_values.insert(key, value);
}

void PropertiesNode::setNumber(const QString &key, qint64 value)
{
    m_values.insert(key, value);
}

void PropertiesNode::setNumber(const QString &key, int value)
{
    m_values.insert(key, value);
}

void PropertiesNode::setBool(const QString &key, bool value)
{
    m_values.insert(key, value);
}

void PropertiesNode::setList(const QString &key, const QStringList &values)
{
    m_values.insert(key, QJsonArray::fromStringList(values));
}

void PropertiesNode::remove(const QString &key)
{
    m_values.remove(key);
}

SensorsSdk::SensorsSdk() = default;

SensorsSdk::~SensorsSdk() = default;

bool SensorsSdk::init(const QString &stagingFile, const QString &serverUrl, const QString &distinctId)
{
    // Cleared first, so a failed re-init leaves track and flush refusing work even after an
    // earlier successful init.
    m_initialized = false;
    const QByteArray idBytes = distinctId.toUtf8();
    // The limit counts UTF-8 bytes, not characters: 100 characters of three bytes each make 300
    // bytes and are refused.
    if (idBytes.isEmpty() || idBytes.size() > kMaxDistinctIdBytes) {
        m_lastError = QStringLiteral("distinct id is empty or longer than %1 bytes").arg(kMaxDistinctIdBytes);
        return false;
    }
    const QUrl url(serverUrl, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        m_lastError = QStringLiteral("server URL is not an http(s) address");
        return false;
    }
    if (stagingFile.isEmpty()) {
        m_lastError = QStringLiteral("no staging file");
        return false;
    }
    m_stagingFile = stagingFile;
    m_serverUrl = serverUrl;
    m_distinctId = distinctId;
    // Emptied before loading, so a second init does not stage the file's records twice.
    m_staged.clear();
    loadStagingFile();
    m_initialized = true;
    return true;
}

void SensorsSdk::login(const QString &loginId)
{
    m_loginId = loginId;
}

bool SensorsSdk::track(const QString &event, const PropertiesNode &properties)
{
    if (!m_initialized || event.isEmpty())
        return false;

    // Preset properties go in first; the loop below inserts the caller's after them, so a caller
    // key such as "$os" replaces the preset value.
    QJsonObject all{
        {QStringLiteral("$lib"), QStringLiteral("kavolo")},
        {QStringLiteral("$lib_version"), QStringLiteral(KAVOLO_VERSION)},
        {QStringLiteral("$os"), QSysInfo::productType()},
        {QStringLiteral("$os_version"), QSysInfo::productVersion()},
    };
    const QJsonObject own = properties.toJson();
    for (auto it = own.begin(); it != own.end(); ++it)
        all.insert(it.key(), it.value());

    // Masking to the low 52 bits keeps _track_id below 2^52, which a JSON number (a double) holds
    // exactly, so the id survives writing and reading unchanged.
    QJsonObject record{
        {QStringLiteral("type"), QStringLiteral("track")},
        {QStringLiteral("event"), event},
        {QStringLiteral("time"), QDateTime::currentMSecsSinceEpoch()},
        // Lets the server drop a batch that arrived although its reply was lost.
        {QStringLiteral("_track_id"), qint64(QRandomGenerator::global()->generate64() & ((Q_UINT64_C(1) << 52) - 1))},
        {QStringLiteral("distinct_id"), m_loginId.isEmpty() ? m_distinctId : m_loginId},
        {QStringLiteral("anonymous_id"), m_distinctId},
        {QStringLiteral("properties"), all},
    };
    if (!m_loginId.isEmpty())
        record.insert(QStringLiteral("login_id"), m_loginId);

    m_staged.append(record);
    // At the cap, one new record makes 10001, and the front (oldest) one is dropped.
    if (m_staged.size() > kMaxStagedRecords)
        m_staged.remove(0, m_staged.size() - kMaxStagedRecords);
    // A staging file that cannot be written loses the record only if the
    // client ends before the next successful flush.
    writeStagingFile();
    return true;
}

bool SensorsSdk::flush()
{
    if (!m_initialized) {
        m_lastError = QStringLiteral("not initialised");
        return false;
    }
    while (!m_staged.isEmpty()) {
        // For example, 120 staged records go out as batches of 50, 50 and 20.
        const int count = qMin(int(m_staged.size()), int(kRecordsPerRequest));
        QJsonArray batch;
        for (int i = 0; i < count; ++i)
            batch.append(m_staged.at(i));
        // On failure the batch is still at the front, so the next flush sends it first. Batches
        // accepted before it are already gone from the store and the file.
        if (!sendBatch(batch))
            return false;
        m_staged.remove(0, count);
        // Written after each batch: if the client ends between the send and this write, that batch
        // is sent again on the next run.
        writeStagingFile();
    }
    return true;
}

void SensorsSdk::setRequestTimeoutMs(int ms)
{
    // Zero or a negative value restores the default of 15000 ms.
    m_requestTimeoutMs = ms > 0 ? ms : kDefaultRequestTimeoutMs;
}

void SensorsSdk::releaseNetwork()
{
    // The next sendBatch creates a new manager on whichever thread calls it.
    m_network.reset();
}

void SensorsSdk::loadStagingFile()
{
    QFile file(m_stagingFile);
    // A missing file, as on a first run, just leaves the store empty.
    if (!file.open(QIODevice::ReadOnly))
        return;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty())
            continue;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        // A damaged line costs that one record, not the rest of the store.
        if (error.error == QJsonParseError::NoError && doc.isObject())
            m_staged.append(doc.object());
    }
    // The cap also applies to loaded records, and the newest ones are kept.
    if (m_staged.size() > kMaxStagedRecords)
        m_staged.remove(0, m_staged.size() - kMaxStagedRecords);
}

bool SensorsSdk::writeStagingFile()
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so an
    // interrupted write leaves the previous file intact.
    QSaveFile file(m_stagingFile);
    if (!file.open(QIODevice::WriteOnly)) {
        m_lastError = QStringLiteral("staging file cannot be written: ") + file.errorString();
        return false;
    }
    // One compact object per line: compact JSON holds no newlines, which lets loadStagingFile read
    // records line by line.
    for (const QJsonObject &record : qAsConst(m_staged)) {
        file.write(QJsonDocument(record).toJson(QJsonDocument::Compact));
        file.write("\n");
    }
    if (!file.commit()) {
        m_lastError = QStringLiteral("staging file cannot be written: ") + file.errorString();
        return false;
    }
    return true;
}

bool SensorsSdk::sendBatch(const QJsonArray &records)
{
    if (!m_network)
        m_network = std::make_unique<QNetworkAccessManager>();

    QNetworkRequest request{QUrl(m_serverUrl)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // Redirects are not followed, so a 3xx reply falls outside 200-299 and the send counts as
    // failed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(m_requestTimeoutMs);
    QNetworkReply *reply = m_network->post(request, QJsonDocument(records).toJson(QJsonDocument::Compact));

    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Without this check, a reply that had already finished would leave exec waiting for a signal
    // that has already fired.
    if (!reply->isFinished())
        loop.exec();
    // The loop also returns when the thread is told to quit: the send counts as failed.
    if (!reply->isFinished())
        reply->abort();

    // The status is 0 when no HTTP response arrived; the network-error branch below reports that
    // case first.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    bool ok = false;
    if (reply->error() != QNetworkReply::NoError)
        m_lastError = QStringLiteral("send failed: ") + reply->errorString();
    else if (status < 200 || status >= 300)
        m_lastError = QStringLiteral("send failed: HTTP status %1").arg(status);
    else
        ok = true;
    delete reply;
    return ok;
}

} // namespace zorv::sensors
