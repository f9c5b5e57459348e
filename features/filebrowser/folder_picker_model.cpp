/*
 * Walks the folders at and below a root so that one of them can be chosen, and publishes what is
 * shown as a whole FolderPickerView. A move sets _dir first and then calls reload, which lists the
 * subfolders into _folders and publishes through publishView. The confirming controls answer _dir
 * itself, so it has to stay at or below the root.
 */
#include "features/filebrowser/folder_picker_model.h"

#include "core/files/folder_listing.h"
#include "core/files/folder_names.h"
#include "core/files/folder_operations.h"

#include <QPointer>

namespace orbvane {

FolderPickerModel::FolderPickerModel(Settings settings, AppLocalizations texts, AskName askName, Snack snack,
                                     QObject* parent)
    : ValueNotifier<FolderPickerView>(FolderPickerView{}, parent), _settings(std::move(settings)),
      _texts(std::move(texts)), _askName(std::move(askName)), _snack(std::move(snack)), _dir(_settings.rootFolder)
{
    reload();
}

QString FolderPickerModel::sanitize(const QString& text)
{
    QString clean = text.trimmed();
    static const QString kRemoved = QStringLiteral("\\/:*?\"<>|");
    // Single characters go before "..", since taking one out can join two dots: ".:." becomes ".."
    // and is then removed. "a/../b" ends as "ab".
    clean.removeIf([](QChar c) { return kRemoved.contains(c); });
    clean.remove(QStringLiteral(".."));
    return clean.trimmed();
}

QString FolderPickerModel::crumbs(const QString& root, const QString& dir, const QString& rootLabel)
{
    if (dir == root)
        return rootLabel;
    QString below = dir.startsWith(root) ? dir.mid(root.size()) : dir;
    if (below.startsWith(QLatin1Char('/')))
        below.remove(0, 1);
    return rootLabel + QStringLiteral(" / ") + below.split(QLatin1Char('/')).join(QStringLiteral(" / "));
}

void FolderPickerModel::reload()
{
    _loading = true;
    // The rows of the folder shown before are still in this first view; they are cleared after it.
    publishView();
    _folders.clear();
    for (const FolderEntry& entry : listPickerFolders(_dir, _settings.includeHidden))
        _folders.append({nameOfPath(entry.path), entry.path});
    _loading = false;
    publishView();
}

void FolderPickerModel::openFolder(const QString& path)
{
    // Only a folder at or below the root is ever shown.
    if (path != _settings.rootFolder && !path.startsWith(withoutTrailingSlash(_settings.rootFolder) + u'/'))
        return;
    _dir = path;
    reload();
}

bool FolderPickerModel::openName(const QString& name)
{
    for (const FolderPickerRow& row : _folders) {
        if (row.name == name) {
            // Opening reloads and so clears _folders under this loop, which makes row invalid; the
            // return must follow at once.
            openFolder(row.path);
            return true;
        }
    }
    return false;
}

void FolderPickerModel::up()
{
    const QString& root = _settings.rootFolder;
    if (_dir == root)
        return;
    const qsizetype slash = _dir.lastIndexOf(QLatin1Char('/'));
    QString parent = slash > 0 ? _dir.left(slash) : root;
    // A root written with a trailing slash is longer than the parent cut out here: from "/r/a"
    // with the root "/r/" the cut gives "/r", and taking the root instead lets atRoot hold again.
    if (parent.size() < root.size())
        parent = root;
    _dir = parent;
    reload();
}

QCoro::Task<void> FolderPickerModel::newFolder()
{
    // The model may be destroyed while the name is being asked for, so no member is touched after
    // the wait until self is checked.
    QPointer<FolderPickerModel> self(this);
    auto asking = _askName();
    const std::optional<QString> answer = co_await std::move(asking);
    if (!self)
        co_return;
    const QString name = sanitize(answer.value_or(QString()));
    if (name.isEmpty())
        co_return;
    const bool made = createFolder(_dir, name);
    reload();
    if (!made)
        _snack(_texts.fbOpFailed());
}

void FolderPickerModel::publishView()
{
    FolderPickerView view;
    view.dir = _dir;
    view.atRoot = _dir == _settings.rootFolder;
    view.leadingCloses = view.atRoot;
    view.title = _texts.sharePickTitle();
    view.subtitle = _texts.sharePickCount(_settings.itemCount) + QStringLiteral(" · ") +
                    crumbs(_settings.rootFolder, _dir, _texts.helpFolderTitle());
    view.confirm = _settings.confirmText.value_or(_texts.sharePickSaveHere());
    view.folders = _folders;
    view.loading = _loading;
    view.emptyText = !_loading && _folders.isEmpty() ? _texts.sharePickEmpty() : QString();
    publish(view);
}

} // namespace orbvane
