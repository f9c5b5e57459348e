// servers add LINK | list | remove ID: the stored server list of --prefs.
#include "core/storage/server_repository.h"
#include "core/util/format_error.h"
#include "core/vpn/server_config_parser.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"

#include <nlohmann/json.hpp>

namespace orbvane::devtool::servers_command {
namespace {

// Edits and prints the stored servers through one repository over ctx.prefs(). Each verb is
// matched together with its exact word count, so "list extra" or a lone "add" falls through to the
// usage error at the end. The two verbs that write wait for the repository's task and then flush
// before they return 0.
const CommandSyntax kSyntax{"servers",
                            {"add LINK", "list", "remove ID"},
                            "the stored server list (--prefs); add prints the added server, list the JSON array "
                            "as stored"};

int serversCommand(DevtoolContext& ctx, const QStringList& words)
{
    const QStringList args = Args::parse(words, {}).words();
    // Guards args[0] below: a run without words has no verb to read.
    if (args.isEmpty())
        throw kSyntax.usageError();
    ServerRepository repository(ctx.prefs());
    const auto& verb = args[0];
    if (verb == QLatin1String("list") && args.size() == 1) {
        auto list = nlohmann::ordered_json::array();
        for (const auto& server : repository.getAll())
            list.push_back(serverToJson(server));
        ctx.out() << QString::fromStdString(list.dump()) << "\n";
        return 0;
    }
    if (verb == QLatin1String("add") && args.size() == 2) {
        std::optional<Server> server;
        // The link is parsed before the repository is written to, so a malformed one leaves the
        // list as it was and the run exits with 1.
        try {
            server = parseServerConfig(args[1]);
        } catch (const FormatError& e) {
            ctx.err() << e.message() << "\n";
            return 1;
        }
        ctx.wait(repository.add(*server));
        ctx.flush();
        ctx.out() << QString::fromStdString(serverToJson(*server).dump()) << "\n";
        return 0;
    }
    if (verb == QLatin1String("remove") && args.size() == 2) {
        ctx.wait(repository.remove(args[1]));
        ctx.flush();
        return 0;
    }
    throw kSyntax.usageError();
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kSyntax, serversCommand);

} // namespace orbvane::devtool::servers_command
