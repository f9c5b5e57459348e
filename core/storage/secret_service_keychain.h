#pragma once

#include "core/storage/keychain.h"

namespace orbvane {

// The system keychain through qtkeychain (the Secret Service on Linux).
// Every item is a generic password of one service; its key is the item name.
class SecretServiceKeychain : public Keychain {
public:
    static constexpr const char* kDefaultService = "com.halvoraconnect.app";

    explicit SecretServiceKeychain(QString service = QString::fromLatin1(kDefaultService));

    QCoro::Task<std::optional<QString>> read(QString name) override;
    QCoro::Task<void> write(QString name, QString value) override;
    QCoro::Task<void> remove(QString name) override;

private:
    QString _service;
};

} // namespace orbvane
