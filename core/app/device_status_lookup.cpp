/*
 * Asks the account server for the active slot's device and registers the device when the server
 * answers 404. Both paths use the client id read at the start, and only the registration path
 * stores a device id.
 */
#include "core/app/device_status_lookup.h"

#include "core/app/device_name.h"
#include "core/network/billing_api_exception.h"
#include "core/network/billing_api_service.h"
#include "core/storage/routing_repository.h"
#include "core/util/log_categories.h"
#include "core/vpn/vpn_platform_channel.h"

#include <exception>

namespace orbvane {

QCoro::Task<std::optional<BillingDevice>> lookupDeviceStatus(BillingApiService& billing, RoutingRepository& routing,
                                                             VpnPlatformChannel& channel)
{
    const QString clientId = routing.getOrCreateClientId();
    try {
        auto asking = billing.getDeviceStatus(clientId);
        // Awaited inside the try block, because the request's failure is thrown at this point.
        co_return co_await asking;
    } catch (const BillingApiException& error) {
        // A 404 is the one failure that does not return here; it falls through to the registration
        // below.
        if (error.statusCode() != 404) {
            qCInfo(lcApp, "device status not known: %s", error.what());
            co_return std::nullopt;
        }
    } catch (const std::exception& error) {
        qCInfo(lcApp, "device status not known: %s", error.what());
        co_return std::nullopt;
    }
    auto fingerprinting = channel.deviceFingerprint();
    const std::optional<QString> fingerprint = co_await fingerprinting;
    auto askingUser = channel.getSystemUserName();
    const std::optional<QString> userName = co_await askingUser;
    // A lone legacy slot gives false. The legacy slot beside a second one gives true, and so does
    // a lone slot that is not legacy.
    const bool secondary = !(routing.isLegacySlot(clientId) && routing.listAccountSlots().size() <= 1);
    auto registering = billing.registerDevice(clientId, fingerprint, pickDeviceName(clientId, userName), secondary);
    const BillingDevice device = co_await registering;
    auto storing = routing.setDeviceId(device.deviceId);
    co_await storing;
    co_return device;
}

} // namespace orbvane
