/*
 * Turns typed C++ calls into named method calls to the platform runner and the replies back into
 * typed values. Nearly every call goes through ask(), which reads the reply, or tell(), which
 * drops it; both hand a failure to fallsBack(), which decides from the call's Fallback whether the
 * caller gets a default or the exception. Most public methods are not coroutines: they build the
 * arguments and return the task of ask() or tell(), so what that task needs is passed by value. No
 * order between the calls is enforced here.
 */
#include "core/vpn/vpn_platform_channel.h"

#include "channel/platform_exception.h"
#include "core/util/app_error.h"
#include "core/vpn/platform_reply.h"
#include "core/vpn/platform_reply_error.h"
#include "core/vpn/vpn_helper_missing.h"
#include "core/vpn/vpn_status_stream.h"

#include <QVariantMap>

namespace orbvane {
namespace {

QString method(const char* name)
{
    return QString::fromLatin1(name);
}

// The absent value answers just for a reply that holds no flag; a reply of false stays false even
// when absent is true. A failed call never gets here, as ask() then returns its own default, so a
// method has to pass the same value in both places.
bool flagOr(const QVariant& reply, const QString& where, bool absent)
{
    return replyBool(reply, where).value_or(absent);
}

// Folds empty text into nullopt, so "" and a reply without text look the same to the caller.
std::optional<QString> nonEmptyText(const QVariant& reply, const QString& where)
{
    auto text = replyText(reply, where);
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

QMap<QString, QString> keyPair(const QVariant& reply, const QString& where)
{
    QMap<QString, QString> keys;
    const QVariantMap map = replyMap(reply, where).value_or(QVariantMap());
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QVariant& value = it.value();
        // A null value stays in the result as an entry with a null QString and skips codecText():
        // {"k": null} gives one entry whose text is empty.
        keys.insert(it.key(), value.isNull() ? QString() : codecText(value));
    }
    return keys;
}

// Throws instead of defaulting to an empty map, since an entry without a map describes no app. The
// method name leads the message, as in "getInstalledApps: an app entry is null".
QVariantMap appEntry(const QVariant& entry, const QString& where)
{
    const auto map = replyMap(entry, where);
    if (!map)
        throw PlatformReplyError(QStringLiteral("%1: an app entry is null").arg(where));
    return *map;
}

QVariantMap overlayArguments(bool enabled, const QVariantList& targets, qint64 accounts)
{
    return {{QStringLiteral("enabled"), enabled},
            {QStringLiteral("targets"), targets},
            {QStringLiteral("accounts"), accounts}};
}

} // namespace

VpnPlatformChannel::VpnPlatformChannel(ChannelMessenger& messenger)
    : _messenger(messenger), _methods(QString::fromLatin1(kMethodChannel), messenger)
{
}

// From narrow to wide: none covers nothing, onMissing a method the runner lacks,
// onMissingOrPlatform also an error the runner answered with, and onAny every exception. A
// PlatformException under onMissing thus gives false, and the caller rethrows it; under
// onMissingOrPlatform it gives true.
bool VpnPlatformChannel::fallsBack(Fallback fallback, const std::exception_ptr& failure)
{
    try {
        // Rethrowing is how the type held by an exception_ptr is found. The pointer must not be
        // null, because std::rethrow_exception is undefined for a null one.
        std::rethrow_exception(failure);
    } catch (const MissingPluginException&) {
        return fallback != Fallback::none;
    } catch (const PlatformException&) {
        return fallback == Fallback::onMissingOrPlatform || fallback == Fallback::onAny;
    } catch (...) {
        return fallback == Fallback::onAny;
    }
}

// Returns the read reply, or the value of otherwise when the call fails in a way the fallback
// covers. Parameters are taken by value because the coroutine can outlive the method that started
// it; references to that method's locals would dangle after a suspension. The read lambdas capture
// the method name by copy for the same reason.
template <typename T>
QCoro::Task<T> VpnPlatformChannel::ask(QString method, QVariant arguments, Fallback fallback, T otherwise,
                                       std::function<T(const QVariant&)> read)
{
    std::exception_ptr failure;
    try {
        auto answered = _methods.invokeMethod(method, arguments);
        const QVariant reply = co_await std::move(answered);
        // Reading stays inside the try, so an exception from the reader is judged by the same
        // fallback: onAny turns it into the default, none lets it reach the caller.
        co_return read(reply);
    } catch (...) {
        failure = std::current_exception();
    }
    // Success has already returned above, so failure is set whenever this line runs.
    if (!fallsBack(fallback, failure))
        std::rethrow_exception(failure);
    co_return otherwise;
}

// Awaits the answer but drops its content. A failure that the fallback covers ends as a normal
// return, which the caller cannot tell from success.
QCoro::Task<void> VpnPlatformChannel::tell(QString method, QVariant arguments, Fallback fallback)
{
    std::exception_ptr failure;
    try {
        auto answered = _methods.invokeMethod(method, arguments);
        co_await std::move(answered);
    } catch (...) {
        failure = std::current_exception();
    }
    // Success also arrives here, with failure null, so the null test has to come before
    // fallsBack(), which rethrows what it is given.
    if (failure && !fallsBack(fallback, failure))
        std::rethrow_exception(failure);
}

// --- tunnel and helper -------------------------------------------------------

QCoro::Task<bool> VpnPlatformChannel::prepare()
{
    // Asked without a fallback, so an error is not mistaken for a refusal: false means the runner
    // said no or sent no value.
    const QString name = method("prepare");
    bool helperMissing = false;
    try {
        auto asking =
            ask<bool>(name, {}, Fallback::none, false, [name](const QVariant& r) { return flagOr(r, name, false); });
        // The await has to happen inside the try. Returning the inner task unawaited would let its
        // error surface past the handler below, untranslated.
        co_return co_await std::move(asking);
    } catch (const PlatformException& error) {
        // One platform code gets an exception type of its own; errors with other codes are
        // rethrown unchanged.
        if (error.code() != QLatin1String(VpnHelperMissing::kPlatformCode))
            throw;
        helperMissing = true;
    }
    if (helperMissing)
        throw VpnHelperMissing();
    co_return false;
}

QCoro::Task<void> VpnPlatformChannel::startVpn(VpnStartRequest request)
{
    // The request is copied into the map before this function returns, as the task may still be
    // pending when the parameter is gone.
    const QVariantMap arguments{
        {QStringLiteral("config"), request.config},
        {QStringLiteral("splitMode"), request.splitMode},
        {QStringLiteral("splitPackages"), request.splitPackages},
        {QStringLiteral("dnsServers"), request.dnsServers},
        {QStringLiteral("engine"), request.engine},
        {QStringLiteral("ownerSlot"), request.ownerSlot},
        {QStringLiteral("homeLanProbe"), request.homeLanProbe},
    };
    // No fallback: a start that the runner lacks or rejects has to show as an exception, not pass
    // for a started tunnel.
    return tell(method("startVpn"), arguments, Fallback::none);
}

QCoro::Task<void> VpnPlatformChannel::stopVpn()
{
    return tell(method("stopVpn"), {}, Fallback::none);
}

QCoro::Task<VpnState> VpnPlatformChannel::getStatus()
{
    // A runner without the method and a reply without text both read as disconnected. A platform
    // error passes on instead, so a failed query is not taken for a stopped tunnel.
    const QString name = method("getStatus");
    return ask<VpnState>(name, {}, Fallback::onMissing, VpnState::disconnected, [name](const QVariant& r) {
        return vpnStateFromWord(replyText(r, name).value_or(QStringLiteral("disconnected")));
    });
}

QCoro::Task<BootVpnStatus> VpnPlatformChannel::getBootVpn()
{
    // A reply without text still goes through BootVpnStatus::fromText(), as nullopt; a missing
    // method bypasses it and gives a default BootVpnStatus.
    const QString name = method("getBootVpn");
    return ask<BootVpnStatus>(name, {}, Fallback::onMissing, BootVpnStatus{},
                              [name](const QVariant& r) { return BootVpnStatus::fromText(replyText(r, name)); });
}

QCoro::Task<void> VpnPlatformChannel::setBootVpn(bool enabled)
{
    // Has no fallback, unlike getBootVpn(), so a setting the runner did not take shows as an
    // exception.
    return tell(method("setBootVpn"), QVariantMap{{QStringLiteral("enabled"), enabled}}, Fallback::none);
}

QCoro::Task<QStringList> VpnPlatformChannel::getLogs()
{
    const QString name = method("getLogs");
    return ask<QStringList>(name, {}, Fallback::onMissing, {}, [name](const QVariant& r) {
        QStringList lines;
        // Lines keep the runner's order. A reply without a list gives the same empty result as a
        // runner without the method.
        for (const QVariant& item : replyList(r, name).value_or(QVariantList()))
            lines.append(codecText(item));
        return lines;
    });
}

QCoro::Task<void> VpnPlatformChannel::clearLogs()
{
    return tell(method("clearLogs"), {}, Fallback::onMissing);
}

QCoro::Task<bool> VpnPlatformChannel::isUserStopped()
{
    // Here false also covers a call that failed, so it is no proof that the user left the tunnel
    // on.
    const QString name = method("isUserStopped");
    return ask<bool>(name, {}, Fallback::onAny, false, [name](const QVariant& r) { return flagOr(r, name, false); });
}

QCoro::Task<std::optional<QString>> VpnPlatformChannel::getNetworkKey()
{
    // Empty text, a missing method and a platform error all become nullopt, so a key that is
    // returned is never "".
    const QString name = method("getNetworkKey");
    return ask<std::optional<QString>>(name, {}, Fallback::onMissingOrPlatform, std::nullopt,
                                       [name](const QVariant& r) { return nonEmptyText(r, name); });
}

QCoro::Task<void> VpnPlatformChannel::appLog(QString tag, QString msg)
{
    // Drops every failure of the call, so that logging cannot break the operation being logged.
    return tell(method("appLog"), QVariantMap{{QStringLiteral("tag"), tag}, {QStringLiteral("msg"), msg}},
                Fallback::onAny);
}

QCoro::Task<bool> VpnPlatformChannel::headlessEngineAlive()
{
    // Answers without asking the runner; co_return makes this a coroutine that is awaited like the
    // real queries.
    co_return false;
}

// --- own servers ---------------------------------------------------------------

QCoro::Task<void> VpnPlatformChannel::startSelfServer(QString config, qint64 port)
{
    return tell(method("startSelfServer"),
                QVariantMap{{QStringLiteral("config"), config}, {QStringLiteral("port"), port}}, Fallback::none);
}

QCoro::Task<void> VpnPlatformChannel::startSelfServerWg(QString config, qint64 port, QString lan, QString wgnet,
                                                        bool allowLan)
{
    // All five keys are sent each time, lan and wgnet even when they are empty or allowLan is
    // false.
    const QVariantMap arguments{
        {QStringLiteral("config"), config}, {QStringLiteral("port"), port},         {QStringLiteral("lan"), lan},
        {QStringLiteral("wgnet"), wgnet},   {QStringLiteral("allowLan"), allowLan},
    };
    return tell(method("startSelfServerWg"), arguments, Fallback::none);
}

QCoro::Task<void> VpnPlatformChannel::stopSelfServer()
{
    // Accepts a runner without the method, but a platform error still throws, so a server that
    // failed to stop does not go unnoticed.
    return tell(method("stopSelfServer"), {}, Fallback::onMissing);
}

QCoro::Task<void> VpnPlatformChannel::stopSelfServerWg()
{
    return tell(method("stopSelfServerWg"), {}, Fallback::onMissing);
}

QCoro::Task<QString> VpnPlatformChannel::selfServerStatus()
{
    // A missing method, a platform error and a reply without text all give "stopped". Other text
    // is passed on unchecked.
    const QString name = method("selfServerStatus");
    return ask<QString>(name, {}, Fallback::onMissingOrPlatform, QStringLiteral("stopped"),
                        [name](const QVariant& r) { return replyText(r, name).value_or(QStringLiteral("stopped")); });
}

QCoro::Task<QString> VpnPlatformChannel::selfServerWgStatus()
{
    const QString name = method("selfServerWgStatus");
    return ask<QString>(name, {}, Fallback::onMissingOrPlatform, QStringLiteral("stopped"),
                        [name](const QVariant& r) { return replyText(r, name).value_or(QStringLiteral("stopped")); });
}

QCoro::Task<QMap<QString, QString>> VpnPlatformChannel::selfServerGenKeys()
{
    // A missing method or a platform error gives an empty map, not an exception, so callers have
    // to check for the keys before using them.
    const QString name = method("selfServerGenKeys");
    return ask<QMap<QString, QString>>(name, {}, Fallback::onMissingOrPlatform, {},
                                       [name](const QVariant& r) { return keyPair(r, name); });
}

QCoro::Task<QMap<QString, QString>> VpnPlatformChannel::selfServerWgGenKeys()
{
    const QString name = method("selfServerWgGenKeys");
    return ask<QMap<QString, QString>>(name, {}, Fallback::onMissingOrPlatform, {},
                                       [name](const QVariant& r) { return keyPair(r, name); });
}

// --- overlays, tray mirror and window -------------------------------------------

QCoro::Task<void> VpnPlatformChannel::setOverlay(QString method, bool enabled, QVariantList targets, qint64 accounts,
                                                 std::optional<QString> hint)
{
    // Restricts the method name to the seven overlays, so overlay arguments cannot be sent to an
    // unrelated runner method. A new overlay needs its name here besides its own wrapper, or its
    // call throws.
    static const QStringList overlays{
        QStringLiteral("setFloatingOverlay"),   QStringLiteral("setFolderLauncherOverlay"),
        QStringLiteral("setScreenshotOverlay"), QStringLiteral("setPhotoOverlay"),
        QStringLiteral("setNotesOverlay"),      QStringLiteral("setVoiceOverlay"),
        QStringLiteral("setTextNoteOverlay"),
    };
    // As this function is not a coroutine, the throw happens at the call itself, before there is a
    // task to await.
    if (!overlays.contains(method))
        throw AppError(QStringLiteral("%1 is no overlay method").arg(method));
    QVariantMap arguments = overlayArguments(enabled, targets, accounts);
    // An empty hint is still sent; nullopt alone leaves the key out.
    if (hint)
        arguments.insert(QStringLiteral("hint"), *hint);
    // Here method is the parameter checked above, which hides the helper function of the same
    // name.
    return tell(std::move(method), arguments, Fallback::onMissing);
}

QCoro::Task<void> VpnPlatformChannel::setFloatingOverlay(bool enabled, QVariantList targets, qint64 accounts)
{
    return setOverlay(method("setFloatingOverlay"), enabled, std::move(targets), accounts, std::nullopt);
}

QCoro::Task<void> VpnPlatformChannel::setFolderLauncherOverlay(bool enabled, QVariantList targets, qint64 accounts)
{
    return setOverlay(method("setFolderLauncherOverlay"), enabled, std::move(targets), accounts, std::nullopt);
}

QCoro::Task<void> VpnPlatformChannel::setScreenshotOverlay(bool enabled, QVariantList targets, qint64 accounts,
                                                           QString hint)
{
    // The plain QString becomes a filled optional, so the overlays that take a hint send the key
    // even when the text is empty.
    return setOverlay(method("setScreenshotOverlay"), enabled, std::move(targets), accounts, std::move(hint));
}

QCoro::Task<void> VpnPlatformChannel::setPhotoOverlay(bool enabled, QVariantList targets, qint64 accounts, QString hint)
{
    return setOverlay(method("setPhotoOverlay"), enabled, std::move(targets), accounts, std::move(hint));
}

QCoro::Task<void> VpnPlatformChannel::setNotesOverlay(bool enabled, QVariantList targets, qint64 accounts, QString hint)
{
    return setOverlay(method("setNotesOverlay"), enabled, std::move(targets), accounts, std::move(hint));
}

QCoro::Task<void> VpnPlatformChannel::setVoiceOverlay(bool enabled, QVariantList targets, qint64 accounts, QString hint)
{
    return setOverlay(method("setVoiceOverlay"), enabled, std::move(targets), accounts, std::move(hint));
}

QCoro::Task<void> VpnPlatformChannel::setTextNoteOverlay(bool enabled, QVariantList targets, qint64 accounts,
                                                         QString hint)
{
    return setOverlay(method("setTextNoteOverlay"), enabled, std::move(targets), accounts, std::move(hint));
}

QCoro::Task<void> VpnPlatformChannel::refreshRemoteFloatingOverlay()
{
    return tell(method("refreshRemoteFloatingOverlay"), {}, Fallback::onMissing);
}

QCoro::Task<void> VpnPlatformChannel::setTallowickTray(bool enabled, QVariantList slotList, qint64 accounts,
                                                       std::optional<QString> vpnStatus)
{
    QVariantMap arguments{
        {QStringLiteral("enabled"), enabled},
        {QStringLiteral("slots"), slotList},
        {QStringLiteral("accounts"), accounts},
    };
    // Leaving the key out lets the runner tell "no status given" from an empty status.
    if (vpnStatus)
        arguments.insert(QStringLiteral("vpnStatus"), *vpnStatus);
    return tell(method("setTallowickTray"), arguments, Fallback::onMissing);
}

QCoro::Task<void> VpnPlatformChannel::setVoiceRecording(QString clientId, bool recording)
{
    return tell(method("setVoiceRecording"),
                QVariantMap{{QStringLiteral("clientId"), clientId}, {QStringLiteral("recording"), recording}},
                Fallback::onMissing);
}

QCoro::Task<void> VpnPlatformChannel::moveToBackground()
{
    return tell(method("moveToBackground"), {}, Fallback::onMissing);
}

QCoro::Task<void> VpnPlatformChannel::returnToPreviousApp()
{
    // Calls the channel directly instead of through tell(), which would hide which failure
    // occurred: a missing method needs a second step, a platform error none. Other exceptions pass
    // on.
    bool missing = false;
    try {
        auto answered = _methods.invokeMethod(method("moveTaskToBack"));
        co_await std::move(answered);
    } catch (const MissingPluginException&) {
        missing = true;
    } catch (const PlatformException&) {
        // The runner could not switch apps; staying here is harmless.
    }
    // The second call waits until here because C++ forbids co_await inside a catch handler. It
    // uses this object after a suspension, so the channel must outlive the pending task.
    if (missing) {
        auto hidden = moveToBackground();
        co_await std::move(hidden);
    }
}

QCoro::Task<void> VpnPlatformChannel::showNativeToast(QString message)
{
    // Empty text ends the call before the runner is asked. This co_return makes the method a
    // coroutine, which is why the task below is awaited and not returned.
    if (message.isEmpty())
        co_return;
    auto told =
        tell(method("showToast"), QVariantMap{{QStringLiteral("message"), message}}, Fallback::onMissingOrPlatform);
    co_await std::move(told);
}

QCoro::Task<void> VpnPlatformChannel::notifySystemMessage(QString text)
{
    if (text.isEmpty())
        co_return;
    // Covers more than showNativeToast() does: onAny drops exceptions of other types too.
    auto told = tell(method("notifySystemMessage"), QVariantMap{{QStringLiteral("text"), text}}, Fallback::onAny);
    co_await std::move(told);
}

// --- system queries and settings ---------------------------------------------------

QCoro::Task<std::optional<QString>> VpnPlatformChannel::getSystemUserName()
{
    const QString name = method("getSystemUserName");
    return ask<std::optional<QString>>(name, {}, Fallback::onAny, std::nullopt,
                                       [name](const QVariant& r) -> std::optional<QString> {
                                           // Trimming comes before the empty test, so "  " counts
                                           // as no name and " user " gives "user".
                                           const QString trimmed = replyText(r, name).value_or(QString()).trimmed();
                                           if (trimmed.isEmpty())
                                               return std::nullopt;
                                           return trimmed;
                                       });
}

QCoro::Task<std::optional<QString>> VpnPlatformChannel::deviceFingerprint()
{
    // Empty text stays "" here, unlike in getNetworkKey(), and nullopt can also mean that the call
    // failed.
    const QString name = method("deviceFingerprint");
    return ask<std::optional<QString>>(name, {}, Fallback::onMissingOrPlatform, std::nullopt,
                                       [name](const QVariant& r) { return replyText(r, name); });
}

QCoro::Task<AppVersionInfo> VpnPlatformChannel::appVersion()
{
    const QString name = method("appVersion");
    return ask<AppVersionInfo>(name, {}, Fallback::onAny, AppVersionInfo{}, [name](const QVariant& r) {
        // A missing map is replaced by an empty one, whose lookups give invalid QVariants; the
        // value_or() defaults cover fields without a value.
        const QVariantMap map = replyMap(r, name).value_or(QVariantMap());
        AppVersionInfo info;
        info.code = qint64(replyNumber(map.value(QStringLiteral("versionCode")), name).value_or(0));
        info.name = replyText(map.value(QStringLiteral("versionName")), name).value_or(QString());
        return info;
    });
}

QCoro::Task<OemInfo> VpnPlatformChannel::oemInfo()
{
    const QString name = method("getOemInfo");
    return ask<OemInfo>(name, {}, Fallback::onAny, OemInfo{}, [name](const QVariant& r) {
        // The fields are filled into a local object inside ask(), so if reading one of them
        // throws, onAny replaces the whole answer with OemInfo{} and no half-filled result gets
        // out.
        const QVariantMap map = replyMap(r, name).value_or(QVariantMap());
        OemInfo info;
        info.aggressive = flagOr(map.value(QStringLiteral("aggressive")), name, false);
        info.isMiui = flagOr(map.value(QStringLiteral("isMiui")), name, false);
        info.manufacturer = replyText(map.value(QStringLiteral("manufacturer")), name).value_or(QString());
        return info;
    });
}

QCoro::Task<bool> VpnPlatformChannel::isTv()
{
    const QString name = method("isTv");
    return ask<bool>(name, {}, Fallback::onMissingOrPlatform, false,
                     [name](const QVariant& r) { return flagOr(r, name, false); });
}

QCoro::Task<bool> VpnPlatformChannel::isIgnoringBatteryOptimizations()
{
    // Both defaults are true, the reverse of the other flags: an unknown state reads as already
    // exempt, so a caller that prompts on false stays quiet. Change the two together.
    const QString name = method("isIgnoringBatteryOptimizations");
    return ask<bool>(name, {}, Fallback::onAny, true, [name](const QVariant& r) { return flagOr(r, name, true); });
}

QCoro::Task<void> VpnPlatformChannel::requestIgnoreBatteryOptimizations()
{
    // Reports neither the outcome nor a failure; isIgnoringBatteryOptimizations() has to be asked
    // for the state afterwards.
    return tell(method("requestIgnoreBatteryOptimizations"), {}, Fallback::onAny);
}

QCoro::Task<void> VpnPlatformChannel::openDevSettings()
{
    return tell(method("openDevSettings"), {}, Fallback::onAny);
}

QCoro::Task<void> VpnPlatformChannel::openAppDetailsSettings()
{
    return tell(method("openAppDetailsSettings"), {}, Fallback::onAny);
}

QCoro::Task<void> VpnPlatformChannel::openAutostartSettings()
{
    return tell(method("openAutostartSettings"), {}, Fallback::onAny);
}

QCoro::Task<void> VpnPlatformChannel::stopMockLocation()
{
    // A normal return does not prove that the mock has ended, as failures are dropped;
    // isMockRunning() also answers false when its call fails.
    return tell(method("stopMockLocation"), {}, Fallback::onAny);
}

QCoro::Task<bool> VpnPlatformChannel::isMockRunning()
{
    const QString name = method("isMockRunning");
    return ask<bool>(name, {}, Fallback::onAny, false, [name](const QVariant& r) { return flagOr(r, name, false); });
}

QCoro::Task<bool> VpnPlatformChannel::isMockLocationAvailable()
{
    const QString name = method("isMockLocationAvailable");
    return ask<bool>(name, {}, Fallback::onAny, false, [name](const QVariant& r) { return flagOr(r, name, false); });
}

QCoro::Task<bool> VpnPlatformChannel::startMockLocation(double lat, double lng, QString name)
{
    // Has its own variable because the parameter is already called name; swapping the two would
    // ask the runner for the wrong method.
    const QString called = method("startMockLocation");
    const QVariantMap arguments{
        {QStringLiteral("lat"), lat}, {QStringLiteral("lng"), lng}, {QStringLiteral("name"), name}};
    return ask<bool>(called, arguments, Fallback::onAny, false,
                     [called](const QVariant& r) { return flagOr(r, called, false); });
}

QCoro::Task<void> VpnPlatformChannel::setShowNotification(bool value)
{
    // Like the setters that follow, this returns normally even when the runner did not take the
    // value, so the return confirms nothing.
    return tell(method("setShowNotification"), QVariantMap{{QStringLiteral("value"), value}}, Fallback::onAny);
}

QCoro::Task<void> VpnPlatformChannel::setLaunchOnBoot(bool value)
{
    return tell(method("setLaunchOnBoot"), QVariantMap{{QStringLiteral("value"), value}}, Fallback::onAny);
}

QCoro::Task<void> VpnPlatformChannel::setLaunchMinimized(bool value)
{
    return tell(method("setLaunchMinimized"), QVariantMap{{QStringLiteral("value"), value}}, Fallback::onAny);
}

QCoro::Task<void> VpnPlatformChannel::scheduleAutoUpdate(bool enabled)
{
    return tell(method("scheduleAutoUpdate"), QVariantMap{{QStringLiteral("enabled"), enabled}}, Fallback::onAny);
}

QCoro::Task<void> VpnPlatformChannel::setBetaChannel(bool beta)
{
    return tell(method("setBetaChannel"), QVariantMap{{QStringLiteral("beta"), beta}}, Fallback::onAny);
}

QCoro::Task<QString> VpnPlatformChannel::downloadAndInstall(QString url, QString version, qint64 size,
                                                            std::optional<QString> sha)
{
    const QString name = method("downloadAndInstall");
    QVariantMap arguments{
        {QStringLiteral("url"), url}, {QStringLiteral("version"), version}, {QStringLiteral("size"), size}};
    // Without a sha the key is absent, which the runner can tell from an empty one.
    if (sha)
        arguments.insert(QStringLiteral("sha"), *sha);
    // Failures come back as the word "error", the same as a reply without text, so callers test
    // the result and do not rely on an exception.
    return ask<QString>(name, arguments, Fallback::onAny, QStringLiteral("error"),
                        [name](const QVariant& r) { return replyText(r, name).value_or(QStringLiteral("error")); });
}

QCoro::Task<UpdateState> VpnPlatformChannel::getUpdateState()
{
    const QString name = method("getUpdateState");
    return ask<UpdateState>(name, {}, Fallback::onAny, UpdateState{}, [name](const QVariant& r) {
        const QVariantMap map = replyMap(r, name).value_or(QVariantMap());
        // An empty reply reads as pct 0 and "idle". A pct that is present is passed on without
        // clamping.
        UpdateState state;
        state.pct = replyInteger(map.value(QStringLiteral("pct")), name).value_or(0);
        state.status = replyText(map.value(QStringLiteral("status")), name).value_or(QStringLiteral("idle"));
        return state;
    });
}

QCoro::Task<bool> VpnPlatformChannel::openDownloadedInstaller()
{
    // A failed call and the runner's own no both come back as false.
    const QString name = method("openDownloadedInstaller");
    return ask<bool>(name, {}, Fallback::onAny, false, [name](const QVariant& r) { return flagOr(r, name, false); });
}

QCoro::Task<QList<InstalledApp>> VpnPlatformChannel::getInstalledApps(bool includeSystem)
{
    const QString name = method("getInstalledApps");
    return ask<QList<InstalledApp>>(name, QVariantMap{{QStringLiteral("includeSystem"), includeSystem}},
                                    Fallback::onMissing, {}, [name](const QVariant& r) {
                                        QList<InstalledApp> apps;
                                        // One null entry makes appEntry() throw, which onMissing
                                        // does not cover, so the whole call fails and no shortened
                                        // list is returned.
                                        for (const QVariant& entry : replyList(r, name).value_or(QVariantList()))
                                            apps.append(InstalledApp::fromMap(appEntry(entry, name)));
                                        return apps;
                                    });
}

QCoro::Task<std::optional<InstalledApp>> VpnPlatformChannel::pickAppFromDisk()
{
    const QString name = method("pickAppFromDisk");
    return ask<std::optional<InstalledApp>>(name, {}, Fallback::onMissing, std::nullopt,
                                            [name](const QVariant& r) -> std::optional<InstalledApp> {
                                                const auto map = replyMap(r, name);
                                                // No map is an ordinary result here, meaning no app,
                                                // whereas a null entry in the list of
                                                // getInstalledApps() is an error.
                                                if (!map)
                                                    return std::nullopt;
                                                return InstalledApp::fromMap(*map);
                                            });
}

QCoro::Task<std::optional<QString>> VpnPlatformChannel::getAppIcon(QString packageName)
{
    // Falls back for a missing method alone, so a caller that loads many icons has to expect a
    // platform error from any one of them.
    const QString name = method("getAppIcon");
    return ask<std::optional<QString>>(name, QVariantMap{{QStringLiteral("packageName"), packageName}},
                                       Fallback::onMissing, std::nullopt,
                                       [name](const QVariant& r) { return replyText(r, name); });
}

QCoro::Task<SharedItems> VpnPlatformChannel::consumePendingSharedItems()
{
    const QString name = method("consumePendingSharedItems");
    return ask<SharedItems>(name, {}, Fallback::onMissingOrPlatform, SharedItems{}, [name](const QVariant& r) {
        // Each field has its own default: a reply with just "text" gives that text, no files and
        // chooseFolder false.
        const QVariantMap map = replyMap(r, name).value_or(QVariantMap());
        SharedItems items;
        items.chooseFolder = flagOr(map.value(QStringLiteral("chooseFolder")), name, false);
        for (const QVariant& file : replyList(map.value(QStringLiteral("files")), name).value_or(QVariantList()))
            items.files.append(codecText(file));
        items.text = replyText(map.value(QStringLiteral("text")), name).value_or(QString());
        return items;
    });
}

QCoro::Task<bool> VpnPlatformChannel::consumeOverlayOpenedApp()
{
    const QString name = method("consumeOverlayOpenedApp");
    return ask<bool>(name, {}, Fallback::onMissingOrPlatform, false,
                     [name](const QVariant& r) { return flagOr(r, name, false); });
}

QCoro::Task<std::optional<QString>> VpnPlatformChannel::consumePendingOverlayAction()
{
    // Empty text is folded into nullopt, so an action that is returned always has a name.
    const QString name = method("consumePendingOverlayAction");
    return ask<std::optional<QString>>(name, {}, Fallback::onMissingOrPlatform, std::nullopt,
                                       [name](const QVariant& r) { return nonEmptyText(r, name); });
}

// --- status ------------------------------------------------------------------------

std::unique_ptr<VpnStatusStream> VpnPlatformChannel::statusStream()
{
    // Each call makes a new stream that the caller owns, given both the messenger and this
    // channel.
    return std::make_unique<VpnStatusStream>(_messenger, *this);
}

} // namespace orbvane
