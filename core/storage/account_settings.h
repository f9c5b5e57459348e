#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace orbvane {

class AccountSlots;
class PreferenceStore;

// The settings each account slot has of its own: its e-mail, device id and
// whether it starts remote access or connects at launch. Without a slot
// named, the active slot's.
class AccountSettings {
public:
    explicit AccountSettings(AccountSlots& accountSlots);
    AccountSettings(const AccountSettings&) = delete;
    AccountSettings& operator=(const AccountSettings&) = delete;

    std::optional<QString> getAccountEmail();
    QCoro::Task<void> setAccountEmail(std::optional<QString> email);
    std::optional<qint64> getDeviceId();
    QCoro::Task<void> setDeviceId(std::optional<qint64> id);
    bool getRemoteAccessAutoStart();
    bool getRemoteAccessAutoStartForSlot(const QString& clientId);
    QCoro::Task<void> setRemoteAccessAutoStart(bool value);
    // Switches the slot's remote-access autostart off.
    QCoro::Task<void> disableRemoteAccessAutoStartForSlot(QString clientId);
    bool getAutoConnectOnLaunch();
    // Switches auto-connect off for the active slot; switching on goes
    // through enableAutoConnectOnLaunchExclusive.
    QCoro::Task<void> disableAutoConnectOnLaunch();
    // Switches it on for the active slot and off for all others; returns the
    // names (e-mail, else client id) of the slots switched off.
    QCoro::Task<QStringList> enableAutoConnectOnLaunchExclusive();

private:
    AccountSlots& _slots;
};

} // namespace orbvane
