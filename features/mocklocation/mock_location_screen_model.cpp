/*
 * Turns user actions, platform answers and notifier changes into one MockLocationView for the
 * page. Methods copy state(), change their own fields and pass the copy to show(), which rebuilds
 * the fields derived from the two notifiers and publishes the result. The long-running work is
 * done by coroutines that may resume after the model is gone, so those that use the model after a
 * wait first check a QPointer to it.
 */
#include "features/mocklocation/mock_location_screen_model.h"

#include "core/diagnostics/error_reporter.h"
#include "core/util/hidden_characters.h"
#include "core/util/log_categories.h"
#include "features/mocklocation/active_mock_notifier.h"
#include "features/mocklocation/geocoding_service.h"
#include "features/mocklocation/mock_favorites_notifier.h"
#include "features/mocklocation/mock_location_controller.h"

#include <QGuiApplication>
#include <QPointer>

namespace orbvane {

MockLocationScreenModel::MockLocationScreenModel(MockLocationController& controller, GeocodingService& geocoding,
                                                 ActiveMockNotifier& active, MockFavoritesNotifier& favorites,
                                                 AppLocalizations texts, QObject* parent)
    : ValueNotifier({}, parent), _controller(controller), _geocoding(geocoding), _active(active), _favorites(favorites),
      _texts(std::move(texts))
{
    connect(&_active, &NotifierBase::changed, this, &MockLocationScreenModel::refresh);
    connect(&_favorites, &NotifierBase::changed, this, &MockLocationScreenModel::refresh);
    // The cast yields null when the application object has no GUI; the model then works without
    // rechecks on return to the foreground.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::applicationStateChanged, this,
                &MockLocationScreenModel::onApplicationStateChanged);
    // Publishes the notifiers' present values at once. No check has answered yet, so available is
    // false and the setup card shows as checking.
    refresh();
}

QString MockLocationScreenModel::coordinates(const MockLocation& place)
{
    // Fixed notation pads and rounds to four decimals: 52.52 and 13.405 become "52.5200, 13.4050".
    return QString::number(place.lat, 'f', 4) + QStringLiteral(", ") + QString::number(place.lng, 'f', 4);
}

// Derived fields in VIEW are overwritten, so callers need not fill them. Callers must copy state()
// right before this call, with no co_await between: an older copy would undo text typed or results
// published meanwhile.
void MockLocationScreenModel::show(MockLocationView view)
{
    view.setupCard = !view.available;
    const std::optional<MockLocation>& running = _active.state();
    view.active.reset();
    if (running)
        view.active = MockPlaceCard{.title = _texts.miscMockActive(withoutHiddenCharacters(running->name)),
                                    .subtitle = coordinates(*running)};
    view.foundCard.reset();
    if (view.found)
        view.foundCard = MockPlaceCard{.title = view.found->name, .subtitle = coordinates(*view.found)};
    view.favorites.clear();
    for (const MockLocation& favorite : _favorites.state()) {
        // Kept before names were cleaned when found: cleaned when shown too.
        view.favorites.append(MockPlaceCard{.title = withoutHiddenCharacters(favorite.name),
                                            .subtitle = coordinates(favorite),
                                            .marked = running && running->sameSpot(favorite)});
    }
    view.favoritesCount = QString::number(view.favorites.size());
    publish(std::move(view));
}

void MockLocationScreenModel::onApplicationStateChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive)
        ErrorReporter::runDetached(recheck());
}

QCoro::Task<void> MockLocationScreenModel::recheck()
{
    QPointer<MockLocationScreenModel> self(this);
    // Counts overlapping checks. With two under way, the first to end brings the count from 2 to 1
    // and checking stays true; the second brings it to 0 and clears it.
    ++_checks;
    MockLocationView checking = state();
    checking.checking = true;
    show(std::move(checking));
    // A local reference, because reconcile() is called after a wait: reading the member then would
    // go through a model that may have been destroyed.
    MockLocationController& controller = _controller;
    // Stays false if the availability call throws. If only reconcile() throws, the answer already
    // received is kept.
    bool available = false;
    try {
        auto asking = controller.isAvailable();
        available = co_await std::move(asking);
        auto reconciling = controller.reconcile();
        co_await std::move(reconciling);
    } catch (const std::exception& error) {
        qCWarning(lcApp, "location override check: %s", error.what());
    }
    if (!self)
        co_return;
    --_checks;
    MockLocationView checked = state();
    checked.available = available;
    checked.checking = _checks > 0;
    show(std::move(checked));
}

void MockLocationScreenModel::setSearchText(const QString& text)
{
    if (text == state().searchText)
        return;
    MockLocationView view = state();
    view.searchText = text;
    show(std::move(view));
}

QCoro::Task<void> MockLocationScreenModel::search()
{
    const QString query = state().searchText.trimmed();
    // The searching flag is set before the first wait, so a second call made during the search
    // ends here.
    if (query.isEmpty() || state().searching)
        co_return;
    QPointer<MockLocationScreenModel> self(this);
    MockLocationView searching = state();
    searching.searching = true;
    show(std::move(searching));
    auto asking = _geocoding.search(query);
    std::optional<MockLocation> place = co_await std::move(asking);
    if (!self)
        co_return;
    MockLocationView done = state();
    done.searching = false;
    // An empty result also replaces the earlier place, which hides the found card.
    done.found = place;
    show(std::move(done));
    if (!place)
        emit snackRequested(_texts.miscPlaceNotFound());
}

QCoro::Task<void> MockLocationScreenModel::addFoundToFavorites()
{
    if (!state().found)
        co_return;
    try {
        // add() takes its own copy of the place, so a search that replaces found meanwhile does
        // not affect it. Nothing of the model is used after the wait, hence no QPointer.
        auto adding = _favorites.add(*state().found);
        co_await std::move(adding);
    } catch (const std::exception& error) {
        qCWarning(lcApp, "favourite place not stored: %s", error.what());
    }
}

QCoro::Task<void> MockLocationScreenModel::startFound()
{
    if (!state().found)
        co_return;
    auto starting = start(*state().found);
    co_await std::move(starting);
}

QCoro::Task<void> MockLocationScreenModel::startFavorite(qsizetype index)
{
    // The cards are made from this list one for one and in the same order, so a card's index is
    // valid here unless the list has shrunk since.
    if (index < 0 || index >= _favorites.state().size())
        co_return;
    auto starting = start(_favorites.state().at(index));
    co_await std::move(starting);
}

QCoro::Task<void> MockLocationScreenModel::removeFavorite(qsizetype index)
{
    if (index < 0 || index >= _favorites.state().size())
        co_return;
    try {
        auto removing = _favorites.remove(_favorites.state().at(index));
        co_await std::move(removing);
    } catch (const std::exception& error) {
        qCWarning(lcApp, "favourite place not removed: %s", error.what());
    }
}

QCoro::Task<void> MockLocationScreenModel::start(MockLocation place)
{
    QPointer<MockLocationScreenModel> self(this);
    bool started = false;
    try {
        // Passes a copy, as the name is needed again for the message.
        auto starting = _controller.start(place);
        started = co_await std::move(starting);
    } catch (const std::exception& error) {
        qCWarning(lcApp, "location override start: %s", error.what());
    }
    if (!self)
        co_return;
    if (started) {
        emit snackRequested(_texts.miscMockEnabled(place.name));
        co_return;
    }
    // A refusal and an exception both end here. The fresh check then brings up the setup card if
    // no provider is available.
    emit snackRequested(_texts.miscMockSelectProvider());
    auto checking = recheck();
    co_await std::move(checking);
}

QCoro::Task<void> MockLocationScreenModel::stop()
{
    QPointer<MockLocationScreenModel> self(this);
    try {
        auto stopping = _controller.stop();
        co_await std::move(stopping);
    } catch (const std::exception& error) {
        qCWarning(lcApp, "location override stop: %s", error.what());
        // No message is sent on failure, so the user is not told that the override has ended.
        co_return;
    }
    if (self)
        emit snackRequested(_texts.miscMockDisabled());
}

QCoro::Task<void> MockLocationScreenModel::openDevSettings()
{
    // Hands the controller's task straight on; with no coroutine here, the model is not needed
    // while it runs.
    return _controller.openDevSettings();
}

} // namespace orbvane
