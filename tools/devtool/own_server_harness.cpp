#include "tools/devtool/own_server_harness.h"

#include "core/app/core_services.h"
#include "core/routing/default_server_notifier.h"
#include "core/util/app_error.h"
#include "core/util/json_variant.h"
#include "tools/devtool/devtool_context.h"
#include "tools/devtool/devtool_error.h"
#include "tools/devtool/upnp_options.h"

#include <nlohmann/json.hpp>

namespace orbvane::devtool {

void RecordingSelfServerVpn::notifyManualServerPick()
{
    _calls.push_back({{"method", "notifyManualServerPick"}});
}

// Completes without suspending and leaves _up alone, so connectedOrConnecting() keeps its
// constructor value even after a recorded connect.
QCoro::Task<void> RecordingSelfServerVpn::connect()
{
    nlohmann::ordered_json call{{"method", "connect"}};
    call["args"] = {{"freshConfig", false}};
    _calls.push_back(call);
    co_return;
}

OwnServerHarness::OwnServerHarness(DevtoolContext& ctx, const Args& args, bool vpnUp)
    : _runner(_messenger.platformEnd()), _channel(_messenger.appEnd())
{
    if (const auto script = args.optional("--fake-runner")) {
        // With exceptions off, parse returns a discarded value for malformed text, which becomes a
        // UsageError here.
        const auto parsed = nlohmann::ordered_json::parse(ctx.readInput(*script).toStdString(), nullptr, false);
        if (parsed.is_discarded())
            throw UsageError(QStringLiteral("%1 is not JSON").arg(*script).toStdString());
        try {
            _runner.load(parsed);
        } catch (const AppError& error) {
            throw UsageError(error.message().toStdString());
        }
    }
    const UpnpSettings upnp = upnpSettingsFrom(ctx, args);
    CoreServices& core = ctx.services();
    // The notifier and the recorder must exist before _vless, whose routing dependencies take
    // both.
    _defaultServer = std::make_unique<DefaultServerNotifier>(core.routing());
    _vpn = std::make_shared<RecordingSelfServerVpn>(vpnUp);
    _vless = std::make_unique<SelfServerController>(
        SelfServerDeps::from(core, _channel, _timers, upnp),
        SelfServerRoutingDeps{core.serverList(), *_defaultServer, core.myServerIds(), core.homeLanSubnets(),
                              core.homeLanProbes(), core.homeRouteServerId(), core.internetRouteServerIds(), _vpn});
    _wg = std::make_unique<SelfServerWgController>(SelfServerDeps::from(core, _channel, _timers, upnp));
}

// Defined here because the header only forward-declares DefaultServerNotifier, and unique_ptr
// needs the complete type to delete it.
OwnServerHarness::~OwnServerHarness() = default;

nlohmann::ordered_json OwnServerHarness::calls() const
{
    auto list = nlohmann::ordered_json::array();
    for (const MethodCall& call : _runner.calls()) {
        nlohmann::ordered_json entry{{"method", call.method.toStdString()}};
        entry["args"] = variantToJson(call.arguments);
        list.push_back(entry);
    }
    return list;
}

} // namespace orbvane::devtool
