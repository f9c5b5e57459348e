#pragma once

#include "core/storage/keychain.h"

#include <QMap>
#include <QStringList>

namespace orbvane {

// A keychain that lives in memory only: for unit tests and for tools that
// must not touch the user's keychain. `failWrites` makes every write fail,
// to exercise the callers' error paths.
class MemoryKeychain : public Keychain {
public:
    QCoro::Task<std::optional<QString>> read(const QString& name) override;
    QCoro::Task<void> write(const QString& name, const QString& value) override;
    QCoro::Task<void> remove(const QString& name) override;

    QStringList names() const { return _items.keys(); }
    bool failWrites = false;

private:
    QMap<QString, QString> _items;
};

} // namespace orbvane
