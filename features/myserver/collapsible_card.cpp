/*
 * Puts a clickable title row over a content widget, with setExpanded() as the one place that
 * changes the flag, the content's visibility and the arrow together.
 */
#include "features/myserver/collapsible_card.h"

#include "features/widgets/app_icons.h"
#include "features/widgets/list_tile.h"

#include <QVBoxLayout>

namespace orbvane {

CollapsibleCard::CollapsibleCard(const QString& title, QWidget* parent)
    : AppCard(parent), _header(new ListTile(title, QString(), this)), _content(new QWidget(this)),
      _body(new QVBoxLayout(_content))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 8);
    column->setSpacing(0);
    QFont font = _header->font();
    font.setBold(true);
    _header->setFont(font);
    _header->setAccessibleName(title);
    column->addWidget(_header);
    _body->setContentsMargins(12, 0, 12, 4);
    _body->setSpacing(12);
    column->addWidget(_content);
    connect(_header, &ListTile::clicked, this, [this] {
        // The state changes before the signal goes out, so a slot that reads isExpanded() already
        // sees the new value.
        setExpanded(!_expanded);
        emit toggled(_expanded);
    });
    // Gives the header its first arrow, which the field's initial value alone would not do.
    setExpanded(true);
}

void CollapsibleCard::setExpanded(bool expanded)
{
    _expanded = expanded;
    _content->setVisible(expanded);
    _header->setTrailingIcon(AppIcons::icon(expanded ? AppIcons::Name::ExpandLess : AppIcons::Name::ExpandMore));
}

} // namespace orbvane
