// bridge loop --target-port N [--rate BYTES_PER_S]
// A bridge client and responder joined by an in-process link (at the given
// rate, unlimited without one) in front of the HTTP server on 127.0.0.1:N.
// Prints {"baseUrl": ...} and serves until SIGTERM or SIGINT.
#include "core/net/http_client.h"
#include "core/relay/in_process_data_channel.h"
#include "core/relay/peer_bridge_client.h"
#include "core/relay/peer_bridge_responder.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"
#include "tools/devtool/devtool_error.h"
#include "tools/devtool/until_stopped.h"

#include <nlohmann/json.hpp>

namespace orbvane::devtool::bridge_loop_command {
namespace {

const ArgTable kLoopOptions{{"--target-port", ArgKind::value, "N", true}, {"--rate", ArgKind::value, "BYTES_PER_S"}};
const CommandSyntax kSyntax{"bridge",
                            {"loop " + Args::usage(kLoopOptions)},
                            "a bridge client and responder joined in-process in front of 127.0.0.1:N; prints "
                            "{\"baseUrl\"} and serves until SIGTERM or SIGINT"};

int bridgeCommand(DevtoolContext& ctx, const QStringList& words)
{
    if (words.value(0) != "loop")
        throw UsageError(kSyntax.usage().toStdString());
    const Args args = Args::parse(words.mid(1), kLoopOptions);
    if (!args.words().isEmpty())
        throw UsageError(QStringLiteral("unknown option %1").arg(args.words().first()).toStdString());
    const int targetPort = args.value("--target-port").toInt();
    const qint64 rate = args.value("--rate").toLongLong();
    if (targetPort <= 0 || targetPort > 65535 || rate < 0)
        throw UsageError("bridge loop needs --target-port N (and a rate of 0 or more)");

    UntilStopped loop;
    auto [near, far] = InProcessDataChannel::create(rate);
    WebRtcPeerLink clientLink(*near);
    WebRtcPeerLink responderLink(*far);
    HttpClient http;
    PeerBridgeResponder responder(responderLink, static_cast<quint16>(targetPort), http);
    responder.start();
    PeerBridgeClient client(clientLink);
    const QString baseUrl = ctx.wait(client.start());

    ctx.out() << QString::fromStdString(nlohmann::json{{"baseUrl", baseUrl.toStdString()}}.dump()) << "\n";
    ctx.out().flush();
    loop.run();
    ctx.wait(client.stop());
    ctx.wait(responder.stop());
    return 0;
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kSyntax, bridgeCommand);

} // namespace orbvane::devtool::bridge_loop_command
