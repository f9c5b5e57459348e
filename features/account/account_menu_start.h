#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>

namespace orbvane {

class RoutingRepository;

// The account menu button's start and its refresh: once the button has
// shown its first frame, slots that carry the same e-mail are merged; when
// a slot was dropped the active slot is set anew and everything bound to the
// active account is refreshed. The provider container's invalidations and
// the button's rebuild come in as hooks.
class AccountMenuStart {
public:
    struct Hooks {
        std::function<void(const QString& clientId)> setActiveSlot;
        std::function<void()> invalidateWebDavClients;
        std::function<void()> invalidateActiveAccount;
        std::function<void()> invalidateDeviceStatus;
        std::function<void()> rebuild;
    };

    AccountMenuStart(RoutingRepository& routing, Hooks hooks);

    // After the first frame, while `button` still exists. True when a slot
    // was dropped. A failing merge reaches the caller; the active slot then
    // stays.
    QCoro::Task<bool> afterFirstFrame(QPointer<QObject> button);
    // Also after switching, adding or removing a slot.
    void invalidate(const QPointer<QObject>& button);

private:
    RoutingRepository& _routing;
    Hooks _hooks;
};

} // namespace orbvane
