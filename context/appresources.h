#pragma once

namespace zorv {

// Registers the compiled-in style sheet, configuration copy and icons. They
// live in a static library, so they are registered by hand, once.
void initAppResources();

} // namespace zorv
