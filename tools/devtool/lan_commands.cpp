// lan targets --own IP... --port N...
//   the addresses a LAN sweep asks, one "ip:port" a line.
// lan sweep --token T --peer KEY... --port N... [--interfaces FILE|system]
//   asks them who they are and prints {"<token>/<key>": "ip:port"} for each
//   wanted device that answered. FILE is a JSON array of {"name",
//   "addresses"}; "system" lists this machine's interfaces. Without it no
//   interface is known, so nothing on a real network is ever asked.
#include "core/relay/lan_peer_discovery.h"
#include "core/relay/local_addresses.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace orbvane::devtool::lan_commands {
namespace {

const ArgTable kTargetsOptions{{"--own", ArgKind::many, "IP", true}, {"--port", ArgKind::many, "N", true}};
const ArgTable kSweepOptions{
    {"--token", ArgKind::value, "T", true},
    {"--peer", ArgKind::many, "KEY", true},
    {"--port", ArgKind::many, "N", true},
    {"--interfaces", ArgKind::many, "FILE|system"},
};
const CommandSyntax kSyntax{"lan",
                            {"targets " + Args::usage(kTargetsOptions), "sweep " + Args::usage(kSweepOptions)},
                            "the LAN sweep's addresses; the devices it finds as {identity: ip:port}"};

// The options of a form; words that belong to no option are refused.
Args parseOptions(const QStringList& words, const ArgTable& table, const QString& form)
{
    const Args args = Args::parse(words, table);
    if (!args.words().isEmpty())
        throw UsageError(QStringLiteral("unexpected %1").arg(args.words().first()).toStdString());
    for (const ArgOption& option : table)
        if (option.required && !args.has(option.name))
            throw UsageError(QStringLiteral("usage: lan %1 %2").arg(form, Args::usage(table)).toStdString());
    return args;
}

QList<int> parsePorts(const QStringList& values)
{
    QList<int> ports;
    for (const QString& value : values) {
        bool ok = false;
        const int port = value.toInt(&ok);
        if (!ok || port < 1 || port > 65535)
            throw UsageError(QStringLiteral("--port: not a port: %1").arg(value).toStdString());
        ports.append(port);
    }
    return ports;
}

QList<LocalAddresses::Interface> interfacesFrom(DevtoolContext& ctx, const QStringList& values)
{
    if (values.isEmpty())
        return {};
    if (values.size() != 1)
        throw UsageError("--interfaces takes one FILE or system");
    if (values.first() == QLatin1String("system"))
        return LocalAddresses::system();
    try {
        return LocalAddresses::fromJsonText(QString::fromUtf8(ctx.readInput(values.first())));
    } catch (const std::invalid_argument& e) {
        throw UsageError(QStringLiteral("%1: %2").arg(values.first(), QString::fromUtf8(e.what())).toStdString());
    }
}

int targets(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = parseOptions(words, kTargetsOptions, QStringLiteral("targets"));
    for (const QString& target : LanPeerDiscovery::targetsFor(args.list("--own"), parsePorts(args.list("--port"))))
        ctx.out() << target << "\n";
    return 0;
}

int sweep(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = parseOptions(words, kSweepOptions, QStringLiteral("sweep"));
    const QString token = args.value("--token");
    const auto record = LocalAddresses::enumerate(interfacesFrom(ctx, args.list("--interfaces")), 0);
    QSet<QString> wanted;
    for (const QString& peer : args.list("--peer"))
        wanted.insert(token + '/' + peer);
    LanPeerDiscovery discovery(
        [token](QString target) { return LanPeerDiscovery::probePassport(std::move(target), token); });
    const auto found = ctx.wait(discovery.find(
        LanPeerDiscovery::targetsFor(LocalAddresses::lanHosts(record), parsePorts(args.list("--port"))), wanted));
    auto object = nlohmann::ordered_json::object();
    for (auto it = found.cbegin(); it != found.cend(); ++it)
        object[it.key().toStdString()] = it.value().toStdString();
    ctx.out() << QString::fromStdString(object.dump()) << "\n";
    return 0;
}

int lanCommand(DevtoolContext& ctx, const QStringList& args)
{
    if (!args.isEmpty() && args.first() == QLatin1String("targets"))
        return targets(ctx, args.mid(1));
    if (!args.isEmpty() && args.first() == QLatin1String("sweep"))
        return sweep(ctx, args.mid(1));
    throw UsageError("lan needs targets or sweep");
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kSyntax, lanCommand);

} // namespace orbvane::devtool::lan_commands
