// Address checks of the own-server code:
//   net private-or-cgnat ADDR...           {ADDR: bool, ...}
//   net home-lan [--interfaces FILE|system] {"subnet": S or null}
#include "core/selfserver/home_lan.h"
#include "core/util/json_qstring.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"
#include "tools/devtool/upnp_options.h"

#include <nlohmann/json.hpp>

namespace orbvane::devtool::net_commands {
namespace {

using Json = nlohmann::ordered_json;

const ArgTable kHomeLanOptions{{"--interfaces", ArgKind::value, "FILE|system"}};
const CommandSyntax kSyntax{"net", {"private-or-cgnat ADDR...", "home-lan " + Args::usage(kHomeLanOptions)}};

int netCommand(DevtoolContext& ctx, const QStringList& words)
{
    const QString verb = words.value(0);
    Json out = Json::object();
    if (verb == QLatin1String("private-or-cgnat") && words.size() > 1) {
        for (const QString& address : words.mid(1))
            out[address.toStdString()] = isPrivateOrCgnat(address);
    } else if (verb == QLatin1String("home-lan")) {
        const Args args = Args::parse(words.mid(1), kHomeLanOptions);
        if (!args.words().isEmpty())
            throw kSyntax.usageError();
        const auto given = interfacesFrom(ctx, args);
        const auto subnet = detectHomeLanSubnet(given ? *given : systemLanInterfaces());
        out["subnet"] = subnet ? Json(*subnet) : Json();
    } else {
        throw kSyntax.usageError();
    }
    ctx.out() << QString::fromStdString(out.dump()) << "\n";
    return 0;
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kSyntax, netCommand);

} // namespace orbvane::devtool::net_commands
