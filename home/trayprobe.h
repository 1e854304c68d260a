#pragma once

namespace zorv {

// Whether the desktop shows notification-area icons; without one, choosing
// the notification area minimises the home window instead of hiding it, so it
// stays reachable. Tests replace the probe.
using TrayProbe = bool (*)();
TrayProbe &trayAvailableProbe();

} // namespace zorv
