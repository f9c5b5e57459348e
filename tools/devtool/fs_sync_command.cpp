// fs-sync --root DIR --device KEY [--state DIR] --peer URL... --user U --pass P
//         [--manifest FILE]
// One indexed pass over every peer (each peer's device key comes from its
// index), or with --manifest one manifest pass with a single peer. The
// manifest file is a JSON array of paths (missing = empty), rewritten after
// a pass that ran. Prints the pass's figures as JSON.
#include "core/concurrency/executors.h"
#include "core/files/file_hash_cache.h"
#include "core/files/file_trash.h"
#include "core/files/folder_index.h"
#include "core/fileserver/folder_sync_service.h"
#include "core/fileserver/indexed_sync_service.h"
#include "core/net/http_client.h"
#include "core/util/atomic_file.h"
#include "core/webdav/webdav_dav_client.h"
#include "core/webdav/webdav_exception.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"
#include "tools/devtool/devtool_error.h"
#include "tools/devtool/index_lock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <memory>

namespace orbvane::devtool::fs_sync_command {
namespace {

// Filled once by parseOptions and read-only afterwards. An empty manifest is what selects the
// indexed pass, so that field doubles as the mode switch.
struct FsSyncOptions {
    QString root;
    QString device;
    QString stateDir;
    QStringList peers;
    QString user;
    QString password;
    QString manifest;
};

const ArgTable kOptions{
    {"--root", ArgKind::value, "DIR", true}, {"--device", ArgKind::value, "KEY", true},
    {"--state", ArgKind::value, "DIR"},      {"--peer", ArgKind::list, "URL", true},
    {"--user", ArgKind::value, "U"},         {"--pass", ArgKind::value, "P"},
    {"--manifest", ArgKind::value, "FILE"},
};
const CommandSyntax kSyntax{
    "fs-sync",
    {Args::usage(kOptions)},
    "one indexed pass over every peer, or with --manifest one manifest pass with a single peer; prints its figures"};

// Turns the words into checked options, so the passes need no checks of their own: root, device
// and peers are not empty, and a manifest comes with exactly one peer.
FsSyncOptions parseOptions(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kOptions);
    if (!args.words().isEmpty())
        throw UsageError(QStringLiteral("unknown option %1").arg(args.words().first()).toStdString());
    FsSyncOptions options;
    // QDir turns an empty path into the working directory. Converting only when the option was
    // given keeps a missing --root empty, so the check below can refuse it.
    if (args.has("--root"))
        options.root = QDir(args.value("--root")).absolutePath();
    options.device = args.value("--device");
    if (args.has("--state"))
        options.stateDir = QDir(args.value("--state")).absolutePath();
    options.peers = args.list("--peer");
    options.user = args.value("--user");
    options.password = args.value("--pass");
    options.manifest = args.value("--manifest");
    if (options.root.isEmpty() || options.device.isEmpty() || options.peers.isEmpty())
        throw UsageError("fs-sync needs --root, --device and --peer");
    if (!options.manifest.isEmpty() && options.peers.size() != 1)
        throw UsageError("fs-sync --manifest takes exactly one --peer");
    // Without --state the state lives beside the preferences file: a prefsPath of
    // /tmp/a/prefs.json gives /tmp/a. Without a prefsPath it is the context's own state directory.
    if (options.stateDir.isEmpty())
        options.stateDir = ctx.prefsPath.isEmpty() ? ctx.paths().stateDir() : QFileInfo(ctx.prefsPath).absolutePath();
    // Comes after the checks, so a usage mistake creates no directory.
    QDir().mkpath(options.root);
    return options;
}

// Returns the paths the last completed pass left behind. Entries that are not strings are skipped
// and duplicates collapse: ["a.txt", 3, "a.txt"] gives one path.
QSet<QString> readManifest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = file.readAll();
    // With exceptions turned off, malformed text yields a discarded value, which is not an array
    // and so ends in the same usage error. A file that exists but is empty is refused this way
    // too, unlike a missing one.
    const auto json = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (!json.is_array())
        throw UsageError(QStringLiteral("%1 is not a JSON array of paths").arg(path).toStdString());
    QSet<QString> paths;
    for (const auto& item : json) {
        if (item.is_string())
            paths.insert(QString::fromStdString(item.get<std::string>()));
    }
    return paths;
}

// Reads the manifest, hands it to one syncFolder call and stores the manifest that comes back,
// which is the input of the next run.
nlohmann::ordered_json manifestPass(DevtoolContext& ctx, const FsSyncOptions& options, FileHashCache& hashCache,
                                    HttpClient& http, Executors& executors)
{
    FileTrash trash(options.root, 3);
    FolderSyncService service(hashCache, http, executors);
    const SyncResult result = ctx.wait(service.syncFolder(
        readManifest(options.manifest), options.root, options.password, QUrl(options.peers[0]), trash, options.user));
    // The old manifest stays in place when the pass was not ok, so the next run starts again from
    // the last state that was completed.
    if (result.ok) {
        const auto written =
            writeFileAtomically(options.manifest, QByteArray::fromStdString(result.toJson()["manifest"].dump()));
        if (!written)
            throw DevtoolError(written.error());
    }
    return {{"mode", "manifest"},
            {"ok", result.ok},
            {"forbidden", result.forbidden},
            {"uploaded", result.uploaded},
            {"downloaded", result.downloaded},
            {"deleted", result.deleted}};
}

// Loads the local index, fetches each peer's index in command-line order, then syncs against them
// together in a single call. One peer without a usable index ends the run before anything is
// synced.
nlohmann::ordered_json indexedPass(DevtoolContext& ctx, const FsSyncOptions& options, FileHashCache& hashCache,
                                   HttpClient& http, Executors& executors)
{
    FolderIndex::Options indexOptions;
    indexOptions.stateDir = options.stateDir;
    FolderIndex index(options.device, options.root, hashCache, indexOptions);
    ctx.wait(index.load());
    // Owns the clients, while GlobalPeer holds plain pointers to them. Moving a unique_ptr into
    // the vector leaves the client at its address, so those pointers stay valid until this
    // function returns.
    std::vector<std::unique_ptr<WebDavDavClient>> clients;
    std::vector<GlobalPeer> peers;
    auto reached = nlohmann::ordered_json::array();
    for (const QString& peer : options.peers) {
        auto client = std::make_unique<WebDavDavClient>(
            http, executors, options.user, options.password,
            WebDavDavClient::Options{.isSyncClient = true, .requestHash = true, .slotAddr = {}});
        const auto remote = ctx.wait(client->fetchIndex(QUrl(peer)));
        // A peer reporting this device's own key is refused as well, since the pass would then
        // compare the device with itself.
        if (!remote || remote->device.isEmpty() || remote->device == options.device)
            throw DevtoolError(QStringLiteral("%1 offers no index of another device").arg(peer));
        // The setting comes from the fetched index, so it can be made only after fetchIndex and
        // has to precede the sync.
        client->setEndToEnd(remote->enc);
        peers.push_back(GlobalPeer{remote->device, *remote, client.get(), QUrl(peer)});
        reached.push_back(remote->device.toStdString());
        clients.push_back(std::move(client));
    }
    IndexedSyncService service(false, index, hashCache, FileTrash(options.root, 3));
    const IndexedSyncResult result = ctx.wait(service.syncGlobal(options.root, {}, peers));
    // The service uses the clients through the peers' pointers, so they are closed only after
    // syncGlobal has finished.
    for (auto& client : clients)
        client->close();
    const auto figures = result.toJson();
    return {{"mode", "indexed"},
            {"peers", reached},
            {"downloaded", result.downloaded},
            {"deleted", result.deleted},
            {"conflicts", result.conflicts},
            {"failed", result.failed},
            {"failureLines", figures["failureLines"]}};
}

int fsSync(DevtoolContext& ctx, const QStringList& args)
{
    const FsSyncOptions options = parseOptions(ctx, args);
    // Taken before the cache and index are opened, and declared first so that it is released last,
    // after the objects working on the state directory are gone.
    const IndexLock lock(options.stateDir, options.device);
    QElapsedTimer timer;
    timer.start();
    // Declared ahead of the cache, which is given a reference to it and is therefore destroyed
    // first.
    Executors executors;
    FileHashCache hashCache(options.stateDir, executors);
    HttpClient http;
    nlohmann::ordered_json out;
    try {
        out = options.manifest.isEmpty() ? indexedPass(ctx, options, hashCache, http, executors)
                                         : manifestPass(ctx, options, hashCache, http, executors);
    } catch (const WebDavException& error) {
        // Hashes computed before the failure are still written out, so a later run can reuse them.
        // Other exception types are not caught here and leave the function.
        hashCache.flush();
        // Goes to the error stream, so standard output carries figures only. The status is null
        // when the exception has none.
        const nlohmann::ordered_json failure{
            {"error", error.message().toStdString()},
            {"status", error.status() ? nlohmann::ordered_json(*error.status()) : nlohmann::ordered_json()}};
        ctx.err() << QString::fromStdString(failure.dump()) << "\n";
        return 1;
    }
    hashCache.flush();
    // Counts from after the lock was taken and includes the flush. The exit code is 0 even if "ok"
    // is false or "failed" is above zero, so a caller has to read the figures.
    out["ms"] = timer.elapsed();
    ctx.out() << QString::fromStdString(out.dump()) << "\n";
    return 0;
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kSyntax, fsSync);

} // namespace orbvane::devtool::fs_sync_command
