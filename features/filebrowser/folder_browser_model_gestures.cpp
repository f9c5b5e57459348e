#include "core/diagnostics/error_reporter.h"
#include "features/filebrowser/folder_browser_model.h"
#include "features/filebrowser/folder_browser_questions.h"

namespace orbvane {
namespace {

bool tileContains(const QRect& rect, const QPoint& point)
{
    return point.x() >= rect.x() && point.x() < rect.x() + rect.width() && point.y() >= rect.y() &&
           point.y() < rect.y() + rect.height();
}

// Strict overlap: rectangles that only touch do not overlap.
bool tileOverlapsBand(const QRect& tile, const QRect& band)
{
    return tile.x() + tile.width() > band.x() && band.x() + band.width() > tile.x() &&
           tile.y() + tile.height() > band.y() && band.y() + band.height() > tile.y();
}

} // namespace

QRect FolderBrowserModel::spannedBand(const QPoint& from, const QPoint& to)
{
    // The band spans the two corners as points on a plane: dragging from x
    // 120 to 99 covers 99 up to 120, whichever way the pointer went.
    const int left = std::min(from.x(), to.x());
    const int top = std::min(from.y(), to.y());
    return {left, top, std::max(from.x(), to.x()) - left, std::max(from.y(), to.y()) - top};
}

std::optional<int> FolderBrowserModel::hitTestIndex(const QPoint& point) const
{
    if (!_tileRects)
        return std::nullopt;
    const QMap<int, QRect> rects = _tileRects();
    for (auto it = rects.cbegin(); it != rects.cend(); ++it) {
        if (tileContains(it.value(), point))
            return it.key();
    }
    return std::nullopt;
}

void FolderBrowserModel::applyPaint(const QString& path, bool add)
{
    if (add) {
        if (!_selected.contains(path))
            _selected.append(path);
    } else {
        _selected.removeOne(path);
    }
}

void FolderBrowserModel::longPressStart(const QPoint& point)
{
    const auto index = hitTestIndex(point);
    if (!index || *index < 0 || *index >= _entries.size())
        return;
    const QString path = _entries.at(*index).path;
    _pressOrigin = point;
    _pressedOnSelected = _selectionMode && _selected.contains(path);
    if (_pressedOnSelected) {
        _paintValue = false;
        return;
    }
    _selectionMode = true;
    _paintValue = !_selected.contains(path);
    applyPaint(path, *_paintValue);
    publishView();
}

void FolderBrowserModel::longPressMove(const QPoint& point)
{
    if (!_paintValue)
        return;
    if (_pressOrigin) {
        const QPoint delta = point - *_pressOrigin;
        if (std::hypot(double(delta.x()), double(delta.y())) < kDeadZone)
            return;
        _pressOrigin.reset();
        _pressedOnSelected = false;
    }
    const auto index = hitTestIndex(point);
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

void FolderBrowserModel::bandStart(const QPoint& point)
{
    if (hitTestIndex(point))
        return;
    _bandStart = point;
    _bandEnd = point;
    _selected.clear();
    _selectionMode = true;
    publishView();
}

void FolderBrowserModel::bandUpdate(const QPoint& point)
{
    if (!_bandStart)
        return;
    _bandEnd = point;
    const QRect spanned = spannedBand(*_bandStart, *_bandEnd);
    _selected.clear();
    if (_tileRects) {
        const QMap<int, QRect> rects = _tileRects();
        for (auto it = rects.cbegin(); it != rects.cend(); ++it) {
            if (it.key() >= 0 && it.key() < _entries.size() && tileOverlapsBand(it.value(), spanned))
                _selected.append(_entries.at(it.key()).path);
        }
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

QCoro::Task<void> FolderBrowserModel::pasteNoResult()
{
    auto pasting = pasteHere();
    co_await std::move(pasting);
}

} // namespace orbvane
