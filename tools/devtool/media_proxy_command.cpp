// media-proxy serve [--header 'Name: value']... --url REMOTE... [--stay MS]
// Starts the gallery's decrypting media proxy with the headers, prints
// {"port":P,"urls":[LOCAL...]} (one local address per remote one, in order),
// serves until standard input ends (or, with --stay, until MS have passed)
// or SIGTERM/SIGINT, then disposes of it and prints {"disposed":true}.
#include "core/webdavclient/media_decrypt_proxy.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"
#include "tools/devtool/devtool_error.h"
#include "tools/devtool/until_stopped.h"

#include <QTimer>

#include <nlohmann/json.hpp>

namespace orbvane::devtool::media_proxy_command {
namespace {

using Json = nlohmann::ordered_json;

const ArgTable kOptions{
    {"--header", ArgKind::list, "'Name: value'"},
    {"--url", ArgKind::many, "REMOTE", true},
    {"--stay", ArgKind::value, "MS"},
};
const CommandSyntax kSyntax{"media-proxy",
                            {QStringLiteral("media-proxy serve ") + Args::usage(kOptions)},
                            "serves remote files through the gallery's decrypting proxy on 127.0.0.1"};

QMap<QString, QString> headersOf(const QStringList& given)
{
    QMap<QString, QString> headers;
    for (const QString& header : given) {
        const qsizetype colon = header.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            throw UsageError(QStringLiteral("--header needs 'Name: value', not %1").arg(header).toStdString());
        headers.insert(header.left(colon).trimmed(), header.mid(colon + 1).trimmed());
    }
    return headers;
}

int mediaProxy(DevtoolContext& ctx, const QStringList& words)
{
    if (words.value(0) != QLatin1String("serve"))
        throw kSyntax.usageError();
    const Args args = Args::parse(words.mid(1), kOptions);
    args.requireMarked(QStringLiteral("media-proxy serve"));
    if (!args.words().isEmpty())
        throw kSyntax.usageError();
    const qint64 stayMs = args.number(QStringLiteral("--stay"), -1);

    UntilStopped loop;
    MediaDecryptProxy proxy;
    ctx.wait(proxy.start(headersOf(args.list(QStringLiteral("--header")))));
    Json urls = Json::array();
    for (const QString& remote : args.list(QStringLiteral("--url")))
        urls.push_back(proxy.localUrlFor(remote).toStdString());
    ctx.out() << QString::fromStdString(Json{{"port", proxy.port()}, {"urls", urls}}.dump()) << "\n";
    ctx.out().flush();

    QTimer stay;
    if (stayMs >= 0) {
        stay.setSingleShot(true);
        QObject::connect(&stay, &QTimer::timeout, [&loop] { loop.stop(); });
        stay.start(int(std::min<qint64>(stayMs, std::numeric_limits<int>::max())));
    } else {
        loop.readInputLines([](const QString&) {}, [&loop] { loop.stop(); });
    }
    loop.run();
    proxy.dispose();
    ctx.out() << QString::fromStdString(Json{{"disposed", true}}.dump()) << "\n";
    ctx.out().flush();
    return 0;
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kSyntax, mediaProxy);

} // namespace orbvane::devtool::media_proxy_command
