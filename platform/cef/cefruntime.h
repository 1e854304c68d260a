#pragma once

#include <QString>

// The browser runtime of the client's pages. The client was written for an
// embedded Chromium with its own sub-process; here Qt WebEngine (Chromium too)
// carries the pages and brings its own sub-process.
namespace zorv::platform::cef {

struct RuntimeSettings
{
    QString subprocessPath;
    QString resourcesDir;
    QString localesDir;
    QString userAgent;
};

// Must run before the application object exists.
bool initialize(const RuntimeSettings &settings);
void shutdown();
bool isInitialized();

} // namespace zorv::platform::cef
