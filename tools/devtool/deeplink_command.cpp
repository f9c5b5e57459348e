// deeplink URL: the location the app goes to for a link it is opened with,
// or nothing for a link it ignores.
#include "features/router/deep_link.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"

#include <QUrl>

namespace orbvane::devtool::deeplink_command {
namespace {

const CommandSyntax kSyntax{"deeplink", {"URL"}, "the location the app goes to for a link"};

int deeplinkCommand(DevtoolContext& ctx, const QStringList& words)
{
    const QStringList args = Args::parse(words, {}).words();
    if (args.size() != 1)
        throw kSyntax.usageError();
    if (const auto location = deepLinkLocation(QUrl(args[0])))
        ctx.out() << *location << "\n";
    return 0;
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kSyntax, deeplinkCommand);

} // namespace orbvane::devtool::deeplink_command
