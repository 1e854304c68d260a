#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class QNetworkAccessManager;

// Our own analytics layer: the calls the client makes to record events and
// send them. Events are kept in a staging store that is mirrored, whole and
// atomically, into the staging file, so nothing is lost while the analytics
// server cannot be reached or the client ends; a flush sends the staged
// records in the order they were tracked, as a JSON array per POST.
namespace zorv::sensors {

// The properties of one event: keys mapped to text, number, boolean or
// list-of-text values. A later value under the same key replaces the earlier.
class PropertiesNode
{
public:
    void setString(const QString &key, const QString &value);
    void setNumber(const QString &key, double value);
    void setNumber(const QString &key, qint64 value);
    void setNumber(const QString &key, int value);
    void setBool(const QString &key, bool value);
    void setList(const QString &key, const QStringList &values);
    void remove(const QString &key);

    bool isEmpty() const { return m_values.isEmpty(); }
    QJsonObject toJson() const { return m_values; }

private:
    QJsonObject m_values;
};

// One staging store and one server. Not thread-safe: init and login run
// before the sending thread starts; track, flush and releaseNetwork then run
// on that one thread.
class SensorsSdk
{
public:
    static constexpr int kMaxDistinctIdBytes = 255;
    static constexpr int kRecordsPerRequest = 50;
    // Oldest records give way when a very long outage would make the staging
    // file grow without end.
    static constexpr int kMaxStagedRecords = 10000;
    static constexpr int kDefaultRequestTimeoutMs = 15000;

    SensorsSdk();
    ~SensorsSdk();
    SensorsSdk(const SensorsSdk &) = delete;
    SensorsSdk &operator=(const SensorsSdk &) = delete;

    // Refuses an empty or over-long distinct id, a server URL that is not
    // http(s) with a host, and an empty staging path. Records that an earlier
    // run left in the staging file are taken into the store.
    bool init(const QString &stagingFile, const QString &serverUrl, const QString &distinctId);
    bool isInitialized() const { return m_initialized; }

    // Later events carry the login id.
    void login(const QString &loginId);

    // Stages one event with the preset properties; false when not initialised
    // or the event name is empty.
    bool track(const QString &event, const PropertiesNode &properties);

    // Sends staged records until none remain or a send fails; blocks the
    // calling thread (waiting in a local event loop) for each request. False
    // after a failed send: the unsent records stay staged.
    bool flush();

    int stagedCount() const { return m_staged.size(); }
    // Why the last init, staging write or send failed; never holds record data.
    QString lastError() const { return m_lastError; }

    void setRequestTimeoutMs(int ms);

    // Drops the network access object; call on the sending thread before it ends.
    void releaseNetwork();

private:
    void loadStagingFile();
    bool writeStagingFile();
    bool sendBatch(const QJsonArray &records);

    bool m_initialized = false;
    QString m_stagingFile;
    QString m_serverUrl;
    QString m_distinctId;
    QString m_loginId;
    QVector<QJsonObject> m_staged;
    QString m_lastError;
    int m_requestTimeoutMs = kDefaultRequestTimeoutMs;
    // Made by the first send on the sending thread.
    std::unique_ptr<QNetworkAccessManager> m_network;
};

} // namespace zorv::sensors
