#pragma once

#include <QAccessible>
#include <QList>
#include <QRect>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

class QAccessibleInterface;
class QWidget;

namespace orbvane {

// One thing a page shows, as assistive technology reads it.
struct ScreenItem {
    // A lower-case word: "heading", "button", "list item", "check box",
    // "switch", "text", "page tab", ...
    QString role;
    QString name;
    // What it shows: a label's or a button's text, a field's value, a list
    // tile's title.
    QString text;
    bool enabled = true;
    // Switches, check boxes, radios and tiles that carry one.
    std::optional<bool> checked;
    // A list item (a list tile or a row of a list view), whose subtitle is
    // read with it: `subtitle` then, empty for none.
    bool listItem = false;
    QString subtitle;
    // Where it is, in global coordinates, with scroll areas laid out whole.
    QRect rect;

    // {"role", "name", "text", "enabled", "checked"?, "subtitle"?}; a list
    // item's subtitle is null when it has none.
    nlohmann::ordered_json toJson() const;
};

// Reads what a window shows from its accessibility tree, in reading order:
// top to bottom, then from the start edge (the right one in a right-to-left
// layout). A scroll area's content is read whole, in its place. A list tile
// is one item (its title, its subtitle, its switch's state); hidden widgets,
// scroll bars and unnamed images are left out. The devtool's `ui texts`
// prints it, and tests ask it what a page says.
class ScreenReader {
public:
    static QList<ScreenItem> read(QWidget* root);
    static nlohmann::ordered_json toJson(const QList<ScreenItem>& items);
    // The role's lower-case words ("button" for a push button, "text" for
    // static text, else Qt's name split: "page tab", "check box").
    static QString roleName(QAccessible::Role role);

private:
    struct Entry;

    static QList<Entry> collect(QAccessibleInterface* node, Qt::LayoutDirection direction);
    static void collectChildren(QAccessibleInterface* node, Qt::LayoutDirection direction, QList<Entry>& out);
    static QList<ScreenItem> inReadingOrder(QList<Entry> entries, Qt::LayoutDirection direction);
    static std::optional<ScreenItem> itemOf(QAccessibleInterface* node);
};

} // namespace orbvane
