#pragma once

namespace zorv {

// Registers the pictures of the player frames' control bars. The frames that
// also show replay pictures register those themselves (initPlaybackResources).
// Safe to call more than once.
void initLessonResources();

} // namespace zorv
