// FileServerController: the slot's root folder, the account identity
// applied to the slot, and the files and texts other apps share into it.
#include "core/concurrency/executors.h"
#include "core/fileserver/desktop_share_target.h"
#include "core/fileserver/file_server_controller.h"
#include "core/fileserver/file_server_lifecycle.h"
#include "core/fileserver/file_server_paths.h"
#include "core/fileserver/file_server_slot_context.h"
#include "core/fileserver/folder_root_conflict.h"
#include "core/fileserver/relay_link.h"
#include "core/fileserver/share_agents.h"
#include "core/storage/preference_keys.h"
#include "core/util/log_categories.h"
#include "core/webdav/webdav_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <QCoroFuture>

namespace orbvane {

using namespace prefkeys;

namespace {

const QString kSharedTextName = QStringLiteral("Поделиться.txt");
const QString kCurrentFolderName = QStringLiteral("Halvora Connect");
// Tried in this order by legacyRootPath(), and only while no folder with the current name exists.
const QStringList kOlderFolderNames{QStringLiteral("HalvoraConnect"), QStringLiteral("Orbvane")};

// Only builds the path and creates nothing: HOME=/home/u with the name "Orbvane" gives
// /home/u/Orbvane. Empty when neither variable is set.
QString defaultRootPath(const QString& name)
{
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        home = qEnvironmentVariable("USERPROFILE");
    if (home.isEmpty())
        return {};
    return home + QLatin1Char('/') + name;
}

std::optional<QString> ensureDir(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    // mkpath() also succeeds for a folder that already exists, so existing and newly made folders
    // are both answered.
    if (!QDir().mkpath(path) || !QFileInfo(path).isDir())
        return std::nullopt;
    return path;
}

bool isDir(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

} // namespace

// --- root folder -----------------------------------------------------------------

std::optional<QString> FileServerController::conflictingSlotRoot(const QString& path)
{
    const QString p = fileserver::norm(path);
    if (p.isEmpty())
        return std::nullopt;
    auto& routing = _ctx->routing();
    for (const auto& slot : routing.listAccountSlots()) {
        // The slot's own root is no conflict, so choosing the same folder again, or one above or
        // below it, passes.
        if (slot.clientId == slotId())
            continue;
        const QString r = fileserver::norm(routing.fsRoot(slot.clientId));
        if (r.isEmpty())
            continue;
        // The added slash keeps the comparison to whole folder names. With r = /d/a, the paths
        // /d/a, /d/a/x and /d collide, while /d/ab does not.
        if (p == r || p.startsWith(r + QLatin1Char('/')) || r.startsWith(p + QLatin1Char('/')))
            return r;
    }
    return std::nullopt;
}

QCoro::Task<void> FileServerController::setRoot(QString path)
{
    // Checked before anything is changed, so a refused folder leaves the state and the stored
    // settings as they were.
    if (const auto other = conflictingSlotRoot(path))
        throw FolderRootConflict(*other);
    const QString oldRoot = state().config.rootPath;
    // Both paths are normalised first, so another spelling of the current root does not count as a
    // new folder and marks no join.
    auto taking = takeRoot(path, fileserver::norm(oldRoot) != fileserver::norm(path));
    co_await std::move(taking);
    if (state().running) {
        auto restarting = restart();
        co_await std::move(restarting);
    }
}

// Stores ROOT as the slot's root; a new folder that already holds files
// marks a join (with `markJoin`), so that the first pass keeps them.
QCoro::Task<void> FileServerController::takeRoot(QString root, bool markJoin)
{
    auto config = state().config;
    config.rootPath = root;
    _ctx->update({.config = config});
    auto persisting = _server->persist();
    co_await std::move(persisting);
    if (markJoin && fileserver::hasRealContent(root)) {
        auto marking = markAccountJoin();
        co_await std::move(marking);
    }
    // Comes after persisting, so that the desktop entries are written only for a root that is
    // already stored.
    auto install = DesktopShareTarget::install(root);
    co_await std::move(install);
}

QString FileServerController::folderNameFor(const QString& base)
{
    if (_ctx->routing().isLegacySlot(slotId()))
        return base;
    // The start of the slot id keeps the slots' folders apart: slot "7f3a91" gets "Halvora Connect
    // 7f3a", while the legacy slot uses the plain name.
    return base + QLatin1Char(' ') + slotId().left(4);
}

std::optional<QString> FileServerController::appDefaultRoot()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        return std::nullopt;
    return ensureDir(documents + QLatin1Char('/') + folderNameFor(kCurrentFolderName));
}

std::optional<QString> FileServerController::legacyRootPath()
{
    const QString current = defaultRootPath(folderNameFor(kCurrentFolderName));
    // An existing folder with the current name rules out the older ones. Otherwise the first older
    // folder found is answered under its old name; it is not moved or renamed.
    if (current.isEmpty() || QFileInfo(current).isDir())
        return std::nullopt;
    for (const auto& name : kOlderFolderNames) {
        const QString older = defaultRootPath(folderNameFor(name));
        if (isDir(older))
            return older;
    }
    return std::nullopt;
}

// Does nothing once a root is set. Otherwise it tries an older folder, then the current name in
// the home folder, then the documents folder. When all of them fail the root stays empty, so
// callers have to check it again.
QCoro::Task<void> FileServerController::ensureDefaultRoot()
{
    if (!state().config.rootPath.isEmpty())
        co_return;
    auto legacy = legacyRootPath();
    // An older folder that collides with another slot's root is passed over, and the search goes
    // on with the default folder.
    if (legacy && conflictingSlotRoot(*legacy))
        legacy.reset();
    if (legacy) {
        auto taking = takeRoot(*legacy, true);
        co_await std::move(taking);
        co_return;
    }
    auto root = ensureDir(defaultRootPath(folderNameFor(kCurrentFolderName)));
    if (!root)
        root = appDefaultRoot();
    if (!root || root->isEmpty())
        co_return;
    // Unlike the older folder above, the default one is taken without marking a join.
    auto taking = takeRoot(*root, false);
    co_await std::move(taking);
}

QCoro::Task<void> FileServerController::markAccountJoin()
{
    auto storing = _ctx->setValue(kFsJoinPending, true);
    co_await std::move(storing);
}

// --- account ---------------------------------------------------------------------

bool FileServerController::passwordPushPending() const
{
    return _ctx->value(kFsPasswordPushPending);
}

QCoro::Task<void> FileServerController::setPasswordPushPending(bool pending)
{
    if (pending == passwordPushPending())
        co_return;
    auto storing = _ctx->setValue(kFsPasswordPushPending, pending);
    co_await std::move(storing);
}

QCoro::Task<void> FileServerController::setAccount(QString login, QString password, QString deviceKey,
                                                   QString deviceName, QString preferredRelay)
{
    co_await ready();
    auto& routing = _ctx->routing();
    const auto slotList = routing.listAccountSlots();
    if (!login.trimmed().isEmpty()) {
        // Logins are compared trimmed and in lower case, so " USER " matches a slot that holds
        // "user".
        const QString wanted = login.trimmed().toLower();
        for (const auto& slot : slotList) {
            if (slot.clientId == slotId() || slot.email.trimmed().toLower() != wanted)
                continue;
            const QString note =
                QStringLiteral("setAccount: слоту ") + slotId() + QStringLiteral(" пытались применить личность \"") +
                login + QStringLiteral("\", которой владеет ДРУГОЙ слот — отклонено (защита от слияния папок)");
            if (_ctx->deps().noteError)
                _ctx->deps().noteError(note, QStringLiteral("FileServerController.setAccount"));
            else
                qCWarning(lcFileServer).noquote() << note;
            // The refusal is reported but not thrown: the caller's task completes normally, with
            // nothing stored.
            co_return;
        }
    }

    // An empty relay or password means "not given" and keeps the current one.
    const bool relayChanged = !preferredRelay.isEmpty() && preferredRelay != _ctx->value(kFsPreferredRelay);
    if (relayChanged) {
        auto storing = _ctx->setValue(kFsPreferredRelay, preferredRelay);
        co_await std::move(storing);
    }
    const bool passwordChanged = !password.isEmpty() && password != state().config.password;
    const auto& before = state();
    // Repeated calls with the same values end here, without a restart or a new agent. While
    // accountSynced is false even equal values go on, so the first call always runs through.
    if (login == before.accountLogin && deviceKey == before.deviceKey && deviceName == before.deviceName &&
        before.accountSynced && !passwordChanged && !relayChanged)
        co_return;

    // Copied now, because `before` refers to the live state, which the update below replaces.
    const QString oldToken = before.remoteToken();
    const QString oldDeviceKey = before.deviceKey;
    const QString oldDeviceName = before.deviceName;
    auto config = before.config;
    if (passwordChanged) {
        // A new account password brings the fixed username with it, replacing one chosen through
        // setCredentials().
        config.username = QStringLiteral("orbvane");
        config.password = password;
    }
    FileServerState::Changes changes{.config = config,
                                     .accountLogin = login,
                                     .deviceKey = deviceKey,
                                     .deviceName = deviceName,
                                     .accountSynced = true,
                                     .clearError = true};
    if (relayChanged)
        changes.remoteRelayHost = preferredRelay;
    _ctx->update(changes);

    auto storingLogin = _ctx->setValue(kFsAccountLogin, login);
    co_await std::move(storingLogin);
    if (!login.trimmed().isEmpty()) {
        const auto own = std::find_if(slotList.begin(), slotList.end(),
                                      [&](const AccountSlot& slot) { return slot.clientId == slotId(); });
        // Only fills in a missing e-mail; one the slot already has is not overwritten.
        if (own != slotList.end() && own->email.trimmed().isEmpty()) {
            auto meta = routing.updateSlotMeta(slotId(), login.trimmed());
            co_await std::move(meta);
        }
    }
    // An empty key or name reaches the state but is not stored, so the last known one stays in the
    // preferences.
    if (!deviceKey.isEmpty()) {
        auto storing = _ctx->setValue(kFsDeviceKey, deviceKey);
        co_await std::move(storing);
    }
    if (!deviceName.isEmpty()) {
        auto storing = _ctx->setValue(kFsDeviceName, deviceName);
        co_await std::move(storing);
    }
    if (passwordChanged) {
        auto applying = persistAndRestart();
        co_await std::move(applying);
    }
    // Comes after the possible restart, so the index attached at this point is the one that moves
    // to the new device key.
    if (deviceKey != oldDeviceKey) {
        auto reattaching = _server->reattachIndex();
        co_await std::move(reattaching);
    }
    if (WebDavServer* server = _server->server())
        server->config().slotIdentity = state().slotIdentity();
    const auto& after = state();
    // The agent is renewed only when its token, device key, device name or relay differs from
    // before.
    if (after.remoteToken() != oldToken || after.deviceKey != oldDeviceKey || after.deviceName != oldDeviceName ||
        relayChanged) {
        auto renewing = _relay->renewAgent();
        co_await std::move(renewing);
    }
    auto shares = _shares->sync();
    co_await std::move(shares);
    auto relay = autoSelectRelayIfUnset();
    co_await std::move(relay);
    _relay->syncHealthTimer();
}

void FileServerController::noteAccountUnavailable()
{
    // Needs a login without a device key, so a device that has its key does not get this notice.
    if (!state().accountLogin.isEmpty() && state().deviceKey.isEmpty())
        _ctx->update({.syncInfo = SyncInfo::of(SyncInfoKind::deviceNotRecognized)});
}

QCoro::Task<void> FileServerController::noteAccountDisownedThisDevice()
{
    if (state().accountLogin.isEmpty())
        co_return;
    if (state().config.remoteEnabled) {
        // Done explicitly, because setRemoteEnabled() without byUser leaves the autostart alone.
        auto autostartOff = _ctx->routing().disableRemoteAccessAutoStartForSlot(slotId());
        co_await std::move(autostartOff);
        auto switching = setRemoteEnabled(false);
        co_await std::move(switching);
    }
    _ctx->update({.syncInfo = SyncInfo::of(SyncInfoKind::deviceRemovedFromAccount)});
}

// --- shared imports --------------------------------------------------------------

QCoro::Task<int> FileServerController::importSharedFiles(QStringList paths, std::optional<QString> folder)
{
    if (paths.isEmpty())
        co_return 0;
    auto ensuring = ensureDefaultRoot();
    co_await std::move(ensuring);
    const QString root = state().config.rootPath;
    if (root.isEmpty()) {
        _ctx->update({.error = QStringLiteral("Выберите папку файл-сервера, чтобы принимать файлы")});
        co_return 0;
    }
    const QString dest = fileserver::destWithin(root, folder);
    int taken = 0;
    for (const auto& path : std::as_const(paths)) {
        // Folders and paths that no longer exist are skipped and not counted.
        if (!QFileInfo(path).isFile())
            continue;
        QString name = QFileInfo(path).fileName();
        if (name.isEmpty())
            name = QStringLiteral("file");
        // Asked anew for each file after the previous copy has ended, so two sources both called
        // a.txt get different names.
        const QString target = fileserver::uniqueDest(dest, name);
        // Large files copy off the loop.
        auto copying = _ctx->executors().runIo([path, target] { return QFile::copy(path, target); });
        if (!co_await std::move(copying))
            continue;
        // The source goes only after a complete copy. When the copy fails, the source stays and is
        // not counted: three paths with one failure answer 2.
        QFile::remove(path);
        ++taken;
    }
    // An earlier error stays visible when no file was taken.
    if (taken > 0)
        _ctx->update({.clearError = true});
    co_return taken;
}

QCoro::Task<int> FileServerController::importSharedText(QString text, std::optional<QString> folder)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        co_return 0;
    auto ensuring = ensureDefaultRoot();
    co_await std::move(ensuring);
    const QString root = state().config.rootPath;
    if (root.isEmpty())
        co_return 0;
    const QString target = fileserver::uniqueDest(fileserver::destWithin(root, folder), kSharedTextName);
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed write
    // leaves no half-written note in the folder.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(trimmed.toUtf8()) < 0 || !file.commit())
        co_return 0;
    _ctx->update({.clearError = true});
    co_return 1;
}

} // namespace orbvane
