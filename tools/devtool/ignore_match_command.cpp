// ignore-match --root DIR PATH...: for each relative path, whether the file
// layer leaves it alone, and why: "ignored (built-in)", "ignored
// (.stignore)" or "kept", then a tab and the path.
#include "core/files/builtin_ignore.h"
#include "core/files/st_ignore.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"

namespace orbvane::devtool {
namespace {

int ignoreMatchCommand(DevtoolContext& ctx, const QStringList& args)
{
    if (args.size() < 3 || args[0] != QLatin1String("--root"))
        throw UsageError("usage: ignore-match --root DIR PATH...");
    const StIgnore rules = StIgnore::loadFromRoot(args[1]);
    for (const QString& path : args.mid(2)) {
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

ORBVANE_DEVTOOL_COMMAND("ignore-match", "ignore-match --root DIR PATH...   which paths the file layer leaves alone",
                        ignoreMatchCommand);

} // namespace orbvane::devtool
