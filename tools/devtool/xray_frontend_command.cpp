// xray-frontend XRAY|- [--port N] [--dns A,B] [--split-mode M] [--split P,Q]:
// the sing-box front end the helper daemon writes in front of Xray for that
// Xray configuration, byte for byte, with the same server addresses left
// out of the tunnel and the same QUIC choice.
#include "daemon/singbox_front_end.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"

#include <string>
#include <vector>

namespace orbvane::devtool::xray_frontend_command {
namespace {

std::vector<std::string> commaList(const QString& text)
{
    std::vector<std::string> items;
    for (const auto& item : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        items.push_back(item.toStdString());
    return items;
}

const ArgTable kOptions{
    {"--port", ArgKind::value, "N"},
    {"--dns", ArgKind::value, "A,B"},
    {"--split-mode", ArgKind::value, "M"},
    {"--split", ArgKind::value, "P,Q"},
};
const CommandSyntax kSyntax{"xray-frontend",
                            {"XRAY|- " + Args::usage(kOptions)},
                            "the sing-box front end the helper daemon writes in front of Xray"};

int xrayFrontendCommand(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kOptions);
    if (args.words().size() != 1)
        throw kSyntax.usageError();
    const std::int64_t port = args.number("--port", 10808);
    const std::vector<std::string> dns = commaList(args.value("--dns"));
    const std::string splitMode = args.value("--split-mode", QStringLiteral("none")).toStdString();
    const std::vector<std::string> split = commaList(args.value("--split"));
    const QByteArray bytes = ctx.readInput(args.words()[0]);
    const std::string xray(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    const std::string protocol = daemon::extractDefaultProtocol(xray).value_or("");
    const bool blockQuic = protocol == "vless" || protocol == "trojan" || protocol == "vmess";
    ctx.out() << QString::fromStdString(
        daemon::buildSingBoxConfig(port, dns, splitMode, split, daemon::extractServerIps(xray), blockQuic));
    return 0;
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kSyntax, xrayFrontendCommand);

} // namespace orbvane::devtool::xray_frontend_command
