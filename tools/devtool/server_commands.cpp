// parse-link TEXT, parse-wg FILE|-, server-from-json FILE|-: print the
// server's JSON exactly as the server list stores it.
#include "core/models/server.h"
#include "core/util/format_error.h"
#include "core/vpn/server_config_parser.h"
#include "core/vpn/wireguard_conf.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"

#include <QStringDecoder>

#include <nlohmann/json.hpp>

namespace orbvane::devtool::server_commands {
namespace {

// Returns the success code itself, so a handler can end with this call.
int printServer(DevtoolContext& ctx, const Server& server)
{
    ctx.out() << QString::fromStdString(serverToJson(server).dump()) << "\n";
    return 0;
}

// Parse failures print the parser's own message alone, as the app shows it.
template <typename Parse>
int parseAndPrint(DevtoolContext& ctx, Parse parse)
{
    // Only a FormatError becomes exit code 1 with a message; other exceptions pass through to the
    // caller. The handlers read their input before calling this, so a failed read is not treated
    // as a parse failure.
    try {
        return printServer(ctx, parse());
    } catch (const FormatError& e) {
        ctx.err() << e.message() << "\n";
        return 1;
    }
}

// Each syntax has two uses: it is registered with its handler at the end, and onlyWord() makes the
// usage error from it.
const CommandSyntax kParseLink{"parse-link", {"TEXT"}, "share link or WireGuard text -> stored server JSON"};
const CommandSyntax kParseWg{"parse-wg", {"FILE|-"}, "WireGuard .conf -> stored server JSON"};
const CommandSyntax kServerFromJson{"server-from-json", {"FILE|-"}, "read one stored server object and print it back"};

// The one word a command takes, or its usage error.
QString onlyWord(const QStringList& words, const CommandSyntax& syntax)
{
    const QStringList args = Args::parse(words, {}).words();
    // Both no word and several words are refused, so a text with spaces must reach the command as
    // one quoted argument.
    if (args.size() != 1)
        throw syntax.usageError();
    return args[0];
}

int parseLinkCommand(DevtoolContext& ctx, const QStringList& words)
{
    const QString text = onlyWord(words, kParseLink);
    return parseAndPrint(ctx, [&] { return parseServerConfig(text); });
}

int parseWgCommand(DevtoolContext& ctx, const QStringList& words)
{
    const auto text = QString::fromUtf8(ctx.readInput(onlyWord(words, kParseWg)));
    // The WireGuard parser's result is wrapped in a Server, the type printServer() takes. Unlike
    // parse-link, this command accepts no share links.
    return parseAndPrint(ctx, [&] { return Server(parseWireGuardConf(text)); });
}

// The two try blocks keep two kinds of failure apart. Text that is not JSON gets the "not JSON"
// prefix; something like [] parses, so it is serverFromJson() that has to judge it. Both kinds of
// failure end with exit code 1.
int serverFromJsonCommand(DevtoolContext& ctx, const QStringList& words)
{
    const auto bytes = ctx.readInput(onlyWord(words, kServerFromJson));
    nlohmann::ordered_json json;
    try {
        // Parses the exact byte range and lets the parser throw, unlike the commands that only
        // test for an object, because its message is shown to the user.
        json = nlohmann::ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size());
    } catch (const nlohmann::json::exception& e) {
        ctx.err() << "not JSON: " << e.what() << "\n";
        return 1;
    }
    try {
        return printServer(ctx, serverFromJson(json));
    } catch (const std::exception& e) {
        ctx.err() << e.what() << "\n";
        return 1;
    }
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kParseLink, parseLinkCommand);
ORBVANE_DEVTOOL_COMMAND(kParseWg, parseWgCommand);
ORBVANE_DEVTOOL_COMMAND(kServerFromJson, serverFromJsonCommand);

} // namespace orbvane::devtool::server_commands
