#pragma once

#include "features/viewers/photo_fit.h"
#include "features/viewers/zoom_model.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

class QSlider;

namespace orbvane {

class AppIconButton;
class AppLocalizations;

// A picture on a page that zooms (wheel at the pointer, slider, double
// click resets, two-finger pinch) and pans. A photo is laid out by its fit
// mode with the fit buttons over it; a vector picture fills the view.
class ZoomableCanvas : public QWidget {
    Q_OBJECT
public:
    // ACTIVE is told when a two-finger gesture starts and ends.
    ZoomableCanvas(const AppLocalizations& texts, std::function<void(bool)> active, QWidget* parent = nullptr);
    ~ZoomableCanvas() override;

    void setPhoto(const QImage& image, PhotoFit fit);
    void setFit(PhotoFit fit);
    // Shows a vector drawing, drawn beforehand (drawSvgPicture): it fills
    // the view, without the fit buttons.
    void setVectorPicture(const QImage& picture);
    bool showsVector() const { return _vector; }

    const ZoomModel& zoom() const { return _zoom; }
    PhotoFit fit() const { return _fit; }
    bool sliderShown() const;

signals:
    void fitChosen(PhotoFit fit);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void buildBar(const AppLocalizations& texts);
    void placeBar();
    void showFit();
    // Where the picture goes before zooming, in view coordinates.
    QRectF baseRect() const;
    void syncSlider();

    ZoomModel _zoom;
    PhotoFit _fit = PhotoFit::fit;
    QImage _image;
    bool _vector = false;
    // The pan of a picture larger than the view at scale 1.
    QPointF _scroll;
    QPointF _dragFrom;
    QWidget* _bar = nullptr;
    QWidget* _sliderPanel = nullptr;
    QSlider* _slider = nullptr;
    QList<std::pair<PhotoFit, AppIconButton*>> _fitButtons;
    AppIconButton* _sliderButton = nullptr;
};

} // namespace orbvane
