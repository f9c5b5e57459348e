// The texts the own servers hand out, printed exactly (no newline of our
// own after a text):
//   selfserver xray-config PARAMS.json
//   selfserver vless-link PARAMS.json --host H [--name N]
//   selfserver wg-config WGPARAMS.json
//   selfserver wg-peer-conf WGPARAMS.json --peer N --host H
//   selfserver lan-from-conf FILE     the subnet and a newline, or nothing
//   selfserver short-id | psk         one new value and a newline
// PARAMS files hold the records' JSON form.
#include "core/models/json_conversion_error.h"
#include "core/selfserver/self_server_config.h"
#include "core/selfserver/self_server_wg_config.h"
#include "core/util/app_error.h"
#include "tools/devtool/args.h"
#include "tools/devtool/devtool_context.h"
#include "tools/devtool/devtool_error.h"
#include "tools/devtool/selfserver_commands.h"

#include <nlohmann/json.hpp>

namespace orbvane::devtool {
namespace {

// The trailing true marks an option that must be given; parseOne() enforces it through
// requireMarked(). Here --host is needed and --name may be left out.
const ArgTable kLinkOptions{{"--host", ArgKind::value, "H", true}, {"--name", ArgKind::value, "N"}};
const ArgTable kPeerOptions{{"--peer", ArgKind::value, "N", true}, {"--host", ArgKind::value, "H", true}};

nlohmann::ordered_json readJson(DevtoolContext& ctx, const QString& file)
{
    // Parsing does not throw here: broken text yields a discarded value, which fails the object
    // test just as a list or a number does.
    const auto parsed = nlohmann::ordered_json::parse(ctx.readInput(file).toStdString(), nullptr, false);
    if (!parsed.is_object())
        throw UsageError(QStringLiteral("%1 holds no JSON object").arg(file).toStdString());
    return parsed;
}

// The record type decides which fromJson() reads the object. The file's name is put before a
// conversion error, so that the message tells which input was refused.
template <typename Record>
Record readRecord(DevtoolContext& ctx, const QString& file)
{
    try {
        return Record::fromJson(readJson(ctx, file));
    } catch (const AppError& error) {
        throw UsageError(QStringLiteral("%1: %2").arg(file, error.message()).toStdString());
    }
}

// The peer named by N: its index from 0, its public key or its name.
WgPeer peerOf(const SelfServerWgParams& params, const QString& wanted)
{
    // The index is tried first and wins over a name made of digits. With two peers, "1" is the
    // second peer even if the first is named "1"; with one peer, 1 is out of range and the search
    // by key or name below finds that name.
    bool isIndex = false;
    const int index = wanted.toInt(&isIndex);
    if (isIndex && index >= 0 && index < params.peers.size())
        return params.peers[index];
    // Names need not be unique for this search: the first peer that matches in list order is
    // taken.
    for (const WgPeer& peer : params.peers)
        if (peer.publicKey == wanted || peer.name == wanted)
            return peer;
    throw UsageError(QStringLiteral("no peer %1").arg(wanted).toStdString());
}

// After it returns, the needed options are present and there is exactly one plain word, which is
// why the callers read args.words()[0] without a check. The usage text serves the error messages
// only.
Args parseOne(const QStringList& words, const ArgTable& table, const QString& usage)
{
    const Args args = Args::parse(words, table);
    args.requireMarked(usage);
    if (args.words().size() != 1)
        throw UsageError(("usage: selfserver " + usage).toStdString());
    return args;
}

} // namespace

QStringList ownServerTextForms()
{
    return {"xray-config PARAMS.json",
            "vless-link PARAMS.json " + Args::usage(kLinkOptions),
            "wg-config WGPARAMS.json",
            "wg-peer-conf WGPARAMS.json " + Args::usage(kPeerOptions),
            "lan-from-conf FILE",
            "short-id",
            "psk"};
}

int ownServerTextCommand(DevtoolContext& ctx, const QString& verb, const QStringList& words)
{
    // Handled before the other verbs because these two take no input file, while parseOne()
    // insists on one word. Any extra word is refused: "psk x" is a usage error.
    if (verb == QLatin1String("short-id") || verb == QLatin1String("psk")) {
        if (!words.isEmpty())
            throw UsageError(("usage: selfserver " + verb).toStdString());
        ctx.out() << (verb == QLatin1String("psk") ? generateWgPresharedKey() : generateShortId()) << "\n";
        return 0;
    }
    if (verb == QLatin1String("xray-config")) {
        const Args args = parseOne(words, {}, QStringLiteral("xray-config PARAMS.json"));
        ctx.out() << buildSelfServerXrayConfig(readRecord<SelfServerParams>(ctx, args.words()[0]));
    } else if (verb == QLatin1String("vless-link")) {
        const Args args = parseOne(words, kLinkOptions, QStringLiteral("vless-link PARAMS.json --host H"));
        // A missing --name is handed on as an empty optional, not as an empty text, so the link
        // builder can tell the two apart.
        ctx.out() << buildSelfServerVlessLink(readRecord<SelfServerParams>(ctx, args.words()[0]), args.value("--host"),
                                              args.optional("--name"));
    } else if (verb == QLatin1String("wg-config")) {
        const Args args = parseOne(words, {}, QStringLiteral("wg-config WGPARAMS.json"));
        ctx.out() << buildSelfServerWgConfig(readRecord<SelfServerWgParams>(ctx, args.words()[0]));
    } else if (verb == QLatin1String("wg-peer-conf")) {
        const Args args = parseOne(words, kPeerOptions, QStringLiteral("wg-peer-conf WGPARAMS.json --peer N --host H"));
        // Kept in a variable because both the peer search and the text builder need the same
        // parameters.
        const auto params = readRecord<SelfServerWgParams>(ctx, args.words()[0]);
        const auto conf = buildWgPeerConf(params, peerOf(params, args.value("--peer")), args.value("--host"));
        // An unknown peer has already thrown in peerOf(), so this case is about the values alone.
        // The conf format is read line by line, and a line break inside a value would start a line
        // of its own.
        if (!conf)
            throw UsageError("a value of the device text holds a line break or another control character");
        ctx.out() << *conf;
    } else if (verb == QLatin1String("lan-from-conf")) {
        const Args args = parseOne(words, {}, QStringLiteral("lan-from-conf FILE"));
        // Finding no subnet is not a failure: nothing is printed and the exit code is still 0, so
        // a script has to test for empty output.
        if (const auto subnet = lanSubnetFromWgConf(QString::fromUtf8(ctx.readInput(args.words()[0]))))
            ctx.out() << *subnet << "\n";
    } else {
        throw UsageError(("unknown selfserver text " + verb).toStdString());
    }
    return 0;
}

} // namespace orbvane::devtool
