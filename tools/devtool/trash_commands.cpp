// trash move --root DIR REL_PATH [--days N]: deletes through the trash and
//   prints where the item went ("deleted" when retention 0 made it final).
// trash restore --root DIR TRASH_REL_PATH: puts an item back; the path is
//   relative to the root ("Корзина/...") or to the trash folder.
// trash purge --root DIR --days N: purges what is older than N days.
#include "core/files/builtin_ignore.h"
#include "core/files/file_trash.h"
#include "core/util/path_confinement.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"

#include <QDir>

namespace orbvane::devtool {
namespace {

constexpr const char* kUsage = "usage: trash move --root DIR REL_PATH [--days N] | trash restore --root DIR "
                               "TRASH_REL_PATH | trash purge --root DIR --days N";

struct TrashArgs {
    QString root;
    QString path;
    std::optional<int> days;
};

TrashArgs parseArgs(const QStringList& args)
{
    TrashArgs out;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if ((a == QLatin1String("--root") || a == QLatin1String("--days")) && i + 1 < args.size()) {
            const QString value = args[++i];
            if (a == QLatin1String("--root")) {
                out.root = QDir(value).absolutePath();
            } else {
                bool ok = false;
                out.days = value.toInt(&ok);
                if (!ok)
                    throw UsageError("--days needs a whole number");
            }
        } else if (out.path.isNull() && !a.startsWith(QLatin1String("--"))) {
            out.path = a;
        } else {
            throw UsageError(kUsage);
        }
    }
    if (out.root.isEmpty())
        throw UsageError(kUsage);
    return out;
}

// Joins a relative path to a folder, refusing anything that climbs out.
QString inside(const QString& folder, const QString& rel)
{
    const auto joined = PathConfinement::join(folder, rel);
    if (!joined)
        throw UsageError("the path leaves the shared folder");
    return *joined;
}

QString relativeTo(const QString& root, const QString& path)
{
    return QDir(root).relativeFilePath(path);
}

int trashCommand(DevtoolContext& ctx, const QStringList& args)
{
    if (args.isEmpty())
        throw UsageError(kUsage);
    const QString action = args[0];
    const TrashArgs a = parseArgs(args.mid(1));
    if (action == QLatin1String("move")) {
        if (a.path.isNull())
            throw UsageError(kUsage);
        const FileTrash trash(a.root, a.days.value_or(3), &ctx.clock());
        const auto result = ctx.wait(trash.moveInWithTarget(inside(a.root, a.path)));
        if (!result.ok) {
            ctx.err() << "orbvane-devtool: could not move " << a.path << " into the trash\n";
            return 1;
        }
        ctx.out() << (result.target.isEmpty() ? QStringLiteral("deleted") : relativeTo(a.root, result.target)) << "\n";
        return 0;
    }
    if (action == QLatin1String("restore")) {
        if (a.path.isNull())
            throw UsageError(kUsage);
        const FileTrash trash(a.root, 3, &ctx.clock());
        const QString trashName = QString::fromUtf16(kTrashFolderName);
        const QString item = a.path == trashName || a.path.startsWith(trashName + QLatin1Char('/'))
                                 ? inside(a.root, a.path)
                                 : inside(trash.trashPath(), a.path);
        const auto restored = ctx.wait(trash.restore(item));
        if (!restored) {
            ctx.err() << "orbvane-devtool: could not restore " << a.path
                      << " (missing, outside the trash, or its place is taken)\n";
            return 1;
        }
        ctx.out() << relativeTo(a.root, *restored) << "\n";
        return 0;
    }
    if (action == QLatin1String("purge")) {
        if (!a.days || !a.path.isNull())
            throw UsageError(kUsage);
        const FileTrash trash(a.root, *a.days, &ctx.clock());
        ctx.out() << "purged " << ctx.wait(trash.gc()) << "\n";
        return 0;
    }
    throw UsageError(kUsage);
}

} // namespace

ORBVANE_DEVTOOL_COMMAND("trash", "trash move|restore|purge --root DIR ...   the shared folder's trash", trashCommand);

} // namespace orbvane::devtool
