#pragma once

namespace zorv {

// Registers the compiled-in pictures of the in-class dialogs. They live in a
// static library, so every dialog calls this first; only the first call counts.
void initClassroomResources();

} // namespace zorv
