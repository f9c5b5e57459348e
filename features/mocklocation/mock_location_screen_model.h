#pragma once

#include "core/models/mock_location.h"
#include "core/util/value_notifier.h"
#include "l10n/app_localizations.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace orbvane {

class ActiveMockNotifier;
class GeocodingService;
class MockFavoritesNotifier;
class MockLocationController;

// A place as one card of the page shows it.
struct MockPlaceCard {
    QString title;
    // "lat, lng", four decimals each, the same digits in every language.
    QString subtitle;
    // A favourite at the running place's spot.
    bool marked = false;

    friend bool operator==(const MockPlaceCard&, const MockPlaceCard&) = default;
};

// What the location override page shows: its own state (the query, the
// availability check, the search and the place it found) and, in words,
// the running place and the favourites of their notifiers.
struct MockLocationView {
    QString searchText;
    bool available = false;
    // An availability check runs (the setup card's button spins).
    bool checking = true;
    // A search runs (the find button spins).
    bool searching = false;
    std::optional<MockLocation> found;

    // The setup card stands first while no override provider is available.
    bool setupCard = true;
    // "Active: <name>" and the coordinates, while an override runs.
    std::optional<MockPlaceCard> active;
    std::optional<MockPlaceCard> foundCard;
    QList<MockPlaceCard> favorites;
    // The number beside the favourites' heading.
    QString favoritesCount;

    friend bool operator==(const MockLocationView&, const MockLocationView&) = default;
};

// The logic of the location override page: finds a place by name, starts
// and stops the override, keeps favourites, and checks whether the platform
// offers an override provider when the page opens and whenever the app
// comes back to the foreground (the user returns from the system's
// settings). Messages for the user arrive through snackRequested().
//
// The page owns it; work that ends after the page closed changes nothing
// and says nothing. Lives on the event loop.
class MockLocationScreenModel : public ValueNotifier<MockLocationView> {
    Q_OBJECT
public:
    MockLocationScreenModel(MockLocationController& controller, GeocodingService& geocoding, ActiveMockNotifier& active,
                            MockFavoritesNotifier& favorites, AppLocalizations texts, QObject* parent = nullptr);

    // "lat, lng" with four decimals each.
    static QString coordinates(const MockLocation& place);

    // Checks availability, then reconciles the running place.
    QCoro::Task<void> recheck();
    void setSearchText(const QString& text);
    // Searches the trimmed text; a blank text or a search under way does
    // nothing.
    QCoro::Task<void> search();
    QCoro::Task<void> addFoundToFavorites();
    QCoro::Task<void> startFound();
    // The favourite at INDEX of the shown list.
    QCoro::Task<void> startFavorite(qsizetype index);
    QCoro::Task<void> removeFavorite(qsizetype index);
    QCoro::Task<void> stop();
    QCoro::Task<void> openDevSettings();

signals:
    void snackRequested(const QString& text);

private:
    QCoro::Task<void> start(MockLocation place);
    void onApplicationStateChanged(Qt::ApplicationState state);
    // Publishes the page state with the notifiers' values in words.
    void show(MockLocationView view);
    void refresh() { show(state()); }

    MockLocationController& _controller;
    GeocodingService& _geocoding;
    ActiveMockNotifier& _active;
    MockFavoritesNotifier& _favorites;
    AppLocalizations _texts;
    // Availability checks under way (open and a return to the foreground
    // may overlap).
    int _checks = 0;
};

} // namespace orbvane
