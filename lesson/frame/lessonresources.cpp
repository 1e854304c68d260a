#include "lesson/frame/lessonresources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerLessonResources()
{
    Q_INIT_RESOURCE(lesson);
}

namespace zorv {

void initLessonResources()
{
    static const bool registered = [] {
        registerLessonResources();
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace zorv
