#pragma once

#include "features/widgets/app_card.h"

class QVBoxLayout;

namespace orbvane {

class AppIconButton;
class ListTile;

// A card with a title row that expands and collapses what it holds.
class CollapsibleCard : public AppCard {
    Q_OBJECT
public:
    explicit CollapsibleCard(const QString& title, QWidget* parent = nullptr);

    QVBoxLayout* body() const { return _body; }
    bool isExpanded() const { return _expanded; }
    // Shows the state without saying toggled().
    void setExpanded(bool expanded);
    ListTile* header() const { return _header; }

signals:
    // The user expanded or collapsed it.
    void toggled(bool expanded);

private:
    ListTile* _header;
    QWidget* _content;
    QVBoxLayout* _body;
    bool _expanded = true;
};

} // namespace orbvane
