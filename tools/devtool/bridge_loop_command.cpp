// bridge loop --target-port N [--rate BYTES_PER_S]
// A bridge client and responder joined by an in-process link (at the given
// rate, unlimited without one) in front of the HTTP server on 127.0.0.1:N.
// Prints {"baseUrl": ...} and serves until SIGTERM or SIGINT.
#include "core/net/http_client.h"
#include "core/relay/in_process_data_channel.h"
#include "core/relay/peer_bridge_client.h"
#include "core/relay/peer_bridge_responder.h"
#include "runner/quit_signals.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"
#include "tools/devtool/devtool_error.h"

#include <QEventLoop>

#include <csignal>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace orbvane::devtool {
namespace {

int bridgeCommand(DevtoolContext& ctx, const QStringList& args)
{
    if (args.value(0) != "loop")
        throw UsageError("bridge loop --target-port N [--rate BYTES_PER_S]");
    int targetPort = 0;
    qint64 rate = 0;
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--target-port")
            targetPort = args[i + 1].toInt();
        else if (args[i] == "--rate")
            rate = args[i + 1].toLongLong();
        else
            throw UsageError(QStringLiteral("unknown option %1").arg(args[i]).toStdString());
    }
    if (targetPort <= 0 || targetPort > 65535 || rate < 0)
        throw UsageError("bridge loop needs --target-port N (and a rate of 0 or more)");

    auto [near, far] = InProcessDataChannel::create(rate);
    WebRtcPeerLink clientLink(*near);
    WebRtcPeerLink responderLink(*far);
    HttpClient http;
    PeerBridgeResponder responder(responderLink, static_cast<quint16>(targetPort), http);
    responder.start();
    PeerBridgeClient client(clientLink);
    const QString baseUrl = ctx.wait(client.start());

    QEventLoop loop;
    QuitSignals stop([&loop](int) { loop.quit(); });
    ctx.out() << QString::fromStdString(nlohmann::json{{"baseUrl", baseUrl.toStdString()}}.dump()) << "\n";
    ctx.out().flush();
    loop.exec();
    ctx.wait(client.stop());
    ctx.wait(responder.stop());
    return 0;
}

} // namespace

ORBVANE_DEVTOOL_COMMAND("bridge", "bridge loop --target-port N [--rate BYTES_PER_S]", bridgeCommand);

} // namespace orbvane::devtool
