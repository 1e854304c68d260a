#pragma once

#include <QString>

namespace zorv {

// Starts the log uploader (Sendrow in the program folder) detached, in the
// program folder, with the one argument "Token:" and the login token in
// KAVOLO_TOKEN: every local user can read command lines. No elevation on this
// platform. A failed start is logged and reported; the caller goes on.
bool startLogUploader(const QString &token);

} // namespace zorv
