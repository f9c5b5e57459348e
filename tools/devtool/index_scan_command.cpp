// index-scan --root DIR --device KEY [--state DIR] [--dirs]: scans a shared
// folder and prints its wire index (with folder entries, version 2, under
// --dirs). With --state the index and the hash cache persist there, so a
// second run is a rescan; without it every run starts from nothing.
#include "core/concurrency/executors.h"
#include "core/files/file_hash_cache.h"
#include "core/files/folder_index.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"

#include <QDir>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

namespace orbvane::devtool {
namespace {

constexpr const char* kUsage = "usage: index-scan --root DIR --device KEY [--state DIR] [--dirs]";

int indexScanCommand(DevtoolContext& ctx, const QStringList& args)
{
    QString root, device, stateDir;
    bool dirs = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--dirs")) {
            dirs = true;
            continue;
        }
        if (i + 1 >= args.size())
            throw UsageError(kUsage);
        if (a == QLatin1String("--root"))
            root = QDir(args[++i]).absolutePath();
        else if (a == QLatin1String("--device"))
            device = args[++i];
        else if (a == QLatin1String("--state"))
            stateDir = QDir(args[++i]).absolutePath();
        else
            throw UsageError(kUsage);
    }
    if (root.isEmpty() || device.isEmpty())
        throw UsageError(kUsage);
    if (!QFileInfo(root).isDir())
        throw UsageError(QStringLiteral("%1 is not a folder").arg(root).toStdString());

    QTemporaryDir scratch;
    if (stateDir.isEmpty())
        stateDir = scratch.path();
    Executors executors;
    FileHashCache hashes(stateDir, executors);
    FolderIndex index(device, root, hashes, {stateDir, &ctx.clock()});
    QObject::connect(&index, &FolderIndex::walkFailed,
                     [&ctx](const QString&, int, const QString& note) { ctx.err() << note << "\n"; });
    ctx.wait(index.scan());
    ctx.wait(index.flush());
    hashes.flush();
    ctx.out() << QString::fromStdString(index.toWire(dirs).dump()) << "\n";
    return 0;
}

} // namespace

ORBVANE_DEVTOOL_COMMAND("index-scan",
                        "index-scan --root DIR --device KEY [--state DIR] [--dirs]   wire index of a folder",
                        indexScanCommand);

} // namespace orbvane::devtool
