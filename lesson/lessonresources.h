#pragma once

namespace zorv {

// Registers the pictures of the recorded-lesson frame's control bar and the
// replay pictures it shares. Safe to call more than once.
void initLessonResources();

} // namespace zorv
