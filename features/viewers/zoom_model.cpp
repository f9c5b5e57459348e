#include "features/viewers/zoom_model.h"

#include <algorithm>
#include <cmath>

namespace orbvane {
namespace {

// Zooming in by less than this is no zoom (already at the maximum).
constexpr double kNoZoom = 1.0000001;

} // namespace

ZoomModel::ZoomModel(std::function<void(bool)> active) : _onActive(std::move(active)) {}

void ZoomModel::wheel(QPointF viewPoint, bool up)
{
    zoomAt(viewPoint, up ? kWheelStep : 1.0 / kWheelStep);
}

void ZoomModel::zoomAt(QPointF viewPoint, double factor)
{
    const double target = _scale * factor;
    if (target < kMinScale) {
        resetToIdentity();
        return;
    }
    if (target > kMaxScale) {
        factor = kMaxScale / _scale;
        if (factor <= kNoZoom)
            return;
    }
    // The content point under the pointer stays under it.
    const QPointF content = toContent(viewPoint);
    _scale *= factor;
    _translation = viewPoint - content * _scale;
    syncScale();
}

void ZoomModel::resetToIdentity()
{
    _scale = 1.0;
    _translation = QPointF();
    syncScale();
}

void ZoomModel::setTransform(double scale, QPointF translation)
{
    _scale = std::clamp(scale, kMinScale, kMaxScale);
    _translation = _scale == kMinScale ? QPointF() : translation;
    syncScale();
}

void ZoomModel::doubleTap()
{
    resetToIdentity();
    pushActive(0);
}

void ZoomModel::pan(QPointF delta)
{
    if (_scale <= kMinScale)
        return;
    _translation += delta;
    // The picture may not leave the view: its edges stay at or past the
    // view's edges.
    const double minX = _viewport.width() * (1.0 - _scale);
    const double minY = _viewport.height() * (1.0 - _scale);
    _translation.setX(std::clamp(_translation.x(), minX, 0.0));
    _translation.setY(std::clamp(_translation.y(), minY, 0.0));
}

void ZoomModel::setSliderValue(double value)
{
    if (!(_scale > 0))
        return;
    const double wanted = std::clamp(value, kMinScale, kMaxScale);
    _sliderValue = wanted;
    const bool dragging = _sliderDragging;
    // The slider itself moved: the tracker leaves it where the user put it.
    _sliderDragging = true;
    zoomAt(QPointF(_viewport.width() / 2, _viewport.height() / 2), wanted / _scale);
    _sliderDragging = dragging;
}

void ZoomModel::pushActive(int pointers)
{
    const bool active = pointers > 1;
    if (active == _active)
        return;
    _active = active;
    if (_onActive)
        _onActive(active);
}

void ZoomModel::syncScale()
{
    if (_sliderDragging)
        return;
    if (std::abs(_scale - _sliderValue) > kSliderThreshold)
        _sliderValue = _scale;
}

} // namespace orbvane
