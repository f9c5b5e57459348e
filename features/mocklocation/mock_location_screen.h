#pragma once

#include "features/mocklocation/mock_location_screen_model.h"
#include "features/screens/screen.h"

#include <QList>

class QLabel;
class QVBoxLayout;

namespace orbvane {

class AppButton;
class AppSearchField;
class DevSetupCard;
class MockPlaceCardWidget;
struct RouteMatch;

// The page of "/mock-location": the location override. Binds a
// MockLocationScreenModel to the kit: the setup card while no override
// provider is available, the running place, the search, the place found
// and the favourites.
class MockLocationScreen : public Screen {
    Q_OBJECT
public:
    explicit MockLocationScreen(const ScreenContext& context, QWidget* parent = nullptr);

    MockLocationScreenModel& model() { return _model; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showState();
    // Fits what would not fit side by side to the width the column gets.
    void fitColumn();
    void showFavorites(const QList<MockPlaceCard>& favorites);
    QWidget* favoriteCard(const MockPlaceCard& favorite, qsizetype index);

    MockLocationScreenModel _model;
    // Each card with the spacing that goes with it.
    QWidget* _setupBlock;
    QWidget* _activeBlock;
    QWidget* _foundBlock;
    DevSetupCard* _setupCard;
    MockPlaceCardWidget* _activeCard;
    AppSearchField* _search;
    AppButton* _find;
    MockPlaceCardWidget* _foundCard;
    QLabel* _favoritesCount;
    QLabel* _favoritesEmpty;
    QVBoxLayout* _favorites;
    QList<MockPlaceCard> _shownFavorites;
    QWidget* _viewport;
    bool _focusPlaced = false;
};

// The route table's factory of the page.
Screen* createMockLocationScreen(const ScreenContext& context, const RouteMatch& match);

} // namespace orbvane
