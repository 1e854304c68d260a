#pragma once

namespace zorv {

// Registers the compiled-in pictures of the replay frames (control-bar and
// popup pictures, side-panel icons, slider marker tips, loading animation).
// They live in a static library, so the frames call this before building their
// forms; only the first call counts.
void initPlaybackResources();

} // namespace zorv
