#pragma once

namespace QtAV {

// The media back end (GStreamer and the Qt Multimedia plugin over it) costs
// about a second to load the first time a process makes a media player, and
// the first player is made on the GUI thread while a pupil waits for a lesson
// or a sound. This loads it on a worker thread instead, once per process:
// the libraries, GStreamer's plugin registry and the elements a player and
// its decoders use. Players made while it runs simply wait on the same
// locks; nothing here changes what a player does. Safe to call more than
// once; the worker is joined when the application object goes.
// It also chooses the X sink for the window and widget sinks that every
// player builds (unless the environment names them), so that making a player
// never probes the KMS devices. Call it before the first player is made.
void warmUpMediaBackend();

// Whether the worker has finished (for tests).
bool mediaBackendWarm();

} // namespace QtAV
