/*
 * Turns long presses, band drags and keys into changes of the selection. A long press runs through
 * longPressStart, longPressMove and longPressEnd, and _paintValue, fixed at the start, tells the
 * moves whether to add or remove paths. A band runs through bandStart, bandUpdate and bandEnd,
 * with _bandStart marking it as active. Keys start deleting, pasting or copying.
 */
#include "core/diagnostics/error_reporter.h"
#include "features/filebrowser/folder_browser_model.h"
#include "features/filebrowser/folder_browser_questions.h"

namespace orbvane {

void FolderBrowserModel::applyPaint(const QString& path, bool add)
{
    if (add) {
        if (!_selected.contains(path))
            _selected.append(path);
    } else {
        _selected.removeOne(path);
    }
}

void FolderBrowserModel::longPressStart(const QPoint& point, std::optional<int> index)
{
    if (!index || *index < 0 || *index >= _entries.size())
        return;
    const QString path = _entries.at(*index).path;
    _pressOrigin = point;
    _pressedOnSelected = _selectionMode && _selected.contains(path);
    // Nothing changes yet: this press may end as a menu request or turn into a drag that
    // deselects.
    if (_pressedOnSelected) {
        _paintValue = false;
        return;
    }
    _selectionMode = true;
    _paintValue = !_selected.contains(path);
    applyPaint(path, *_paintValue);
    publishView();
}

void FolderBrowserModel::longPressMove(const QPoint& point, std::optional<int> index)
{
    if (!_paintValue)
        return;
    // Movement shorter than kDeadZone is ignored. Beyond it the origin is dropped, so
    // longPressEnd() no longer asks for a menu.
    if (_pressOrigin) {
        const QPoint delta = point - *_pressOrigin;
        if (std::hypot(double(delta.x()), double(delta.y())) < kDeadZone)
            return;
        _pressOrigin.reset();
        _pressedOnSelected = false;
    }
    if (!index || *index < 0 || *index >= _entries.size())
        return;
    const QString path = _entries.at(*index).path;
    if (_selected.contains(path) != *_paintValue) {
        applyPaint(path, *_paintValue);
        publishView();
    }
}

std::optional<QPoint> FolderBrowserModel::longPressEnd()
{
    // Both values are read before the resets below clear them.
    const bool openMenu = _pressedOnSelected && _pressOrigin.has_value();
    const std::optional<QPoint> origin = _pressOrigin;
    _paintValue.reset();
    _pressOrigin.reset();
    _pressedOnSelected = false;
    if (_selected.isEmpty() && _selectionMode) {
        _selectionMode = false;
        publishView();
    }
    if (openMenu && selectionMenuItems())
        return origin;
    return std::nullopt;
}

void FolderBrowserModel::bandStart(const QPoint& point, std::optional<int> index)
{
    if (index)
        return;
    _bandStart = point;
    _bandEnd = point;
    _selected.clear();
    _selectionMode = true;
    publishView();
}

void FolderBrowserModel::bandUpdate(const QPoint& point, const QList<int>& covered)
{
    if (!_bandStart)
        return;
    _bandEnd = point;
    // Rebuilt from the covered indexes on each update, so entries that leave the band drop out
    // again.
    _selected.clear();
    for (const int index : covered) {
        if (index >= 0 && index < _entries.size())
            _selected.append(_entries.at(index).path);
    }
    publishView();
}

void FolderBrowserModel::bandEnd()
{
    if (!_bandStart)
        return;
    _bandStart.reset();
    _bandEnd.reset();
    if (_selected.isEmpty())
        _selectionMode = false;
    publishView();
}

bool FolderBrowserModel::key(Key key, bool control)
{
    // With nothing selected the key falls through and is reported as unhandled.
    if ((key == Key::Delete || key == Key::F8) && !_selected.isEmpty()) {
        ErrorReporter::runDetached(deleteSelected());
        return true;
    }
    if (control && key == Key::V) {
        ErrorReporter::runDetached(pasteNoResult());
        return true;
    }
    if (control && key == Key::C && !_selected.isEmpty()) {
        copySelectedToClipboard();
        return true;
    }
    return false;
}

// Drops the count, as a key press has no use for it.
QCoro::Task<void> FolderBrowserModel::pasteNoResult()
{
    auto pasting = pasteHere();
    co_await std::move(pasting);
}

} // namespace orbvane
