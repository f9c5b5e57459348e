// Routing lists over the preference file (time from --now MS when given):
//   dead mark ID | dead clear ID | dead list
//   force-tunnel get | force-tunnel set [ENTRY...]
//   ru-domains effective|server|added|removed | ru-domains add|remove DOMAIN | ru-domains set-server [DOMAIN...]
// Lists are printed as one JSON array.
#include "core/storage/routing_repository.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"

#include <nlohmann/json.hpp>

#include <map>

namespace orbvane::devtool::routing_commands {
namespace {

void printList(DevtoolContext& ctx, const QStringList& list)
{
    // Starting from an explicit array makes an empty list print as [] where a default JSON value
    // would print null.
    auto array = nlohmann::json::array();
    for (const auto& entry : list)
        array.push_back(entry.toStdString());
    ctx.out() << QString::fromStdString(array.dump()) << "\n";
}

// The syntax objects hold the usage text, and the handlers throw usageError() from them when the
// words fit no form.
const CommandSyntax kDead{
    "dead", {"mark ID", "clear ID", "list"}, "(list prints the JSON array of ids dead now, see --now)"};
const CommandSyntax kForceTunnel{"force-tunnel",
                                 {"get", "set [ENTRY...]"},
                                 "(get prints the JSON array in effect: the stored list, or the built-in one when "
                                 "it is absent or empty)"};
const CommandSyntax kRuDomains{"ru-domains",
                               {"effective|server|added|removed", "add|remove DOMAIN", "set-server [DOMAIN...]"},
                               "(lists print a JSON array)"};

int deadCommand(DevtoolContext& ctx, const QStringList& words)
{
    const QStringList args = Args::parse(words, {}).words();
    auto& routing = ctx.routing();
    // value(0) yields an empty string when no word was given, so a bare "dead" matches no verb and
    // ends in the usage error.
    const auto verb = args.value(0);
    if (args.size() == 1 && verb == QLatin1String("list")) {
        printList(ctx, routing.getDeadServerIds());
        return 0;
    }
    // Both verbs share one setter: "mark" passes true and "clear" passes false.
    if (args.size() == 2 && (verb == QLatin1String("mark") || verb == QLatin1String("clear"))) {
        // An empty ID still satisfies the count of two, so it is refused here, before the
        // repository is touched.
        if (args[1].isEmpty())
            throw UsageError("a server id must not be empty");
        ctx.wait(routing.setServerDead(args[1], verb == QLatin1String("mark")));
        return 0;
    }
    throw kDead.usageError();
}

int forceTunnelCommand(DevtoolContext& ctx, const QStringList& words)
{
    const QStringList args = Args::parse(words, {}).words();
    auto& routing = ctx.routing();
    const auto verb = args.value(0);
    if (args.size() == 1 && verb == QLatin1String("get")) {
        printList(ctx, routing.getForceTunnel());
        return 0;
    }
    if (!args.isEmpty() && verb == QLatin1String("set")) {
        // mid(1) drops the verb. A plain "force-tunnel set" therefore passes an empty list, and by
        // the usage text "get" then shows the built-in list again.
        ctx.wait(routing.setForceTunnelServer(args.mid(1)));
        return 0;
    }
    throw kForceTunnel.usageError();
}

int ruDomainsCommand(DevtoolContext& ctx, const QStringList& words)
{
    const QStringList args = Args::parse(words, {}).words();
    auto& routing = ctx.routing();
    const auto verb = args.value(0);
    // Maps the word on the command line to the getter that answers it, so the four read verbs
    // share one branch. A new list needs an entry here and its word in kRuDomains.
    const std::map<QString, QStringList (RoutingRepository::*)()> lists{
        {"effective", &RoutingRepository::getEffectiveRuDomains},
        {"server", &RoutingRepository::getRuDomainsServer},
        {"added", &RoutingRepository::getRuDomainsAdded},
        {"removed", &RoutingRepository::getRuDomainsRemoved}};
    // The verb must be the sole word. "ru-domains added" calls getRuDomainsAdded, while
    // "ru-domains added x" skips this branch and falls through to the usage error.
    if (args.size() == 1 && lists.count(verb)) {
        printList(ctx, (routing.*lists.at(verb))());
        return 0;
    }
    if (args.size() == 2 && verb == QLatin1String("add")) {
        ctx.wait(routing.addRuDomain(args[1]));
        return 0;
    }
    if (args.size() == 2 && verb == QLatin1String("remove")) {
        ctx.wait(routing.removeRuDomain(args[1]));
        return 0;
    }
    // The words after the verb are handed over as one list in a single call; with none, the list
    // passed is empty.
    if (!args.isEmpty() && verb == QLatin1String("set-server")) {
        ctx.wait(routing.setRuDomainsServer(args.mid(1)));
        return 0;
    }
    throw kRuDomains.usageError();
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kDead, deadCommand);
ORBVANE_DEVTOOL_COMMAND(kForceTunnel, forceTunnelCommand);
ORBVANE_DEVTOOL_COMMAND(kRuDomains, ruDomainsCommand);

} // namespace orbvane::devtool::routing_commands
