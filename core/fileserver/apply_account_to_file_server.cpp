/*
 * Compares the account record with the file server's state and then notes a disowned device, does
 * nothing, or hands the new values over. The record is held by value, but the controller by
 * reference across suspensions, so it must outlive the task.
 */
#include "core/fileserver/apply_account_to_file_server.h"

#include "core/app/device_name.h"
#include "core/fileserver/file_server_controller.h"
#include "core/network/billing_account.h"

#include <QCoroTimer>

#include <algorithm>
#include <chrono>

namespace orbvane {

QCoro::Task<void> applyAccountToFileServer(BillingAccount account, FileServerController& controller)
{
    const auto current = std::find_if(account.devices.begin(), account.devices.end(),
                                      [](const BillingAccountDevice& device) { return device.isCurrent; });
    // An empty device list does not count as disowning; it continues with an empty key and name.
    if (current == account.devices.end() && !account.devices.isEmpty()) {
        auto noting = controller.noteAccountDisownedThisDevice();
        co_await std::move(noting);
        co_return;
    }
    // Device id 42 becomes the key "d42".
    const QString deviceKey =
        current == account.devices.end() ? QString() : QStringLiteral("d") + QString::number(current->deviceId);
    QString deviceName = current == account.devices.end() ? QString() : current->name.value_or(QString()).trimmed();
    // An automatic name is passed on as no name at all.
    if (isAutoDeviceName(deviceName))
        deviceName.clear();
    // A password saved here that the account has not taken yet wins over
    // the account's older one.
    const QString password = controller.passwordPushPending() ? QString() : account.fsDavSecret.value_or(QString());
    const QString relay = account.preferredFsRelay.value_or(QString());

    const auto& state = controller.state();
    const bool sameIdentity =
        account.email == state.accountLogin && deviceKey == state.deviceKey && deviceName == state.deviceName;
    // An empty password or relay means there is nothing new to apply, so by itself it never causes
    // a setAccount call.
    const bool passwordKept = password.isEmpty() || password == state.config.password;
    const bool relayKept = relay.isEmpty() || relay == state.remoteRelayHost;
    if (sameIdentity && passwordKept && relayKept)
        co_return;

    // The zero-length sleep returns control to the event loop first, so setAccount does not run
    // inside the caller's current task.
    auto nextTask = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await std::move(nextTask);
    auto applying = controller.setAccount(account.email, password, deviceKey, deviceName, relay);
    co_await std::move(applying);
}

} // namespace orbvane
