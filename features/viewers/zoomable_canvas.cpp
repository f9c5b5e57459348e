/*
 * Draws one picture and lets wheel, pinch, slider, double click and drag change how it is seen.
 * ZoomModel holds the scale and translation, baseRect() gives the picture's place before zooming,
 * and paintEvent() combines the two. The input handlers change the model, or _scroll at scale 1,
 * then repaint; those that can change the scale also call syncSlider(). The button bar floats over
 * the picture outside any layout, so placeBar() has to run after the widget or the bar changes
 * size.
 */
#include "features/viewers/zoomable_canvas.h"

#include "features/viewers/viewer_palette.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_icons.h"
#include "l10n/app_localizations.h"
#include "theme/theme_scope.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QTouchEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace orbvane {
namespace {

constexpr int kBarMargin = 12;
constexpr int kBarBottom = 8;
constexpr int kPanelRadius = 22;
constexpr double kPanelOpacity = 0.8;
// The slider works in hundredths of the scale.
constexpr int kSliderSteps = 100;

// The rounded dark panel the fit buttons and the slider sit on.
class ViewerPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(viewerBackground(ThemeScope::of(this)), kPanelOpacity));
        painter.drawRoundedRect(rect(), kPanelRadius, kPanelRadius);
    }
};

} // namespace

ZoomableCanvas::ZoomableCanvas(const AppLocalizations& texts, std::function<void(bool)> active, QWidget* parent)
    : QWidget(parent), _zoom(std::move(active))
{
    // Without this attribute Qt sends no touch events to event(), and the pinch would not work.
    setAttribute(Qt::WA_AcceptTouchEvents);
    // With tracking off, moves arrive only while a button is held, so mouseMoveEvent() can treat
    // each one as a drag.
    setMouseTracking(false);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(texts.viewerPicture());
    buildBar(texts);
    // A photo's fit buttons show while it decodes (laid out as "contain").
    _bar->show();
}

ZoomableCanvas::~ZoomableCanvas() = default;

void ZoomableCanvas::buildBar(const AppLocalizations& texts)
{
    _bar = new QWidget(this);
    auto* column = new QVBoxLayout(_bar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    _sliderPanel = new ViewerPanel(_bar);
    auto* sliderRow = new QHBoxLayout(_sliderPanel);
    sliderRow->setContentsMargins(10, 0, 10, 0);
    auto* zoomOut = new AppIconButton(AppIcons::icon(AppIcons::Name::ZoomOut), texts.viewerZoomOut(), _sliderPanel);
    auto* zoomIn = new AppIconButton(AppIcons::icon(AppIcons::Name::ZoomIn), texts.viewerZoomIn(), _sliderPanel);
    _slider = new QSlider(Qt::Horizontal, _sliderPanel);
    // The range is 100 to 800, and QSlider clamps to it, so the buttons below need no limits of
    // their own: at scale 1.2, zooming out asks for 70 and gets 100.
    _slider->setRange(int(ZoomModel::kMinScale * kSliderSteps), int(ZoomModel::kMaxScale * kSliderSteps));
    _slider->setAccessibleName(texts.viewerZoomSlider());
    sliderRow->addWidget(zoomOut);
    sliderRow->addWidget(_slider, 1);
    sliderRow->addWidget(zoomIn);
    // The buttons only move the slider; its valueChanged handler does the zooming. From scale 2.0
    // a click gives 150 or 250, which is scale 1.5 or 2.5.
    connect(zoomOut, &AppIconButton::clicked, this,
            [this] { _slider->setValue(int(_zoom.scale() * kSliderSteps) - 50); });
    connect(zoomIn, &AppIconButton::clicked, this,
            [this] { _slider->setValue(int(_zoom.scale() * kSliderSteps) + 50); });
    // While the handle is held the model keeps the slider value the user chose instead of
    // following the scale.
    connect(_slider, &QSlider::sliderPressed, this, [this] { _zoom.setSliderDragging(true); });
    connect(_slider, &QSlider::sliderReleased, this, [this] { _zoom.setSliderDragging(false); });
    connect(_slider, &QSlider::valueChanged, this, [this](int value) {
        const double wanted = double(value) / kSliderSteps;
        // Differences smaller than one slider step are rounding, not a request to zoom.
        if (std::abs(wanted - _zoom.sliderValue()) < 1.0 / kSliderSteps)
            return;
        _zoom.setSliderValue(wanted);
        update();
    });
    _sliderPanel->hide();
    column->addWidget(_sliderPanel);

    auto* fitPanel = new ViewerPanel(_bar);
    auto* fitRow = new QHBoxLayout(fitPanel);
    fitRow->setContentsMargins(4, 2, 4, 2);
    fitRow->setSpacing(0);
    const std::tuple<PhotoFit, AppIcons::Name, QString> buttons[] = {
        {PhotoFit::fit, AppIcons::Name::FitScreen, texts.viewerFitAll()},
        {PhotoFit::width, AppIcons::Name::SwapHoriz, texts.viewerFitWidth()},
        {PhotoFit::height, AppIcons::Name::SwapVert, texts.viewerFitHeight()},
    };
    for (const auto& [fit, icon, tooltip] : buttons) {
        auto* button = new AppIconButton(AppIcons::icon(icon), tooltip, fitPanel);
        button->setCheckable(true);
        button->setPrimaryWhenChecked(true);
        // The click has already toggled the button, so showFit() first puts the checks back to the
        // current mode. The new mode shows only once the receiver of fitChosen() calls setFit() or
        // setPhoto().
        connect(button, &AppIconButton::clicked, this, [this, fit = fit] {
            showFit();
            emit fitChosen(fit);
        });
        _fitButtons.append({fit, button});
        fitRow->addWidget(button);
    }
    _sliderButton = new AppIconButton(AppIcons::icon(AppIcons::Name::ZoomIn), texts.viewerZoomSlider(), fitPanel);
    _sliderButton->setCheckable(true);
    _sliderButton->setPrimaryWhenChecked(true);
    // Showing or hiding the slider changes the bar's height, and the bar is anchored at the
    // bottom, so it must be placed again.
    connect(_sliderButton, &AppIconButton::toggled, this, [this](bool on) {
        _sliderPanel->setVisible(on);
        syncSlider();
        placeBar();
    });
    fitRow->addWidget(_sliderButton);
    column->addWidget(fitPanel, 0, Qt::AlignHCenter);
}

bool ZoomableCanvas::sliderShown() const
{
    return _sliderButton->isChecked();
}

void ZoomableCanvas::setPhoto(const QImage& image, PhotoFit fit)
{
    _image = image;
    _vector = false;
    _fit = fit;
    _bar->show();
    showFit();
    placeBar();
    update();
}

// The pan offset is cleared because its limits come from the box of the old mode; the zoom is
// kept.
void ZoomableCanvas::setFit(PhotoFit fit)
{
    _fit = fit;
    _scroll = QPointF();
    showFit();
    update();
}

void ZoomableCanvas::setVectorPicture(const QImage& picture)
{
    _image = picture;
    _vector = true;
    _bar->hide();
    update();
}

void ZoomableCanvas::showFit()
{
    // The buttons show the photo's mode; "auto" has no button.
    for (const auto& [fit, button] : _fitButtons) {
        const QSignalBlocker quiet(button);
        button->setChecked(fit == _fit);
    }
}

// The width is fixed first because adjustSize() works out the height under it, and the move needs
// that height. A view 400 wide gives a bar 376 wide at x 12; a very narrow view gives width 0, not
// a negative one.
void ZoomableCanvas::placeBar()
{
    const int width = std::max(0, this->width() - 2 * kBarMargin);
    _bar->setFixedWidth(width);
    _bar->adjustSize();
    _bar->move(kBarMargin, height() - _bar->height() - kBarBottom);
}

// The picture is centred before _scroll is added. A 400×200 vector in an 800×600 view becomes
// 800×400 at (0, 100); a photo box 1000 wide in a view 800 wide starts at x -100.
QRectF ZoomableCanvas::baseRect() const
{
    const QSizeF view = size();
    if (_vector) {
        QSizeF natural = _image.size();
        natural.scale(view, Qt::KeepAspectRatio);
        return {QPointF((view.width() - natural.width()) / 2, (view.height() - natural.height()) / 2), natural};
    }
    if (_image.isNull())
        return {};
    const PhotoLayout layout = layoutPhoto(_image.size(), view, _fit);
    QSizeF box = layout.box;
    if (layout.contain) {
        box = _image.size();
        box.scale(view, Qt::KeepAspectRatio);
    }
    // A box larger than the view starts at its centre and is panned.
    const QPointF origin((view.width() - box.width()) / 2, (view.height() - box.height()) / 2);
    return {origin + _scroll, box};
}

void ZoomableCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The background is filled before the transform is set, so it covers the whole widget at any
    // zoom.
    painter.fillRect(rect(), viewerBackground(ThemeScope::of(this)));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Translating before scaling draws a point c at scale × c + translation, the same mapping as
    // ZoomModel::map(). In the other order the translation would be scaled too.
    painter.translate(_zoom.translation());
    painter.scale(_zoom.scale(), _zoom.scale());
    const QRectF target = baseRect();
    if (!_image.isNull())
        painter.drawImage(target, _image);
}

void ZoomableCanvas::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The model centres slider zooms and limits panning by this size, so it must follow the
    // widget.
    _zoom.setViewport(size());
    placeBar();
}

void ZoomableCanvas::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    // A purely horizontal wheel movement has no y part and would otherwise count as zooming out.
    if (delta == 0)
        return;
    _zoom.wheel(event->position(), delta > 0);
    syncSlider();
    update();
    event->accept();
}

void ZoomableCanvas::mouseDoubleClickEvent(QMouseEvent* event)
{
    _zoom.doubleTap();
    // The model's reset does not reach _scroll, which belongs to the canvas.
    _scroll = QPointF();
    syncSlider();
    update();
    event->accept();
}

void ZoomableCanvas::mousePressEvent(QMouseEvent* event)
{
    _dragFrom = event->position();
    // A press on a picture that cannot pan is the page's (a tap, a swipe).
    const QRectF box = baseRect();
    // The spare pixel keeps rounding in a fitted box from counting as overflow. An ignored press
    // goes on to the parent widget.
    const bool pans = _zoom.scale() > ZoomModel::kMinScale || box.width() > width() + 1 || box.height() > height() + 1;
    event->setAccepted(pans);
}

void ZoomableCanvas::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF delta = event->position() - _dragFrom;
    _dragFrom = event->position();
    if (_zoom.scale() > ZoomModel::kMinScale) {
        _zoom.pan(delta);
    } else {
        // Only the overflowing direction of a large box moves.
        const QRectF box = baseRect().translated(-_scroll);
        // Half the overflow is the farthest the centred box may move: 1000 in a view 800 wide
        // allows -100 to 100, where an edge meets the view's edge. A direction that fits has 0 and
        // stays centred.
        const double spareX = std::max(0.0, (box.width() - width()) / 2);
        const double spareY = std::max(0.0, (box.height() - height()) / 2);
        _scroll.setX(std::clamp(_scroll.x() + delta.x(), -spareX, spareX));
        _scroll.setY(std::clamp(_scroll.y() + delta.y(), -spareY, spareY));
    }
    update();
    event->accept();
}

bool ZoomableCanvas::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate: {
        auto* touch = static_cast<QTouchEvent*>(event);
        // Any count above one reports an active gesture, but only exactly two points zoom.
        _zoom.pushActive(int(touch->points().size()));
        if (touch->points().size() == 2) {
            const QEventPoint& a = touch->points().at(0);
            const QEventPoint& b = touch->points().at(1);
            const double before = QLineF(a.lastPosition(), b.lastPosition()).length();
            const double after = QLineF(a.position(), b.position()).length();
            // A zero distance before would divide by zero, and a zero distance after would give
            // factor 0 and reset the zoom.
            if (before > 0 && after > 0) {
                // The change in finger distance since the last event is the factor, applied at the
                // midpoint: from 100 to 120 pixels apart zooms by 1.2.
                _zoom.zoomAt((a.position() + b.position()) / 2, after / before);
                syncSlider();
                update();
            }
        }
        // Accepting TouchBegin is what makes Qt deliver the updates and the end of the same touch
        // here.
        event->accept();
        return true;
    }
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        _zoom.pushActive();
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}

void ZoomableCanvas::syncSlider()
{
    // Blocked signals keep this write from returning through valueChanged as a new zoom about the
    // centre. Rounding matters: 1.15 × 100 falls just under 115 and a plain cast would give 114.
    const QSignalBlocker quiet(_slider);
    _slider->setValue(int(std::lround(_zoom.sliderValue() * kSliderSteps)));
}

} // namespace orbvane
