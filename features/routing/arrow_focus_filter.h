#pragma once

#include <QObject>

class QWidget;

namespace orbvane {

// Gives a field the arrow-key focus moves of remote controls: Up and Down
// pressed in it go to the nearest control above or below (arrowFocusNav);
// every other key keeps its usual effect. It lives as the field's child.
class ArrowFocusFilter : public QObject {
    Q_OBJECT
public:
    static void install(QWidget& field);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ArrowFocusFilter(QWidget& field);
};

} // namespace orbvane
