/*
 * Gathers the server state, the account's current device, two switches and the text being edited
 * into one FileServerCardView, which publishView rebuilds whole on each change. The coroutines
 * hand their work to the controller, the billing service, the platform or a notifier, and changes
 * are picked up through the signals connected in the constructor. The password is kept both in the
 * local config and in the account, so a pending flag on the controller records when the account
 * still has to be told.
 */
#include "features/fileserver/file_server_card_model.h"

#include "core/fileserver/file_server_controller.h"
#include "core/fileserver/folder_root_conflict.h"
#include "core/network/billing_api_service.h"
#include "core/relay/relay_host_table.h"
#include "core/util/future_provider.h"
#include "features/fileserver/account_verdict.h"
#include "features/fileserver/panel_formats.h"
#include "features/fileserver/relay_picker_model.h"
#include "features/preferences/remote_access_auto_start_notifier.h"
#include "features/screens/platform.h"
#include "features/tray/quick_button_notifier.h"
#include "features/widgets/file_name_text.h"

#include <QPointer>

namespace orbvane {
FileServerCardModel::FileServerCardModel(const FileServerCardModelDeps& deps, AppLocalizations texts,
                                         Platform& platform, QObject* parent)
    : ValueNotifier(FileServerCardView(), parent), _deps(deps), _watch(deps.core, deps.activeSlotId),
      _texts(std::move(texts)), _platform(platform)
{
    // The edited fields take their text from the config only here. publishView never reads the
    // config into them, so a server change cannot overwrite half-typed text.
    const FileServerConfig& config = _watch.state().config;
    _username = config.username;
    _password = config.password;
    _port = QString::number(config.port);
    connect(&_watch, &ActiveFileServerWatch::changed, this, &FileServerCardModel::publishView);
    // The sync comes before publishing so that the view shows the config as the sync left it,
    // along with the account's device name.
    connect(&_deps.activeAccount, &NotifierBase::changed, this, [this] {
        syncFileServerFromAccount(_deps.core, _deps.activeSlotId, _deps.account);
        publishView();
    });
    connect(&_deps.remoteFloating, &NotifierBase::changed, this, &FileServerCardModel::publishView);
    connect(&_deps.remoteAccessAutoStart, &NotifierBase::changed, this, &FileServerCardModel::publishView);
    syncFileServerFromAccount(_deps.core, _deps.activeSlotId, _deps.account);
    publishView();
}

QCoro::Task<void> FileServerCardModel::firstFrame()
{
    // The card can be closed while a step is waiting, so both pointers are tested after each wait
    // before anything else is used.
    QPointer<FileServerCardModel> self(this);
    QPointer<FileServerController> controller(&_watch.controller());
    auto rooting = controller->ensureDefaultRoot();
    co_await std::move(rooting);
    if (!self || !controller)
        co_return;
    auto sharing = controller->syncFolderShares();
    co_await std::move(sharing);
    // The card (and the services it reads) may have gone meanwhile.
    if (!self || !controller)
        co_return;
    auto relaying = RelayPickerModel::storeAccountRelays(_deps.billing, controller);
    co_await std::move(relaying);
    // Sends the stored password, not the field's text, which may be unsaved typing. If this fails
    // too, pushPassword leaves the flag set for the next run.
    if (self && controller && controller->passwordPushPending()) {
        auto pushing = pushPassword(controller->state().config.password);
        co_await std::move(pushing);
    }
}

QCoro::Task<void> FileServerCardModel::toggle()
{
    // Stopping is possible whenever the server runs, but starting needs both a folder and a
    // password. With a folder and an empty password this returns without an effect.
    if (!state().accessEnabled)
        co_return;
    auto toggling = _watch.controller().toggle();
    co_await std::move(toggling);
}

QCoro::Task<void> FileServerCardModel::setRemote(bool on)
{
    // In the view, remoteEnabled says whether the switch reacts, which is while the server runs.
    // The config's field of the same name is the switch's value and becomes view.remote.
    if (!state().remoteEnabled)
        co_return;
    auto setting = _watch.controller().setRemoteEnabled(on, true);
    co_await std::move(setting);
}

QCoro::Task<void> FileServerCardModel::setAutoStart(bool on)
{
    auto setting = _deps.remoteAccessAutoStart.set(on);
    co_await std::move(setting);
}

QCoro::Task<void> FileServerCardModel::setAutoOff(int minutes)
{
    auto setting = _watch.controller().setRemoteAutoOffMinutes(minutes);
    co_await std::move(setting);
}

QCoro::Task<void> FileServerCardModel::toggleFloatingButton()
{
    auto toggling = _deps.remoteFloating.toggle();
    co_await std::move(toggling);
}

void FileServerCardModel::setUsername(const QString& text)
{
    _username = text;
    publishView();
}

void FileServerCardModel::setPassword(const QString& text)
{
    _password = text;
    publishView();
}

void FileServerCardModel::setPort(const QString& text)
{
    _port = text;
    publishView();
}

void FileServerCardModel::setPasswordHidden(bool hidden)
{
    _passwordHidden = hidden;
    publishView();
}

QString FileServerCardModel::generatePassword()
{
    _password = panels::generatePassword();
    _passwordHidden = false;
    publishView();
    return _password;
}

// The password is a copy held by the coroutine, so the config string that firstFrame passes in may
// change during the wait.
QCoro::Task<bool> FileServerCardModel::pushPassword(QString password)
{
    QPointer<FileServerController> controller(&_watch.controller());
    // A catch block cannot contain co_await, so the outcome is carried out in this variable. The
    // flag is then written either way: success clears what saveCredentials set, failure keeps the
    // password owed.
    bool pushed = false;
    try {
        auto sending = _deps.billing.updateFsSettings(_watch.slotId(), password);
        co_await std::move(sending);
        pushed = true;
    } catch (const std::exception&) {
        // Kept as owed: the next first frame sends it again.
    }
    if (controller) {
        auto marking = controller->setPasswordPushPending(!pushed);
        co_await std::move(marking);
    }
    if (pushed)
        _deps.invalidateActiveAccount();
    co_return pushed;
}

QCoro::Task<void> FileServerCardModel::saveCredentials()
{
    QPointer<FileServerCardModel> self(this);
    // Copied before the first wait, so typing during the save does not alter what is sent and
    // stored. Only the user name is trimmed; spaces in a password count.
    const QString user = _username.trimmed();
    const QString password = _password;
    if (user.isEmpty() || password.isEmpty()) {
        emit snack(_texts.fsCredsRequired());
        co_return;
    }
    // A text that yields no port does not stop the save: the credentials are stored and setPort is
    // skipped.
    const std::optional<int> port = panels::portFromText(_port);
    QPointer<FileServerController> controller(&_watch.controller());
    // Marked as owed before the account hears of it: a failure on the way
    // must not let the account's older password come back.
    auto marking = controller->setPasswordPushPending(true);
    co_await std::move(marking);
    // The result is not needed: after a failed push the password is still stored locally below,
    // and the flag makes firstFrame send it later.
    auto pushing = pushPassword(password);
    co_await std::move(pushing);
    if (!controller)
        co_return;
    auto storing = controller->setCredentials(user, password);
    co_await std::move(storing);
    if (port && controller) {
        auto porting = controller->setPort(*port);
        co_await std::move(porting);
    }
    if (self) {
        _username = user;
        publishView();
        emit snack(_texts.fsSaved());
    }
}

QCoro::Task<void> FileServerCardModel::pickFolder()
{
    QPointer<FileServerCardModel> self(this);
    auto picking = _platform.pickFolder(_texts.fsSharedFolder(), _watch.state().config.rootPath);
    const QString path = co_await std::move(picking);
    if (path.isEmpty() || !self)
        co_return;
    // Such an address is an Android content URI, read through a content provider and not as a file
    // path, so setRoot never gets it.
    if (path.startsWith(QLatin1String("content://"))) {
        emit snack(_texts.fsPickNotDirect());
        co_return;
    }
    try {
        auto setting = _watch.controller().setRoot(path);
        co_await std::move(setting);
    } catch (const FolderRootConflict& conflict) {
        if (self)
            emit snack(_texts.fsFolderTakenByOtherAccount(FileNameText::isolatedPath(conflict.otherRoot())));
    }
}

QCoro::Task<void> FileServerCardModel::renameCurrentDevice(std::optional<QString> name)
{
    QPointer<FileServerCardModel> self(this);
    // Trimmed before it is cut, so leading spaces do not use up the length. A cancelled dialog
    // becomes an empty name and sends nothing.
    const QString wanted = name.value_or(QString()).trimmed().left(panels::kDeviceNameMaxLength);
    const std::optional<qint64> deviceId = state().deviceId;
    // Taken from the record because view.deviceName may hold the placeholder of a nameless device.
    // With "Desk" on record, the answer " Desk " counts as unchanged.
    const auto device = currentAccountDevice(_deps.activeAccount.state().value().value_or(std::nullopt));
    const QString current = device ? device->name.value_or(QString()).trimmed() : QString();
    if (!deviceId || wanted.isEmpty() || wanted == current)
        co_return;
    try {
        auto renaming = _deps.billing.renameDevice(_watch.slotId(), *deviceId, wanted);
        co_await std::move(renaming);
        if (!self)
            co_return;
        _deps.invalidateActiveAccount();
        emit snack(_texts.fsSaved());
    } catch (const std::exception& error) {
        if (self)
            emit snack(_texts.fsOpFailedGeneric() + QStringLiteral(": ") + QString::fromUtf8(error.what()));
    }
}

QString FileServerCardModel::remoteSubtitle(const AppLocalizations& texts, const FileServerState& state)
{
    if (!state.running)
        return texts.fsRemoteEnableAbove();
    return state.config.remoteEnabled ? texts.fsRemoteEnabledDesc() : texts.fsRemoteDisabledDesc();
}

void FileServerCardModel::publishView()
{
    const FileServerState& server = _watch.state();
    const FileServerConfig& config = server.config;
    // Starts from the defaults, so whatever is not set below is emptied. That is how the addresses
    // disappear once the server stops.
    FileServerCardView view;
    view.floatingButton = _deps.remoteFloating.state();
    view.running = server.running;
    view.access = server.running;
    view.accessEnabled = server.running || (!config.rootPath.isEmpty() && !config.password.isEmpty());
    view.accessTitle = server.running ? _texts.fsAccessOn() : _texts.fsAccessOff();
    view.accessSubtitle = server.running ? _texts.fsPortStatus(server.boundPort) : _texts.fsAccessOffHint();
    view.remote = config.remoteEnabled;
    view.remoteEnabled = server.running;
    // Stopped gives 0.4 whatever the config says, running with remote off gives 0.6, and running
    // with it on gives 1.0.
    view.remoteOpacity = !server.running ? 0.4 : config.remoteEnabled ? 1.0 : 0.6;
    view.remoteSubtitle = remoteSubtitle(_texts, server);
    view.autoStart = _deps.remoteAccessAutoStart.state();
    view.autoOff = panels::autoOffValue(config.remoteAutoOffMinutes);
    const auto& account = _deps.activeAccount.state();
    if (const auto device = currentAccountDevice(account.value().value_or(std::nullopt))) {
        const QString name = device->name.value_or(QString()).trimmed();
        // A nameless device gets the placeholder and its id, so it can still be renamed. Without a
        // current device both stay empty.
        view.deviceName = name.isEmpty() ? _texts.fsDeviceNoName() : name;
        view.deviceId = device->deviceId;
    }
    view.error = server.error;
    view.rootPath = config.rootPath;
    view.username = _username;
    view.password = _password;
    view.port = _port;
    view.passwordHidden = _passwordHidden;
    view.configUsername = config.username;
    view.configPassword = config.password;
    if (server.running) {
        view.lan = server.lanUrls;
        if (config.remoteEnabled) {
            if (!server.remoteUrl().isEmpty())
                view.remoteUrl = server.remoteUrl();
            if (server.relayUnreachableHost)
                view.banner = migrateRelayHost(*server.relayUnreachableHost);
        }
        // A preferred host wins over the one the server reports. Both pass through
        // migrateRelayHost, as the banner's host does, so they are shown alike.
        const QString preferred = _watch.controller().preferredRelayHost();
        view.relay = migrateRelayHost(preferred.isEmpty() ? server.remoteRelayHost : preferred);
    }
    publish(view);
}

} // namespace orbvane
