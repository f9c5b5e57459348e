// probe tunnel-alive|telegram|alt I [--port N] [--http-target HOST:PORT]
//       [--targets IP:PORT,...] [--socks-user U] [--socks-pass P]
// Runs one reachability probe through a local SOCKS5 inbound and prints
// true or false. --port is the inbound (for alt: the first alternative's);
// --http-target the connectivity check asked for /generate_204;
// --targets the messenger addresses, tried in order.
#include "core/vpn/tunnel_probes.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"

namespace orbvane::devtool::probe_command {
namespace {

const ArgTable kOptions{
    {"--port", ArgKind::value, "N"},
    {"--http-target", ArgKind::value, "HOST:PORT"},
    {"--targets", ArgKind::value, "IP:PORT,..."},
    {"--socks-user", ArgKind::value, "U"},
    {"--socks-pass", ArgKind::value, "P"},
};
const CommandSyntax kSyntax{
    "probe", {"tunnel-alive|telegram|alt I " + Args::usage(kOptions)}, "one reachability probe, prints true or false"};

// Accepts 1 to 65535; "0", "65536" and "abc" all end in the usage error.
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
    // Splits at the last colon, so a host may contain colons itself: "[::1]:443" gives "[::1]" and
    // 443. The test below refuses a text with no colon and also one with nothing before it, such
    // as ":443".
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        throw UsageError(QStringLiteral("not HOST:PORT: %1").arg(text));
    return {text.left(colon), portOf(text.mid(colon + 1))};
}

int probeCommand(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kOptions);
    const QStringList kinds = args.words();
    const QString kind = kinds.value(0);
    int altIndex = 0;
    // Only alt takes a second word. A bare "alt" fails this test and is refused by the branch
    // below, as is a call with no words, where kind is empty.
    if (kind == QLatin1String("alt") && kinds.size() == 2) {
        bool ok = false;
        altIndex = kinds[1].toInt(&ok);
        if (!ok || altIndex < 0)
            throw kSyntax.usageError();
    } else if (kinds.size() != 1 || (kind != QLatin1String("tunnel-alive") && kind != QLatin1String("telegram"))) {
        throw kSyntax.usageError();
    }
    // Starts from the built-in settings; an option that is not given leaves its default alone.
    ProbeSettings settings;
    std::optional<int> port;
    if (const auto value = args.optional("--port"))
        port = portOf(*value);
    if (const auto value = args.optional("--http-target"))
        settings.http204 = targetOf(*value);
    if (const auto value = args.optional("--targets")) {
        // The given addresses replace the default ones and are not added to them. Empty parts are
        // skipped, so a comma at the end does no harm.
        settings.messengerTargets.clear();
        for (const QString& target : value->split(QLatin1Char(','), Qt::SkipEmptyParts))
            settings.messengerTargets.append(targetOf(target));
    }
    if (const auto value = args.optional("--socks-user"))
        settings.socksUser = *value;
    if (const auto value = args.optional("--socks-pass"))
        settings.socksPassword = *value;
    if (port) {
        settings.mainPort = *port;
        // The index is taken off so that base plus index comes back to the port given: --port 2003
        // with alt 3 sets the base to 2000. For index 0 both ports are the same.
        settings.altBasePort = *port - altIndex;
    }
    TunnelProbes probes(settings);
    bool passed = false;
    // The kind was checked above, so the last branch can only be alt.
    if (kind == QLatin1String("tunnel-alive"))
        passed = ctx.wait(probes.probeTunnelAlive());
    else if (kind == QLatin1String("telegram"))
        passed = ctx.wait(probes.probeTelegramViaTunnel());
    else
        passed = ctx.wait(probes.probeAltCandidateWorks(altIndex));
    // The exit code is 0 for a failed probe as well; a script has to read the printed word.
    ctx.out() << (passed ? "true" : "false") << "\n";
    return 0;
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kSyntax, probeCommand);

} // namespace orbvane::devtool::probe_command
