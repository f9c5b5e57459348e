#include "features/viewers/file_viewer_model.h"

#include "core/files/file_kinds.h"
#include "core/storage/app_preferences.h"
#include "l10n/app_localizations.h"

#include <algorithm>

namespace orbvane {

FileViewerModel::FileViewerModel(QStringList files, int index, DeleteFn onDelete, AppPreferences& prefs,
                                 const AppLocalizations& texts, PrecacheFn precache, QObject* parent)
    : ValueNotifier<FileViewerView>({}, parent), _onDelete(std::move(onDelete)), _prefs(prefs), _texts(texts),
      _precache(std::move(precache))
{
    FileViewerView view;
    view.files = std::move(files);
    view.index = view.files.isEmpty() ? 0 : std::clamp(index, 0, int(view.files.size()) - 1);
    publish(viewAt(std::move(view)));
}

void FileViewerModel::start()
{
    FileViewerView view = state();
    view.fit = photoFitFromName(_prefs.photoFit());
    publish(view);
    precacheAround(view.index);
}

FileViewerView FileViewerModel::viewAt(FileViewerView view) const
{
    const int count = int(view.files.size());
    view.title = count > 0 ? viewerDisplayName(view.files.at(view.index)) : QString();
    view.counter = count >= 2 ? QStringLiteral("%1/%2").arg(view.index + 1).arg(count) : QString();
    view.left = view.arrowsVisible && view.index > 0;
    view.right = view.arrowsVisible && view.index < count - 1;
    view.page = count > 0 ? viewerPageKindOf(view.title) : ViewerPageKind::autoText;
    return view;
}

QString FileViewerModel::currentPath() const
{
    const FileViewerView& view = state();
    return view.empty() ? QString() : view.files.at(view.index);
}

void FileViewerModel::settle(int index)
{
    FileViewerView view = state();
    if (view.empty() || index < 0 || index >= view.files.size())
        return;
    view.index = index;
    publish(viewAt(std::move(view)));
    precacheAround(index);
}

std::optional<int> FileViewerModel::go(int delta)
{
    const FileViewerView& view = state();
    if (view.empty())
        return std::nullopt;
    const int target = std::clamp(view.index + delta, 0, int(view.files.size()) - 1);
    if (target == view.index)
        return std::nullopt;
    settle(target);
    return target;
}

bool FileViewerModel::key(int qtKey, bool repeat)
{
    if (repeat)
        return false;
    switch (qtKey) {
    case Qt::Key_Left:
        go(-1);
        return true;
    case Qt::Key_Right:
        go(+1);
        return true;
    case Qt::Key_Escape:
        close();
        return true;
    case Qt::Key_Delete:
    case Qt::Key_F8:
        requestDelete();
        return true;
    default:
        return false;
    }
}

void FileViewerModel::tap()
{
    FileViewerView view = state();
    view.arrowsVisible = !view.arrowsVisible;
    publish(viewAt(std::move(view)));
}

void FileViewerModel::setPageLock(bool locked)
{
    FileViewerView view = state();
    view.pageLock = locked;
    publish(std::move(view));
}

QCoro::Task<void> FileViewerModel::setFit(PhotoFit fit)
{
    FileViewerView view = state();
    view.fit = fit;
    publish(std::move(view));
    auto storing = _prefs.setPhotoFit(photoFitName(fit));
    co_await std::move(storing);
}

void FileViewerModel::requestDelete()
{
    FileViewerView view = state();
    if (view.empty() || view.deleteQuestion)
        return;
    view.deleteQuestion = _texts.fbDeleteConfirm(view.title);
    publish(std::move(view));
}

QCoro::Task<void> FileViewerModel::answerDelete(bool yes)
{
    FileViewerView asked = state();
    if (!asked.deleteQuestion)
        co_return;
    asked.deleteQuestion.reset();
    publish(asked);
    if (!yes)
        co_return;
    const QString path = asked.files.at(asked.index);
    bool deleted = false;
    try {
        auto deleting = _onDelete(path);
        deleted = co_await std::move(deleting);
    } catch (const std::exception&) {
        deleted = false;
    }
    FileViewerView view = state();
    if (!deleted || view.closed)
        co_return;
    const qsizetype at = view.files.indexOf(path);
    if (at < 0)
        co_return;
    view.files.removeAt(at);
    if (view.files.isEmpty()) {
        view.closed = true;
        publish(viewAt(std::move(view)));
        co_return;
    }
    view.index = std::min(view.index, int(view.files.size()) - 1);
    publish(viewAt(std::move(view)));
    precacheAround(state().index);
}

void FileViewerModel::close()
{
    FileViewerView view = state();
    view.closed = true;
    publish(std::move(view));
}

void FileViewerModel::precacheAround(int index)
{
    FileViewerView view = state();
    view.precached.clear();
    for (const int at : {index - 1, index + 1}) {
        if (at < 0 || at >= view.files.size())
            continue;
        const QString name = viewerDisplayName(view.files.at(at));
        if (!isImageName(name) || isSvgName(name))
            continue;
        view.precached.append(name);
        if (_precache)
            _precache(view.files.at(at));
    }
    publish(std::move(view));
}

} // namespace orbvane
