#include "clientroad.h"

#include "schoolserver/schoolconf.h"
#include "schoolserver/schoolcoursepages.h"
#include "schoolserver/schoollivelesson.h"
#include "schoolserver/schoollogin.h"
#include "schoolserver/schoolrecordedlesson.h"
#include "schoolserver/schoolreplaylesson.h"

#include <QJsonDocument>
#include <QtGlobal>

namespace kavolo::test {

ClientRoad::ClientRoad(int runTimeoutMs)
    : m_runTimeoutMs(runTimeoutMs)
{
}

ClientRoad::~ClientRoad()
{
    endClient(client);
}

bool ClientRoad::prepare(const QString &token)
{
    if (!media.isValid() || !runtime.isValid() || !folder.isValid() || !server.listen())
        return false;
    for (const SchoolRoute &route : SchoolConf::defaultRoutes())
        server.setRoute(route);
    for (const SchoolRoute &route : SchoolLogin::routes(token))
        server.setRoute(route);
    for (const SchoolRoute &route : SchoolCoursePages::routes())
        server.setRoute(route);
    return server.writeConf(folder.filePath(QStringLiteral("conf.json")));
}

bool ClientRoad::serveLiveLesson(const QString &forumPage)
{
    QString error;
    if (!SchoolLiveLesson(media.path()).makeMedia(&error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    server.setStaticDir(media.path());
    server.setRoute(SchoolLiveLesson::lessonInfo(server.baseUrl(), SchoolLiveLesson::Options()));
    server.setRoute(SchoolRecordedLesson::effects(server.baseUrl()));
    server.setRoute(SchoolReplayLesson::forumPage(forumPage));
    server.setRoute(SchoolRoute::json(QStringLiteral("/sa"), QJsonObject{{QStringLiteral("code"), 0}}));
    return folder.writeSettings({{QStringLiteral("config/player"), QStringLiteral("1")}});
}

bool ClientRoad::serveRecordedLesson()
{
    QString error;
    if (!SchoolRecordedLesson(media.path()).makeMedia(&error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    server.setStaticDir(media.path());
    server.setRoute(SchoolRecordedLesson::effects(server.baseUrl()));
    server.setRoute(SchoolRecordedLesson::lessonListPage());
    return true;
}

bool ClientRoad::start(const QJsonArray &steps, const QProcessEnvironment &extra)
{
    m_environment = probedClientEnvironment(runtime.path(), folder.probeFile(), steps);
    m_environment.insert(extra);
    return startClient(client, folder, m_environment);
}

int ClientRoad::stepsDone() const
{
    return folder.probeEvents(QStringLiteral("step")).size();
}

bool ClientRoad::stepDone(int index) const
{
    const bool done = server.waitFor([&] { return stepsDone() > index; }, m_runTimeoutMs);
    for (const QJsonObject &step : folder.probeEvents(QStringLiteral("step"))) {
        const int at = step.value(QStringLiteral("index")).toInt();
        if (!step.value(QStringLiteral("ok")).toBool() && !m_toldFailed.contains(at)) {
            m_toldFailed.insert(at);
            qWarning("step failed: %s", QJsonDocument(step).toJson(QJsonDocument::Compact).constData());
        }
    }
    return done;
}

bool ClientRoad::stepOk(int index) const
{
    return stepDone(index) && stepEvent(index).value(QStringLiteral("ok")).toBool();
}

QJsonObject ClientRoad::stepEvent(int index) const
{
    return folder.probeEvents(QStringLiteral("step")).value(index);
}

QString ClientRoad::failedStep() const
{
    return kavolo::test::failedStep(folder);
}

bool ClientRoad::allStepsOk(const QJsonArray &steps, QString *failed) const
{
    const bool ran = stepDone(steps.size() - 1);
    *failed = failedStep();
    if (!failed->isEmpty())
        return false;
    if (!ran)
        *failed = QStringLiteral("only %1 of %2 steps ran").arg(stepsDone()).arg(steps.size());
    return ran;
}

void ClientRoad::sendToCoursePage(const QString &command)
{
    server.queuePageMessages(SchoolCoursePages::kCoursePage, {command});
}

} // namespace kavolo::test
