#pragma once

#include "core/storage/keychain.h"

#include <QMap>
#include <QStringList>

namespace orbvane {

// A keychain that lives in memory only: for unit tests and for machines
// without a Secret Service. `failWrites` makes every write fail, to exercise
// the callers' error paths; `standsInForSystem` lets a test treat it as a
// keychain that outlives the process (so secrets are moved into it);
// `standsInForFile` as the file kept while the system keychain is out of
// reach.
class MemoryKeychain : public Keychain {
public:
    QCoro::Task<std::optional<QString>> read(QString name) override;
    QCoro::Task<void> write(QString name, QString value) override;
    QCoro::Task<void> remove(QString name) override;
    bool keepsItemsAfterExit() const override { return standsInForSystem; }
    bool keepsItemsInFile() const override { return standsInForFile; }

    QStringList names() const { return _items.keys(); }
    bool failWrites = false;
    bool standsInForSystem = false;
    bool standsInForFile = false;

private:
    QMap<QString, QString> _items;
};

} // namespace orbvane
