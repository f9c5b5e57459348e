// picker drive --root DIR [--count N] [--include-hidden] [--confirm TEXT]
//   [--lang CODE]: the folder picker's logic driven by commands on stdin,
//   one JSON line answered per command:
//   state        {"dir","atRoot","leading":"close|back","title","subtitle",
//                "confirm","folders":[names],"empty"}
//   open NAME, up, new-folder [TEXT] (no TEXT: the dialog is cancelled)
//                the state plus "snack"
//   confirm      {"answer":path}
//   close        {"answer":null}
//   quit
#include "core/i18n/locale_tag.h"
#include "core/util/wait_for_task.h"
#include "features/filebrowser/folder_picker_model.h"
#include "l10n/app_localizations_lookup.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"

#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <iostream>
#include <string>

namespace orbvane::devtool::picker_command {
namespace {

using Json = nlohmann::ordered_json;

const ArgTable kDriveOptions{
    {"--root", ArgKind::value, "DIR", true}, {"--count", ArgKind::value, "N"},   {"--include-hidden", ArgKind::flag},
    {"--confirm", ArgKind::value, "TEXT"},   {"--lang", ArgKind::value, "CODE"},
};
// Uses kDriveOptions while it is being built, so that table has to stay above it: objects in one
// file are initialised in the order they are defined.
const CommandSyntax kSyntax{
    "picker", {"drive " + Args::usage(kDriveOptions)}, "the folder picker driven by commands on stdin"};

// Turns text commands into calls on the model and the model's view into JSON. The name dialog and
// the snack bar are replaced by two members, which the callbacks given to the model read and
// write.
class PickerDriver {
public:
    // Both callbacks hold this driver's address, so it has to stay where it was made: a copied or
    // moved driver would have a model still talking to the old object.
    PickerDriver(FolderPickerModel::Settings settings, AppLocalizations texts)
        : _model(
              std::move(settings), std::move(texts),
              [this]() -> QCoro::Task<std::optional<QString>> { co_return _nextName; },
              [this](const QString& text) { _snack = text; })
    {
    }

    // The reply to LINE; none for "quit".
    std::optional<Json> run(const QString& line)
    {
        const QString command = line.section(QLatin1Char(' '), 0, 0);
        // Everything after the first space is kept whole, so names may contain spaces: "open My
        // Files" gives the command "open" and the rest "My Files".
        const QString rest = line.section(QLatin1Char(' '), 1);
        // A message left by an earlier command must not show up in this reply.
        _snack.reset();
        if (command == QLatin1String("quit"))
            return std::nullopt;
        if (command == QLatin1String("state"))
            return state();
        // Neither confirm nor close ends the run; further commands are still answered until "quit"
        // or the end of input.
        if (command == QLatin1String("confirm"))
            return Json{{"answer", _model.chosen().toStdString()}};
        if (command == QLatin1String("close"))
            return Json{{"answer", nullptr}};
        if (command == QLatin1String("open")) {
            _model.openName(rest);
        } else if (command == QLatin1String("up")) {
            _model.up();
        } else if (command == QLatin1String("new-folder")) {
            // Has to be set before newFolder() runs, since the model asks for the name through the
            // first callback. No value there means a cancelled dialog.
            _nextName = rest.isEmpty() ? std::nullopt : std::optional<QString>(rest);
            // Blocks until the task is finished, so the state taken below already shows its
            // outcome.
            waitForTask(_model.newFolder());
        } else {
            return Json{{"error", QStringLiteral("unknown command: %1").arg(command).toStdString()}};
        }
        // Reached only after open, up and new-folder, the commands that act on the model; "snack"
        // is null when no message came.
        Json out = state();
        out["snack"] = _snack ? Json(_snack->toStdString()) : Json(nullptr);
        return out;
    }

private:
    Json state() const
    {
        const FolderPickerView& view = _model.state();
        Json folders = Json::array();
        for (const FolderPickerRow& row : view.folders)
            folders.push_back(row.name.toStdString());
        // "empty" stays false while the view is loading, so a folder not yet read is not reported
        // as having nothing in it.
        return Json{{"dir", view.dir.toStdString()},
                    {"atRoot", view.atRoot},
                    {"leading", view.leadingCloses ? "close" : "back"},
                    {"title", view.title.toStdString()},
                    {"subtitle", view.subtitle.toStdString()},
                    {"confirm", view.confirm.toStdString()},
                    {"folders", folders},
                    {"empty", !view.loading && view.folders.isEmpty()}};
    }

    std::optional<QString> _nextName;
    std::optional<QString> _snack;
    // Comes last, so it is built after the two members its callbacks use and destroyed before
    // them.
    FolderPickerModel _model;
};

int pickerCommand(DevtoolContext& ctx, const QStringList& words)
{
    if (words.value(0) != QLatin1String("drive"))
        throw kSyntax.usageError();
    const Args args = Args::parse(words.mid(1), kDriveOptions);
    if (!args.words().isEmpty())
        throw kSyntax.usageError();
    bool ok = true;
    // "0" is accepted; "-1" and "abc" are refused, the latter through ok, because toInt() returns
    // 0 for it.
    const int count = args.value("--count", QStringLiteral("1")).toInt(&ok);
    if (!ok || count < 0)
        throw kSyntax.usageError();
    const QString lang = args.value("--lang", QStringLiteral("en"));
    const AppLocalizations texts = lookupAppLocalizations(LocaleTag::parse(lang));
    // A relative root is taken from the current directory: "photos" run in /srv becomes
    // /srv/photos.
    PickerDriver driver({.rootFolder = QFileInfo(args.value("--root")).absoluteFilePath(),
                         .itemCount = count,
                         .includeHidden = args.flag("--include-hidden"),
                         .confirmText = args.optional("--confirm")},
                        texts);
    std::string line;
    while (std::getline(std::cin, line)) {
        // A blank line gets no reply, so a caller must not wait for one. Trimming also means a
        // folder name cannot be given with spaces at its end.
        const QString text = QString::fromStdString(line).trimmed();
        if (text.isEmpty())
            continue;
        const std::optional<Json> reply = driver.run(text);
        if (!reply)
            break;
        ctx.out() << QString::fromStdString(reply->dump()) << "\n";
        // The caller usually waits for the reply before its next command, so each line has to
        // leave the buffer at once.
        ctx.out().flush();
    }
    return 0;
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kSyntax, pickerCommand);

} // namespace orbvane::devtool::picker_command
