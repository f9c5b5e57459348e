// lan targets --own IP... --port N...
//   the addresses a LAN sweep asks, one "ip:port" a line.
// lan sweep --token T --peer KEY... --port N... [--interfaces FILE|system]
//   asks them who they are and prints {"<token>/<key>": "ip:port"} for each
//   wanted device that answered. FILE is a JSON array of {"name",
//   "addresses"}; "system" lists this machine's interfaces. Without it no
//   interface is known, so nothing on a real network is ever asked.
#include "core/relay/lan_peer_discovery.h"
#include "core/relay/local_addresses.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace orbvane::devtool {
namespace {

// Each option takes the words after it up to the next option.
QMap<QString, QStringList> parseOptions(const QStringList& args, const QStringList& known)
{
    QMap<QString, QStringList> options;
    QString current;
    for (const QString& arg : args) {
        if (arg.startsWith(QLatin1String("--"))) {
            if (!known.contains(arg))
                throw UsageError(QStringLiteral("unknown option %1").arg(arg).toStdString());
            current = arg;
            options[current];
            continue;
        }
        if (current.isEmpty())
            throw UsageError(QStringLiteral("unexpected %1").arg(arg).toStdString());
        options[current].append(arg);
    }
    for (auto it = options.cbegin(); it != options.cend(); ++it)
        if (it.value().isEmpty())
            throw UsageError(QStringLiteral("%1 needs a value").arg(it.key()).toStdString());
    return options;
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

int targets(DevtoolContext& ctx, const QStringList& args)
{
    const auto options = parseOptions(args, {"--own", "--port"});
    if (!options.contains("--own") || !options.contains("--port"))
        throw UsageError("usage: lan targets --own IP... --port N...");
    for (const QString& target : LanPeerDiscovery::targetsFor(options["--own"], parsePorts(options["--port"])))
        ctx.out() << target << "\n";
    return 0;
}

int sweep(DevtoolContext& ctx, const QStringList& args)
{
    const auto options = parseOptions(args, {"--token", "--peer", "--port", "--interfaces"});
    if (options.value("--token").size() != 1 || !options.contains("--peer") || !options.contains("--port"))
        throw UsageError("usage: lan sweep --token T --peer KEY... --port N... [--interfaces FILE|system]");
    const QString token = options["--token"].first();
    const auto record = LocalAddresses::enumerate(interfacesFrom(ctx, options.value("--interfaces")), 0);
    QSet<QString> wanted;
    for (const QString& peer : options["--peer"])
        wanted.insert(token + '/' + peer);
    LanPeerDiscovery discovery(
        [token](QString target) { return LanPeerDiscovery::probePassport(std::move(target), token); });
    const auto found = ctx.wait(discovery.find(
        LanPeerDiscovery::targetsFor(LocalAddresses::lanHosts(record), parsePorts(options["--port"])), wanted));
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

ORBVANE_DEVTOOL_COMMAND("lan",
                        "lan targets --own IP... --port N... | lan sweep --token T --peer KEY... --port N... "
                        "[--interfaces FILE|system]    the LAN sweep's addresses; the devices it finds as "
                        "{identity: ip:port}",
                        lanCommand);

} // namespace orbvane::devtool
