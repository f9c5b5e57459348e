#pragma once

#include "core/network/billing_account.h"
#include "core/network/billing_device.h"
#include "core/util/future_provider.h"
#include "core/util/provider_family.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>

namespace orbvane {

class ActiveSlotIdNotifier;
class BillingApiService;
class RoutingRepository;
class VpnPlatformChannel;

// A slot's account record: none when the slot has no account on the server.
using AccountProvider = FutureProvider<std::optional<BillingAccount>>;
// The active slot's device record: none when the server cannot tell.
using DeviceStatusProvider = FutureProvider<std::optional<BillingDevice>>;

// The active account slot and the account server's records of the slots
// and of this device, each fetched once and kept until invalidated. The
// arguments must outlive it. Whoever builds it makes activeAccount() and
// deviceStatus() follow activeSlotId() (invalidate them on its changed()).
class AccountRecords {
public:
    AccountRecords(BillingApiService& billing, RoutingRepository& routing, VpnPlatformChannel& channel);
    ~AccountRecords();
    AccountRecords(const AccountRecords&) = delete;
    AccountRecords& operator=(const AccountRecords&) = delete;

    ActiveSlotIdNotifier& activeSlotId() { return *_activeSlotId; }
    // Kept per client id until invalidated.
    AccountProvider& account(const QString& clientId) { return _accounts(clientId); }
    // The active slot's record.
    AccountProvider& activeAccount() { return *_activeAccount; }
    // After the account record may have changed (a device renamed, an
    // account switched or edited): the next user fetches it again.
    void invalidateActiveAccount();
    // From now on the slot's record is RECORD, answered without asking the
    // server: how the devtool's and the tests' fixtures show an account.
    void answerAccount(const QString& clientId, std::optional<BillingAccount> record);
    // Registers the device when the server does not know it.
    DeviceStatusProvider& deviceStatus() { return *_deviceStatus; }
    // From now on this device's record is RECORD, answered without asking
    // the server (the fixtures' "deviceStatus").
    void answerDeviceStatus(std::optional<BillingDevice> record);

private:
    // Declared in the order of construction.
    std::unique_ptr<ActiveSlotIdNotifier> _activeSlotId;
    // Records answered in place of the server's (answerAccount()).
    QHash<QString, std::optional<BillingAccount>> _answeredAccounts;
    ProviderFamily<QString, AccountProvider> _accounts;
    std::unique_ptr<AccountProvider> _activeAccount;
    // The device record answered in place of the server's.
    std::optional<std::optional<BillingDevice>> _answeredDevice;
    std::unique_ptr<DeviceStatusProvider> _deviceStatus;
};

} // namespace orbvane
