/*
 * Supplies the parts of the pager that are specific to local files: titles, page kinds, the stored
 * photo fit and the decoding of neighbouring pictures. start() must follow construction to load
 * the fit and do the first decoding ahead.
 */
#include "features/viewers/file_viewer_model.h"

#include "core/files/file_kinds.h"

namespace orbvane {

FileViewerModel::FileViewerModel(QStringList files, int index, DeleteFn onDelete, AppPreferences& prefs,
                                 const AppLocalizations& texts, PrecacheFn precache, QObject* parent)
    : PagerModel(std::move(files), index, std::move(onDelete), prefs, texts, parent), _precache(std::move(precache))
{
    // During the base constructor, calls to titleOf and decorate would not reach this class's
    // overrides, so the first view is shown from here.
    show(state());
}

void FileViewerModel::start()
{
    FileViewerView view = state();
    view.fit = photoFitFromName(preferences().photoFit());
    // Published before precacheAround, which starts from state() again and would otherwise publish
    // a view without the stored fit.
    publish(view);
    precacheAround(view.index);
}

QString FileViewerModel::titleOf(const QString& path) const
{
    return viewerDisplayName(path);
}

void FileViewerModel::decorate(FileViewerView& view) const
{
    // Goes by view.title, which therefore has to be set before this runs.
    view.page = view.empty() ? ViewerPageKind::autoText : viewerPageKindOf(view.title);
}

QString FileViewerModel::currentPath() const
{
    const FileViewerView& view = state();
    // An empty list has no valid index, so it is answered before at() is called.
    return view.empty() ? QString() : view.files.at(view.index);
}

void FileViewerModel::precacheAround(int index)
{
    FileViewerView view = state();
    view.precached.clear();
    // At index 0 of three files, -1 is skipped and only file 1 is considered.
    for (const int at : {index - 1, index + 1}) {
        if (at < 0 || at >= view.files.size())
            continue;
        const QString name = viewerDisplayName(view.files.at(at));
        if (!isImageName(name) || isSvgName(name))
            continue;
        // The view records the display name while the callback gets the full path. The name is
        // recorded even when no callback was given.
        view.precached.append(name);
        if (_precache)
            _precache(view.files.at(at));
    }
    publish(std::move(view));
}

} // namespace orbvane
