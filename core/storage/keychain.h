#pragma once

#include "core/util/app_error.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace orbvane {

// The keychain could not be reached or refused the operation.
class KeychainError : public AppError {
public:
    using AppError::AppError;
};

// There is no keychain to ask at all (no Secret Service on the session's
// bus, or no session bus): not a refusal of one item.
class KeychainUnavailable : public KeychainError {
public:
    using KeychainError::KeychainError;
};

// Secret storage: one generic-password item per name (the account name of
// the item is the scoped preference key). Secrets never go to the
// preference store.
class Keychain {
public:
    virtual ~Keychain() = default;

    // The item's text, or nullopt when there is no such item.
    virtual QCoro::Task<std::optional<QString>> read(QString name) = 0;
    virtual QCoro::Task<void> write(QString name, QString value) = 0;
    // Removing an absent item is not an error.
    virtual QCoro::Task<void> remove(QString name) = 0;
    // Whether items outlive the process. Secrets are only ever moved out of
    // the preference store into a keychain that keeps them.
    virtual bool keepsItemsAfterExit() const { return true; }
    // Whether items go to a file of ours because the system keychain cannot
    // be reached (known once an operation has tried it): the settings say
    // so, and the app lock knows that a PIN kept in the system keychain is
    // out of reach rather than absent.
    virtual bool keepsItemsInFile() const { return false; }
};

} // namespace orbvane
