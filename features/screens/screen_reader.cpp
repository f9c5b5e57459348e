/*
 * Turns a widget's accessibility tree into a flat list of items in the order they would be read.
 * read() takes the root's interface and layout direction, collect() walks down from it and yields
 * entries, each a rectangle with the items read there, and inReadingOrder() groups the entries
 * into lines and flattens them. A scroll area's content goes through the same sorting on its own
 * first, so walk and sort nest. No state is kept between calls: a read reflects the tree as it
 * stands at that moment.
 */
#include "features/screens/screen_reader.h"

#include "core/util/json_qstring.h"
#include "features/widgets/app_switch.h"
#include "features/widgets/list_tile.h"
#include "features/widgets/row_list_model.h"
#include "features/widgets/switch_tile.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAccessibleTableCellInterface>
#include <QLabel>
#include <QLineEdit>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QWidget>

#include <algorithm>

namespace orbvane {

// A thing read alone, or a scroll area's content read as one block in the
// scroll area's place.
struct ScreenReader::Entry {
    QRect rect;
    QList<ScreenItem> items;
};

namespace {

// Roles that only hold other things: read through, never read themselves.
bool isContainer(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Client:
    case QAccessible::Window:
    case QAccessible::Pane:
    case QAccessible::Grouping:
    case QAccessible::Border:
    case QAccessible::LayeredPane:
    case QAccessible::Application:
    case QAccessible::ToolBar:
    case QAccessible::StatusBar:
    case QAccessible::PageTabList:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::MenuBar:
    case QAccessible::Form:
    case QAccessible::Section:
    case QAccessible::Dialog:
    case QAccessible::Document:
    case QAccessible::Canvas:
    case QAccessible::Splitter:
    case QAccessible::Whitespace:
        return true;
    default:
        return false;
    }
}

// Roles whose subtree says nothing to a reader.
bool isSkipped(QAccessible::Role role)
{
    return role == QAccessible::ScrollBar || role == QAccessible::Separator || role == QAccessible::Grip ||
           role == QAccessible::ColumnHeader || role == QAccessible::RowHeader;
}

// Prefers the widget's own text, since an accessible name set on it may say something else and is
// reported separately. A node without a QObject fails all the casts and falls through to its
// accessible value, then its name.
QString shownText(QAccessibleInterface* node)
{
    QObject* object = node->object();
    if (const auto* label = qobject_cast<QLabel*>(object))
        return label->text();
    if (const auto* button = qobject_cast<QAbstractButton*>(object))
        return button->text();
    // In any other echo mode, such as Password, the typed text is left out, and the item rests on
    // its accessible name alone.
    if (const auto* field = qobject_cast<QLineEdit*>(object))
        return field->echoMode() == QLineEdit::Normal ? field->text() : QString();
    const QString value = node->text(QAccessible::Value);
    return value.isEmpty() ? node->text(QAccessible::Name) : value;
}

// The subtitle of a list view's row, from the row list model's role.
QString rowSubtitle(QAccessibleInterface* cell)
{
    QAccessibleTableCellInterface* tableCell = cell->tableCellInterface();
    QAccessibleInterface* table = cell->parent();
    const auto* view = table ? qobject_cast<QAbstractItemView*>(table->object()) : nullptr;
    if (!tableCell || !view || !view->model())
        return {};
    // The cell's row and column count from the view's root index, so the lookup has to use that
    // root as the parent. An invalid index yields an empty subtitle.
    const QModelIndex index = view->model()->index(tableCell->rowIndex(), tableCell->columnIndex(), view->rootIndex());
    return index.data(SubtitleRole).toString();
}

// Compares the edges where reading starts, then the tops. For spans 0 to 49 and 60 to 99,
// left-to-right takes the first one first (0 < 60), right-to-left the second (99 > 49).
bool isBefore(const QRect& a, const QRect& b, Qt::LayoutDirection direction)
{
    if (direction == Qt::RightToLeft)
        return a.right() != b.right() ? a.right() > b.right() : a.top() < b.top();
    return a.left() != b.left() ? a.left() < b.left() : a.top() < b.top();
}

} // namespace

nlohmann::ordered_json ScreenItem::toJson() const
{
    nlohmann::ordered_json json;
    json["role"] = role;
    json["name"] = name;
    json["text"] = text;
    json["enabled"] = enabled;
    if (checked)
        json["checked"] = *checked;
    // A list item without a subtitle gets an explicit null, while for other items the key is
    // missing, so the two cases can be told apart.
    if (listItem)
        json["subtitle"] = subtitle.isEmpty() ? nlohmann::ordered_json() : nlohmann::ordered_json(subtitle);
    return json;
}

QList<ScreenItem> ScreenReader::read(QWidget* root)
{
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(root);
    if (!node)
        return {};
    // The root's direction is passed down unchanged, so a child widget with a different direction
    // is still ordered by the root's.
    const Qt::LayoutDirection direction = root->layoutDirection();
    return inReadingOrder(collect(node, direction), direction);
}

nlohmann::ordered_json ScreenReader::toJson(const QList<ScreenItem>& items)
{
    auto json = nlohmann::ordered_json::array();
    for (const ScreenItem& item : items)
        json.push_back(item.toJson());
    return json;
}

QString ScreenReader::roleName(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
        return QStringLiteral("button");
    case QAccessible::StaticText:
        return QStringLiteral("text");
    case QAccessible::EditableText:
        return QStringLiteral("text field");
    case QAccessible::Graphic:
        return QStringLiteral("image");
    default:
        break;
    }
    const char* key = QMetaEnum::fromType<QAccessible::Role>().valueToKey(role);
    if (!key)
        return QStringLiteral("role %1").arg(int(role));
    // Splits where a lower-case letter meets an upper-case one, without consuming either:
    // "PageTab" becomes "Page" and "Tab", then "page tab". A value with no key in the enum was
    // already returned as its number, as in "role 65536".
    static const QRegularExpression wordStart(QStringLiteral("(?<=[a-z])(?=[A-Z])"));
    return QString::fromLatin1(key).split(wordStart).join(u' ').toLower();
}

std::optional<ScreenItem> ScreenReader::itemOf(QAccessibleInterface* node)
{
    const QAccessible::State state = node->state();
    ScreenItem item;
    item.role = roleName(node->role());
    item.name = node->text(QAccessible::Name);
    item.text = shownText(node);
    item.enabled = !state.disabled;
    item.rect = node->rect();
    if (state.checkable)
        item.checked = bool(state.checked);
    if (qobject_cast<AppSwitch*>(node->object()))
        item.role = QStringLiteral("switch");
    if (node->role() == QAccessible::ListItem && node->tableCellInterface()) {
        item.listItem = true;
        item.subtitle = rowSubtitle(node);
    }
    // Nothing to say means no item, which is how an unnamed image drops out. An item with only one
    // of the two is kept.
    if (item.name.isEmpty() && item.text.isEmpty())
        return std::nullopt;
    return item;
}

// Decides for one node whether it is dropped with its subtree, read as one item, or read through.
// The order of the checks matters: a list tile or a scroll area is caught by its class before its
// role is looked at.
QList<ScreenReader::Entry> ScreenReader::collect(QAccessibleInterface* node, Qt::LayoutDirection direction)
{
    const QAccessible::Role role = node->role();
    if (node->state().invisible || isSkipped(role))
        return {};
    QObject* object = node->object();
    QList<Entry> entries;
    if (auto* tile = qobject_cast<ListTile*>(object)) {
        ScreenItem item;
        // A picker's choice keeps its own role: which one is chosen matters.
        const bool choice = role == QAccessible::RadioButton;
        item.role = choice ? roleName(role) : QStringLiteral("list item");
        item.name = node->text(QAccessible::Name);
        item.text = tile->title();
        item.enabled = tile->isEnabled();
        item.listItem = true;
        item.subtitle = tile->subtitle();
        item.rect = node->rect();
        if (const auto* switchTile = qobject_cast<SwitchTile*>(tile))
            item.checked = switchTile->isChecked();
        // Comes after the switch check, so for a radio tile the selection is what ends up in the
        // checked state.
        if (choice)
            item.checked = tile->isSelected();
        entries.append({item.rect, {item}});
        // What the tile's own labels and switch say is read with it; any
        // other control at its end is read after it.
        if (tile->trailing() && !qobject_cast<SwitchTile*>(tile)) {
            if (QAccessibleInterface* trailing = QAccessible::queryAccessibleInterface(tile->trailing()))
                entries.append(collect(trailing, direction));
        }
        return entries;
    }
    if (qobject_cast<QAbstractScrollArea*>(object)) {
        QList<Entry> content;
        collectChildren(node, direction, content);
        // The content may reach far beyond the visible area, so it is sorted here and sealed into
        // one entry with the area's rectangle. Were an area at 100 to 299 with content down to 900
        // flattened instead, a button at 320 below it would land in the middle of that content.
        return {{node->rect(), inReadingOrder(std::move(content), direction)}};
    }
    const auto* widget = qobject_cast<QWidget*>(object);
    // A container with an accessible name and no children, such as a widget that paints itself,
    // would vanish if read through, so it becomes an item. With children, its own name is not
    // read.
    const bool named = widget && !widget->accessibleName().isEmpty();
    if (isContainer(role) && !(named && node->childCount() == 0)) {
        collectChildren(node, direction, entries);
        return entries;
    }
    // The children of such a node are not visited, so what lies inside a button, for example,
    // gives no items of its own.
    if (const auto item = itemOf(node))
        entries.append({item->rect, {*item}});
    return entries;
}

void ScreenReader::collectChildren(QAccessibleInterface* node, Qt::LayoutDirection direction, QList<Entry>& out)
{
    for (int i = 0; i < node->childCount(); ++i) {
        if (QAccessibleInterface* child = node->child(i))
            out.append(collect(child, direction));
    }
}

QList<ScreenItem> ScreenReader::inReadingOrder(QList<Entry> entries, Qt::LayoutDirection direction)
{
    // Both sorts are stable, so entries with equal positions keep the order of the tree. This one
    // must run first, because the line search below relies on tops that never decrease.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.rect.top() < b.rect.top(); });
    QList<ScreenItem> items;
    // A line: the entries whose middle lies above the bottom of the line's
    // first (topmost) entry, read from the start edge.
    for (qsizetype start = 0; start < entries.size();) {
        // With a first entry at top 0 and height 40 the bottom is 39. An entry at top 10, height
        // 20 has its middle at 19 and joins the line; one at top 30, height 40 has it at 49 and
        // starts the next. The search ends at the first entry that does not fit.
        const int lineBottom = entries.at(start).rect.bottom();
        qsizetype end = start + 1;
        while (end < entries.size() && entries.at(end).rect.center().y() <= lineBottom)
            ++end;
        std::stable_sort(entries.begin() + start, entries.begin() + end,
                         [direction](const Entry& a, const Entry& b) { return isBefore(a.rect, b.rect, direction); });
        for (qsizetype i = start; i < end; ++i)
            items.append(entries.at(i).items);
        start = end;
    }
    return items;
}

} // namespace orbvane
