// trash move --root DIR REL_PATH [--days N]: deletes through the trash and
//   prints where the item went ("deleted" when retention 0 made it final).
// trash restore --root DIR TRASH_REL_PATH: puts an item back; the path is
//   relative to the root ("Корзина/...") or to the trash folder.
// trash purge --root DIR --days N: purges what is older than N days.
#include "core/files/builtin_ignore.h"
#include "core/files/file_trash.h"
#include "core/util/path_confinement.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"

#include <QDir>

namespace orbvane::devtool::trash_commands {
namespace {

const ArgTable kMoveOptions{{"--root", ArgKind::value, "DIR", true}, {"--days", ArgKind::value, "N"}};
const ArgTable kRestoreOptions{{"--root", ArgKind::value, "DIR", true}};
const ArgTable kPurgeOptions{{"--root", ArgKind::value, "DIR", true}, {"--days", ArgKind::value, "N", true}};
// The option texts are generated from the tables above, so this must stay below them: objects at
// namespace scope in one file are initialised in the order they are defined.
const CommandSyntax kSyntax{"trash",
                            {"move " + Args::usage(kMoveOptions) + " REL_PATH",
                             "restore " + Args::usage(kRestoreOptions) + " TRASH_REL_PATH",
                             "purge " + Args::usage(kPurgeOptions)},
                            "the shared folder's trash"};

// A null path means no path was given, and an empty days means --days was absent, which differs
// from an explicit 0.
struct TrashArgs {
    QString root;
    QString path;
    std::optional<int> days;
};

TrashArgs parseArgs(const QStringList& words, const ArgTable& options)
{
    const Args args = Args::parse(words, options);
    // Only the rules common to all three actions are checked here: a root and at most one path.
    // Whether the path or the days are needed is decided by each action.
    if (args.value("--root").isEmpty() || args.words().size() > 1)
        throw kSyntax.usageError();
    TrashArgs out;
    // A relative root is resolved against the working directory, so the joins and the relative
    // output start from a full path.
    out.root = QDir(args.value("--root")).absolutePath();
    out.path = args.words().value(0);
    if (args.has("--days")) {
        bool ok = false;
        out.days = args.value("--days").toInt(&ok);
        if (!ok)
            throw UsageError("--days needs a whole number");
    }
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
    // With the root /s, the path /s/a/b.txt prints as a/b.txt.
    return QDir(root).relativeFilePath(path);
}

int trashCommand(DevtoolContext& ctx, const QStringList& args)
{
    const QString action = args.value(0);
    if (action == QLatin1String("move")) {
        const TrashArgs a = parseArgs(args.mid(1), kMoveOptions);
        if (a.path.isNull())
            throw kSyntax.usageError();
        // Without --days the retention is 3 days.
        const FileTrash trash(a.root, a.days.value_or(3), &ctx.clock());
        // inside() runs before the move starts, so a path that climbs out of the root is a usage
        // error, while a failed move prints a message and exits with 1.
        const auto result = ctx.wait(trash.moveInWithTarget(inside(a.root, a.path)));
        if (!result.ok) {
            ctx.err() << "orbvane-devtool: could not move " << a.path << " into the trash\n";
            return 1;
        }
        // A successful result with an empty target means that the item was not kept in the trash.
        ctx.out() << (result.target.isEmpty() ? QStringLiteral("deleted") : relativeTo(a.root, result.target)) << "\n";
        return 0;
    }
    if (action == QLatin1String("restore")) {
        const TrashArgs a = parseArgs(args.mid(1), kRestoreOptions);
        if (a.path.isNull())
            throw kSyntax.usageError();
        const FileTrash trash(a.root, 3, &ctx.clock());
        const QString trashName = QString::fromUtf16(kTrashFolderName);
        // Both accepted forms lead to the same item: "Корзина/a.txt" is joined to the root and
        // "a.txt" to the trash folder. The slash in the prefix test matters, since
        // "Корзина2/a.txt" only begins with the same letters and is taken as a path within the
        // trash.
        const QString item = a.path == trashName || a.path.startsWith(trashName + QLatin1Char('/'))
                                 ? inside(a.root, a.path)
                                 : inside(trash.trashPath(), a.path);
        const auto restored = ctx.wait(trash.restore(item));
        if (!restored) {
            ctx.err() << "orbvane-devtool: could not restore " << a.path
                      << " (missing, outside the trash, or its place is taken)\n";
            return 1;
        }
        // Prints the place reported by restore(), not one worked out from the argument.
        ctx.out() << relativeTo(a.root, *restored) << "\n";
        return 0;
    }
    if (action == QLatin1String("purge")) {
        const TrashArgs a = parseArgs(args.mid(1), kPurgeOptions);
        // Unlike move, purge has no default age, and a stray path is refused so that nobody takes
        // it for a purge of that one item.
        if (!a.days || !a.path.isNull())
            throw kSyntax.usageError();
        const FileTrash trash(a.root, *a.days, &ctx.clock());
        ctx.out() << "purged " << ctx.wait(trash.gc()) << "\n";
        return 0;
    }
    // Reached for an unknown action and also for none, as value(0) is then empty.
    throw kSyntax.usageError();
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kSyntax, trashCommand);

} // namespace orbvane::devtool::trash_commands
