// ignore-match --root DIR PATH...: for each relative path, whether the file
// layer leaves it alone, and why: "ignored (built-in)", "ignored
// (.stignore)" or "kept", then a tab and the path.
#include "core/files/builtin_ignore.h"
#include "core/files/st_ignore.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"

namespace orbvane::devtool::ignore_match_command {
namespace {

const ArgTable kOptions{{"--root", ArgKind::value, "DIR", true}};
const CommandSyntax kSyntax{
    "ignore-match", {Args::usage(kOptions) + " PATH..."}, "which paths the file layer leaves alone"};

int ignoreMatchCommand(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kOptions, Args::Order::optionsFirst);
    if (args.words().isEmpty() || !args.has("--root"))
        throw kSyntax.usageError();
    const StIgnore rules = StIgnore::loadFromRoot(args.value("--root"));
    for (const QString& path : args.words()) {
        if (isBuiltInIgnored(path))
            ctx.out() << "ignored (built-in)\t" << path << "\n";
        else if (rules.ignored(path))
            ctx.out() << "ignored (.stignore)\t" << path << "\n";
        else
            ctx.out() << "kept\t" << path << "\n";
    }
    return 0;
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kSyntax, ignoreMatchCommand);

} // namespace orbvane::devtool::ignore_match_command
