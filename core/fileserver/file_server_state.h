#pragma once

#include "core/fileserver/file_server_config.h"
#include "core/fileserver/folder_share.h"
#include "core/fileserver/folder_share_status.h"
#include "core/fileserver/sync_info.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

namespace orbvane {

// What one slot's file server looks like to the screens: its settings, its
// running server, the account identity applied to it, its shares and the
// last sync pass. An immutable value; the controller publishes a new one
// for every change.
struct FileServerState {
    FileServerConfig config;
    qint64 trashBytes = 0;
    bool running = false;
    int boundPort = 0;
    QStringList lanUrls;
    // Part of the remote token of a slot without an account; copyWith keeps it.
    QString remoteCode;
    QString accountLogin;
    QString deviceKey; // "d" + the device id in the account
    QString deviceName;
    bool accountSynced = false;
    bool remoteConnected = false;
    QString remoteRelayHost;
    std::optional<QString> relayUnreachableHost;
    QList<FolderShare> shares;
    QMap<QString, FolderShareStatus> shareStatus;
    bool syncEnabled = true;
    bool directPaused = false;
    bool syncing = false;
    qint64 syncDoneBytes = 0;
    qint64 syncTotalBytes = 0;
    QStringList syncErrors;
    SyncInfo syncInfo;
    std::optional<QString> error;
    // Remote access was switched on by the slot's first start, not by the
    // user; the user's own switch clears it.
    bool remoteAutoEnabled = false;

    friend bool operator==(const FileServerState&, const FileServerState&) = default;

    // The fields a copy may replace; `clearError` wins over `error`.
    struct Changes {
        std::optional<FileServerConfig> config{};
        std::optional<qint64> trashBytes{};
        std::optional<bool> running{};
        std::optional<int> boundPort{};
        std::optional<QStringList> lanUrls{};
        std::optional<QString> accountLogin{};
        std::optional<QString> deviceKey{};
        std::optional<QString> deviceName{};
        std::optional<bool> accountSynced{};
        std::optional<bool> remoteConnected{};
        std::optional<QString> remoteRelayHost{};
        std::optional<QString> relayUnreachableHost{};
        std::optional<QList<FolderShare>> shares{};
        std::optional<QMap<QString, FolderShareStatus>> shareStatus{};
        std::optional<bool> syncEnabled{};
        std::optional<bool> directPaused{};
        std::optional<bool> syncing{};
        std::optional<qint64> syncDoneBytes{};
        std::optional<qint64> syncTotalBytes{};
        std::optional<QStringList> syncErrors{};
        std::optional<SyncInfo> syncInfo{};
        std::optional<QString> error{};
        std::optional<bool> remoteAutoEnabled{};
        bool clearError = false;
        bool clearRelayUnreachable = false;
    };
    FileServerState copyWith(const Changes& changes) const;

    // The login in lower case, before the first "@", keeping only a-z, 0-9,
    // ".", "_" and "-".
    static QString accountSlugOf(const QString& login);
    // The slot's address at the relays: the account slug when it has two
    // characters or more, else the login slug and the remote code, else "".
    QString remoteToken() const;
    // remoteToken + "/" + deviceKey, or "" until both exist.
    QString slotIdentity() const;
    // "https://" + relay + "/fs/" + remoteToken + "/"; "" without a token.
    QString remoteUrl() const;
    // The share's link: at the relay its agent is connected to, else at the
    // slot's relay, retired relay names moved; "" without a token.
    QString shareUrl(const FolderShare& share) const;
    // Done bytes over total, clamped to 0..1; none below one total byte.
    std::optional<double> syncProgress() const;

    // The password is left out.
    nlohmann::ordered_json toJson() const;
    QString toString() const;

private:
    QString accountSlug() const;
    QString loginSlug() const;
};

} // namespace orbvane
