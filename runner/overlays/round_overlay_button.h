#pragma once

#include "runner/overlays/overlay_press.h"
#include "runner/overlays/press_flash.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

namespace orbvane {

struct OverlayEnvironment;

// One floating round button, which is also its own panel: a top-level,
// frameless, always-on-top tool window of 40 × 40 px that never takes the
// focus, with a translucent background, shown on every desktop where the
// window manager honours it. Its identifier ("vpn_c1", …) is its object
// name and window title, so its place is stored under it and tools find
// it by name; a sub-button has none and stores nothing.
//
// The kinds differ in their picture (drawGlyph), their disc colour, the
// hold time and whether a right click opens their menu.
class RoundOverlayButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSide = 40;

    struct Actions {
        std::function<void()> onTap;
        std::function<void()> onDoubleTap;
        // A press held without moving; also every click while recording.
        std::function<void()> onLongPress;
        // The right button's release, and a held press on a button without
        // onLongPress.
        std::function<void()> onMenu;
    };

    RoundOverlayButton(const OverlayEnvironment& environment, const QString& identifier, int holdMs);
    ~RoundOverlayButton() override;

    QString identifier() const { return objectName(); }
    Actions& actions() { return _actions; }

    void setBadge(std::optional<QString> badge);
    const std::optional<QString>& badge() const { return _badge; }
    void setDiscColour(const QColor& colour);
    QColor discColour() const { return _disc; }
    // Red disc, no long press, every click runs onLongPress.
    void setRecording(bool recording);
    bool recording() const { return _recording; }
    bool flashActive() const { return _flash.active(); }

    // Places, shows without activating, and asks for every desktop.
    void showAt(QPoint origin);
    void flashPress();

    // The mouse protocol, on screen positions; the mouse events call these
    // and tests may too.
    void pressAt(QPointF screen);
    void dragTo(QPointF screen);
    void releaseAt(int clickCount);
    void rightRelease();

    // The disc's rectangle: 2 px in, and 5 % of its width more while the
    // flash is on.
    QRectF discRect() const;

protected:
    virtual void drawGlyph(QPainter& painter, const QRectF& disc) const = 0;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void onHold();
    static void run(const std::function<void()>& action);

    const OverlayEnvironment& _environment;
    Actions _actions;
    std::optional<QString> _badge;
    QColor _disc;
    bool _recording = false;
    PressFlash _flash;
    OverlayPress _press;
    int _clickCount = 1;
};

} // namespace orbvane
