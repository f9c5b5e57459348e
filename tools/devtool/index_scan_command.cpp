// index-scan --root DIR --device KEY [--state DIR] [--dirs]: scans a shared
// folder and prints its wire index (with folder entries, version 2, under
// --dirs). With --state the index and the hash cache persist there, so a
// second run is a rescan; without it every run starts from nothing.
#include "core/concurrency/executors.h"
#include "core/files/file_hash_cache.h"
#include "core/files/folder_index.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"

#include <QDir>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

namespace orbvane::devtool::index_scan_command {
namespace {

const ArgTable kOptions{
    {"--root", ArgKind::value, "DIR", true},
    {"--device", ArgKind::value, "KEY", true},
    {"--state", ArgKind::value, "DIR"},
    {"--dirs", ArgKind::flag},
};
const CommandSyntax kSyntax{"index-scan", {Args::usage(kOptions)}, "wire index of a folder"};

int indexScanCommand(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kOptions);
    if (!args.words().isEmpty() || args.value("--root").isEmpty() || args.value("--device").isEmpty())
        throw kSyntax.usageError();
    const QString root = QDir(args.value("--root")).absolutePath();
    const QString device = args.value("--device");
    const bool dirs = args.flag("--dirs");
    QString stateDir = args.has("--state") ? QDir(args.value("--state")).absolutePath() : QString();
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

ORBVANE_DEVTOOL_COMMAND(kSyntax, indexScanCommand);

} // namespace orbvane::devtool::index_scan_command
