// Own servers on this computer and the routing through own servers:
//   selfserver lan-probes | set-probe ID [IP:PORT]
//   selfserver lan-subnets | set-subnet ID [CIDR]
//   selfserver next-peer | add-peer NAME
//   selfserver xray-config | vless-link | wg-config | wg-peer-conf |
//              lan-from-conf | short-id | psk       (selfserver_texts.cpp)
//   selfserver vless|wg ... OP                      (selfserver_operations.cpp)
//   selfserver add-link | connect-this | ...        (selfserver_routing.cpp)
// Maps print as one JSON object in stored order; a missing value removes the
// server's entry. The WireGuard record is read from the keychain chosen by
// --keychain.
#include "tools/devtool/selfserver_commands.h"

#include "core/storage/self_server_repository.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"
#include "tools/devtool/devtool_error.h"

#include <nlohmann/json.hpp>

namespace orbvane::devtool::selfserver_commands {
namespace {

// An id that came twice would keep its first place and take the last value. No entries print as
// {}.
void printEntries(DevtoolContext& ctx, const ServerIdEntries& entries)
{
    auto object = nlohmann::ordered_json::object();
    for (const auto& [id, value] : entries)
        object[id.toStdString()] = value.toStdString();
    ctx.out() << QString::fromStdString(object.dump()) << "\n";
}

// For "set-probe ID" there are two words, so index 2 is past the end and gives nullopt, which
// removes the entry. An empty word that was given still counts as a value.
std::optional<QString> optionalArg(const QStringList& args, int index)
{
    return index < args.size() ? std::optional<QString>(args[index]) : std::nullopt;
}

// Runs while kSyntax is initialised at program start. The three functions from other files must
// therefore not read file-level objects of their own, as the order of initialisation between files
// is not fixed.
QStringList forms()
{
    QStringList all{"lan-probes", "set-probe ID [IP:PORT]", "lan-subnets", "set-subnet ID [CIDR]",
                    "next-peer",  "add-peer NAME"};
    return all + ownServerTextForms() + ownServerOperationForms() + ownServerRoutingForms();
}

const CommandSyntax kSyntax{"selfserver", forms(),
                            "(maps print a JSON object; no value removes the entry; add-peer stores a peer without "
                            "keys at the next free address and prints it; texts print exactly as handed out; "
                            "operations print the state after them)"};

// Kept by hand beside forms(): a verb missing here falls through to storedSettingsCommand() and
// ends in the usage error, even if its form is listed.
const QStringList kTextVerbs{"xray-config",   "vless-link", "wg-config", "wg-peer-conf",
                             "lan-from-conf", "short-id",   "psk"};
const QStringList kRoutingVerbs{"add-link", "connect-this", "connect-saved",   "internet",
                                "forget",   "rename",       "clear-home-route"};

// Each form is matched by its verb and its exact number of words, so one word too many or too few
// also falls through to the usage error.
int storedSettingsCommand(DevtoolContext& ctx, const QStringList& words)
{
    const QStringList args = Args::parse(words, {}).words();
    SelfServerRepository repository(ctx.prefs(), ctx.keychain());
    const auto verb = args.value(0);
    if (args.size() == 1 && verb == QLatin1String("lan-probes")) {
        printEntries(ctx, repository.lanProbes());
        return 0;
    }
    if (args.size() == 1 && verb == QLatin1String("lan-subnets")) {
        printEntries(ctx, repository.lanSubnets());
        return 0;
    }
    if ((args.size() == 2 || args.size() == 3) && verb == QLatin1String("set-probe")) {
        ctx.wait(repository.setLanProbe(args[1], optionalArg(args, 2)));
        return 0;
    }
    if ((args.size() == 2 || args.size() == 3) && verb == QLatin1String("set-subnet")) {
        ctx.wait(repository.setLanSubnet(args[1], optionalArg(args, 2)));
        return 0;
    }
    // Only reads the record. Nothing is reserved, so a second call prints the same address until a
    // peer is stored.
    if (args.size() == 1 && verb == QLatin1String("next-peer")) {
        const auto address = ctx.wait(repository.loadWg()).nextPeerAddress();
        if (address.isEmpty())
            throw DevtoolError("every peer address of the subnet is taken");
        ctx.out() << address << "\n";
        return 0;
    }
    if (args.size() == 2 && verb == QLatin1String("add-peer")) {
        auto params = ctx.wait(repository.loadWg());
        const auto address = params.nextPeerAddress();
        // Tested before the peer is appended, so a full subnet leaves the stored record as it was.
        if (address.isEmpty())
            throw DevtoolError("every peer address of the subnet is taken");
        params.peers.append(WgPeer{.name = args[1], .address = address, .fullTunnel = false});
        // The whole record is written back, not just the new peer. The address is printed only
        // after the save has been waited for, so a save that throws prints none.
        ctx.wait(repository.saveWg(params));
        ctx.out() << address << "\n";
        return 0;
    }
    throw kSyntax.usageError();
}

// Chooses the handler by the first word. The others get the verb and the words after it, while
// storedSettingsCommand() gets all the words, as it reads the verb itself. With no words the verb
// is empty, matches nothing and ends there in the usage error.
int selfServerCommand(DevtoolContext& ctx, const QStringList& words)
{
    const QString verb = words.value(0);
    if (kTextVerbs.contains(verb))
        return ownServerTextCommand(ctx, verb, words.mid(1));
    if (verb == QLatin1String("vless") || verb == QLatin1String("wg"))
        return ownServerOperationCommand(ctx, verb, words.mid(1));
    if (kRoutingVerbs.contains(verb))
        return ownServerRoutingCommand(ctx, verb, words.mid(1));
    return storedSettingsCommand(ctx, words);
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kSyntax, selfServerCommand);

} // namespace orbvane::devtool::selfserver_commands
