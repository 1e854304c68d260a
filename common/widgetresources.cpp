#include "common/widgetresources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerCommonWidgetResources()
{
    Q_INIT_RESOURCE(commonwidgets);
}

namespace zorv {

void initCommonWidgetResources()
{
    static const bool registered = [] {
        registerCommonWidgetResources();
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace zorv
