#include "classroom/classroomresources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerClassroomResources()
{
    Q_INIT_RESOURCE(classroom);
}

namespace zorv {

void initClassroomResources()
{
    static const bool registered = [] {
        registerClassroomResources();
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace zorv
