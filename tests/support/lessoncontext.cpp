#include "lessoncontext.h"

#include "logging.h"
#include "schoolhosts.h"
#include "schoolserver.h"
#include "servercontext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kavolo::test {

bool startLessonContext(SchoolServer &server, const QString &token)
{
    QFile::remove(QStringLiteral("log.txt"));
    zorv::initLogging();
    if (!server.listen())
        return false;
    zorv::ServerContext *context = zorv::ServerContext::instance();
    context->m_confJson = server.confJson();
    zorv::setSchoolHostsFromConfig(context->m_confJson);
    context->m_loginStorage.user.user_access_token = token;
    context->m_effectsDir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Effects"));
    return QDir().mkpath(context->m_effectsDir);
}

void resetLessonContext()
{
    zorv::ServerContext *context = zorv::ServerContext::instance();
    context->m_playRecords.clear();
    context->m_playSpeed = 1.0;
    context->m_screenState = zorv::ScreenNormal;
    context->setRate(2);
    context->setSound(40);
}

QByteArray logSince(qint64 start)
{
    el::Loggers::flushAll();
    QFile log(QStringLiteral("log.txt"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    log.seek(start);
    return log.readAll();
}

qint64 logSize()
{
    el::Loggers::flushAll();
    return QFileInfo(QStringLiteral("log.txt")).size();
}

} // namespace kavolo::test
