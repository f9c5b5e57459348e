#pragma once

#include <QMenu>

#include <functional>

namespace orbvane {

class MenuItemStyle;

// A pop-up menu in the kit's look: a surface-container panel with corners
// of radius 4, rows 48 high with an icon and the label in the text colour,
// disabled rows faded (they cannot be chosen), and destructive rows
// (delete, forget) in the error colour. It opens at a point or under a
// view, and lays itself out right to left in an Arabic window. The menu
// takes its theme from its parent, so give it one inside the window.
class AppMenu : public QMenu {
    Q_OBJECT
public:
    struct ItemOptions {
        bool destructive = false;
        bool enabled = true;
    };

    explicit AppMenu(QWidget* parent);
    ~AppMenu() override;

    using QMenu::addAction;
    // Adds a row; `callback` runs when it is chosen.
    QAction* addAction(const QString& text, const QIcon& icon, std::function<void()> callback,
                       ItemOptions options = ItemOptions{false, true});
    static bool isDestructive(const QAction* action);

    // Opens with its top leading corner at `globalPos`.
    void popupAt(const QPoint& globalPos);
    // Opens under `anchor`, aligned with its leading edge.
    void popupUnder(const QWidget& anchor);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyTheme();

    MenuItemStyle* _style;
};

} // namespace orbvane
