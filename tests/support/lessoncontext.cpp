/*
 * Prepares process-wide state for lesson tests. startLessonContext starts a fresh log, sets up the
 * media backend, starts the school server and points the shared ServerContext at its
 * configuration, a token and an Effects folder; serveLessonMedia then generates media for the
 * server to serve. resetLessonContext restores playback settings between tests. The log helpers
 * read log.txt in the working folder from a byte offset, flushing first, so a test takes logSize
 * before acting and waits for a line after that offset.
 */
#include "lessoncontext.h"

#include "context/appresources.h"
#include "context/servercontext.h"
#include "core/logging.h"
#include "core/schoolhosts.h"
#include "platform/av/backendwarmup.h"
#include "schoolserver/schoollivelesson.h"
#include "schoolserver/schoolrecordedlesson.h"
#include "schoolserver/schoolserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

namespace kavolo::test {

bool startLessonContext(SchoolServer &server, const QString &token)
{
    // Removed before logging starts, so offsets from logSize count only this run's output.
    QFile::remove(QStringLiteral("log.txt"));
    zorv::initLogging();
    // The frames make their players outside the client's main: the same
    // process set-up as there, so that no player probes video sinks.
    QtAV::warmUpMediaBackend();
    // If the server cannot listen, this returns false before the shared context is touched.
    if (!server.listen())
        return false;
    zorv::ServerContext *context = zorv::ServerContext::instance();
    context->m_confJson = server.confJson();
    zorv::setSchoolHostsFromConfig(context->m_confJson);
    context->m_loginStorage.user.user_access_token = token;
    context->m_effectsDir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Effects"));
    // Success ends up resting on the Effects folder existing or being created.
    return QDir().mkpath(context->m_effectsDir);
}

bool serveLessonMedia(SchoolServer &server, int media, QString *error)
{
    const QString staticDir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("static"));
    // media is a bit mask, so RecordedMedia | LiveMedia makes both. The first failure returns with
    // error filled by the maker and the server's static folder left unset.
    if ((media & RecordedMedia) && !SchoolRecordedLesson(staticDir).makeMedia(error))
        return false;
    if ((media & LiveMedia) && !SchoolLiveLesson(staticDir).makeMedia(error))
        return false;
    server.setStaticDir(staticDir);
    return true;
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

QString clientStyleSheet()
{
    zorv::initAppResources();
    QFile file(QStringLiteral(":/config/config/layout.qss"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A missing or unreadable log yields an empty array.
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

// Each round rereads from start and then processes events for up to 50 ms, so the code under test
// keeps running and logging. Elapsed time is checked only after a failed read, so a line present
// at that read still counts.
bool waitForLog(qint64 start, const QByteArray &line, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!logSince(start).contains(line)) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

} // namespace kavolo::test
