#pragma once

// FFmpeg and SDL2 are not linked into the programs: together they bring about
// a hundred shared libraries, and loading and relocating those at process
// start cost every start of the client tens of milliseconds before its first
// window, for a player that most starts never open. This library defines the
// FFmpeg and SDL2 functions it calls as its own small forwarders, which load
// the real libraries (by the sonames of the headers built against) on first
// use and then call straight through. The forwarders are not exported, so the
// loaded libraries still bind to each other, never to them.

namespace mediacore {

// Loads the libraries once; later calls give the first answer at once. Safe
// from any thread. False when a library or one of its functions is missing.
bool loadMediaLibraries();

// The loader's message when loading failed; empty otherwise.
const char *mediaLibrariesError();

// Whether they are loaded, without loading them.
bool mediaLibrariesLoaded();

} // namespace mediacore
