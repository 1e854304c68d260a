// Placeholder of the demo school's live side until it is built: no script,
// no routes, and no page message, so the course page shows the live lessons
// as not available yet.
#include "schoolserver/demolive.h"

namespace kavolo::test {

bool DemoLive::loadScript(const QString &, QString *)
{
    return true;
}

void DemoLive::install(SchoolServer &, const QVector<DemoLiveLesson> &)
{
}

QJsonObject DemoLive::pageMessage(const DemoLiveLesson &)
{
    return {};
}

} // namespace kavolo::test
