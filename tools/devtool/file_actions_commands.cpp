// file-format NAME...: the type a dragged file is offered as, one JSON line
//   per name: {"name","key","uti","mime"}.
// drag-item PATH [--folder]: what a drag of PATH offers:
//   {"offered","actions","urls","formats","suggestedName"}.
// drop-target [--file PATH]... [--text T]: a drag of those files (and text)
//   entered, dropped, then entered and left again:
//   {"action":"copy|none","highlight","dropped":[paths] or null,
//   "highlightAfterLeave"}.
// share-target install --root DIR: the file managers' "send to" entry for
//   DIR, under HOME and XDG_DATA_HOME of the environment: {"files":[paths]}.
#include "core/files/file_format_table.h"
#include "core/fileserver/desktop_share_target.h"
#include "core/util/wait_for_task.h"
#include "features/widgets/file_drag_source.h"
#include "features/widgets/file_drop_target.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QLabel>

#include <nlohmann/json.hpp>

namespace orbvane::devtool::file_actions_commands {
namespace {

using Json = nlohmann::ordered_json;

const CommandSyntax kFileFormat{"file-format", {"NAME..."}, "the type a dragged file is offered as"};
const ArgTable kDragOptions{{"--folder", ArgKind::flag}};
const CommandSyntax kDragItem{"drag-item", {"PATH " + Args::usage(kDragOptions)}, "what a drag of a file offers"};
const ArgTable kDropOptions{{"--file", ArgKind::list, "PATH"}, {"--text", ArgKind::value, "T"}};
const CommandSyntax kDropTarget{
    "drop-target", {Args::usage(kDropOptions)}, "a drag of files and text over the file drop region"};
const ArgTable kShareOptions{{"--root", ArgKind::value, "DIR", true}};
const CommandSyntax kShareTarget{
    "share-target", {"install " + Args::usage(kShareOptions)}, "the file managers' \"send to\" entry for a folder"};

void printLine(DevtoolContext& ctx, const Json& line)
{
    // Flushed line by line so that a reader on a pipe gets each result at once, not when the
    // buffer fills.
    ctx.out() << QString::fromStdString(line.dump()) << "\n";
    ctx.out().flush();
}

Json strings(const QStringList& list)
{
    // Starts as an array so that an empty list prints as [] and not as null.
    Json out = Json::array();
    for (const QString& text : list)
        out.push_back(text.toStdString());
    return out;
}

int fileFormat(DevtoolContext& ctx, const QStringList& words)
{
    if (words.isEmpty())
        throw kFileFormat.usageError();
    // The words are not run through Args, so one that begins with dashes is taken as a name too.
    for (const QString& name : words) {
        const FileFormat format = fileFormatFor(name);
        // A format can list several identifiers; the first of each kind is printed, or an empty
        // string when its list is empty.
        printLine(ctx, Json{{"name", name.toStdString()},
                            {"key", format.key.toStdString()},
                            {"uti", format.macIdentifiers.value(0).toStdString()},
                            {"mime", format.mimeTypes.value(0).toStdString()}});
    }
    return 0;
}

int dragItem(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kDragOptions);
    if (args.words().size() != 1)
        throw kDragItem.usageError();
    // A relative PATH is resolved against the current folder here, and the callback below hands
    // out this absolute form.
    const QString path = QFileInfo(args.words().first()).absoluteFilePath();
    const QString name = QFileInfo(path).fileName();
    auto* child = new QLabel(name);
    FileDragSource source([path]() -> QCoro::Task<std::optional<QString>> { co_return path; }, name, child,
                          args.flag("--folder"), true);
    // Drives the coroutine to its end, so the rest can read the result directly. No item means
    // nothing is offered: the three lists stay empty, while suggestedName is printed either way.
    const std::optional<FileDragItem> item = waitForTask(source.prepare());
    Json out;
    out["offered"] = item.has_value();
    Json actions = Json::array();
    Json urls = Json::array();
    Json formats = Json::array();
    if (item) {
        if (item->actions.testFlag(Qt::CopyAction))
            actions.push_back("copy");
        if (item->actions.testFlag(Qt::MoveAction))
            actions.push_back("move");
        for (const QUrl& url : item->urls)
            urls.push_back(url.toString().toStdString());
        formats = strings(item->mimeData()->formats());
    }
    out["actions"] = actions;
    out["urls"] = urls;
    out["formats"] = formats;
    out["suggestedName"] = name.toStdString();
    printLine(ctx, out);
    return 0;
}

int dropTarget(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kDropOptions);
    if (!args.words().isEmpty())
        throw kDropTarget.usageError();
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& file : args.list("--file"))
        urls.append(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
    // Without --file the data carries no URL entry at all, so --text can be tried alone.
    if (!urls.isEmpty())
        data.setUrls(urls);
    if (const std::optional<QString> text = args.optional("--text"))
        data.setText(*text);

    FileDropTarget target(new QLabel);
    // Gives the region a known size, so that the point (100, 100) used for the events lies in its
    // middle: half of 200 both ways.
    target.resize(200, 200);
    // Has no value until the signal arrives, so null in the output means no drop was reported,
    // while [] would mean a drop without paths.
    std::optional<QStringList> dropped;
    QObject::connect(&target, &FileDropTarget::filesDropped, &target,
                     [&dropped](const QStringList& paths) { dropped = paths; });
    const QPoint centre(100, 100);
    QDragEnterEvent enter(centre, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent runs the handler before it returns, so the widget's state can be read right after
    // it. The event object also carries the target's answer back.
    QCoreApplication::sendEvent(&target, &enter);
    // Copy and move are both on offer; a target that accepts the drag but settles on move is
    // counted as "none".
    const bool accepted = enter.isAccepted() && enter.dropAction() == Qt::CopyAction;
    // Read before the drop is sent, since handling the drop may change it.
    const bool highlight = target.highlighted();
    if (accepted) {
        QDropEvent drop(QPointF(centre), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &drop);
    }
    bool afterLeave = false;
    // A second entry, this time without a drop, shows what leaving does to the highlight. If it is
    // refused, no leave event is sent, and the highlight is read as it stands.
    QDragEnterEvent again(centre, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &again);
    if (again.isAccepted()) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(&target, &leave);
    }
    afterLeave = target.highlighted();
    printLine(ctx, Json{{"action", accepted ? "copy" : "none"},
                        {"highlight", highlight},
                        {"dropped", dropped ? strings(*dropped) : Json(nullptr)},
                        {"highlightAfterLeave", afterLeave}});
    return 0;
}

int shareTarget(DevtoolContext& ctx, const QStringList& words)
{
    // value(0) gives an empty string when there are no words, so a bare share-target ends in the
    // usage error as well.
    if (words.value(0) != QLatin1String("install"))
        throw kShareTarget.usageError();
    const Args args = Args::parse(words.mid(1), kShareOptions);
    if (!args.words().isEmpty())
        throw kShareTarget.usageError();
    const QString root = QFileInfo(args.value("--root")).absoluteFilePath();
    const auto written = DesktopShareTarget::writeFiles(root, DesktopShareTarget::environmentPlace());
    // When writeFiles gives no list, the line printed is {"files":[]}.
    printLine(ctx, Json{{"files", strings(written.value_or(QStringList{}))}});
    return 0;
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kFileFormat, fileFormat);
ORBVANE_DEVTOOL_COMMAND(kDragItem, dragItem);
ORBVANE_DEVTOOL_COMMAND(kDropTarget, dropTarget);
ORBVANE_DEVTOOL_COMMAND(kShareTarget, shareTarget);

} // namespace orbvane::devtool::file_actions_commands
