#pragma once

#include <QColor>
#include <QWidgetAction>

namespace orbvane {

// A menu item whose title is drawn in its own colour (a plain QAction has
// none): a label inside the menu that triggers the item and closes the
// menu when clicked, and follows the item's enabled state.
class ColouredMenuAction : public QWidgetAction {
    Q_OBJECT
public:
    ColouredMenuAction(const QString& title, const QColor& colour, QObject* parent);

    QColor colour() const { return _colour; }

protected:
    QWidget* createWidget(QWidget* parent) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QColor _colour;
};

} // namespace orbvane
