#pragma once

struct mixplayer_handle;

namespace zorv {

// Makes an open in progress on `handle` give up its network waits, as a close
// would, without freeing anything; the thread running the open still owns the
// handle and closes it.
void cancelMixOpen(mixplayer_handle *handle);

} // namespace zorv
