/*
 * Answers the runner's method calls from two channels through one route table, and pushes tray
 * state and VPN ownership back to it. A call enters through handle(), which finds the route; the
 * entry reads its arguments, does its steps and answers, often with null. Some entries log
 * failures and answer anyway, others let them travel back through handle(). start() must run
 * before calls arrive or changes are followed; from then on the active slot, its file server and
 * the VPN status each trigger pushes. _ownershipSent and _fileServerWatch carry what was last sent
 * and followed from one push to the next.
 */
#include "features/tray/tray_bridge.h"

#include "channel/method_channel.h"
#include "channel/platform_exception.h"
#include "core/app/account_records.h"
#include "core/app/active_slot_id_notifier.h"
#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/app/slot_services.h"
#include "core/diagnostics/error_reporter.h"
#include "core/fileserver/file_server_controller.h"
#include "core/storage/routing_repository.h"
#include "core/util/app_error.h"
#include "core/util/ignoring_failure.h"
#include "core/util/log_categories.h"
#include "core/util/provider_listener_safety.h"
#include "core/vpn/vpn_controller.h"
#include "core/vpn/vpn_platform_channel.h"
#include "core/vpn/vpn_status_notifier.h"
#include "features/container/app_container.h"
#include "features/router/app_router.h"
#include "features/screens/page_stack.h"
#include "features/screens/screen_context.h"
#include "features/security/app_lock_controller.h"
#include "features/security/security_services.h"
#include "features/tray/overlay_actions.h"
#include "features/tray/quick_button_notifier.h"
#include "features/tray/quick_button_notifiers.h"
#include "features/tray/remote_access_toggle.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace orbvane {
namespace {

const QString kTypeError = QStringLiteral("TypeError");

// Missing arguments, a missing key and a null value all give an empty string, so callers cannot
// tell them from an empty text. Only a wrong type throws.
QString textArgument(const QVariant& arguments, const QString& key)
{
    // Must come before the map check, which would otherwise turn a call without arguments into a
    // type error.
    if (!arguments.isValid() || arguments.isNull())
        return {};
    if (arguments.typeId() != QMetaType::QVariantMap)
        throw PlatformException(kTypeError, QStringLiteral("the arguments are not a map"));
    const QVariant value = arguments.toMap().value(key);
    if (!value.isValid() || value.isNull())
        return {};
    if (value.typeId() != QMetaType::QString)
        throw PlatformException(kTypeError, QStringLiteral("\"%1\" is not text").arg(key));
    return value.toString();
}

// "openedApp" is true only as the boolean true.
bool openedAppOf(const QVariant& arguments)
{
    // toMap() gives an empty map for anything that is not a map, so this never throws for a wrong
    // shape, unlike textArgument().
    const QVariant value = arguments.toMap().value(QStringLiteral("openedApp"));
    return value.typeId() == QMetaType::Bool && value.toBool();
}

// An unset status equals none of the three states and therefore counts as down.
bool isUpOrPaused(const std::optional<VpnState>& state)
{
    return state == VpnState::connecting || state == VpnState::connected || state == VpnState::paused;
}

// The slot's controller; the active slot's for an empty slot.
FileServerController& fileServerOf(AppContainer& app, const QString& slot)
{
    // This lookup may set up a controller for the slot, whereas madeFileServerOf() only finds one
    // that exists.
    const QString id = slot.isEmpty() ? app.core().routing().getOrCreateClientId() : slot;
    FileServerController* controller = app.core().fileServerController(id);
    if (!controller)
        throw AppError(QStringLiteral("no account slot %1").arg(id));
    return *controller;
}

// The slot's controller only when something made it already: watching or
// reading the tray state never starts a file server's set-up.
FileServerController* madeFileServerOf(AppContainer& app, const QString& slot)
{
    const SlotServices* services = app.core().slotServices(slot);
    return services ? services->madeFileServer() : nullptr;
}

void logSwallowed(const char* method, const std::exception& error)
{
    qCInfo(lcApp, "tray call %s failed: %s", method, error.what());
}

} // namespace

// handle() searches this table from the top for an exact name. Both screenshot names lead to the
// same entry, which is not told which of them was called.
const TrayBridge::Route TrayBridge::kRoutes[] = {
    {"trayQuery", &TrayBridge::trayQuery},
    {"forceRedraw", &TrayBridge::redraw},
    {"activateSlot", &TrayBridge::activateSlot},
    {"toggle", &TrayBridge::toggle},
    {"changeServer", &TrayBridge::changeServer},
    {"repair", &TrayBridge::repair},
    {"fsToggle", &TrayBridge::fsToggle},
    {"remoteToggle", &TrayBridge::remoteToggle},
    {"recordToggle", &TrayBridge::recordToggle},
    {"screenshotCapture", &TrayBridge::screenshotCapture},
    {"screenshotCaptureLong", &TrayBridge::screenshotCapture},
    {"notesFromClipboard", &TrayBridge::notesFromClipboard},
    {"textNote", &TrayBridge::textNote},
    {"voiceToggle", &TrayBridge::voiceToggle},
    {"overlayAction", &TrayBridge::overlayAction},
    {"photoAction", &TrayBridge::photoAction},
};

TrayBridge::TrayBridge(AppContainer& app, ShellLookup shell, TrayHooks hooks, QObject* parent)
    : QObject(parent), _app(app), _shell(std::move(shell)), _hooks(std::move(hooks))
{
}

TrayBridge::~TrayBridge()
{
    // A bridge that never started has installed nothing, so it must leave the channels' handlers
    // alone.
    if (!_started)
        return;
    MethodChannel(QLatin1String(kTrayChannel), _app.messenger()).setMethodCallHandler({});
    MethodChannel(QLatin1String(VpnPlatformChannel::kMethodChannel), _app.messenger()).setMethodCallHandler({});
}

void TrayBridge::start()
{
    // A second call would connect every signal twice and push everything twice per change.
    if (_started)
        return;
    // Set before the first pushes, since pushTraySlots() looks for a file server to follow only
    // once this is true.
    _started = true;
    // The handler is held outside this object, so it keeps a guarded pointer; a call that comes
    // after the bridge is gone is answered with null.
    const QPointer<TrayBridge> self(this);
    const auto handler = [self](MethodCall call) -> QCoro::Task<QVariant> {
        if (!self)
            co_return QVariant();
        auto handling = self->handle(call.method, call.arguments);
        co_return co_await std::move(handling);
    };
    MethodChannel(QLatin1String(kTrayChannel), _app.messenger()).setMethodCallHandler(handler);
    MethodChannel(QLatin1String(VpnPlatformChannel::kMethodChannel), _app.messenger()).setMethodCallHandler(handler);

    connect(&_app.accounts().activeSlotId(), &NotifierBase::changed, this, [this] {
        ProviderListenerSafety::afterProviderFlush(this, [this] {
            // Following comes first: pushTraySlots() looks for a controller only when no watch is
            // live, so the old slot's watch would otherwise stay in place.
            followActiveFileServer();
            pushVpnOwnership();
            pushTraySlots();
        });
    });
    // The status decides the state name in the tray push. Ownership is compared again too, and the
    // floating buttons' overlay is synced without waiting for it.
    connect(&_app.graph().vpnStatus(), &NotifierBase::changed, this, [this] {
        ProviderListenerSafety::afterProviderFlush(this, [this] {
            pushVpnOwnership();
            pushTraySlots();
            ErrorReporter::runDetached(
                ignoringFailure(_app.quickButtons().quickButton(QuickButtonNotifier::Kind::floating).syncOverlay(),
                                QStringLiteral("VPN buttons after a status change")));
        });
    });
    followActiveFileServer();
    pushVpnOwnership();
    pushTraySlots();
}

void TrayBridge::followActiveFileServer()
{
    // Drops the watch on the previous slot's server, whose changes would otherwise go on causing
    // pushes. Before the first watch this is a harmless no-op.
    disconnect(_fileServerWatch);
    FileServerController* controller = madeFileServerOf(_app, _app.core().routing().getOrCreateClientId());
    // No controller exists yet, so the watch stays empty; pushTraySlots() tries again at each
    // later push.
    if (!controller)
        return;
    _fileServerWatch = connect(controller, &NotifierBase::changed, this, [this] {
        ProviderListenerSafety::afterProviderFlush(this, [this] { pushTraySlots(); });
    });
}

// The parameters are taken by value because a coroutine keeps its own copies in its frame, where
// they outlast a suspension. An exception from the entry is rethrown at the co_await and so
// reaches the caller.
QCoro::Task<QVariant> TrayBridge::handle(QString method, QVariant arguments)
{
    for (const Route& route : kRoutes) {
        if (method == QLatin1String(route.method)) {
            auto running = (this->*route.run)(std::move(arguments));
            co_return co_await std::move(running);
        }
    }
    co_return QVariant();
}

QString TrayBridge::slotOf(const QVariant& arguments)
{
    return textArgument(arguments, QStringLiteral("clientId"));
}

QString TrayBridge::targetOf(const QVariant& arguments)
{
    return textArgument(arguments, QStringLiteral("target"));
}

OverlayActions TrayBridge::actions(bool background) const
{
    return OverlayActions(_app, _shell, background, _hooks);
}

// --- the entries -------------------------------------------------------------

QCoro::Task<QVariant> TrayBridge::trayQuery(QVariant /*arguments*/)
{
    // The reply itself is null; the state travels in a separate call to the runner.
    pushTraySlots();
    co_return QVariant();
}

QCoro::Task<QVariant> TrayBridge::redraw(QVariant /*arguments*/)
{
    // Locked before painting, so the redraw already happens in the locked state.
    lockApp();
    forceRedraw();
    co_return QVariant();
}

QCoro::Task<QVariant> TrayBridge::activateSlot(QVariant arguments)
{
    // Both texts are read before anything changes, so a malformed argument throws while the app is
    // not yet locked and the slot not yet switched.
    const QString slot = slotOf(arguments);
    const QString target = targetOf(arguments);
    lockApp();
    // Outside the try below: a failed switch goes back to the caller and skips the redraw, while a
    // failure to open the folder is only logged.
    auto activating = makeActive(slot);
    co_await std::move(activating);
    // With another target, or none, the slot is just made active and the windows redrawn.
    if (target == QLatin1String("folder")) {
        try {
            goToFolder();
        } catch (const std::exception& error) {
            logSwallowed("activateSlot", error);
        }
    }
    forceRedraw();
    co_return QVariant();
}

QCoro::Task<QVariant> TrayBridge::toggle(QVariant arguments)
{
    const QString slot = slotOf(arguments);
    // The switch must finish first, because toggleVpn() judges the VPN's owner against the active
    // slot.
    auto activating = makeActive(slot);
    co_await std::move(activating);
    auto toggling = toggleVpn();
    co_await std::move(toggling);
    co_return QVariant();
}

QCoro::Task<QVariant> TrayBridge::changeServer(QVariant /*arguments*/)
{
    // A failed rotation is logged and the call still answered with null, so the runner does not
    // learn of it from the reply.
    try {
        _hooks.operation(QStringLiteral("rotateToNextForeignServer"));
        auto rotating = _app.graph().vpnController().rotateToNextForeignServer();
        co_await std::move(rotating);
    } catch (const std::exception& error) {
        logSwallowed("changeServer", error);
    }
    co_return QVariant();
}

QCoro::Task<QVariant> TrayBridge::repair(QVariant /*arguments*/)
{
    try {
        _hooks.operation(QStringLiteral("repairConnection"));
        auto repairing = _app.graph().vpnController().repairConnection();
        co_await std::move(repairing);
    } catch (const std::exception& error) {
        logSwallowed("repair", error);
    }
    co_return QVariant();
}

QCoro::Task<QVariant> TrayBridge::fsToggle(QVariant arguments)
{
    try {
        // An unknown slot throws here, before any operation is reported.
        FileServerController& server = fileServerOf(_app, slotOf(arguments));
        _hooks.operation(QStringLiteral("toggle"), {{"clientId", server.slotId()}});
        auto toggling = server.toggle();
        co_await std::move(toggling);
        // Reached only after a successful toggle; a failure jumps past it to the log.
        auto refreshing = refreshSlotButtons();
        co_await std::move(refreshing);
    } catch (const std::exception& error) {
        logSwallowed("fsToggle", error);
    }
    co_return QVariant();
}

QCoro::Task<QVariant> TrayBridge::remoteToggle(QVariant arguments)
{
    try {
        // The hooks are copied into the started task, while the server is passed by reference and
        // has to live until the task ends.
        auto toggling = toggleRemoteAccess(fileServerOf(_app, slotOf(arguments)), _hooks);
        co_await std::move(toggling);
        // Also runs when the server stayed down, since toggleRemoteAccess() logs a failed start
        // and returns normally.
        auto refreshing = refreshSlotButtons();
        co_await std::move(refreshing);
    } catch (const std::exception& error) {
        logSwallowed("remoteToggle", error);
    }
    co_return QVariant();
}

QCoro::Task<QVariant> TrayBridge::recordToggle(QVariant arguments)
{
    // There is no try here, so a malformed slot or a failed toggle goes back to the caller as an
    // exception.
    const QString slot = slotOf(arguments);
    // A local of this coroutine, so the object stays alive while the task it began is suspended.
    OverlayActions foreground = actions(false);
    auto toggling = foreground.recordToggle(slot);
    // The outcome of the toggle is the reply, unlike in entries that answer null.
    co_return QVariant(co_await std::move(toggling));
}

QCoro::Task<QVariant> TrayBridge::screenshotCapture(QVariant arguments)
{
    const QString slot = slotOf(arguments);
    OverlayActions foreground = actions(false);
    auto capturing = foreground.screenshot(slot);
    co_await std::move(capturing);
    co_return QVariant();
}

QCoro::Task<QVariant> TrayBridge::notesFromClipboard(QVariant arguments)
{
    const QString slot = slotOf(arguments);
    OverlayActions foreground = actions(false);
    auto pasting = foreground.clipboardToNotes(slot);
    co_await std::move(pasting);
    co_return QVariant();
}

QCoro::Task<QVariant> TrayBridge::textNote(QVariant arguments)
{
    const QString slot = slotOf(arguments);
    OverlayActions foreground = actions(false);
    auto writing = foreground.textNote(slot);
    co_return QVariant(co_await std::move(writing));
}

QCoro::Task<QVariant> TrayBridge::voiceToggle(QVariant arguments)
{
    const QString slot = slotOf(arguments);
    OverlayActions foreground = actions(false);
    auto toggling = foreground.voiceToggle(slot);
    co_return QVariant(co_await std::move(toggling));
}

QCoro::Task<QVariant> TrayBridge::overlayAction(QVariant arguments)
{
    try {
        const QVariant given = arguments.toMap().value(QStringLiteral("action"));
        // An action that is missing or not text becomes empty, matches no kind below and is
        // answered with null.
        const QString action = given.typeId() == QMetaType::QString ? given.toString() : QString();
        const bool openedApp = openedAppOf(arguments);
        const auto kindIs = [&action](const char* kind) { return action.startsWith(QLatin1String(kind)); };
        // Only the four kinds handled below clear the runner's pending action. The clearing is
        // started before the action runs and is not waited for.
        if (kindIs("notes_paste") || kindIs("voice_toggle") || kindIs("text_note") || kindIs("photo_"))
            ErrorReporter::runDetached(ignoringFailure(_app.graph().vpnChannel().consumePendingOverlayAction(),
                                                       QStringLiteral("clearing the pending overlay action")));
        // The slot follows the first "::". In "voice_toggle::abc" the mark is at index 12, so
        // mid(14) gives "abc"; without a mark the index is -1 and the slot stays empty.
        const qsizetype split = action.indexOf(QLatin1String("::"));
        const QString slot = split >= 1 ? action.mid(split + 2) : QString();
        if (kindIs("notes_paste")) {
            OverlayActions acting = actions(openedApp);
            auto pasting = acting.clipboardToNotes(slot);
            co_await std::move(pasting);
            // Comes after the wait, so the app is not sent back while pasting is under way, nor
            // when pasting throws.
            returnToPreviousApp(openedApp);
        } else if (kindIs("text_note")) {
            // Always in the foreground mode, even when the app was opened only for this; the paste
            // and voice branches pass openedApp instead.
            OverlayActions acting = actions(false);
            auto writing = acting.textNote(slot);
            co_await std::move(writing);
            returnToPreviousApp(openedApp);
        } else if (kindIs("voice_toggle")) {
            OverlayActions acting = actions(openedApp);
            auto toggling = acting.voiceToggle(slot);
            co_await std::move(toggling);
            returnToPreviousApp(openedApp);
        } else if (kindIs("photo_")) {
            // No return to the previous app here, because photoSteps() asks for it itself.
            auto shooting = photoSteps(slot, openedApp, true);
            co_await std::move(shooting);
        }
    } catch (const std::exception& error) {
        logSwallowed("overlayAction", error);
    }
    co_return QVariant();
}

QCoro::Task<QVariant> TrayBridge::photoAction(QVariant arguments)
{
    try {
        const QString slot = slotOf(arguments);
        // Passing false for fromOverlay keeps the no-folder notice in the foreground mode,
        // whatever openedApp says.
        auto shooting = photoSteps(slot, openedAppOf(arguments), false);
        co_await std::move(shooting);
    } catch (const std::exception& error) {
        logSwallowed("photoAction", error);
    }
    co_return QVariant();
}

// --- steps ---------------------------------------------------------------------

QCoro::Task<void> TrayBridge::photoSteps(QString slot, bool openedApp, bool fromOverlay)
{
    // The no-folder notice of the button's own call shows in the app; the
    // count goes to the runner when the app was opened only for this.
    OverlayActions noFolder = actions(fromOverlay && openedApp);
    // The folder is checked before any photo is taken. Without one the notice is the whole result,
    // and neither the capture nor the return to the previous app is started.
    if (noFolder.rootOf(noFolder.slotOf(slot)).isEmpty()) {
        noFolder.notify(QStringLiteral("fsNoFolder"), noFolder.texts().fsNoFolder());
        co_return;
    }
    // Here openedApp alone decides the mode. With openedApp true and fromOverlay false, the notice
    // above would use the foreground mode but the photos the background one.
    OverlayActions acting = actions(openedApp);
    auto shooting = acting.photos(slot);
    co_await std::move(shooting);
    returnToPreviousApp(openedApp);
}

void TrayBridge::lockApp()
{
    _hooks.operation(QStringLiteral("lock"));
    _app.security().appLock().lock();
}

QCoro::Task<void> TrayBridge::makeActive(QString slot)
{
    RoutingRepository& routing = _app.core().routing();
    // An empty slot means the active one, so in both cases there is nothing to switch, report or
    // invalidate.
    if (slot.isEmpty() || slot == routing.getOrCreateClientId())
        co_return;
    _hooks.operation(QStringLiteral("switchActiveSlot"), {{"clientId", slot}});
    auto switching = routing.switchActiveSlot(slot);
    co_await std::move(switching);
    // Only after the switch has finished, as listeners that read the slot sooner could still find
    // the old one.
    _app.accounts().activeSlotId().invalidate();
}

QCoro::Task<void> TrayBridge::toggleVpn()
{
    VpnController& controller = _app.graph().vpnController();
    // A connecting or paused VPN counts as up, so a press ends it instead of connecting again.
    if (isUpOrPaused(_app.graph().vpnStatus().state())) {
        // A VPN that another slot owns is left running, and the press ends without an operation or
        // an error.
        if (vpnOwnedByOther())
            co_return;
        _hooks.operation(QStringLiteral("disconnect"));
        // Outside the try, so a failed disconnect reaches the caller, whereas a failed connect
        // below is only logged.
        auto disconnecting = controller.disconnect();
        co_await std::move(disconnecting);
        co_return;
    }
    try {
        _hooks.operation(QStringLiteral("connect"), {{"freshConfig", true}});
        VpnController::ConnectOptions options;
        options.freshConfig = true;
        auto connecting = controller.connect(options);
        co_await std::move(connecting);
    } catch (const std::exception& error) {
        logSwallowed("toggle", error);
    }
}

bool TrayBridge::vpnOwnedByOther() const
{
    const std::optional<QString> owner = _app.core().routing().getVpnOwnerSlot();
    // No owner and an empty owner both count as not foreign. With owner "b" the answer is true
    // while "a" is active and turns false once "b" is made active.
    return owner && !owner->isEmpty() && *owner != _app.core().routing().getOrCreateClientId();
}

void TrayBridge::goToFolder()
{
    // Looked up at each call because the shell can be rebuilt; without one, the navigation is
    // quietly skipped.
    const ScreenContext* shell = _shell ? _shell() : nullptr;
    if (!shell)
        return;
    // The page stack is unwound before the router moves to the folder browser.
    shell->pages.popToDestination();
    shell->router.go(QStringLiteral("/folder-browser"));
}

void TrayBridge::forceRedraw()
{
    // Widgets exist only under a QApplication. With a plain QCoreApplication, or no application
    // object, there is nothing to draw.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // repaint() paints a visible window before it returns, while update() only queues a paint.
        if (window->isVisible())
            window->repaint();
        else
            window->update();
    }
}

QCoro::Task<void> TrayBridge::refreshSlotButtons()
{
    // The overlay is synced before the tray push; if the sync throws, the push is skipped and the
    // calling entry logs it.
    auto syncing = _app.quickButtons().quickButton(QuickButtonNotifier::Kind::remoteFloating).syncOverlay();
    co_await std::move(syncing);
    pushTraySlots();
}

void TrayBridge::returnToPreviousApp(bool openedApp)
{
    if (openedApp)
        ErrorReporter::runDetached(ignoringFailure(_app.graph().vpnChannel().returnToPreviousApp(),
                                                   QStringLiteral("return to the previous app")));
}

void TrayBridge::pushTraySlots()
{
    RoutingRepository& routing = _app.core().routing();
    const QString active = routing.getOrCreateClientId();
    // A local list, so the live values put in below change only what is sent.
    QVariantList slotList = routing.tallowickTraySlots();
    // A controller made since the last look is followed from now on.
    if (_started && !_fileServerWatch)
        followActiveFileServer();
    // Without a controller the entries go out just as the repository gave them; no server is set
    // up for the sake of a push.
    if (FileServerController* server = madeFileServerOf(_app, active)) {
        const auto& live = server->state();
        for (QVariant& entry : slotList) {
            // toMap() yields a copy, so the changed fields take effect only once they are stored
            // back into the entry.
            QVariantMap fields = entry.toMap();
            if (fields.value(QStringLiteral("clientId")).toString() != active)
                continue;
            fields.insert(QStringLiteral("fsRunning"), live.running);
            fields.insert(QStringLiteral("fsRemote"), live.config.remoteEnabled);
            fields.insert(QStringLiteral("syncEnabled"), live.syncEnabled);
            fields.insert(QStringLiteral("syncing"), live.syncing);
            entry = fields;
        }
    }
    const std::optional<VpnState> status = _app.graph().vpnStatus().state();
    // An unknown status is sent as "disconnected"; otherwise the enum's value is the index into
    // its list of names.
    const QString statusName = status ? enumNames(*status).at(int(*status)) : QStringLiteral("disconnected");
    ErrorReporter::runDetached(
        ignoringFailure(_app.graph().vpnChannel().setTallowickTray(routing.tallowickTrayAllowed(), slotList,
                                                                   routing.accountCount(), statusName),
                        QStringLiteral("sibling tray state")));
}

void TrayBridge::pushVpnOwnership()
{
    const bool value = vpnOwnedByOther();
    // An unset optional differs from both true and false, so the first push is sent even when the
    // value is false.
    if (_ownershipSent == value)
        return;
    // Noted before the reply arrives, so another push of the same value in the meantime does not
    // send it twice.
    _ownershipSent = value;
    ErrorReporter::runDetached(sendOwnership(value));
}

// After a failure the note is cleared only if it still holds this value. If true is on its way and
// false is pushed meanwhile, a late failure of true leaves the note at false.
QCoro::Task<void> TrayBridge::sendOwnership(bool value)
{
    // This task runs detached and may outlast the bridge, so after the wait the members are
    // reached only through this guarded pointer.
    const QPointer<TrayBridge> self(this);
    MethodChannel channel(QLatin1String(VpnPlatformChannel::kMethodChannel), _app.messenger());
    try {
        auto sending = channel.invokeMethod(QStringLiteral("setVpnOwnedByOther"), QVariantMap{{"value", value}});
        co_await std::move(sending);
    } catch (const MissingPluginException&) {
        // A runner without the item's tooltip: nothing to send again.
    } catch (const std::exception& error) {
        qCInfo(lcApp, "VPN ownership not taken: %s", error.what());
        // Sent again at the next push.
        if (self && self->_ownershipSent == value)
            self->_ownershipSent.reset();
    }
}

} // namespace orbvane
