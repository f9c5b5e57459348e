#pragma once

#include "core/storage/keychain.h"

#include <QString>

#include <memory>

namespace orbvane {

// The system keychain while it can be reached; a file of ours
// (FileKeychain) from the first operation that finds it unreachable
// (KeychainUnavailable) to the end of the run. Any other failure of the
// system keychain (a refusal, a locked keychain) reaches the caller as it
// is: only a missing keychain moves secrets into the file.
//
// Reads look in the file too when the system keychain has no such item,
// so secrets written during a run without it are found in the next one; a
// write that reaches the system keychain drops the file's copy, and a
// removal removes both. A read the file cannot answer asks the system
// keychain again: once it answers, it is used again.
class FallbackKeychain : public Keychain {
public:
    FallbackKeychain(std::unique_ptr<Keychain> system, std::unique_ptr<Keychain> file);

    QCoro::Task<std::optional<QString>> read(QString name) override;
    QCoro::Task<void> write(QString name, QString value) override;
    QCoro::Task<void> remove(QString name) override;
    bool keepsItemsInFile() const override { return _systemUnreachable; }

private:
    void noteUnreachable(const KeychainUnavailable& error);

    std::unique_ptr<Keychain> _system;
    std::unique_ptr<Keychain> _file;
    bool _systemUnreachable = false;
};

} // namespace orbvane
