#pragma once

#include <QString>

namespace orbvane {

// Whether `candidate` is a newer version than `current`: both split at ".",
// "-" and "+", each piece a number (0 when it is not one, and for a missing
// position); the first position that differs decides. Blank on either side
// or equal versions: false.
bool isNewerVersion(const QString& candidate, const QString& current);

} // namespace orbvane
