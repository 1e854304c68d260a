#pragma once

#include <QtGlobal>

namespace kavolo::test {

// How much longer than on a plain build a wait for an event may take: the sanitizer build
// (KAVOLO_SANITIZE) runs every program several times slower and sets
// KAVOLO_TEST_TIME_SCALE for its tests (tests/CMakeLists.txt), together with their
// ctest timeouts. Only waits for an event scale, never a time that a rule fixes.
//
// The one reader of the variable. Every wait scales once: the school server's waiters
// (SchoolServer::waitFor and those built on it) scale the time they are given, so their
// callers pass plain times; a test scales only what it hands to a wait that does not.
inline int timeScale()
{
    bool ok = false;
    const int scale = qEnvironmentVariableIntValue("KAVOLO_TEST_TIME_SCALE", &ok);
    return ok && scale > 1 ? scale : 1;
}

// A wait's longest time on this build.
inline int scaledMs(int ms)
{
    return ms * timeScale();
}

} // namespace kavolo::test
