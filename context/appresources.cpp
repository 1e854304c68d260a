/*
 * Registers the application's compiled-in resources once per process, however often it is called.
 */
#include "context/appresources.h"

#include <QtGlobal>

static void registerAppResources()
{
    Q_INIT_RESOURCE(app);
}

namespace zorv {

void initAppResources()
{
    static const bool done = (registerAppResources(), true);
    Q_UNUSED(done)
}

} // namespace zorv
