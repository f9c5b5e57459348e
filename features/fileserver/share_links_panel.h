#pragma once

#include "features/fileserver/share_sheet_model.h"

#include <QWidget>

class QVBoxLayout;

namespace orbvane {

class ActiveFileServerWatch;
class AppIconButton;
class ListTile;
struct ScreenContext;

// Every open link of the active slot's folder in a collapsible card, sorted
// by sub-path; the card is hidden while no link is open.
class ShareLinksPanel : public QWidget {
    Q_OBJECT
public:
    explicit ShareLinksPanel(const ScreenContext& context, QWidget* parent = nullptr);

    bool expanded() const { return _expanded; }
    void setExpanded(bool expanded);

private:
    void showState();

    const ScreenContext& _context;
    ActiveFileServerWatch* _watch;
    QWidget* _card;
    ListTile* _header;
    QWidget* _links;
    QVBoxLayout* _linkColumn;
    bool _expanded = false;
    QList<ShareLinkRow> _shown;
    bool _shownOnce = false;
};

} // namespace orbvane
