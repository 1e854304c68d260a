#pragma once

namespace zorv {

// Registers the compiled-in pictures of the shared widgets (viewer and strip
// buttons, slider flag, tile placeholder). They live in a static library, so
// every widget that needs them calls this first; only the first call counts.
void initCommonWidgetResources();

} // namespace zorv
