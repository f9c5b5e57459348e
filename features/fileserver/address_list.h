#pragma once

#include "features/fileserver/address_card.h"

#include <QList>
#include <QWidget>

namespace orbvane {

class AppIconButton;

// The local addresses of the folder: one card, or for several the first
// card with an expand button that shows the others below it in order.
class AddressList : public QWidget {
    Q_OBJECT
public:
    AddressList(const ScreenContext& context, AddressCard::Kind kind, const QString& label, const QStringList& urls,
                const QString& username, const QString& password, QWidget* parent = nullptr);

    bool expanded() const { return _expanded; }
    void setExpanded(bool expanded);
    QList<AddressCard*> cards() const { return _cards; }

private:
    QList<AddressCard*> _cards;
    AppIconButton* _expand = nullptr;
    bool _expanded = false;
};

} // namespace orbvane
