#pragma once

#include "features/widgets/app_card.h"
#include "features/widgets/app_icons.h"

class QHBoxLayout;
class QLabel;

namespace orbvane {

// TEXT kept in left-to-right order inside a right-to-left line.
QString leftToRight(const QString& text);

// A place on a card: its icon, its title over its coordinates, and the
// card's actions at the trailing end.
class MockPlaceCardWidget : public AppCard {
    Q_OBJECT
public:
    MockPlaceCardWidget(AppIcons::Name icon, QWidget* parent = nullptr);

    void setPlace(const QString& title, const QString& subtitle);
    // Adds WIDGET after the actions added so far.
    void addAction(QWidget* widget);

protected:
    void changeEvent(QEvent* event) override;

private:
    void paintIcon();

    AppIcons::Name _iconName;
    QLabel* _icon;
    QLabel* _title;
    QLabel* _subtitle;
    QHBoxLayout* _row;
};

} // namespace orbvane
