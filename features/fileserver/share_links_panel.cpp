/*
 * Lists the open links under a header that folds them away. The watch reports any change of the
 * active server, showState reduces it to link rows, and the views are rebuilt only when those rows
 * differ from the last ones drawn. Folding is kept apart from this: a rebuild replaces the
 * children of _links and leaves its visibility alone.
 */
#include "features/fileserver/share_links_panel.h"

#include "core/app/account_records.h"
#include "core/fileserver/file_server_state.h"
#include "features/container/app_container.h"
#include "features/fileserver/active_file_server_watch.h"
#include "features/fileserver/retired_widget.h"
#include "features/fileserver/share_link_view.h"
#include "features/screens/screen_context.h"
#include "features/widgets/app_card.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/list_tile.h"

#include <QVBoxLayout>

namespace orbvane {

ShareLinksPanel::ShareLinksPanel(const ScreenContext& context, QWidget* parent)
    : QWidget(parent), _context(context),
      _watch(new ActiveFileServerWatch(context.container.core(), context.container.accounts().activeSlotId(), this))
{
    setObjectName(QStringLiteral("shareLinksPanel"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new AppCard(this);
    _card = card;
    outer->addWidget(card);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _header = new ListTile(context.texts.fsLinkSubfolderLinks(), QString(), card);
    _header->setLeadingIcon(AppIcons::icon(AppIcons::Name::Link));
    _header->setLeadingAccent(true);
    _header->setTappable(true);
    connect(_header, &ListTile::clicked, this, [this] { setExpanded(!_expanded); });
    column->addWidget(_header);
    _links = new QWidget(card);
    _linkColumn = new QVBoxLayout(_links);
    _linkColumn->setContentsMargins(16, 0, 8, 8);
    column->addWidget(_links);
    connect(_watch, &ActiveFileServerWatch::changed, this, &ShareLinksPanel::showState);
    // _expanded is already false, but the call is still needed to hide _links and give the header
    // its icon.
    setExpanded(false);
    showState();
}

void ShareLinksPanel::setExpanded(bool expanded)
{
    _expanded = expanded;
    _links->setVisible(expanded);
    _header->setTrailingIcon(AppIcons::icon(AppIcons::Name::ExpandMore));
}

void ShareLinksPanel::showState()
{
    const QList<ShareLinkRow> rows = ShareSheetModel::linkRows(_context.texts, _watch->state());
    // An empty first list equals the initial _shown, so without _shownOnce the method would return
    // here and leave the card visible with no links.
    if (_shownOnce && rows == _shown)
        return;
    _shown = rows;
    _shownOnce = true;
    _card->setVisible(!rows.isEmpty());
    _header->setSubtitle(_context.texts.fsLinkSubfolderCount(int(rows.size())));
    // Deleting a layout item leaves its widget alive, so the old view is retired separately.
    while (QLayoutItem* item = _linkColumn->takeAt(0)) {
        retire(item->widget());
        delete item;
    }
    for (const ShareLinkRow& row : rows)
        _linkColumn->addWidget(new ShareLinkView(_context, row, row.name, _links));
}

} // namespace orbvane
