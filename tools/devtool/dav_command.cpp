// dav list|get|put|delete|mkcol|move|index|version URL [FILE|TO] --user U --pass P
//     [--e2e] [--hashes] [--sync] [--slot-addr A]
// dav endpoints TEXT
// One call of the WebDAV client; JSON on stdout, a failure as
// {"error","status"} on stderr with exit code 1.
#include "core/concurrency/executors.h"
#include "core/net/http_client.h"
#include "core/webdav/webdav_dav_client.h"
#include "core/webdav/webdav_exception.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"

#include <QFileInfo>

#include <nlohmann/json.hpp>

namespace orbvane::devtool::dav_command {
namespace {

// The command line after parsing. The positional words exclude the verb, so index 0 is the URL, or
// the TEXT of endpoints, and index 1 is the FILE or TO.
struct DavOptions {
    QString verb;
    QStringList positional;
    QString user;
    QString password;
    bool e2e = false;
    bool hashes = false;
    bool sync = false;
    QString slotAddr;
};

const ArgTable kOptions{
    {"--user", ArgKind::value, "U", true},
    {"--pass", ArgKind::value, "P", true},
    {"--e2e", ArgKind::flag},
    {"--hashes", ArgKind::flag},
    {"--sync", ArgKind::flag},
    {"--slot-addr", ArgKind::value, "A"},
};
const CommandSyntax kSyntax{
    "dav",
    {"list|get|put|delete|mkcol|move|index|version URL [FILE|TO] " + Args::usage(kOptions), "endpoints TEXT"},
    "one call of the WebDAV client; JSON on stdout, a failure as {\"error\",\"status\"} on stderr"};

// Splits the words into verb, positional words and options without checking the verb; dav() and
// runVerb() do that.
DavOptions parseOptions(const QStringList& words)
{
    const Args args = Args::parse(words, kOptions);
    DavOptions options;
    // value(0) gives an empty string when there are no words, where indexing would be out of
    // range.
    options.verb = args.words().value(0);
    options.positional = args.words().mid(1);
    options.user = args.value("--user");
    options.password = args.value("--pass");
    options.slotAddr = args.value("--slot-addr");
    options.e2e = args.flag("--e2e");
    options.hashes = args.flag("--hashes");
    options.sync = args.flag("--sync");
    return options;
}

// Fetches a positional word or reports which one is missing. For "dav get URL" the list has one
// element, so index 1 fails the test and the message reads "dav get needs a FILE".
QString argument(const DavOptions& options, int index, const char* what)
{
    if (options.positional.size() <= index) {
        throw UsageError(QStringLiteral("dav %1 needs %2").arg(options.verb, QLatin1String(what)).toStdString());
    }
    return options.positional[index];
}

nlohmann::ordered_json texts(const QStringList& list)
{
    // Starting from an explicit array makes an empty list print as [] and not as null.
    auto json = nlohmann::ordered_json::array();
    for (const QString& text : list) {
        json.push_back(text.toStdString());
    }
    return json;
}

// Runs one client call to completion and returns its result as JSON. Failures are not handled here
// but leave as exceptions, which dav() turns into the error output.
nlohmann::ordered_json runVerb(DevtoolContext& ctx, WebDavDavClient& client, const DavOptions& options)
{
    const QString& verb = options.verb;
    // Required before the verb is examined, so an unknown verb without a URL is reported as a
    // missing URL.
    const QUrl url(argument(options, 0, "a URL"));
    nlohmann::ordered_json out;
    if (verb == QLatin1String("list")) {
        out = nlohmann::ordered_json::array();
        for (const WebDavEntry& entry : ctx.wait(client.list(url))) {
            out.push_back(entry.toJson());
        }
    } else if (verb == QLatin1String("get")) {
        // Made absolute so that the printed path stays meaningful outside the current working
        // directory. The size is read from the disk once the download is done.
        const QString file = QFileInfo(argument(options, 1, "a FILE")).absoluteFilePath();
        ctx.wait(client.download(url, file));
        out = {{"file", file.toStdString()}, {"size", QFileInfo(file).size()}};
    } else if (verb == QLatin1String("put")) {
        const QString file = argument(options, 1, "a FILE");
        ctx.wait(client.upload(url, file));
        // The size is that of the local file after the upload, not a figure reported by the
        // server.
        out = {{"ok", true}, {"size", QFileInfo(file).size()}};
    } else if (verb == QLatin1String("delete")) {
        ctx.wait(client.remove(url));
        out = {{"ok", true}};
    } else if (verb == QLatin1String("mkcol")) {
        ctx.wait(client.mkcol(url));
        out = {{"ok", true}};
    } else if (verb == QLatin1String("move")) {
        ctx.wait(client.move(url, QUrl(argument(options, 1, "a target URL"))));
        out = {{"ok", true}};
    } else if (verb == QLatin1String("index") || verb == QLatin1String("version")) {
        // Filled by the callbacks below, which capture them by reference; that works because
        // ctx.wait() is done before this block ends. If a callback is never called, the output
        // holds an empty string or an empty list.
        QString slot;
        QStringList direct;
        const auto onDirect = [&](const QStringList& list) { direct = list; };
        const auto onSlot = [&](const QString& text) { slot = text; };
        if (verb == QLatin1String("index")) {
            const auto index = ctx.wait(client.fetchIndex(url, onDirect, onSlot));
            if (index) {
                auto files = nlohmann::ordered_json::array();
                for (const IndexEntry& entry : index->files) {
                    files.push_back(entry.toJson());
                }
                out = {{"version", index->version}, {"enc", index->enc}, {"files", files}};
            } else {
                // No index gives {"index": null} in place of the three usual keys; "slot" and
                // "direct" are still added below.
                out = {{"index", nullptr}};
            }
        } else {
            const auto version = ctx.wait(client.fetchIndexVersion(url, onDirect, onSlot));
            // A default-constructed JSON value is null, which is what a missing version prints as.
            out = {{"version", version ? nlohmann::ordered_json(*version) : nlohmann::ordered_json()}};
        }
        out["slot"] = slot.toStdString();
        out["direct"] = texts(direct);
    } else {
        throw UsageError(QStringLiteral("unknown dav verb %1").arg(verb).toStdString());
    }
    return out;
}

int dav(DevtoolContext& ctx, const QStringList& args)
{
    const DavOptions options = parseOptions(args);
    // Handled before any client exists, since it only parses the given text and needs neither a
    // URL nor a network call.
    if (options.verb == QLatin1String("endpoints")) {
        ctx.out() << QString::fromStdString(texts(parseDirectEndpoints(argument(options, 0, "a header value"))).dump())
                  << "\n";
        return 0;
    }
    HttpClient http;
    Executors executors;
    // Created after the HTTP client and the executors it is given, and so destroyed before them.
    // The options are filled by position, and swapping the two neighbouring bools would compile
    // without notice.
    WebDavDavClient client(http, executors, options.user, options.password,
                           WebDavDavClient::Options{options.sync, options.hashes, options.slotAddr});
    client.setEndToEnd(options.e2e);
    try {
        // Nothing is printed until the call has finished, so a failing call leaves stdout empty.
        const auto out = runVerb(ctx, client, options);
        ctx.out() << QString::fromStdString(out.dump()) << "\n";
        return 0;
    } catch (const UsageError&) {
        // Handlers are tried in order, so a wrong call is passed on here before a broader one
        // could report it as a failed request.
        throw;
    } catch (const WebDavException& error) {
        // The status is null when the exception carries none.
        const nlohmann::ordered_json failure{
            {"error", error.message().toStdString()},
            {"status", error.status() ? nlohmann::ordered_json(*error.status()) : nlohmann::ordered_json()}};
        ctx.err() << QString::fromStdString(failure.dump()) << "\n";
    } catch (const std::exception& error) {
        const nlohmann::ordered_json failure{{"error", error.what()}, {"status", nullptr}};
        ctx.err() << QString::fromStdString(failure.dump()) << "\n";
    }
    // Reached only after one of the two reporting handlers, as success returns inside the try.
    return 1;
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kSyntax, dav);

} // namespace orbvane::devtool::dav_command
