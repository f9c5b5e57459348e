// Account slots over the preference file:
//   slots list | slots active | slots add | slots switch ID | slots remove ID
//   scoped-key KEY ID
#include "core/app/core_services.h"
#include "core/models/account_slot.h"
#include "core/storage/keychain.h"
#include "core/storage/routing_repository.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"

namespace orbvane::devtool::slots_commands {
namespace {

// Manages the account slots and prints the key under which a slot stores a preference.
// slotsCommand lists and switches through ctx.routing(), while add and remove go through
// ctx.services(). Before a switch or a removal the ID is looked up in the stored list, so an
// unknown one ends in a usage error before anything is changed.
bool isListed(RoutingRepository& routing, const QString& clientId)
{
    const auto listed = routing.listAccountSlots();
    return std::any_of(listed.begin(), listed.end(), [&](const AccountSlot& s) { return s.clientId == clientId; });
}

const CommandSyntax kSlots{"slots",
                           {"list", "active", "add", "switch ID", "remove ID"},
                           "(list prints the stored JSON array; add prints the new client id)"};
const CommandSyntax kScopedKey{"scoped-key", {"KEY ID"}, "(prints KEY as stored for slot ID)"};

int slotsCommand(DevtoolContext& ctx, const QStringList& words)
{
    const QStringList args = Args::parse(words, {}).words();
    auto& routing = ctx.routing();
    const auto verb = args.value(0);
    if (args.size() == 1 && verb == QLatin1String("list")) {
        ctx.out() << AccountSlot::encodeList(routing.listAccountSlots()) << "\n";
        return 0;
    }
    if (args.size() == 1 && verb == QLatin1String("active")) {
        // Not a pure read: as the call's name says, a client id is created if there is none yet.
        ctx.out() << routing.getOrCreateClientId() << "\n";
        return 0;
    }
    if (args.size() == 1 && verb == QLatin1String("add")) {
        ctx.out() << ctx.wait(ctx.services().addAccountSlot()) << "\n";
        return 0;
    }
    if (args.size() == 2 && verb == QLatin1String("switch")) {
        if (!isListed(routing, args[1]))
            throw UsageError(QStringLiteral("no slot %1").arg(args[1]).toStdString());
        ctx.wait(routing.switchActiveSlot(args[1]));
        return 0;
    }
    if (args.size() == 2 && verb == QLatin1String("remove")) {
        // Tested ahead of the list, so the legacy slot gets its own message whether or not it is
        // listed.
        if (routing.isLegacySlot(args[1]))
            throw UsageError("the legacy slot cannot be removed");
        if (!isListed(routing, args[1]))
            throw UsageError(QStringLiteral("no slot %1").arg(args[1]).toStdString());
        try {
            ctx.wait(ctx.services().removeAccountSlot(args[1]));
        } catch (const KeychainError& e) {
            // By this point the slot has left the list, so the exit code of 1 reports a removal
            // that was only partly done. Running the same command again would not retry the
            // keychain; it would stop at "no slot".
            ctx.err() << "orbvane-devtool: slot " << args[1] << " and its preferences were removed, but not its "
                      << "keychain items: " << e.what() << "\n(without a Secret Service, run with --keychain memory)\n";
            return 1;
        }
        return 0;
    }
    throw kSlots.usageError();
}

int scopedKeyCommand(DevtoolContext& ctx, const QStringList& words)
{
    const QStringList args = Args::parse(words, {}).words();
    if (args.size() != 2)
        throw kScopedKey.usageError();
    // The ID is not looked up in the list here, unlike in switch and remove, so a key can be
    // worked out for a slot that does not exist.
    ctx.out() << ctx.routing().scopedKeyFor(args[0], args[1]) << "\n";
    return 0;
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kSlots, slotsCommand);
ORBVANE_DEVTOOL_COMMAND(kScopedKey, scopedKeyCommand);

} // namespace orbvane::devtool::slots_commands
