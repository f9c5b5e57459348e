// The helper daemon's reading of a client configuration's home-LAN rule:
//   home-lan rule CONFIG|-                        {"cidrs":[...],"serverId":"id"|null}
//   home-lan routes CONFIG|- --local CIDR[,CIDR]  the routes the daemon would send
//                                                 into the tunnel on those local
//                                                 networks, as a JSON array
#include "daemon/home_lan_overlap.h"
#include "daemon/home_lan_rule.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"

#include <nlohmann/json.hpp>

namespace orbvane::devtool {
namespace {

const char* kUsage = "usage: home-lan rule CONFIG|- | home-lan routes CONFIG|- --local CIDR[,CIDR]";

int homeLanCommand(DevtoolContext& ctx, const QStringList& args)
{
    const auto verb = args.value(0);
    const bool rule = args.size() == 2 && verb == QLatin1String("rule");
    const bool routes = args.size() == 4 && verb == QLatin1String("routes") && args[2] == QLatin1String("--local");
    if (!rule && !routes)
        throw UsageError(kUsage);
    const QByteArray bytes = ctx.readInput(args[1]);
    const std::string config(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    nlohmann::ordered_json out;
    if (rule) {
        out["cidrs"] = daemon::HomeLanRule::cidrTexts(config);
        const auto id = daemon::HomeLanRule::serverId(config);
        out["serverId"] = id ? nlohmann::ordered_json(*id) : nlohmann::ordered_json();
    } else {
        std::vector<daemon::IPv4Cidr> locals;
        for (const auto& text : args[3].split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const auto local = daemon::IPv4Cidr::parse(text.toStdString());
            if (!local)
                throw UsageError("--local: \"" + text.toStdString() + "\" is no IPv4 network");
            locals.push_back(*local);
        }
        out = daemon::overlappingHomeLanRoutes(daemon::HomeLanRule::cidrTexts(config), locals);
    }
    ctx.out() << QString::fromStdString(out.dump()) << "\n";
    return 0;
}

} // namespace

ORBVANE_DEVTOOL_COMMAND("home-lan", "rule CONFIG|- | routes CONFIG|- --local CIDR[,CIDR]", homeLanCommand);

} // namespace orbvane::devtool
