// relay-host migrate HOST|URL: the name as it is stored and shown after the
// build's retired relay names are moved to their successors.
#include "core/relay/relay_host_table.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"

namespace orbvane::devtool::relay_host_command {
namespace {

const CommandSyntax kSyntax{"relay-host",
                            {"migrate HOST|URL"},
                            "the relay host (host or host:port) or URL with retired names moved to their successors"};

int relayHostCommand(DevtoolContext& ctx, const QStringList& words)
{
    const QStringList args = Args::parse(words, {}).words();
    if (args.size() != 2 || args[0] != QLatin1String("migrate"))
        throw kSyntax.usageError();
    const QString& value = args[1];
    ctx.out() << (value.contains(QLatin1String("://")) ? migrateRelayUrl(value) : migrateRelayHost(value)) << "\n";
    return 0;
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kSyntax, relayHostCommand);

} // namespace orbvane::devtool::relay_host_command
