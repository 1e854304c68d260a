#include "cefview/cefviewbrowserapp/cefcheck.h"

#include "core/logging.h"

namespace zorv {

bool cefCheck(bool condition, const char *conditionText)
{
    if (condition)
        return true;
    // A failed check must never end the client, even before logging is set up.
    el::Loggers::addFlag(el::LoggingFlag::DisableApplicationAbortOnFatalLog);
    LOG(FATAL) << "Check failed: [" << conditionText << "] ";
    return false;
}

bool cefCheckThread(platform::cef::ThreadId thread)
{
    const bool ui = thread == platform::cef::ThreadId::UI;
    return cefCheck(platform::cef::currentlyOn(thread), ui ? "CefCurrentlyOn(TID_UI)" : "CefCurrentlyOn(TID_IO)");
}

} // namespace zorv
