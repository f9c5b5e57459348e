#include "tools/devtool/own_server_harness.h"

#include "core/app/core_services.h"
#include "core/routing/default_server_notifier.h"
#include "core/util/app_error.h"
#include "tools/devtool/devtool_context.h"
#include "tools/devtool/devtool_error.h"
#include "tools/devtool/upnp_options.h"

#include <nlohmann/json.hpp>

namespace orbvane::devtool {

void RecordingSelfServerVpn::notifyManualServerPick()
{
    _calls.append(QVariantMap{{QStringLiteral("method"), QStringLiteral("notifyManualServerPick")}});
}

QCoro::Task<void> RecordingSelfServerVpn::connect()
{
    _calls.append(QVariantMap{{QStringLiteral("method"), QStringLiteral("connect")},
                              {QStringLiteral("args"), QVariantMap{{QStringLiteral("freshConfig"), false}}}});
    co_return;
}

OwnServerHarness::OwnServerHarness(DevtoolContext& ctx, const Args& args, bool vpnUp)
    : _runner(_messenger.platformEnd()), _channel(_messenger.appEnd())
{
    if (const auto script = args.optional("--fake-runner")) {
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
    _defaultServer = std::make_unique<DefaultServerNotifier>(core.routing());
    _vpn = std::make_shared<RecordingSelfServerVpn>(vpnUp);
    _vless = std::make_unique<SelfServerController>(
        SelfServerDeps::from(core, _channel, _timers, upnp),
        SelfServerRoutingDeps{core.serverList(), *_defaultServer, core.myServerIds(), core.homeLanSubnets(),
                              core.homeLanProbes(), core.homeRouteServerId(), core.internetRouteServerIds(), _vpn});
    _wg = std::make_unique<SelfServerWgController>(SelfServerDeps::from(core, _channel, _timers, upnp));
}

OwnServerHarness::~OwnServerHarness() = default;

QVariantList OwnServerHarness::calls() const
{
    QVariantList list;
    for (const MethodCall& call : _runner.calls())
        list.append(QVariantMap{{QStringLiteral("method"), call.method}, {QStringLiteral("args"), call.arguments}});
    return list;
}

} // namespace orbvane::devtool
