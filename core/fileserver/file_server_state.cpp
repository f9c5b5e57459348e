/*
 * Produces changed copies of a slot's state and derives its remote addresses and diagnostic JSON
 * from the stored fields. The derived values build on each other: the account or login slug leads
 * to the token, and the token to the slot identity and the remote URL. An empty token therefore
 * leaves both of those empty as well. Nothing derived is cached, so a copy with a new login yields
 * new addresses at once.
 */
#include "core/fileserver/file_server_state.h"

#include "core/models/record_fields.h"
#include "core/relay/relay_host_table.h"
#include "core/util/json_text.h"

#include <algorithm>

namespace orbvane {
namespace {

// An unset change means "leave as is", so this helper cannot clear a field. The two optional
// fields that can be cleared have their own flags in `copyWith()`.
template <typename T>
void take(T& field, const std::optional<T>& value)
{
    if (value)
        field = *value;
}

// The stored order of the devtool's and the logs' form; the config's
// password is taken out after.
constexpr RecordFields kFileServerStateFields{
    "FileServerState",
    field("config", &FileServerState::config),
    field("trashBytes", &FileServerState::trashBytes),
    field("running", &FileServerState::running),
    field("boundPort", &FileServerState::boundPort),
    field("lanUrls", &FileServerState::lanUrls),
    field("remoteCode", &FileServerState::remoteCode),
    field("accountLogin", &FileServerState::accountLogin),
    field("deviceKey", &FileServerState::deviceKey),
    field("deviceName", &FileServerState::deviceName),
    field("accountSynced", &FileServerState::accountSynced),
    field("remoteConnected", &FileServerState::remoteConnected),
    field("remoteRelayHost", &FileServerState::remoteRelayHost),
    field("relayUnreachableHost", &FileServerState::relayUnreachableHost),
    field("shares", &FileServerState::shares),
    field("shareStatus", &FileServerState::shareStatus),
    field("syncEnabled", &FileServerState::syncEnabled),
    field("directPaused", &FileServerState::directPaused),
    field("syncing", &FileServerState::syncing),
    field("syncDoneBytes", &FileServerState::syncDoneBytes),
    field("syncTotalBytes", &FileServerState::syncTotalBytes),
    field("syncErrors", &FileServerState::syncErrors),
    field("syncInfo", &FileServerState::syncInfo),
    field("error", &FileServerState::error),
    field("remoteAutoEnabled", &FileServerState::remoteAutoEnabled),
};

constexpr int kLoginSlugMax = 20;

} // namespace

FileServerState FileServerState::copyWith(const Changes& changes) const
{
    // Starts from a full copy, so fields without a counterpart here, such as `remoteCode`, carry
    // over unchanged.
    auto copy = *this;
    take(copy.config, changes.config);
    take(copy.trashBytes, changes.trashBytes);
    take(copy.running, changes.running);
    take(copy.boundPort, changes.boundPort);
    take(copy.lanUrls, changes.lanUrls);
    take(copy.accountLogin, changes.accountLogin);
    take(copy.deviceKey, changes.deviceKey);
    take(copy.deviceName, changes.deviceName);
    take(copy.accountSynced, changes.accountSynced);
    take(copy.remoteConnected, changes.remoteConnected);
    take(copy.remoteRelayHost, changes.remoteRelayHost);
    if (changes.relayUnreachableHost)
        copy.relayUnreachableHost = changes.relayUnreachableHost;
    // Tested after the assignment above, so clearing wins when both a host and the flag are given;
    // `error` follows the same order.
    if (changes.clearRelayUnreachable)
        copy.relayUnreachableHost.reset();
    take(copy.shares, changes.shares);
    take(copy.shareStatus, changes.shareStatus);
    take(copy.syncEnabled, changes.syncEnabled);
    take(copy.directPaused, changes.directPaused);
    take(copy.syncing, changes.syncing);
    take(copy.syncDoneBytes, changes.syncDoneBytes);
    take(copy.syncTotalBytes, changes.syncTotalBytes);
    take(copy.syncErrors, changes.syncErrors);
    take(copy.syncInfo, changes.syncInfo);
    take(copy.remoteAutoEnabled, changes.remoteAutoEnabled);
    if (changes.error)
        copy.error = changes.error;
    if (changes.clearError)
        copy.error.reset();
    return copy;
}

QString FileServerState::accountSlugOf(const QString& login)
{
    // Takes the part before the first "@" in lower case, then keeps ASCII letters, digits, ".",
    // "_" and "-". "Team.A+1@host" gives "team.a1".
    const QString local = login.toLower().section(QLatin1Char('@'), 0, 0);
    QString slug;
    for (const QChar c : local) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'.' || u == u'_' || u == u'-')
            slug.append(c);
    }
    return slug;
}

QString FileServerState::accountSlug() const
{
    return accountSlugOf(accountLogin);
}

QString FileServerState::loginSlug() const
{
    QString slug;
    // Stricter than the account slug: punctuation goes too, so "Home-PC" gives "homepc".
    for (const QChar c : config.username.toLower()) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9'))
            slug.append(c);
    }
    // A name with no ASCII letter or digit would leave nothing before the "-" in the token, hence
    // the fixed word.
    if (slug.isEmpty())
        return QStringLiteral("user");
    return slug.left(kLoginSlugMax);
}

QString FileServerState::remoteToken() const
{
    const QString slug = accountSlug();
    // An account slug of two or more characters wins. Otherwise the login slug is joined to the
    // code, as in "homepc-k7m2qx"; with no code either, the empty result means there is no remote
    // address.
    if (slug.size() >= 2)
        return slug;
    if (!remoteCode.isEmpty())
        return loginSlug() + QLatin1Char('-') + remoteCode;
    return {};
}

QString FileServerState::slotIdentity() const
{
    const QString token = remoteToken();
    // Both halves are required, so an identity such as "homepc-k7m2qx/dev1" is never returned with
    // one side blank.
    if (token.isEmpty() || deviceKey.isEmpty())
        return {};
    return token + QLatin1Char('/') + deviceKey;
}

QString FileServerState::remoteUrl() const
{
    const QString token = remoteToken();
    if (token.isEmpty())
        return {};
    return QStringLiteral("https://") + remoteRelayHost + QStringLiteral("/fs/") + token + QLatin1Char('/');
}

QString FileServerState::shareUrl(const FolderShare& share) const
{
    if (share.token.isEmpty())
        return {};
    // A share without a status entry yields a default one with no relay, and the slot's own relay
    // host is used instead.
    const QString statusRelay = shareStatus.value(share.id).relayHost;
    const QString relay = migrateRelayHost(statusRelay.isEmpty() ? remoteRelayHost : statusRelay);
    return QStringLiteral("https://") + relay + QStringLiteral("/fs/") + share.token + QLatin1Char('/');
}

std::optional<double> FileServerState::syncProgress() const
{
    // No known total means no progress value, which also avoids dividing by zero. Otherwise 50 of
    // 200 bytes gives 0.25, and 250 of 200 is held at 1.0.
    if (syncTotalBytes < 1)
        return std::nullopt;
    return std::clamp(double(syncDoneBytes) / double(syncTotalBytes), 0.0, 1.0);
}

nlohmann::ordered_json FileServerState::toJson() const
{
    auto json = recordToJson(kFileServerStateFields, *this);
    // Must stay ahead of any use of the JSON: `toString()` dumps this result, and the password
    // would end up in that text.
    json["config"].erase("password");
    // Derived, for the devtool and the logs: never read back.
    json["remoteToken"] = toStd(remoteToken());
    json["slotIdentity"] = toStd(slotIdentity());
    return json;
}

QString FileServerState::toString() const
{
    return QStringLiteral("FileServerState") + fromStd(toJson().dump());
}

} // namespace orbvane
