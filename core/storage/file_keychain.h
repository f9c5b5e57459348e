#pragma once

#include "core/storage/keychain.h"

#include <nlohmann/json_fwd.hpp>

namespace orbvane {

// Secrets in a file of our own, for a machine where the system keychain
// cannot be reached: one JSON object (item name → text) in FOLDER/items.json,
// the folder mode 0700 and the file mode 0600, owned by the running user,
// replaced whole on every change (written to a private temporary file in
// the folder, then renamed). It keeps secrets from other users, not from
// programs of the same user; the settings say that they are kept so.
// A folder that is a link, not a folder or another user's is refused with
// a KeychainError, as is an unreadable file.
class FileKeychain : public Keychain {
public:
    static constexpr const char* kFileName = "items.json";

    explicit FileKeychain(QString folder);

    QCoro::Task<std::optional<QString>> read(QString name) override;
    QCoro::Task<void> write(QString name, QString value) override;
    QCoro::Task<void> remove(QString name) override;
    bool keepsItemsInFile() const override { return true; }

    const QString& folder() const { return _folder; }
    QString filePath() const;

private:
    nlohmann::ordered_json load() const;
    void save(const nlohmann::ordered_json& items) const;
    void ensureFolder() const;

    QString _folder;
};

} // namespace orbvane
