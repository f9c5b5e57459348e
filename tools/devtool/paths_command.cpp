// paths: the app's folders for the user running the tool, one "name: path"
// line each (config, state, cache, log, prefs). The app logs its state
// folder at start-up; the two must agree.
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"

namespace orbvane::devtool::paths_command {
namespace {

const CommandSyntax kSyntax{"paths", {""}, "the app's config, state, cache and log folders and preference file"};

int pathsCommand(DevtoolContext& ctx, const QStringList& words)
{
    if (!Args::parse(words, {}).words().isEmpty())
        throw kSyntax.usageError();
    const AppPaths& paths = ctx.paths();
    ctx.out() << "config: " << paths.configDir() << "\n"
              << "state: " << paths.stateDir() << "\n"
              << "cache: " << paths.cacheDir() << "\n"
              << "log: " << paths.logDir() << "\n"
              << "prefs: " << paths.preferencesFile() << "\n";
    return 0;
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kSyntax, pathsCommand);

} // namespace orbvane::devtool::paths_command
