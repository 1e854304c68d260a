#include "services/qsensorsmanger.h"

#include "context/servercontext.h"
#include "core/logging.h"
#include "core/redaction.h"
#include "platform/sensors/sensorssdk.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>

namespace zorv {

namespace {

const QString kServerUrlKey = QStringLiteral("sensorsSerevrUrl");
const QString kStagingFileName = QStringLiteral("SensorStagingFile");

sensors::PropertiesNode withoutSecrets(const sensors::PropertiesNode &properties)
{
    sensors::PropertiesNode out;
    const QJsonObject values = properties.toJson();
    for (auto it = values.begin(); it != values.end(); ++it) {
        const QString &key = it.key();
        const QJsonValue value = it.value();
        if (isSecretKey(key)) {
            ZLOG_AS("zorv::QSensorsManger::handleTrackData") << "secret property left out of the event: " << key;
            continue;
        }
        if (value.isString()) {
            out.setString(key, redactText(value.toString()));
        } else if (value.isArray()) {
            QStringList texts;
            for (const QJsonValue &item : value.toArray())
                texts << redactText(item.toString());
            out.setList(key, texts);
        } else if (value.isBool()) {
            out.setBool(key, value.toBool());
        } else if (value.isDouble()) {
            out.setNumber(key, value.toDouble());
        }
    }
    return out;
}

} // namespace

QSensorsManger *QSensorsManger::instance()
{
    static QSensorsManger *manager = nullptr;
    if (!manager) {
        manager = new QSensorsManger(ServerContext::instance());
        // The manager itself lives to the end of the process; its thread
        // must not outlive the application object.
        if (QCoreApplication *app = QCoreApplication::instance())
            connect(app, &QCoreApplication::aboutToQuit, app, [] { manager->stop(); });
    }
    return manager;
}

QSensorsManger::QSensorsManger(ServerContext *context)
    : m_context(context)
{
    m_thread.setObjectName(QStringLiteral("QSensorsManger"));
    qRegisterMetaType<QTrackData>("QTrackData");
    init();
    moveToThread(&m_thread);
    // The network object of the sends dies on the thread that made it.
    connect(
        &m_thread, &QThread::finished, this,
        [this] {
            if (m_sdk)
                m_sdk->releaseNetwork();
        },
        Qt::DirectConnection);
    m_thread.start(QThread::InheritPriority);
    connect(this, &QSensorsManger::SigTrackData, this, &QSensorsManger::handleTrackData, Qt::QueuedConnection);
}

QSensorsManger::~QSensorsManger()
{
    stop();
}

void QSensorsManger::init()
{
    m_initialized = false;
    const QString serverUrl = m_context->confValue(kServerUrlKey);
    if (serverUrl.isEmpty())
        return;

    m_sdk = std::make_unique<sensors::SensorsSdk>();
    const QString stagingFile = QDir(QCoreApplication::applicationDirPath()).filePath(kStagingFileName);
    m_initialized = m_sdk->init(stagingFile, serverUrl, m_context->getDistinctId());
    if (m_initialized)
        ZLOG << "神策SDK初始化成功。 -- " << int(m_initialized);
    else
        ZLOG << "神策SDK初始化失败。-- " << int(m_initialized) << " -- " << m_sdk->lastError();

    const QString loginId = m_context->m_loginStorage.user.user_id;
    if (!loginId.isEmpty() && m_initialized)
        m_sdk->login(loginId);
}

void QSensorsManger::track(const QTrackData &trackData)
{
    if (trackData.eventName.isEmpty())
        return;
    // After stop() nobody handles queued events: stage it here for the next start.
    if (m_thread.isFinished()) {
        trackOne(trackData);
        return;
    }
    emit SigTrackData(trackData);
}

void QSensorsManger::stop()
{
    if (!m_thread.isRunning())
        return;
    m_stopping = true;
    // Queued behind the events already on their way, so those are staged first;
    // a send still waiting in its local event loop ends with the quit.
    QMetaObject::invokeMethod(this, [] { QThread::currentThread()->quit(); }, Qt::QueuedConnection);
    m_thread.wait();
}

void QSensorsManger::handleTrackData(QTrackData trackData)
{
    m_pending.enqueue(trackData);
    // A send waits in a local event loop, which delivers the next queued event
    // into this slot again; that event waits its turn behind the current one.
    if (m_busy)
        return;
    m_busy = true;
    while (!m_pending.isEmpty())
        trackOne(m_pending.dequeue());
    m_busy = false;
}

void QSensorsManger::trackOne(const QTrackData &trackData)
{
    if (trackData.eventName.isEmpty() || !m_initialized) {
        ZLOG << "事件名称：" << trackData.eventName << " -- 神策SDK初始化结果：" << int(m_initialized);
        return;
    }
    m_sdk->track(trackData.eventName, withoutSecrets(trackData.properties));
    if (m_stopping) {
        ZLOG << "事件名称：" << trackData.eventName << " -- staged, sent after the next start";
        return;
    }
    if (m_sdk->flush())
        ZLOG << "神策埋点数据发送成功。 -- " << 1;
    else
        ZLOG << "神策埋点数据发送失败。-- " << 0 << " -- " << m_sdk->lastError();
}

} // namespace zorv
