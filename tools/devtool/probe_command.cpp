// probe tunnel-alive|telegram|alt I [--port N] [--http-target HOST:PORT]
//       [--targets IP:PORT,...] [--socks-user U] [--socks-pass P]
// Runs one reachability probe through a local SOCKS5 inbound and prints
// true or false. --port is the inbound (for alt: the first alternative's);
// --http-target the connectivity check asked for /generate_204;
// --targets the messenger addresses, tried in order.
#include "core/vpn/tunnel_probes.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"

namespace orbvane::devtool {
namespace {

const char* const kUsage = "usage: probe tunnel-alive|telegram|alt I [--port N] [--http-target HOST:PORT] "
                           "[--targets IP:PORT,...] [--socks-user U] [--socks-pass P]";

int portOf(const QString& text)
{
    bool ok = false;
    const int port = text.toInt(&ok);
    if (!ok || port <= 0 || port > 65535)
        throw UsageError(QStringLiteral("not a port: %1").arg(text));
    return port;
}

ProbeSettings::Target targetOf(const QString& text)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        throw UsageError(QStringLiteral("not HOST:PORT: %1").arg(text));
    return {text.left(colon), portOf(text.mid(colon + 1))};
}

int probeCommand(DevtoolContext& ctx, const QStringList& words)
{
    QStringList args = words;
    if (args.isEmpty())
        throw UsageError(kUsage);
    const QString kind = args.takeFirst();
    int altIndex = 0;
    if (kind == QLatin1String("alt")) {
        bool ok = false;
        altIndex = args.isEmpty() ? -1 : args.takeFirst().toInt(&ok);
        if (!ok || altIndex < 0)
            throw UsageError(kUsage);
    } else if (kind != QLatin1String("tunnel-alive") && kind != QLatin1String("telegram")) {
        throw UsageError(kUsage);
    }
    ProbeSettings settings;
    std::optional<int> port;
    while (!args.isEmpty()) {
        const QString option = args.takeFirst();
        if (args.isEmpty())
            throw UsageError(kUsage);
        const QString value = args.takeFirst();
        if (option == QLatin1String("--port")) {
            port = portOf(value);
        } else if (option == QLatin1String("--http-target")) {
            settings.http204 = targetOf(value);
        } else if (option == QLatin1String("--targets")) {
            settings.messengerTargets.clear();
            for (const QString& target : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
                settings.messengerTargets.append(targetOf(target));
        } else if (option == QLatin1String("--socks-user")) {
            settings.socksUser = value;
        } else if (option == QLatin1String("--socks-pass")) {
            settings.socksPassword = value;
        } else {
            throw UsageError(kUsage);
        }
    }
    if (port) {
        settings.mainPort = *port;
        settings.altBasePort = *port - altIndex;
    }
    TunnelProbes probes(settings);
    bool passed = false;
    if (kind == QLatin1String("tunnel-alive"))
        passed = ctx.wait(probes.probeTunnelAlive());
    else if (kind == QLatin1String("telegram"))
        passed = ctx.wait(probes.probeTelegramViaTunnel());
    else
        passed = ctx.wait(probes.probeAltCandidateWorks(altIndex));
    ctx.out() << (passed ? "true" : "false") << "\n";
    return 0;
}

} // namespace

ORBVANE_DEVTOOL_COMMAND("probe",
                        "probe tunnel-alive|telegram|alt I [--port N] [--http-target HOST:PORT] [--targets "
                        "IP:PORT,...] [--socks-user U] [--socks-pass P]   one reachability probe, prints true or false",
                        probeCommand);

} // namespace orbvane::devtool
