/*
 * Maps each per-account setting to a typed key and passes it to AccountSlots, which stores it
 * under the name of one slot. Nothing is cached here, so a switch of the active slot shows in the
 * next call. Calls without a slot id ask getOrCreateClientId first, so even a getter can set up
 * the slot list on first use.
 */
#include "core/storage/account_settings.h"

#include "core/storage/account_slots.h"

#include <vector>

namespace orbvane {

using namespace prefkeys;

AccountSettings::AccountSettings(AccountSlots& accountSlots) : _slots(accountSlots) {}

std::optional<QString> AccountSettings::getAccountEmail()
{
    return _slots.slotValue(kAccountEmail, _slots.getOrCreateClientId());
}

QCoro::Task<void> AccountSettings::setAccountEmail(std::optional<QString> email)
{
    // Read once, so that the setting and the list entry are written for the same slot.
    const auto active = _slots.getOrCreateClientId();
    auto stored = _slots.setSlotValue(kAccountEmail, active, email);
    // The list keeps its own copy of the e-mail, empty for none. updateSlotMeta leaves that copy
    // alone when another slot already holds the address.
    auto listed = _slots.updateSlotMeta(active, email.value_or(QString()));
    co_await std::move(stored);
    co_await std::move(listed);
}

std::optional<qint64> AccountSettings::getDeviceId()
{
    return _slots.slotValue(kDeviceId, _slots.getOrCreateClientId());
}

QCoro::Task<void> AccountSettings::setDeviceId(std::optional<qint64> id)
{
    return _slots.setSlotValue(kDeviceId, _slots.getOrCreateClientId(), id);
}

bool AccountSettings::getRemoteAccessAutoStart()
{
    return getRemoteAccessAutoStartForSlot(_slots.getOrCreateClientId());
}

bool AccountSettings::getRemoteAccessAutoStartForSlot(const QString& clientId)
{
    return _slots.slotValue(kRemoteAccessAutostart, clientId);
}

QCoro::Task<void> AccountSettings::setRemoteAccessAutoStart(bool value)
{
    return _slots.setSlotValue(kRemoteAccessAutostart, _slots.getOrCreateClientId(), value);
}

QCoro::Task<void> AccountSettings::disableRemoteAccessAutoStartForSlot(QString clientId)
{
    return _slots.setSlotValue(kRemoteAccessAutostart, clientId, false);
}

bool AccountSettings::getAutoConnectOnLaunch()
{
    return _slots.slotValue(kAutoConnectOnLaunch, _slots.getOrCreateClientId());
}

QCoro::Task<void> AccountSettings::disableAutoConnectOnLaunch()
{
    return _slots.setSlotValue(kAutoConnectOnLaunch, _slots.getOrCreateClientId(), false);
}

QCoro::Task<QStringList> AccountSettings::enableAutoConnectOnLaunchExclusive()
{
    const auto active = _slots.getOrCreateClientId();
    QStringList switchedOff;
    std::vector<QCoro::Task<void>> writes;
    for (const auto& slot : _slots.listAccountSlots()) {
        // Slots that are already off are neither written nor named in the result.
        if (slot.clientId == active || !_slots.slotValue(kAutoConnectOnLaunch, slot.clientId))
            continue;
        writes.push_back(_slots.setSlotValue(kAutoConnectOnLaunch, slot.clientId, false));
        const auto email = slot.email.trimmed();
        switchedOff.append(email.isEmpty() ? slot.clientId : email);
    }
    // With slots A, B and C, where A is active and only B was on, this writes B off and A on and
    // returns just B's name.
    writes.push_back(_slots.setSlotValue(kAutoConnectOnLaunch, active, true));
    for (auto& write : writes)
        co_await std::move(write);
    co_return switchedOff;
}

} // namespace orbvane
