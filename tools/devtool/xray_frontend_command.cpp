// xray-frontend XRAY|- [--port N] [--dns A,B] [--split-mode M] [--split P,Q]:
// the sing-box front end the helper daemon writes in front of Xray for that
// Xray configuration, byte for byte, with the same server addresses left
// out of the tunnel and the same QUIC choice.
#include "daemon/singbox_front_end.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"

#include <string>
#include <vector>

namespace orbvane::devtool {
namespace {

std::vector<std::string> commaList(const QString& text)
{
    std::vector<std::string> items;
    for (const auto& item : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        items.push_back(item.toStdString());
    return items;
}

int xrayFrontendCommand(DevtoolContext& ctx, const QStringList& args)
{
    const QString usage = QStringLiteral("usage: xray-frontend XRAY|- [--port N] [--dns A,B] [--split-mode M] "
                                         "[--split P,Q]");
    if (args.isEmpty() || args.size() % 2 == 0)
        throw UsageError(usage.toStdString());
    std::int64_t port = 10808;
    std::vector<std::string> dns;
    std::string splitMode = "none";
    std::vector<std::string> split;
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        const QString& option = args[i];
        const QString& value = args[i + 1];
        if (option == QLatin1String("--port")) {
            bool ok = false;
            port = value.toLongLong(&ok);
            if (!ok)
                throw UsageError("--port: a number is expected");
        } else if (option == QLatin1String("--dns")) {
            dns = commaList(value);
        } else if (option == QLatin1String("--split-mode")) {
            splitMode = value.toStdString();
        } else if (option == QLatin1String("--split")) {
            split = commaList(value);
        } else {
            throw UsageError(usage.toStdString());
        }
    }
    const QByteArray bytes = ctx.readInput(args[0]);
    const std::string xray(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    const std::string protocol = daemon::extractDefaultProtocol(xray).value_or("");
    const bool blockQuic = protocol == "vless" || protocol == "trojan" || protocol == "vmess";
    ctx.out() << QString::fromStdString(
        daemon::buildSingBoxConfig(port, dns, splitMode, split, daemon::extractServerIps(xray), blockQuic));
    return 0;
}

} // namespace

ORBVANE_DEVTOOL_COMMAND("xray-frontend", "XRAY|- [--port N] [--dns A,B] [--split-mode M] [--split P,Q]",
                        xrayFrontendCommand);

} // namespace orbvane::devtool
