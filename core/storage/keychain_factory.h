#pragma once

#include "core/storage/keychain.h"

#include <QString>

#include <memory>

namespace orbvane {

// "system": the Secret Service keychain, or while it cannot be reached a
// private file in FILE_FOLDER (FallbackKeychain); "memory": a keychain that
// lives only as long as the process. Anything else is an ArgumentError.
std::unique_ptr<Keychain> createKeychain(const QString& kind, const QString& fileFolder);

} // namespace orbvane
