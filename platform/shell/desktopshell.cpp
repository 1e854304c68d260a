#include "platform/shell/desktopshell.h"

#include <QMutex>
#include <QMutexLocker>

namespace zorv::platform::shell {

namespace {

QMutex &callsMutex()
{
    static QMutex mutex;
    return mutex;
}

QStringList &calls()
{
    static QStringList list;
    return list;
}

void record(const char *name)
{
    QMutexLocker lock(&callsMutex());
    calls().append(QString::fromLatin1(name));
}

} // namespace

void showTaskBar() { record("showTaskBar"); }
void hideTaskBar() { record("hideTaskBar"); }

quintptr findTrayToolbar()
{
    record("findTrayToolbar");
    return 0;
}

quintptr findTrayOverflowToolbar()
{
    record("findTrayOverflowToolbar");
    return 0;
}

void removeDeadTrayIcons(quintptr toolbar)
{
    Q_UNUSED(toolbar)
    record("removeDeadTrayIcons");
}

void sweepTrayToolbar(quintptr toolbar)
{
    Q_UNUSED(toolbar)
    record("sweepTrayToolbar");
}

QStringList recordedCalls()
{
    QMutexLocker lock(&callsMutex());
    return calls();
}

void clearRecordedCalls()
{
    QMutexLocker lock(&callsMutex());
    calls().clear();
}

} // namespace zorv::platform::shell
