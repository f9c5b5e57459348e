#pragma once

#include <QPointF>
#include <QSizeF>

#include <functional>

namespace orbvane {

// The pan-and-zoom state of a viewer page: content point c is drawn at
// scale × c + (tx, ty). Zoom stays between 1 and 8; zooming out below 1
// snaps back to identity. A zoom "at" a point keeps the content under that
// point of the view where it is.
class ZoomModel {
public:
    static constexpr double kMinScale = 1.0;
    static constexpr double kMaxScale = 8.0;
    static constexpr double kWheelStep = 1.15;
    // The slider follows the scale only past this difference.
    static constexpr double kSliderThreshold = 0.001;

    // ACTIVE is told each time a gesture with more than one pointer starts
    // or ends (never twice the same value in a row).
    explicit ZoomModel(std::function<void(bool)> active = {});

    double scale() const { return _scale; }
    QPointF translation() const { return _translation; }
    QPointF map(QPointF content) const { return content * _scale + _translation; }
    QPointF toContent(QPointF view) const { return (view - _translation) / _scale; }
    bool isIdentity() const { return _scale == 1.0 && _translation.isNull(); }

    void setViewport(QSizeF size) { _viewport = size; }
    QSizeF viewport() const { return _viewport; }

    // Wheel up zooms in by 1.15 at the pointer, down zooms out by as much.
    void wheel(QPointF viewPoint, bool up);
    // Zooms by FACTOR keeping the content under VIEWPOINT in place.
    void zoomAt(QPointF viewPoint, double factor);
    void resetToIdentity();
    // A pinch or another outside change of the transformation.
    void setTransform(double scale, QPointF translation);
    void doubleTap();
    // Moves the picture by DELTA view pixels.
    void pan(QPointF delta);

    // The zoom slider: its value, whether it is dragged, and moving it
    // (zooms about the viewport's centre).
    double sliderValue() const { return _sliderValue; }
    void setSliderDragging(bool dragging) { _sliderDragging = dragging; }
    void setSliderValue(double value);

    // Reports pointers > 1 through the active callback when it changed.
    void pushActive(int pointers = 0);
    bool active() const { return _active; }

private:
    // Moves the slider to the scale unless it is dragged or within the
    // threshold.
    void syncScale();

    std::function<void(bool)> _onActive;
    double _scale = 1.0;
    QPointF _translation;
    QSizeF _viewport;
    double _sliderValue = 1.0;
    bool _sliderDragging = false;
    bool _active = false;
};

} // namespace orbvane
