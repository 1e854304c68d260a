#pragma once

#include <QString>

namespace zorv {

// Effect resources (pictures and sounds the teacher's effects use) are stored
// as Effects/<uuid>.<ext>. Both parts come from the school's replies and must
// never steer the file out of that folder, so every reader and writer of the
// folder checks them here.

// A uuid is 1 to 64 letters, digits, '_' or '-'.
bool isSafeEffectName(const QString &uuid);

// The URL's extension (text after the last dot of its path), empty when it is
// not 1 to 8 letters or digits.
QString effectExtension(const QString &url);

// "<uuid>.<ext>" for a resource downloaded from url, empty when either part
// breaks the rule.
QString effectFileName(const QString &uuid, const QString &url);

} // namespace zorv
