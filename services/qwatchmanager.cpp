/*
 * Posts a viewing-behaviour log to the server for classroom events of the current lesson. Each
 * event slot calls postEvent with its type number and description. postEvent fills the shared
 * m_watchLog from the context's lesson, and InitPostWatchLog encodes it and sends it through the
 * HTTP client, whose SigWatchLog reply is only logged. Nothing is sent while the context holds no
 * lesson.
 */
#include "services/qwatchmanager.h"

#include "context/servercontext.h"
#include "core/logging.h"
#include "entity/qlessoninfoent.h"
#include "include/proinclude/nettype.h"
#include "include/proinclude/qhttp.h"
#include "include/proinclude/qhttpclient.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QSysInfo>
#include <QUrlQuery>

namespace zorv {

QWatchManager::QWatchManager(QHttpClient *client, QObject *parent)
    : QObject(parent)
    , m_sysVersion(QSysInfo::prettyProductName())
{
    if (!client) {
        // When no client is passed in, one is made and owned here; a passed client is borrowed,
        // not owned.
        m_ownClient = std::make_unique<QHttpClient>();
        client = m_ownClient.get();
    }
    m_client = client;
    connect(m_client, &QHttpClient::SigWatchLog, this, &QWatchManager::handleWatchLog);
}

QWatchManager::~QWatchManager() = default;

void QWatchManager::postEvent(int type, const QString &description)
{
    const QLessonInfoEnt *lesson = ServerContext::instance()->m_lessonInfo;
    if (!lesson)
        return;
    // The record is a member reused for every event and read back by InitPostWatchLog, so each
    // field is rewritten here before every send.
    m_watchLog.type = type;
    m_watchLog.description = description;
    // Not numeric gives 0, as toInt does.
    m_watchLog.course_id = lesson->course_id.toInt(nullptr, 10);
    m_watchLog.lesson_id = lesson->lesson_id.toInt(nullptr, 10);
    m_watchLog.learn_type = lesson->course_mode;
    InitPostWatchLog();
}

void QWatchManager::InitPostWatchLog()
{
    const ServerContext *context = ServerContext::instance();
    const QLessonInfoEnt *lesson = context->m_lessonInfo;
    if (!lesson)
        return;

    // Compact JSON, for example {"type":"vote","course_id":12,...}, is sent as the content field.
    const QByteArray content = QJsonDocument(m_watchLog.ToJson()).toJson(QJsonDocument::Compact);
    const QString contentText = QString::fromUtf8(content);

    QUrlQuery query;
    query.addQueryItem(QStringLiteral("log_token"), lesson->log_token);
    query.addQueryItem(QStringLiteral("system_version"), m_sysVersion);
    query.addQueryItem(QStringLiteral("system_datetime"),
                       QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    query.addQueryItem(QStringLiteral("content"), contentText);
    query.addQueryItem(QStringLiteral("remark"), QStringLiteral("观看日志提交"));
    // The form body is the encoded query string followed by CRLF.
    const QString body = query.toString() + QStringLiteral("\r\n");

    ZLOG << "观看日志提交:  STRING:" << contentText << " ---- QBYTEARRAY:" << content << " -- SysVersion:" << m_sysVersion;
    // Sent with the context's token to the lesson's log_address. The reply arrives later through
    // SigWatchLog into handleWatchLog.
    m_client->http()->PostWatchLog(context->token(), lesson->log_address, body, WatchLog);
}

void QWatchManager::handleLiveStart()
{
    postEvent(5, QStringLiteral("直播开始"));
}

void QWatchManager::handleRedPacket()
{
    postEvent(0, QStringLiteral("收到红包消息"));
}

void QWatchManager::handleRedPacketRes() {}

void QWatchManager::handleTest()
{
    postEvent(2, QStringLiteral("收到课堂测试消息"));
}

void QWatchManager::hanldeAnswerSheet()
{
    postEvent(1, QStringLiteral("收到答题卡消息"));
}

void QWatchManager::handleAnswerSheetRes() {}

void QWatchManager::handleInviteStudentSpeak()
{
    postEvent(4, QStringLiteral("收到上提问席消息"));
}

void QWatchManager::handleUnInviteStudentSpeak() {}

void QWatchManager::handleVideo10sHold()
{
    postEvent(3, QStringLiteral("卡顿10秒"));
}

void QWatchManager::handleAddVote()
{
    postEvent(6, QStringLiteral("投票"));
}

void QWatchManager::handleWatchLog(QByteArray byNetRes, int iErr)
{
    ZLOG << byNetRes << " -- " << iErr;
}

} // namespace zorv
