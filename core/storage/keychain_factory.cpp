#include "core/storage/keychain_factory.h"

#include "core/storage/memory_keychain.h"
#include "core/storage/secret_service_keychain.h"

#include <stdexcept>

namespace orbvane {

std::unique_ptr<Keychain> createKeychain(const QString& kind)
{
    if (kind == QLatin1String("system"))
        return std::make_unique<SecretServiceKeychain>();
    if (kind == QLatin1String("memory"))
        return std::make_unique<MemoryKeychain>();
    throw std::invalid_argument("unknown keychain kind \"" + kind.toStdString() + "\" (system or memory)");
}

} // namespace orbvane
