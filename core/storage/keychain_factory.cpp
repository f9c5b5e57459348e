#include "core/storage/keychain_factory.h"

#include "core/models/json_conversion_error.h"
#include "core/storage/memory_keychain.h"
#include "core/storage/secret_service_keychain.h"

namespace orbvane {

std::unique_ptr<Keychain> createKeychain(const QString& kind)
{
    if (kind == QLatin1String("system"))
        return std::make_unique<SecretServiceKeychain>();
    if (kind == QLatin1String("memory"))
        return std::make_unique<MemoryKeychain>();
    throw ArgumentError(QStringLiteral("unknown keychain kind \"%1\" (system or memory)").arg(kind));
}

} // namespace orbvane
