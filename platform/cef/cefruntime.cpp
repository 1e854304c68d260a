#include "cefruntime.h"

#include <QCoreApplication>

namespace zorv::platform::cef {

namespace {

bool g_initialized = false;
RuntimeSettings g_settings;

} // namespace

bool initialize(const RuntimeSettings &settings)
{
    if (g_initialized)
        return true;
    g_settings = settings;
    // Web views share GL contexts with the rest of the application; this must
    // be set before the application object is built.
    if (!QCoreApplication::instance())
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    g_initialized = true;
    return true;
}

void shutdown()
{
    g_initialized = false;
}

bool isInitialized()
{
    return g_initialized;
}

} // namespace zorv::platform::cef
