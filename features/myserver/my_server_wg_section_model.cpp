/*
 * Turns the WireGuard server's state into one view value and carries the user's actions back to
 * the server. When a watched notifier reports a change, rebuild() composes a whole new view and
 * publishes it. Actions that ask something first wait for the dialog, stop when it is cancelled,
 * and then call the server port. They hold the dialogs and the port in locals, so that after a
 * wait they need not read members of a model that may be gone.
 */
#include "features/myserver/my_server_wg_section_model.h"

#include "core/diagnostics/error_reporter.h"
#include "core/selfserver/own_server_values.h"
#include "core/storage/preference_keys.h"
#include "core/storage/preference_store.h"
#include "features/myserver/my_server_preference_keys.h"
#include "features/myserver/my_server_rules.h"
#include "features/myserver/wg_server_port.h"
#include "features/screens/platform.h"
#include "features/widgets/file_name_text.h"

#include <QPointer>

namespace orbvane {
namespace {

// Takes the store rather than the model, so a write still under way does not depend on the model's
// lifetime, only on the store's.
QCoro::Task<void> writeWgOpen(PreferenceStore& store, bool open)
{
    auto storing = store.setValue(prefkeys::kMyServerOpenWg, open);
    co_await std::move(storing);
}

// The hint serves twice: it is handed to the field and is also the refusal text when ACCEPTS turns
// the entry down.
FormPrompt wgNumberPrompt(QString name, QString title, QString initial, QString hint, QString save,
                          std::function<bool(const QString&)> accepts)
{
    FormPrompt prompt;
    prompt.name = std::move(name);
    // Copied, not moved, because the title is moved into the field's label below.
    prompt.title = title;
    prompt.save = std::move(save);
    prompt.fields = {{QStringLiteral("numberField"), std::move(title), std::move(initial), hint, true}};
    // The check owns its predicate and hint, since the prompt is used after this function has
    // returned.
    prompt.check = [accepts = std::move(accepts), hint](const QStringList& values) -> std::optional<FormRefusal> {
        // value(0) gives an empty string for an empty list, so ACCEPTS decides that case too.
        if (accepts(values.value(0)))
            return std::nullopt;
        return FormRefusal{0, hint};
    };
    return prompt;
}

// The add and rename dialogs: a name goes into a line of the device's
// WireGuard file, so it is refused when it would add lines of its own.
FormPrompt deviceNamePrompt(QString name, QString title, QString initial, const AppLocalizations& texts)
{
    FormPrompt prompt;
    prompt.name = std::move(name);
    prompt.title = std::move(title);
    prompt.save = texts.myServerOk();
    prompt.fields = {
        {QStringLiteral("myServerWgDeviceField"), texts.myServerWgDeviceName(), std::move(initial), QString()}};
    // The refusal text is captured by value, so the prompt does not hold on to the caller's texts.
    prompt.check = [refusal =
                        texts.myServerWgDeviceNameOneLine()](const QStringList& values) -> std::optional<FormRefusal> {
        if (isOneLineText(values.value(0)))
            return std::nullopt;
        return FormRefusal{0, refusal};
    };
    return prompt;
}

} // namespace

// DEPS holds references, so the port, the store and the platform must outlive the model. The base
// starts with an empty view; the rebuild at the end replaces it with the first real one.
MyServerWgSectionModel::MyServerWgSectionModel(MyServerWgSectionModelDeps deps, AppLocalizations texts,
                                               std::shared_ptr<MyServerQuestions> dialogs, QObject* parent)
    : ValueNotifier<MyServerWgSectionView>(MyServerWgSectionView(), parent), _deps(deps), _texts(std::move(texts)),
      _dialogs(std::move(dialogs)), _expanded(deps.preferences.value(prefkeys::kMyServerOpenWg))
{
    for (NotifierBase* notifier : _deps.wgServer.watched())
        connect(notifier, &NotifierBase::changed, this, &MyServerWgSectionModel::rebuild);
    rebuild();
}

QCoro::Task<void> MyServerWgSectionModel::firstFrameShown()
{
    if (_started)
        co_return;
    // Set before the first wait, so a second call made during the refresh returns at once.
    _started = true;
    // Becomes null if the model is destroyed during a wait. It is tested after each one, before
    // any member is touched.
    QPointer<MyServerWgSectionModel> self(this);
    WgServerPort& server = _deps.wgServer;
    auto refreshing = server.refresh();
    co_await std::move(refreshing);
    if (!self)
        co_return;
    auto asking = server.routeHint();
    const std::optional<QPair<QString, QString>> route = co_await std::move(asking);
    if (!self)
        co_return;
    // The route is kept in the model, not in the server's state, so the view is rebuilt here by
    // hand.
    _route = route;
    rebuild();
}

// Marks the choice as the user's own, so rebuild() stops opening the section for a running server.
// The write runs detached and the view changes without waiting for it.
void MyServerWgSectionModel::setOpen(bool open)
{
    _expanded = open;
    _toggled = true;
    ErrorReporter::runDetached(writeWgOpen(_deps.preferences, open));
    rebuild();
}

void MyServerWgSectionModel::rebuild()
{
    const SelfServerWgState& state = _deps.wgServer.state();
    const SelfServerWgParams& params = state.params;
    MyServerWgSectionView view;
    // With a stored false and a running server, false || (true && true) opens the section. After
    // setOpen(false) it is false || (false && true), so it stays closed. The toggle mark is not
    // stored, so a new model starts without it.
    view.open = _expanded || (!_toggled && state.run == SelfServerRunState::running);
    view.power = OwnServerPowerView::of(state, _texts);
    for (const WgPeer& peer : params.peers) {
        MyServerWgDeviceView device;
        device.publicKey = peer.publicKey;
        device.title = peer.name;
        device.subtitle = peer.address;
        if (peer.fullTunnel)
            device.subtitle += QStringLiteral(" • ") + _texts.myServerWgFullTunnel();
        device.fullTunnel = peer.fullTunnel;
        device.conf = _deps.wgServer.peerConf(peer);
        view.devices.append(device);
    }
    if (_route)
        view.route = _route->first + QStringLiteral(" → ") + _route->second;
    view.port = QString::number(params.port) + QStringLiteral(" • UDP");
    view.mtu = QString::number(params.mtu);
    view.subnet = params.subnet;
    view.home = params.lanSubnet.isEmpty() ? noValueText() : params.lanSubnet;
    view.autostart = _deps.wgServer.autostart();
    view.allowLan = params.allowLan;
    view.busy = state.busy;
    publish(std::move(view));
}

// Returns a copy, so a caller can keep the device across a wait while the server's list changes.
// None means the key is no longer in the list.
std::optional<WgPeer> MyServerWgSectionModel::peer(const QString& publicKey) const
{
    for (const WgPeer& peer : _deps.wgServer.state().params.peers) {
        if (peer.publicKey == publicKey)
            return peer;
    }
    return std::nullopt;
}

// Decides by the server's state at the press, not by the published view: running stops it, and
// every other state goes to start(). Only AppError from the stop is swallowed; an error from the
// start reaches whoever awaits this.
QCoro::Task<void> MyServerWgSectionModel::pressPower()
{
    if (_deps.wgServer.state().run == SelfServerRunState::running) {
        try {
            auto stopping = _deps.wgServer.stop();
            co_await std::move(stopping);
        } catch (const AppError&) {
            // The power card shows the state the stop left.
        }
        co_return;
    }
    auto starting = _deps.wgServer.start();
    co_await std::move(starting);
}

QCoro::Task<void> MyServerWgSectionModel::addDevice()
{
    QPointer<MyServerWgSectionModel> self(this);
    // The shared pointer keeps the dialogs alive while one is open, even if the model goes away.
    std::shared_ptr<MyServerQuestions> dialogs = _dialogs;
    WgServerPort& server = _deps.wgServer;
    // Copied because the texts are needed again after the waits.
    const AppLocalizations texts = _texts;
    auto asking = dialogs->askForm(
        deviceNamePrompt(QStringLiteral("myServerWgAddDialog"), texts.myServerWgAddDevice(), QString(), texts));
    const std::optional<QStringList> values = co_await std::move(asking);
    if (!values)
        co_return;
    auto adding = server.addPeer(values->value(0));
    const std::optional<WgPeer> added = co_await std::move(adding);
    // If the model went away meanwhile, the addition has already been requested and only the
    // message or QR code is skipped.
    if (!self)
        co_return;
    if (!added) {
        dialogs->showSnack(texts.myServerErrKeygen(), true);
        co_return;
    }
    // Without a configuration text there is nothing to encode; the added device is left in place.
    const std::optional<QString> conf = server.peerConf(*added);
    if (!conf)
        co_return;
    auto showing = dialogs->showQr(*conf, texts.myServerWgQrHint(), added->name);
    co_await std::move(showing);
}

// The key is taken by value, so the coroutine owns it while the dialog is open and the list may
// change.
QCoro::Task<void> MyServerWgSectionModel::renameDevice(QString publicKey)
{
    const std::optional<WgPeer> current = peer(publicKey);
    if (!current)
        co_return;
    std::shared_ptr<MyServerQuestions> dialogs = _dialogs;
    WgServerPort& server = _deps.wgServer;
    auto asking = dialogs->askForm(
        deviceNamePrompt(QStringLiteral("myServerWgRenameDialog"), _texts.myServerWgRename(), current->name, _texts));
    const std::optional<QStringList> values = co_await std::move(asking);
    // Trimming is only for the test: a name of spaces is dropped, while any other is passed on as
    // typed.
    if (!values || values->value(0).trimmed().isEmpty())
        co_return;
    auto renaming = server.renamePeer(publicKey, values->value(0));
    co_await std::move(renaming);
}

// The copied device only supplies the name in the question. The removal goes by key, so a rename
// during the wait does not matter.
QCoro::Task<void> MyServerWgSectionModel::deleteDevice(QString publicKey)
{
    const std::optional<WgPeer> current = peer(publicKey);
    if (!current)
        co_return;
    std::shared_ptr<MyServerQuestions> dialogs = _dialogs;
    WgServerPort& server = _deps.wgServer;
    auto asking = dialogs->confirm({_texts.myServerWgDelete(),
                                    _texts.myServerWgDeleteConfirm(FileNameText::isolated(current->name)),
                                    _texts.myServerWgDelete(), true});
    if (!co_await std::move(asking))
        co_return;
    auto removing = server.removePeer(publicKey);
    co_await std::move(removing);
}

// Leaves the view alone; it follows when a watched notifier reports a change.
QCoro::Task<void> MyServerWgSectionModel::setFullTunnel(QString publicKey, bool value)
{
    auto setting = _deps.wgServer.setPeerFullTunnel(std::move(publicKey), value);
    co_await std::move(setting);
}

void MyServerWgSectionModel::copy(const QString& text)
{
    _deps.platform.setClipboardText(text);
    _dialogs->showSnack(_texts.myServerCopied(), true);
}

QCoro::Task<void> MyServerWgSectionModel::showDeviceQr(QString publicKey)
{
    const std::optional<WgPeer> current = peer(publicKey);
    if (!current)
        co_return;
    // Asks the server again instead of using the published view, so the code reflects the
    // parameters at the press.
    const std::optional<QString> conf = _deps.wgServer.peerConf(*current);
    if (!conf)
        co_return;
    std::shared_ptr<MyServerQuestions> dialogs = _dialogs;
    auto showing = dialogs->showQr(*conf, _texts.myServerWgQrHint(), current->name);
    co_await std::move(showing);
}

// Checks with the same parser editPort() uses on the answer, so text the dialog accepts also
// parses there. 65535 passes, 65536 is refused.
FormPrompt MyServerWgSectionModel::portPrompt() const
{
    return wgNumberPrompt(QStringLiteral("myServerWgPortDialog"), _texts.myServerPort(),
                          QString::number(_deps.wgServer.state().params.port), _texts.myServerWgPortHint(),
                          _texts.myServerOk(), [](const QString& text) { return parsePort(text).has_value(); });
}

// Pairs with editMtu() through parseWgMtu in the same way: 1280 passes, 1279 is refused.
FormPrompt MyServerWgSectionModel::mtuPrompt() const
{
    return wgNumberPrompt(QStringLiteral("myServerWgMtuDialog"), _texts.myServerWgMtu(),
                          QString::number(_deps.wgServer.state().params.mtu), _texts.myServerWgMtuHint(),
                          _texts.myServerOk(), [](const QString& text) { return parseWgMtu(text).has_value(); });
}

QCoro::Task<void> MyServerWgSectionModel::editPort()
{
    std::shared_ptr<MyServerQuestions> dialogs = _dialogs;
    WgServerPort& server = _deps.wgServer;
    auto asking = dialogs->askForm(portPrompt());
    const std::optional<QStringList> values = co_await std::move(asking);
    // A cancelled dialog and text that does not parse both end as none, and nothing is sent.
    const std::optional<int> port = values ? parsePort(values->value(0)) : std::nullopt;
    if (!port)
        co_return;
    // Read after the dialog closes, not before. The whole parameter set is sent back, so an older
    // copy would undo changes made during the wait.
    SelfServerWgParams params = server.state().params;
    params.port = *port;
    auto updating = server.updateParams(params);
    co_await std::move(updating);
}

QCoro::Task<void> MyServerWgSectionModel::editMtu()
{
    std::shared_ptr<MyServerQuestions> dialogs = _dialogs;
    WgServerPort& server = _deps.wgServer;
    auto asking = dialogs->askForm(mtuPrompt());
    const std::optional<QStringList> values = co_await std::move(asking);
    // The form returns text, so the number is parsed once more here.
    const std::optional<int> mtu = values ? parseWgMtu(values->value(0)) : std::nullopt;
    if (!mtu)
        co_return;
    SelfServerWgParams params = server.state().params;
    params.mtu = *mtu;
    auto updating = server.updateParams(params);
    co_await std::move(updating);
}

QCoro::Task<void> MyServerWgSectionModel::setAutostart(bool on)
{
    auto setting = _deps.wgServer.setAutostart(on);
    co_await std::move(setting);
}

QCoro::Task<void> MyServerWgSectionModel::setAllowLan(bool allow)
{
    // Only one field of a fresh copy changes, so the port, MTU and peers go back as they are.
    SelfServerWgParams params = _deps.wgServer.state().params;
    params.allowLan = allow;
    auto updating = _deps.wgServer.updateParams(params);
    co_await std::move(updating);
}

QCoro::Task<void> MyServerWgSectionModel::regenerateKeys()
{
    std::shared_ptr<MyServerQuestions> dialogs = _dialogs;
    WgServerPort& server = _deps.wgServer;
    auto asking = dialogs->confirm(
        {_texts.myServerRegenKeys(), _texts.myServerWgRegenConfirm(), _texts.myServerRegenKeys(), true});
    // Declining ends here, before the server is asked for anything.
    if (!co_await std::move(asking))
        co_return;
    auto regenerating = server.regenerateKeys();
    co_await std::move(regenerating);
}

} // namespace orbvane
