// hash FILE: the SHA-256 of a file's content, as the file layer records it.
#include "core/files/content_hash.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"

namespace orbvane::devtool::hash_command {
namespace {

const CommandSyntax kSyntax{"hash", {"FILE"}, "SHA-256 of a file's content"};

int hashCommand(DevtoolContext& ctx, const QStringList& words)
{
    const QStringList args = Args::parse(words, {}).words();
    if (args.size() != 1)
        throw kSyntax.usageError();
    const auto hash = sha256HexOfFile(args[0]);
    if (!hash) {
        ctx.err() << "orbvane-devtool: cannot read " << args[0] << "\n";
        return 1;
    }
    ctx.out() << *hash << "\n";
    return 0;
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kSyntax, hashCommand);

} // namespace orbvane::devtool::hash_command
