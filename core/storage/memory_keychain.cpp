/*
 * Serves reads, writes and removals from a map, in coroutines that never suspend.
 */
#include "core/storage/memory_keychain.h"

namespace orbvane {

QCoro::Task<std::optional<QString>> MemoryKeychain::read(QString name)
{
    const auto it = _items.constFind(name);
    if (it == _items.cend())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<void> MemoryKeychain::write(QString name, QString value)
{
    // Thrown before the insert, so a refused write leaves the old value readable.
    if (failWrites)
        throw KeychainError("keychain write refused");
    _items.insert(name, value);
    co_return;
}

QCoro::Task<void> MemoryKeychain::remove(QString name)
{
    _items.remove(name);
    co_return;
}

} // namespace orbvane
