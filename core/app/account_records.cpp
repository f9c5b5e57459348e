/*
 * Serves account and device records through providers whose fetch prefers an answer stored here
 * over a server request. Storing an answer and then invalidating the provider is what makes the
 * new record take effect.
 */
#include "core/app/account_records.h"

#include "core/app/account_lookup.h"
#include "core/app/active_slot_id_notifier.h"
#include "core/app/device_status_lookup.h"

namespace orbvane {

namespace {

// Wraps a record already at hand in a task, so both branches of a fetch have the same type.
QCoro::Task<std::optional<BillingAccount>> answeredAccount(std::optional<BillingAccount> record)
{
    co_return record;
}

QCoro::Task<std::optional<BillingDevice>> answeredDevice(std::optional<BillingDevice> record)
{
    co_return record;
}

} // namespace

AccountRecords::AccountRecords(BillingApiService& billing, RoutingRepository& routing, VpnPlatformChannel& channel)
    : _activeSlotId(std::make_unique<ActiveSlotIdNotifier>(routing)),
      _accounts([this, &billing](const QString& clientId) {
          return std::make_unique<AccountProvider>([this, &billing, clientId] {
              // The presence of the key decides, not its value: a stored empty record means "no
              // account" and also prevents a request.
              const auto answered = _answeredAccounts.constFind(clientId);
              return answered == _answeredAccounts.cend() ? lookupAccount(billing, clientId)
                                                          : answeredAccount(*answered);
          });
      }),
      _activeAccount(std::make_unique<AccountProvider>([this] { return account(_activeSlotId->state()).future(); })),
      _deviceStatus(std::make_unique<DeviceStatusProvider>([this, &billing, &routing, &channel] {
          return _answeredDevice ? answeredDevice(*_answeredDevice) : lookupDeviceStatus(billing, routing, channel);
      }))
{
}

AccountRecords::~AccountRecords() = default;

void AccountRecords::invalidateActiveAccount()
{
    // The per-client entry goes first, because the active account's fetch reads from it and could
    // otherwise pick up the old record.
    _accounts.invalidate(_activeSlotId->state());
    _activeAccount->invalidate();
}

void AccountRecords::answerDeviceStatus(std::optional<BillingDevice> record)
{
    // Stored before invalidating, so a fetch triggered by that already sees the new record.
    _answeredDevice = std::move(record);
    _deviceStatus->invalidate();
}

void AccountRecords::answerAccount(const QString& clientId, std::optional<BillingAccount> record)
{
    _answeredAccounts.insert(clientId, std::move(record));
    _accounts.invalidate(clientId);
    // An answer for another client leaves the active account untouched.
    if (clientId == _activeSlotId->state())
        _activeAccount->invalidate();
}

} // namespace orbvane
