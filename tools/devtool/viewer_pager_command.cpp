// viewer pager: the file pager over a folder's files (the file manager's
// order, hidden names left out), one JSON line per command read from stdin:
//   state                        the pager's state
//   key NAME [repeat]            a key press (Left, Right, Escape, Delete, F8)
//   tap                          a tap on the page (arrows on and off)
//   fit MODE                     a fit button (stored at once)
//   pinch start|end              two fingers down, lifted
//   answer yes|no                the delete question's answer
//   quit                         ends the run
// Every command but quit answers the state, or {"closed":true} once the
// pager has closed. A "yes" moves the file out of the folder for good
// unless --delete-fails makes every delete fail.
#include "tools/devtool/viewer_pager_command.h"

#include "core/files/folder_listing.h"
#include "core/storage/app_preferences.h"
#include "core/storage/preference_keys.h"
#include "core/storage/preference_store.h"
#include "core/util/wait_for_task.h"
#include "features/viewers/file_viewer_model.h"
#include "l10n/app_localizations_lookup.h"
#include "tools/devtool/args.h"
#include "tools/devtool/devtool_context.h"

#include <QFile>
#include <QKeySequence>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <iostream>
#include <string>

namespace orbvane::devtool {
namespace viewer_pager_command {
namespace {

using Json = nlohmann::ordered_json;

const ArgTable kPagerOptions{{"--dir", ArgKind::value, "DIR", true},
                             {"--index", ArgKind::value, "N"},
                             {"--fit", ArgKind::value, "NAME"},
                             {"--delete-fails", ArgKind::flag}};

Json stateJson(const FileViewerView& view)
{
    if (view.closed)
        return Json{{"closed", true}};
    Json line;
    line["index"] = view.index;
    line["count"] = view.files.size();
    line["title"] = view.title.toStdString();
    line["counter"] = view.counter.toStdString();
    line["left"] = view.left;
    line["right"] = view.right;
    line["fit"] = photoFitName(view.fit).toStdString();
    line["page"] = view.empty() ? Json(nullptr) : Json(viewerPageKindWord(view.page).toStdString());
    line["precached"] = Json::array();
    for (const QString& name : view.precached)
        line["precached"].push_back(name.toStdString());
    return line;
}

QStringList plainFilesOf(const QString& dir)
{
    QStringList files;
    for (const FolderEntry& entry : listFolder(dir, false).entries) {
        if (entry.isFile())
            files.append(entry.path);
    }
    return files;
}

int keyOf(const QString& name)
{
    const QKeySequence sequence = QKeySequence::fromString(name);
    return sequence.isEmpty() ? 0 : sequence[0].key();
}

// One command; false when it was not understood.
bool runLine(FileViewerModel& model, const QStringList& words)
{
    const QString verb = words.value(0);
    if (verb == QLatin1String("state"))
        return words.size() == 1;
    if (verb == QLatin1String("key") && (words.size() == 2 || words.value(2) == QLatin1String("repeat"))) {
        model.key(keyOf(words.at(1)), words.size() == 3);
        return true;
    }
    if (verb == QLatin1String("tap")) {
        model.tap();
        return true;
    }
    if (verb == QLatin1String("fit") && words.size() == 2) {
        waitForTask(model.setFit(photoFitFromName(words.at(1))));
        return true;
    }
    if (verb == QLatin1String("pinch") && words.size() == 2) {
        model.setPageLock(words.at(1) == QLatin1String("start"));
        return true;
    }
    if (verb == QLatin1String("answer") && words.size() == 2) {
        waitForTask(model.answerDelete(words.at(1) == QLatin1String("yes")));
        return true;
    }
    return false;
}

} // namespace
} // namespace viewer_pager_command

int runPagerCommand(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, viewer_pager_command::kPagerOptions);
    // Without --prefs the run keeps its preferences to itself.
    QTemporaryDir scratch;
    std::unique_ptr<PreferenceStore> ownPrefs;
    if (ctx.prefsPath.isEmpty())
        ownPrefs = std::make_unique<PreferenceStore>(scratch.filePath(QStringLiteral("prefs.json")));
    PreferenceStore& prefs = ownPrefs ? *ownPrefs : ctx.prefs();
    if (const auto fit = args.optional(QStringLiteral("--fit")))
        waitForTask(prefs.setValue(prefkeys::kPhotoFit, *fit));
    AppPreferences preferences(prefs);
    const bool deleteFails = args.flag(QStringLiteral("--delete-fails"));
    const AppLocalizations texts = lookupAppLocalizations(LocaleTag::parse(u"en"));
    FileViewerModel model(
        viewer_pager_command::plainFilesOf(args.value(QStringLiteral("--dir"))),
        int(args.number(QStringLiteral("--index"), 0)),
        [deleteFails](QString path) -> QCoro::Task<bool> { co_return !deleteFails && QFile::remove(path); },
        preferences, texts, {});
    model.start();
    std::string line;
    while (std::getline(std::cin, line)) {
        const QStringList command = QString::fromStdString(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (command.isEmpty())
            continue;
        if (command.first() == QLatin1String("quit"))
            break;
        if (!viewer_pager_command::runLine(model, command)) {
            ctx.out() << QString::fromStdString(viewer_pager_command::Json{{"error", "unknown command"}}.dump())
                      << "\n";
        } else {
            ctx.out() << QString::fromStdString(viewer_pager_command::stateJson(model.state()).dump()) << "\n";
        }
        ctx.out().flush();
    }
    return 0;
}

} // namespace orbvane::devtool
