// One own-server operation, then the controller's state:
//   selfserver vless|wg [--fake-runner SCRIPT.json] [UPnP options] OP [ARGS]
// OP: start, stop, refresh, regen, recheck, set-host H, autostart on|off,
// autostart-run, update PARAMS.json, link, state; for wg also add-peer
// NAME, remove-peer KEY, rename-peer KEY NAME, full-tunnel KEY on|off,
// peer-conf KEY, route-hint. Prints {"run", "error", "externalHost",
// "upnp", "busy", "params", "link" (vless) or "peerConfs" (wg), "result"
// (operations with an answer), "calls"}: the calls on "orbvane/vpn".
#include "core/models/json_conversion_error.h"
#include "core/util/app_error.h"
#include "core/util/json_qstring.h"
#include "core/util/json_text.h"
#include "tools/devtool/devtool_context.h"
#include "tools/devtool/devtool_error.h"
#include "tools/devtool/own_server_harness.h"
#include "tools/devtool/selfserver_commands.h"
#include "tools/devtool/upnp_options.h"

#include <nlohmann/json.hpp>

namespace orbvane::devtool {
namespace {

using Json = nlohmann::ordered_json;

// Built afresh on each call, because ownServerOperationForms() needs the table while the program's
// statics may still be in the making. The UPnP options are appended here, so parsing and usage
// text share one list.
ArgTable operationOptions()
{
    ArgTable table{{"--fake-runner", ArgKind::value, "SCRIPT.json"}};
    table.append(upnpOptions());
    return table;
}

// Serves both server kinds; a Params type only has to offer toJson(). Keys print in the order they
// are set here, since ordered_json keeps insertion order.
template <typename Params>
Json stateJson(const OwnServerState<Params>& state)
{
    Json out = Json::object();
    out["run"] = selfServerRunStateName(state.run);
    // Without an error the key stays in the output with a null value, because a default-made Json
    // is null.
    out["error"] = state.error ? Json(selfServerErrorName(*state.error)) : Json();
    out["externalHost"] = optionalJsonText(state.externalHost);
    Json upnp = Json::object();
    upnp["ok"] = state.upnp.ok;
    upnp["externalIp"] = optionalJsonText(state.upnp.externalIp);
    upnp["gatewayHost"] = optionalJsonText(state.upnp.gatewayHost);
    upnp["message"] = optionalJsonText(state.upnp.message);
    out["upnp"] = upnp;
    out["busy"] = state.busy;
    out["params"] = state.params.toJson();
    return out;
}

// Throws instead of falling back to a default. Callers use it inside the argument list of a
// controller call, so a bad word ends the command before that call is made.
bool onOff(const QString& word)
{
    if (word == QLatin1String("on"))
        return true;
    if (word == QLatin1String("off"))
        return false;
    throw UsageError("on or off is needed");
}

template <typename Params>
Params paramsFrom(DevtoolContext& ctx, const QString& file)
{
    // With exceptions turned off, broken text gives a discarded value, which is no object either.
    // Malformed JSON, a list and a bare number therefore all end in the same usage error.
    const auto parsed = Json::parse(ctx.readInput(file).toStdString(), nullptr, false);
    if (!parsed.is_object())
        throw UsageError(QStringLiteral("%1 holds no JSON object").arg(file).toStdString());
    // A well-formed object can still be refused by fromJson; its AppError is passed on as a usage
    // error with the same message.
    try {
        return Params::fromJson(parsed);
    } catch (const AppError& error) {
        throw UsageError(error.message().toStdString());
    }
}

// The operations both servers have; false when OP is none of them.
template <typename Params>
bool runSharedOperation(DevtoolContext& ctx, OwnServerController<Params>& controller, const QStringList& op,
                        Json* result)
{
    const QString verb = op.value(0);
    // Counts the words after the verb: "set-host H" has two words in op and passes arity(1). Each
    // branch must call it before reading op[1], which would be out of range otherwise. It is not
    // called up front, so that a verb from the other set can still fall through to false.
    const auto arity = [&op, &verb](int words) {
        if (op.size() != words + 1)
            throw UsageError(("wrong number of words for " + verb).toStdString());
    };
    if (verb == QLatin1String("start")) {
        arity(0);
        ctx.wait(controller.start());
    } else if (verb == QLatin1String("stop")) {
        arity(0);
        ctx.wait(controller.stop());
        // Awaits backgroundWork() as well, so that whatever it changes is in the state and the
        // calls printed afterwards.
        ctx.wait(controller.backgroundWork());
    } else if (verb == QLatin1String("refresh")) {
        arity(0);
        ctx.wait(controller.refresh());
    } else if (verb == QLatin1String("regen")) {
        // The new keys' answer goes into result; ownServerOperationCommand() prints it because it
        // knows this verb has one.
        arity(0);
        *result = ctx.wait(controller.regenerateKeys());
    } else if (verb == QLatin1String("recheck")) {
        arity(0);
        ctx.wait(controller.recheck());
    } else if (verb == QLatin1String("set-host")) {
        arity(1);
        ctx.wait(controller.setManualHost(op[1]));
    } else if (verb == QLatin1String("autostart")) {
        arity(1);
        ctx.wait(controller.setAutostart(onOff(op[1])));
    } else if (verb == QLatin1String("autostart-run")) {
        arity(0);
        ctx.wait(controller.autostartIfEnabled());
    } else if (verb == QLatin1String("update")) {
        arity(1);
        // The file is read and converted before updateParams() is called, so an unreadable record
        // changes no parameters.
        ctx.wait(controller.updateParams(paramsFrom<Params>(ctx, op[1])));
    } else if (verb == QLatin1String("link") || verb == QLatin1String("state")) {
        // The two verbs do the same work: they only build the controller. The printed object holds
        // both the state and, for vless, the link in either case.
        arity(0);
        ctx.wait(controller.build());
    } else {
        // Nothing has been awaited or counted at this point, so the wg branch can go on to try its
        // own verbs with the same words.
        return false;
    }
    return true;
}

Json peerJson(const WgPeer& peer)
{
    return peer.toJson();
}

// Compares keys exactly and returns a copy of the first match. It reads the controller's present
// state, so build() must have been awaited first.
WgPeer peerWithKey(const SelfServerWgController& controller, const QString& key)
{
    for (const WgPeer& peer : controller.state().params.peers)
        if (peer.publicKey == key)
            return peer;
    throw UsageError(QStringLiteral("no peer with the key %1").arg(key).toStdString());
}

// Reached only after runSharedOperation() has returned false. An unknown verb throws here, so a
// normal return means the operation was known and has ended.
void runWgOperation(DevtoolContext& ctx, SelfServerWgController& wg, const QStringList& op, Json* result)
{
    const QString verb = op.value(0);
    const auto arity = [&op, &verb](int words) {
        if (op.size() != words + 1)
            throw UsageError(("wrong number of words for " + verb).toStdString());
    };
    // Comes before the verbs because peer-conf looks up its peer in the controller's state without
    // a wait of its own.
    ctx.wait(wg.build());
    if (verb == QLatin1String("add-peer")) {
        arity(1);
        // No peer back from addPeer() becomes a null result; the "result" key is printed all the
        // same.
        const auto peer = ctx.wait(wg.addPeer(op[1]));
        *result = peer ? peerJson(*peer) : Json();
    } else if (verb == QLatin1String("remove-peer")) {
        arity(1);
        ctx.wait(wg.removePeer(op[1]));
    } else if (verb == QLatin1String("rename-peer")) {
        arity(2);
        ctx.wait(wg.renamePeer(op[1], op[2]));
    } else if (verb == QLatin1String("full-tunnel")) {
        arity(2);
        ctx.wait(wg.setPeerFullTunnel(op[1], onOff(op[2])));
    } else if (verb == QLatin1String("peer-conf")) {
        // An unknown key is a usage error from peerWithKey(), whereas a known peer for which
        // peerConf() gives no text still gets its "result" key.
        arity(1);
        *result = optionalJsonText(wg.peerConf(peerWithKey(wg, op[1])));
    } else if (verb == QLatin1String("route-hint")) {
        arity(0);
        // The pair prints as a list of two, [first, second], and a missing hint as null.
        const auto hint = ctx.wait(wg.routeHint());
        *result = hint ? Json::array({hint->first, hint->second}) : Json();
    } else {
        throw UsageError(("unknown operation " + verb).toStdString());
    }
}

} // namespace

QStringList ownServerOperationForms()
{
    // Taken from the same table the parser uses, so an option added there appears in both usage
    // forms.
    const QString options = Args::usage(operationOptions());
    return {"vless|wg " + options +
                " start|stop|refresh|regen|recheck|link|state|autostart-run | set-host H | autostart on|off | "
                "update PARAMS.json",
            "wg " + options +
                " add-peer NAME | remove-peer KEY | rename-peer KEY NAME | full-tunnel KEY on|off | peer-conf KEY | "
                "route-hint"};
}

// Any kind other than "vless" is handled as wg, so the caller must pass one of the two. Output is
// written once at the very end; a usage error on the way leaves nothing printed.
int ownServerOperationCommand(DevtoolContext& ctx, const QString& kind, const QStringList& words)
{
    const Args args = Args::parse(words, operationOptions());
    const QStringList op = args.words();
    // Checked before the harness is made, and it makes op[0] valid in everything below.
    if (op.isEmpty())
        throw UsageError(("usage: selfserver " + ownServerOperationForms().join(" | ")).toStdString());
    OwnServerHarness harness(ctx, args);
    Json result;
    // Kept apart from result because null can be a real answer: route-hint without a hint prints
    // "result": null, while start prints no "result" key at all.
    bool hasResult = false;
    Json out;
    if (kind == QLatin1String("vless")) {
        SelfServerController& vless = harness.vless();
        // The vless server has no operations beyond the shared ones, so false already means an
        // unknown verb.
        if (!runSharedOperation(ctx, vless, op, &result))
            throw UsageError(("unknown operation " + op[0]).toStdString());
        hasResult = op[0] == QLatin1String("regen");
        out = stateJson(vless.state());
        out["link"] = optionalJsonText(vless.currentLink());
    } else {
        SelfServerWgController& wg = harness.wg();
        if (runSharedOperation(ctx, wg, op, &result)) {
            hasResult = op[0] == QLatin1String("regen");
        } else {
            runWgOperation(ctx, wg, op, &result);
            // These verbs must match the branches of runWgOperation() that fill result; a new one
            // with an answer has to be added here too, or its answer is not printed.
            hasResult = op[0] == QLatin1String("add-peer") || op[0] == QLatin1String("peer-conf") ||
                        op[0] == QLatin1String("route-hint");
        }
        out = stateJson(wg.state());
        // Made from the state after the operation, so a peer just added is included and a removed
        // one is not. Without peers this prints as {} rather than null.
        Json confs = Json::object();
        for (const WgPeer& peer : wg.state().params.peers)
            confs[peer.publicKey.toStdString()] = optionalJsonText(wg.peerConf(peer));
        out["peerConfs"] = confs;
    }
    if (hasResult)
        out["result"] = result;
    // Read last, once the operation has been awaited and the texts above have been made, so calls
    // from those steps are included.
    out["calls"] = harness.calls();
    ctx.out() << QString::fromStdString(out.dump()) << "\n";
    return 0;
}

} // namespace orbvane::devtool
