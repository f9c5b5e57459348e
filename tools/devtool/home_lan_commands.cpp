// The helper daemon's reading of a client configuration's home-LAN rule:
//   home-lan rule CONFIG|-                        {"cidrs":[...],"serverId":"id"|null}
//   home-lan routes CONFIG|- --local CIDR[,CIDR]  the routes the daemon would send
//                                                 into the tunnel on those local
//                                                 networks, as a JSON array
#include "daemon/home_lan_overlap.h"
#include "daemon/home_lan_rule.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"

#include <nlohmann/json.hpp>

namespace orbvane::devtool::home_lan_commands {
namespace {

const ArgTable kRoutesOptions{{"--local", ArgKind::value, "CIDR[,CIDR]", true}};
const CommandSyntax kSyntax{"home-lan", {"rule CONFIG|-", "routes CONFIG|- " + Args::usage(kRoutesOptions)}};

int homeLanCommand(DevtoolContext& ctx, const QStringList& words)
{
    // value(0) is an empty string when no words came, so a missing verb matches neither form and
    // ends in the usage error.
    const QString verb = words.value(0);
    const bool rule = verb == QLatin1String("rule");
    // The table is chosen before the verb is checked: an unknown verb is parsed with the routes
    // options and refused below.
    const Args args = Args::parse(words.mid(1), rule ? ArgTable{} : kRoutesOptions);
    const bool routes = verb == QLatin1String("routes") && args.has("--local");
    if ((!rule && !routes) || args.words().size() != 1)
        throw kSyntax.usageError();
    const QByteArray bytes = ctx.readInput(args.words()[0]);
    // The size is passed along so that a NUL byte in the input does not cut the text short.
    const std::string config(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    nlohmann::ordered_json out;
    if (rule) {
        out["cidrs"] = daemon::HomeLanRule::cidrTexts(config);
        const auto id = daemon::HomeLanRule::serverId(config);
        // A default-constructed JSON value is null, so the serverId key is printed even when the
        // rule has no id.
        out["serverId"] = id ? nlohmann::ordered_json(*id) : nlohmann::ordered_json();
    } else {
        std::vector<daemon::IPv4Cidr> locals;
        for (const auto& text : args.value("--local").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const auto local = daemon::IPv4Cidr::parse(text.toStdString());
            // One unreadable network ends the command before anything is printed.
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

ORBVANE_DEVTOOL_COMMAND(kSyntax, homeLanCommand);

} // namespace orbvane::devtool::home_lan_commands
