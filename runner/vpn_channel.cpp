/*
 * Routes the app's method calls to their handlers and spreads the helper's status words to
 * whatever shows them. handle() looks a name up first in daemonMethods(), whose entries run on a
 * work queue and return a DaemonAnswer, then in methods(), whose handlers start directly in the
 * caller's thread, and throws for a name in neither. A status word goes straight to the stream
 * handler and, through a queued signal, to the tray, the buttons and the bridge. The teardown
 * order matters because queued jobs and the helper's reader use objects owned here.
 */
#include "runner/vpn_channel.h"

#include "channel/event_channel.h"
#include "channel/method_channel.h"
#include "channel/platform_exception.h"
#include "runner/app_picker.h"
#include "runner/app_version.h"
#include "runner/call_arguments.h"
#include "runner/daemon_operations.h"
#include "runner/device_fingerprint.h"
#include "runner/helper_client.h"
#include "runner/installed_apps.h"
#include "runner/login_item.h"
#include "runner/overlays/floating_buttons.h"
#include "runner/overlays/round_overlay_button.h"
#include "runner/runner_default_keys.h"
#include "runner/runner_defaults.h"
#include "runner/runner_log_category.h"
#include "runner/vpn_status_stream_handler.h"
#include "runner/work_queue.h"

#include <QApplication>
#include <QCoroFuture>
#include <QDesktopServices>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace orbvane {
namespace {

// The app addresses the channels by these exact names, so a change here has to be matched on its
// side.
const QString kVpnChannelName = QStringLiteral("orbvane/vpn");
const QString kStatusChannelName = QStringLiteral("orbvane/vpn_status");

// The full name in the user's account entry, else the login name.
QString systemUserName()
{
    // The strings that entry points to are stored in this buffer, so it has to live until they are
    // converted.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 with a null result when the user has no entry, so both have to be
    // tested.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    // The field holds comma-separated parts with the name first: "Full Name,Room 5" gives "Full
    // Name". An empty or blank first part falls back to the login name.
    const QString fullName = QString::fromLocal8Bit(found->pw_gecos).section(u',', 0, 0).trimmed();
    return fullName.isEmpty() ? QString::fromLocal8Bit(found->pw_name) : fullName;
}

DaemonRequests::StartVpn startVpnRequest(const CallArguments& a)
{
    // splitMode and engine pass the struct's own initial value as the fallback, so an argument the
    // app leaves out keeps the default set in DaemonRequests.
    DaemonRequests::StartVpn request;
    request.config = a.text(QStringLiteral("config"));
    request.splitMode = a.text(QStringLiteral("splitMode"), request.splitMode);
    request.splitPackages = a.texts(QStringLiteral("splitPackages"));
    request.dnsServers = a.texts(QStringLiteral("dnsServers"));
    request.engine = a.text(QStringLiteral("engine"), request.engine);
    request.ownerSlot = a.text(QStringLiteral("ownerSlot"));
    request.homeLanProbe = a.text(QStringLiteral("homeLanProbe"));
    return request;
}

DaemonRequests::SelfServerStart selfServerStartRequest(const CallArguments& a)
{
    // The port falls back to the struct's default when the app sends none.
    DaemonRequests::SelfServerStart request;
    request.config = a.text(QStringLiteral("config"));
    request.port = a.integer(QStringLiteral("port"), request.port);
    return request;
}

DaemonRequests::WgServerStart wgServerStartRequest(const CallArguments& a)
{
    // port and allowLan keep the struct's defaults when absent, while the other fields have no
    // fallback of their own here.
    DaemonRequests::WgServerStart request;
    request.config = a.text(QStringLiteral("config"));
    request.port = a.integer(QStringLiteral("port"), request.port);
    request.lan = a.text(QStringLiteral("lan"));
    request.wgnet = a.text(QStringLiteral("wgnet"));
    request.allowLan = a.flag(QStringLiteral("allowLan"), request.allowLan);
    return request;
}

} // namespace

const RouteTable<QString, VpnChannel::WorkMethod>& VpnChannel::daemonMethods()
{
    using A = const CallArguments&;
    using D = DaemonOperations&;
    // Built once, on the first call. The handlers run on the worker, so they get the operations
    // and the arguments but no VpnChannel, whose members belong to the main thread. Because
    // handle() looks here first, a name listed in both tables would run from this one.
    static const RouteTable<QString, WorkMethod> table{
        {.name = QStringLiteral("prepare"), .handler = [](D d, A) { return d.prepare(); }},
        {.name = QStringLiteral("getBootVpn"), .handler = [](D d, A) { return d.getBootVpn(); }},
        {.name = QStringLiteral("setBootVpn"),
         .handler = [](D d, A a) { return d.setBootVpn(a.flag(QStringLiteral("enabled"), false)); }},
        {.name = QStringLiteral("startVpn"), .handler = [](D d, A a) { return d.startVpn(startVpnRequest(a)); }},
        {.name = QStringLiteral("stopVpn"), .handler = [](D d, A) { return d.stopVpn(); }},
        {.name = QStringLiteral("getStatus"), .handler = [](D d, A) { return d.getStatus(); }},
        {.name = QStringLiteral("getLogs"), .handler = [](D d, A) { return d.getLogs(); }},
        {.name = QStringLiteral("clearLogs"), .handler = [](D d, A) { return d.clearLogs(); }},
        {.name = QStringLiteral("xrayVersion"), .handler = [](D d, A) { return d.xrayVersion(); }},
        {.name = QStringLiteral("selfServerGenKeys"), .handler = [](D d, A) { return d.selfServerGenKeys(); }},
        {.name = QStringLiteral("startSelfServer"),
         .handler = [](D d, A a) { return d.startSelfServer(selfServerStartRequest(a)); }},
        {.name = QStringLiteral("stopSelfServer"), .handler = [](D d, A) { return d.stopSelfServer(); }},
        {.name = QStringLiteral("selfServerStatus"), .handler = [](D d, A) { return d.selfServerStatus(); }},
        {.name = QStringLiteral("selfServerWgGenKeys"), .handler = [](D d, A) { return d.selfServerWgGenKeys(); }},
        {.name = QStringLiteral("startSelfServerWg"),
         .handler = [](D d, A a) { return d.startSelfServerWg(wgServerStartRequest(a)); }},
        {.name = QStringLiteral("stopSelfServerWg"), .handler = [](D d, A) { return d.stopSelfServerWg(); }},
        {.name = QStringLiteral("selfServerWgStatus"), .handler = [](D d, A) { return d.selfServerWgStatus(); }},
    };
    return table;
}

const RouteTable<QString, VpnChannel::Method>& VpnChannel::methods()
{
    // The overlay names share one handler, which passes the method name on so that FloatingButtons
    // can tell them apart. Names tied to answerNull, answerTrue or answerFalse do no work, but
    // their entries spare the app the MissingPluginException that an unlisted name gets.
    static const RouteTable<QString, Method> table{
        {.name = QStringLiteral("setFloatingOverlay"), .handler = &VpnChannel::setOverlay},
        {.name = QStringLiteral("setRemoteFloatingOverlay"), .handler = &VpnChannel::setOverlay},
        {.name = QStringLiteral("refreshRemoteFloatingOverlay"), .handler = &VpnChannel::setOverlay},
        {.name = QStringLiteral("setScreenshotOverlay"), .handler = &VpnChannel::setOverlay},
        {.name = QStringLiteral("setPhotoOverlay"), .handler = &VpnChannel::setOverlay},
        {.name = QStringLiteral("setNotesOverlay"), .handler = &VpnChannel::setOverlay},
        {.name = QStringLiteral("setTextNoteOverlay"), .handler = &VpnChannel::setOverlay},
        {.name = QStringLiteral("setVoiceOverlay"), .handler = &VpnChannel::setOverlay},
        {.name = QStringLiteral("setFolderLauncherOverlay"), .handler = &VpnChannel::setOverlay},
        {.name = QStringLiteral("getInstalledApps"), .handler = &VpnChannel::getInstalledApps},
        {.name = QStringLiteral("pickAppFromDisk"), .handler = &VpnChannel::pickAppFromDisk},
        {.name = QStringLiteral("getAppIcon"), .handler = &VpnChannel::answerNull},
        {.name = QStringLiteral("appVersion"), .handler = &VpnChannel::appVersion},
        {.name = QStringLiteral("getSystemUserName"), .handler = &VpnChannel::getSystemUserName},
        {.name = QStringLiteral("deviceFingerprint"), .handler = &VpnChannel::deviceFingerprint},
        {.name = QStringLiteral("openUrl"), .handler = &VpnChannel::openUrl},
        {.name = QStringLiteral("moveToBackground"), .handler = &VpnChannel::moveToBackground},
        {.name = QStringLiteral("setLaunchOnBoot"), .handler = &VpnChannel::setLaunchOnBoot},
        {.name = QStringLiteral("setLaunchMinimized"), .handler = &VpnChannel::setLaunchMinimized},
        {.name = QStringLiteral("downloadAndInstall"), .handler = &VpnChannel::downloadAndInstall},
        {.name = QStringLiteral("getUpdateState"), .handler = &VpnChannel::getUpdateState},
        {.name = QStringLiteral("setShowNotification"), .handler = &VpnChannel::setShowNotification},
        {.name = QStringLiteral("setVpnOwnedByOther"), .handler = &VpnChannel::setVpnOwnedByOther},
        {.name = QStringLiteral("setTallowickTray"), .handler = &VpnChannel::setTallowickTray},
        {.name = QStringLiteral("requestIgnoreBatteryOptimizations"), .handler = &VpnChannel::answerNull},
        {.name = QStringLiteral("notifyUpdateAvailable"), .handler = &VpnChannel::answerNull},
        {.name = QStringLiteral("stopMockLocation"), .handler = &VpnChannel::answerNull},
        {.name = QStringLiteral("openDevSettings"), .handler = &VpnChannel::answerNull},
        {.name = QStringLiteral("isIgnoringBatteryOptimizations"), .handler = &VpnChannel::answerTrue},
        {.name = QStringLiteral("isMockLocationAvailable"), .handler = &VpnChannel::answerFalse},
        {.name = QStringLiteral("isMockRunning"), .handler = &VpnChannel::answerFalse},
        {.name = QStringLiteral("startMockLocation"), .handler = &VpnChannel::answerFalse},
    };
    return table;
}

// The installer is built from *_helper, and the operations from *_helper and *_installer. C++
// initialises members in the order the class declares them, not the order written here, so the
// declarations have to keep that sequence. Only deps.update is moved from, which leaves
// deps.raiseWindow usable in the body.
VpnChannel::VpnChannel(ChannelMessenger& messenger, VpnChannelDependencies deps, QObject* parent)
    : QObject(parent), _defaults(deps.defaults), _loginItem(deps.loginItem),
      _helper(std::make_unique<HelperClient>(deps.helper.socketPath())),
      _streamHandler(std::make_unique<VpnStatusStreamHandler>()),
      _installer(std::make_unique<DaemonInstaller>(*_helper, deps.helper, deps.timings, deps.installer)),
      _operations(std::make_unique<DaemonOperations>(*_helper, *_installer, deps.timings)),
      _work(std::make_unique<WorkQueue>(QString::fromLatin1(kWorkQueueName))),
      _channel(std::make_unique<MethodChannel>(kVpnChannelName, messenger)),
      _statusChannel(std::make_unique<EventChannel>(kStatusChannelName, messenger)),
      _update(std::make_unique<UpdateManager>(std::move(deps.update)))
{
    _statusChannel->setStreamHandler(_streamHandler->streamHandler());
    // The tray's icon and menu are widget classes and need a QApplication. Under any other
    // application object _tray stays null, and the handlers that use it test for that. The empty
    // second option selects the desktop's own double-click interval.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        _tray = std::make_unique<TrayController>(messenger, TrayController::Options{deps.raiseWindow, {}});
        connect(this, &VpnChannel::statusChanged, _tray.get(), &TrayController::setStatus);
    }
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // Under the same condition as the tray, so _buttons may be null as well and setOverlay()
        // tests it.
        _buttons = std::make_unique<FloatingButtons>(
            messenger, *_channel, _defaults,
            FloatingButtons::Options{.raiseWindow = deps.raiseWindow, .environment = deps.overlayEnvironment});
        connect(this, &VpnChannel::statusChanged, this, [this](const QString& word) { _buttons->setStatus(word); });
    }
    // Built whatever the application type, which is why setTallowickTray() uses it without a test.
    _bridge = std::make_unique<TallowickTrayBridge>(messenger, _defaults,
                                                    TallowickTrayBridge::Options{.raiseWindow = deps.raiseWindow});
    connect(this, &VpnChannel::statusChanged, _bridge.get(), &TallowickTrayBridge::setVpnStatus);
    // The helper's reader ends before this object does (see the
    // destructor), so the fan-out never outlives it.
    _helper->setOnStatus([this](const QString& word) { fanOutStatus(word); });
    // A call that still reaches the handler after this object is gone finds a null guard and is
    // answered as missing.
    QPointer<VpnChannel> self(this);
    _channel->setMethodCallHandler([self](MethodCall call) -> QCoro::Task<QVariant> {
        if (!self)
            throw MissingPluginException(kVpnChannelName, call.method);
        // The captures of a lambda coroutine live in the lambda object, not in the coroutine
        // frame, so self is read only before the first suspension.
        auto answer = self->handle(std::move(call));
        co_return co_await std::move(answer);
    });
}

VpnChannel::~VpnChannel()
{
    // Detached while _streamHandler still exists, so the channel does not keep a handler whose
    // object is about to go.
    _statusChannel->setStreamHandler({});
    // The queued calls are dropped first (they answer as missing): once the
    // request that waits is made to answer at once, the worker would
    // otherwise go straight on to the next call and reach the daemon.
    _work->stop();
    _helper->abort();
    // Jobs hold a raw pointer to _operations, so the queue has to end while that object is alive.
    // Left to the destruction of members, it would also end after the close() below.
    _work.reset();
    // Ends the connection a last job may have made, and with it the reader
    // that feeds the fan-out.
    _helper->close();
}

void VpnChannel::fanOutStatus(const QString& word)
{
    // Called from the helper's callback, possibly off the main thread. The stream handler gets the
    // word right there, while the signal is posted to this object's thread, so the tray, the
    // buttons and the bridge are updated on that thread. The lambda holds its own copy of the
    // word, and a posted one is dropped if this object goes first.
    _streamHandler->emitStatus(word);
    QMetaObject::invokeMethod(
        this, [this, word] { emit statusChanged(word); }, Qt::QueuedConnection);
}

QCoro::Task<QVariant> VpnChannel::handle(MethodCall call)
{
    // Both branches move the call away and then return, so call.method is still intact for the
    // exception at the end.
    if (const WorkMethod work = daemonMethods().handlerFor(call.method)) {
        auto answer = onWorkQueue(work, std::move(call));
        co_return co_await std::move(answer);
    }
    if (const Method method = methods().handlerFor(call.method)) {
        auto answer = (this->*method)(std::move(call));
        co_return co_await std::move(answer);
    }
    throw MissingPluginException(kVpnChannelName, call.method);
}

QCoro::Task<QVariant> VpnChannel::onWorkQueue(WorkMethod method, MethodCall call)
{
    // Shared between this coroutine and the job, so the slot outlives whichever ends first. It
    // stays empty when the queue drops the job without running it, and that is how a dropped call
    // is recognised after the wait.
    auto answer = std::make_shared<std::optional<DaemonAnswer>>();
    // Taken here so that the job captures this pointer and not the channel itself.
    DaemonOperations* operations = _operations.get();
    // Copied because the call is moved into the job, while the name is needed afterwards for the
    // exception.
    const QString name = call.method;
    QFuture<void> done = _work->run([answer, operations, method, call = std::move(call)] {
        // A standard exception becomes an ordinary failure with code "error" and the exception's
        // text, so the app gets a reply instead of the exception ending in the worker.
        try {
            *answer = method(*operations, CallArguments(call));
        } catch (const std::exception& e) {
            *answer = DaemonAnswer::failure(QStringLiteral("error"), QString::fromUtf8(e.what()));
        }
    });
    // Resumes once the job has run or the queue has dropped it.
    co_await done;
    // Only locals from here: the channel may be gone.
    if (!*answer)
        throw MissingPluginException(kVpnChannelName, name);
    // A failure from the daemon leaves as an exception, a success as the plain value, so callers
    // of handle() see the same two outcomes for both tables.
    if ((*answer)->error)
        throw *(*answer)->error;
    co_return (*answer)->value;
}

QCoro::Task<QVariant> VpnChannel::getInstalledApps(MethodCall)
{
    co_return InstalledApps::running();
}

QCoro::Task<QVariant> VpnChannel::pickAppFromDisk(MethodCall)
{
    // No member is read after the wait, so the channel may go while the choice is still open.
    auto picked = AppPicker::pick();
    co_return co_await std::move(picked);
}

QCoro::Task<QVariant> VpnChannel::appVersion(MethodCall)
{
    co_return AppVersion::current();
}

QCoro::Task<QVariant> VpnChannel::getSystemUserName(MethodCall)
{
    co_return systemUserName();
}

QCoro::Task<QVariant> VpnChannel::deviceFingerprint(MethodCall)
{
    const auto fingerprint = DeviceFingerprint::fromMachineIdFile();
    // No fingerprint is reported as a null answer, not as an error.
    co_return fingerprint ? QVariant(*fingerprint) : QVariant();
}

QCoro::Task<QVariant> VpnChannel::openUrl(MethodCall call)
{
    // Strict parsing drops a malformed address instead of repairing it as the tolerant mode would.
    // The app gets null whether or not anything was opened.
    const QString text = CallArguments(call).text(QStringLiteral("url"));
    const QUrl url(text, QUrl::StrictMode);
    // Without a GUI (the devtool) there is no desktop to open it with.
    if (!text.isEmpty() && url.isValid() && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QDesktopServices::openUrl(url);
    co_return QVariant();
}

QCoro::Task<QVariant> VpnChannel::moveToBackground(MethodCall)
{
    // Without a QApplication there are no widgets to list, and the call still answers null.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // The list is a copy, so hiding widgets does not disturb the loop. It also holds widgets
        // that are already hidden, hence the visibility test.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // The floating buttons are not the app's window: raising it
            // brings back only the main window, and their controllers keep
            // an unchanged list as it is, so a hidden button stayed away.
            if (widget->isVisible() && !qobject_cast<RoundOverlayButton*>(widget))
                widget->hide();
        }
    }
    co_return QVariant();
}

QCoro::Task<QVariant> VpnChannel::setLaunchOnBoot(MethodCall call)
{
    // The answer is the same either way: a failed registration is only logged.
    const bool value = CallArguments(call).flag(QStringLiteral("value"), false);
    // Both calls return an error text that is empty on success. A call without "value" counts as
    // false and so removes the login item.
    const QString error = value ? _loginItem.registerItem() : _loginItem.unregisterItem();
    if (!error.isEmpty())
        qCWarning(lcRunner, "[login-item] %s", qPrintable(error));
    co_return QVariant();
}

QCoro::Task<QVariant> VpnChannel::setLaunchMinimized(MethodCall call)
{
    // A call without "value" stores false.
    _defaults.setValue(runnerkeys::kLaunchMinimized, CallArguments(call).flag(QStringLiteral("value"), false));
    co_return QVariant();
}

QCoro::Task<QVariant> VpnChannel::downloadAndInstall(MethodCall call)
{
    // The digest is what binds; the manifest's "size" caps the download
    // ("version" is not used).
    const CallArguments arguments(call);
    // A null string means the app sent no digest and becomes nullopt. An empty one is passed on,
    // and start() treats it as missing too, so in both cases the check after the download refuses
    // the package.
    const QString sha = arguments.text(QStringLiteral("sha"));
    const qint64 size = arguments.integer(QStringLiteral("size"), 0);
    // The answer is start()'s immediate word: "started", "busy" or "error". The transfer goes on
    // detached, and the app follows it through getUpdateState. A size of 0 or below is passed as
    // none, which leaves the built-in cap in force.
    co_return _update->start(arguments.text(QStringLiteral("url")),
                             sha.isNull() ? std::nullopt : std::optional<QString>(sha),
                             size > 0 ? std::optional<qint64>(size) : std::nullopt);
}

QCoro::Task<QVariant> VpnChannel::getUpdateState(MethodCall)
{
    // Does not pass through the work queue, so polling is answered even while a daemon call is
    // waiting there.
    co_return _update->state();
}

QCoro::Task<QVariant> VpnChannel::setShowNotification(MethodCall call)
{
    // The item appears or goes on a later turn of the event loop, so this answer can reach the app
    // before the change shows.
    if (_tray)
        _tray->setVisible(CallArguments(call).flag(QStringLiteral("value"), false));
    co_return QVariant();
}

QCoro::Task<QVariant> VpnChannel::setVpnOwnedByOther(MethodCall call)
{
    // Without a tray the flag is dropped, as nothing else here uses it.
    if (_tray)
        _tray->setOwnedByOther(CallArguments(call).flag(QStringLiteral("value"), false));
    co_return QVariant();
}

QCoro::Task<QVariant> VpnChannel::setTallowickTray(MethodCall call)
{
    const CallArguments arguments(call);
    // A missing status becomes nullopt, so the bridge can tell "no status sent" from an actual
    // word.
    const QString vpnStatus = arguments.text(QStringLiteral("vpnStatus"));
    // Arguments the app leaves out count as disabled and as one account.
    _bridge->setState(arguments.flag(QStringLiteral("enabled"), false),
                      arguments.integer(QStringLiteral("accounts"), 1), arguments.maps(QStringLiteral("slots")),
                      vpnStatus.isNull() ? std::nullopt : std::optional<QString>(vpnStatus));
    co_return QVariant();
}

QCoro::Task<QVariant> VpnChannel::setOverlay(MethodCall call)
{
    // The arguments go on unparsed, as each overlay name has its own. Without buttons the call is
    // accepted and ignored.
    if (_buttons)
        _buttons->handle(call.method, call.arguments);
    co_return QVariant();
}

QCoro::Task<QVariant> VpnChannel::answerNull(MethodCall)
{
    // Also serves getAppIcon, for which null means there is no icon to show.
    co_return QVariant();
}

QCoro::Task<QVariant> VpnChannel::answerTrue(MethodCall)
{
    // Tells the app that battery optimisation is already ignored, so there is no exemption left to
    // request.
    co_return true;
}

QCoro::Task<QVariant> VpnChannel::answerFalse(MethodCall)
{
    // Answers the mock-location calls: not available, not running, and not started when asked to
    // start.
    co_return false;
}

} // namespace orbvane
