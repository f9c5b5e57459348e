/*
 * Turns a kind word into a keychain object the caller owns; the system kind is a Secret Service
 * keychain and a file-backed one joined in a single wrapper.
 */
#include "core/storage/keychain_factory.h"

#include "core/models/json_conversion_error.h"
#include "core/storage/fallback_keychain.h"
#include "core/storage/file_keychain.h"
#include "core/storage/memory_keychain.h"
#include "core/storage/secret_service_keychain.h"

namespace orbvane {

std::unique_ptr<Keychain> createKeychain(const QString& kind, const QString& fileFolder)
{
    if (kind == QLatin1String("system"))
        return std::make_unique<FallbackKeychain>(std::make_unique<SecretServiceKeychain>(),
                                                  std::make_unique<FileKeychain>(fileFolder));
    if (kind == QLatin1String("memory"))
        return std::make_unique<MemoryKeychain>();
    // The match is exact and case-sensitive, so "System" ends here too instead of getting a
    // default.
    throw ArgumentError(QStringLiteral("unknown keychain kind \"%1\" (system or memory)").arg(kind));
}

} // namespace orbvane
