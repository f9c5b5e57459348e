// deeplink URL: the location the app goes to for a link it is opened with,
// or nothing for a link it ignores.
#include "features/router/deep_link.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"

#include <QUrl>

namespace orbvane::devtool {
namespace {

int deeplinkCommand(DevtoolContext& ctx, const QStringList& args)
{
    if (args.size() != 1)
        throw UsageError("usage: deeplink URL");
    if (const auto location = deepLinkLocation(QUrl(args[0])))
        ctx.out() << *location << "\n";
    return 0;
}

} // namespace

ORBVANE_DEVTOOL_COMMAND("deeplink", "deeplink URL", deeplinkCommand);

} // namespace orbvane::devtool
