#pragma once

#include "core/storage/keychain.h"

#include <QString>

#include <memory>

namespace orbvane {

// "system": the Secret Service keychain; "memory": a keychain that lives
// only as long as the process. Anything else is an ArgumentError.
std::unique_ptr<Keychain> createKeychain(const QString& kind);

} // namespace orbvane
