#pragma once

#include "platform/cef/cefruntime.h"

// Checks of the runtime callbacks. A failed check writes one line
// "Check failed: [<condition>] " at the fatal level and the caller carries on.
namespace zorv {

bool cefCheck(bool condition, const char *conditionText);
// cefCheck(currentlyOn(thread), "CefCurrentlyOn(TID_UI)") and the like.
bool cefCheckThread(platform::cef::ThreadId thread);

} // namespace zorv
