// The location override's state: the favourites and the running place in
// the preference store, and the controller against a scripted runner
// (start, stop, and the reconciliation with what the platform runs).
#include "core/storage/preference_keys.h"
#include "core/storage/preference_store.h"
#include "core/storage/routing_repository.h"
#include "features/mocklocation/active_mock_notifier.h"
#include "features/mocklocation/mock_favorites_notifier.h"
#include "features/mocklocation/mock_location_controller.h"
#include "features/mocklocation/mock_location_services.h"
#include "tests/features/mocklocation/mock_places.h"
#include "tests/support/fake_runner.h"
#include "tests/support/run_task.h"
#include "tests/support/screens/app_container_fixture.h"

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::FakeRunnerAnswer;
using test::kMoscow;
using test::kParis;
using test::runTask;

// Follows a mock place through three holders: the notifiers that publish it, the preference file
// that keeps it and the platform that runs it. The tests script the platform's answers through the
// runner, call a notifier or the controller, then compare the published state with the stored one.
// Some write the file through a second store, as another process would, to check that reconciling
// brings the holders back into agreement. Places are matched by their coordinates within a small
// tolerance, not by name.
class MockLocationStateTest : public ::testing::Test {
protected:
    // Must stay the first member: the runner is attached to its messenger, and the two references
    // below point into it.
    test::AppContainerFixture app;
    test::FakeRunner runner{app.messenger.platformEnd()};
    AppContainer& container = app.container();
    RoutingRepository& routing = app.services().routing();

    // What another process (the platform's side) writes into the same
    // preference file.
    void storeFromOutside(const std::optional<MockLocation>& place)
    {
        // Writes still waiting in the app's store have to reach the file first, or they could land
        // after the outside write and undo it.
        runTask(routing.preferences().flush());
        PreferenceStore other(routing.preferences().path());
        // An empty place clears the key. The app's own store does not take part in this write.
        runTask(other.setValue(prefkeys::kActiveMock, place ? std::optional(place->encode()) : std::nullopt));
    }
    std::optional<MockLocation> storedActive()
    {
        // Reloads first, so the answer comes from the file and not from values the store already
        // holds in memory.
        runTask(routing.preferences().reload());
        return routing.getActiveMock();
    }
};

// --- favourites ----------------------------------------------------------

TEST_F(MockLocationStateTest, AFavouriteIsAddedOnlyWhereNoneIsWithinAMillionthOfADegree)
{
    MockFavoritesNotifier& favorites = container.mockLocationServices().mockFavorites();
    runTask(favorites.add({.name = "A", .lat = 55.7558, .lng = 37.6173}));
    // 0.0000004 degrees from A, under the limit of 0.000001, so B is dropped and A keeps its name.
    // C, 0.0001 degrees away, is added.
    runTask(favorites.add({.name = "B", .lat = 55.7558004, .lng = 37.6173}));
    ASSERT_EQ(favorites.state().size(), 1);
    EXPECT_EQ(favorites.state().front().name, "A");
    runTask(favorites.add({.name = "C", .lat = 55.7559, .lng = 37.6173}));
    ASSERT_EQ(favorites.state().size(), 2);
    EXPECT_EQ(favorites.state().back().name, "C");
    // Stored before it was published: a fresh read sees the same list.
    EXPECT_EQ(MockFavoritesNotifier(routing).state(), favorites.state());
}

TEST_F(MockLocationStateTest, TwoAddsOfOneSpotStartedTogetherKeepOne)
{
    MockFavoritesNotifier& favorites = container.mockLocationServices().mockFavorites();
    // QCoro tasks start when called, so both adds are under way before either is awaited. Without
    // an order between them, both could find the list empty and store the same spot twice.
    auto first = favorites.add({.name = "A", .lat = 1, .lng = 2});
    auto second = favorites.add({.name = "B", .lat = 1, .lng = 2});
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(favorites.state().size(), 1);
    EXPECT_EQ(routing.getMockFavorites().size(), 1);
}

TEST_F(MockLocationStateTest, RemovingAFavouriteRemovesEveryEntryAtItsSpot)
{
    // Two entries at one spot can only come from outside (an older version,
    // a hand-edited file); a removal takes both.
    runTask(routing.setMockFavorites({kMoscow, kParis, {.name = "Moscow again", .lat = 55.75580001, .lng = 37.6173}}));
    // Built after the list was stored, because it loads the list on construction.
    MockFavoritesNotifier favorites(routing);
    ASSERT_EQ(favorites.state().size(), 3);
    // The spot alone decides: the name matches no entry, and the third entry, 0.00000001 degrees
    // away, goes too.
    runTask(favorites.remove({.name = "whatever", .lat = 55.7558, .lng = 37.6173}));
    EXPECT_EQ(favorites.state(), QList<MockLocation>{kParis});
    EXPECT_EQ(routing.getMockFavorites(), QList<MockLocation>{kParis});
}

TEST_F(MockLocationStateTest, UnreadableStoredEntriesAreSkipped)
{
    // Of the four entries two survive. A latitude given as text is refused, while a missing name
    // is accepted and read as empty.
    runTask(routing.preferences().setValue(
        prefkeys::kMockFavorites,
        QStringList{"not json", kMoscow.encode(), R"({"name":"x","lat":"55","lng":1})", R"({"lat":1,"lng":2})"}));
    runTask(routing.preferences().setValue(prefkeys::kActiveMock, std::optional<QString>("{broken")));
    const MockFavoritesNotifier favorites(routing);
    ASSERT_EQ(favorites.state().size(), 2);
    EXPECT_EQ(favorites.state().at(0), kMoscow);
    EXPECT_EQ(favorites.state().at(1), (MockLocation{.name = "", .lat = 1, .lng = 2}));
    EXPECT_FALSE(ActiveMockNotifier(routing).state());
}

TEST_F(MockLocationStateTest, TheRunningPlaceIsStoredBeforeItIsPublished)
{
    ActiveMockNotifier& active = container.mockLocationServices().activeMock();
    // What the store held at each publish.
    QList<std::optional<MockLocation>> storedWhenPublished;
    // The handler runs inside the publish itself, so it sees the store at that very moment. Were
    // the place published first, the first entry would be empty instead of Moscow.
    QObject::connect(&active, &NotifierBase::changed, [&] { storedWhenPublished.append(routing.getActiveMock()); });
    runTask(active.set(kMoscow));
    runTask(active.set(std::nullopt));
    EXPECT_EQ(storedWhenPublished, (QList<std::optional<MockLocation>>{kMoscow, std::nullopt}));
    // Clearing removes the key altogether and leaves no empty value behind.
    EXPECT_FALSE(routing.preferences().contains(prefkeys::kActiveMock.bareName()));
}

// --- start and stop ------------------------------------------------------

TEST_F(MockLocationStateTest, StartStoresThePlaceOnlyWhenThePlatformSaysTrue)
{
    struct Case {
        const char* name;
        std::optional<FakeRunnerAnswer> answer; // none: no handler
        bool started;
    };
    // The answer must be a real boolean. The text "true" is in the table because a QVariant
    // holding it converts to true, so a plain toBool() would wrongly count it as started.
    for (const Case& c : {
             // Has to be the first row, while nothing is scripted for the method; a row without an
             // answer does not undo an earlier script.
             Case{"no handler", std::nullopt, false},
             Case{"no answer", FakeRunnerAnswer::reply(QVariant()), false},
             Case{"false", FakeRunnerAnswer::reply(false), false},
             Case{"an error", FakeRunnerAnswer::error("MOCK", "no provider"), false},
             Case{"a text", FakeRunnerAnswer::reply(QStringLiteral("true")), false},
             Case{"true", FakeRunnerAnswer::reply(true), true},
         }) {
        // Clears the place before each row, so that one left by an earlier start cannot pass for
        // the result of this one.
        runTask(container.mockLocationServices().activeMock().set(std::nullopt));
        if (c.answer)
            runner.script("startMockLocation", *c.answer);
        EXPECT_EQ(runTask(container.mockLocationServices().mockLocation().start(kMoscow)), c.started) << c.name;
        EXPECT_EQ(container.mockLocationServices().activeMock().state(),
                  c.started ? std::optional(kMoscow) : std::nullopt)
            << c.name;
        EXPECT_EQ(storedActive(), c.started ? std::optional(kMoscow) : std::nullopt) << c.name;
    }
    const MethodCall call = runner.callsOf("startMockLocation").last();
    EXPECT_EQ(call.arguments.toMap(),
              (QVariantMap{{"lat", kMoscow.lat}, {"lng", kMoscow.lng}, {"name", kMoscow.name}}));
}

TEST_F(MockLocationStateTest, StopForgetsThePlaceWhateverThePlatformSays)
{
    for (const FakeRunnerAnswer& answer :
         {FakeRunnerAnswer::missing(), FakeRunnerAnswer::error("MOCK", "gone"), FakeRunnerAnswer::reply(QVariant())}) {
        // Set again for each answer, so every round has a place to forget.
        runTask(container.mockLocationServices().activeMock().set(kMoscow));
        runner.script("stopMockLocation", answer);
        runTask(container.mockLocationServices().mockLocation().stop());
        EXPECT_FALSE(container.mockLocationServices().activeMock().state());
        EXPECT_FALSE(storedActive());
    }
    // The platform is still asked each time; its failure just does not keep the place.
    EXPECT_EQ(runner.callsOf("stopMockLocation").size(), 3);
}

TEST_F(MockLocationStateTest, AvailabilityAndDeveloperSettingsReadFailuresAsFalseAndNothing)
{
    runner.script("isMockLocationAvailable", FakeRunnerAnswer::error("MOCK", "broken"));
    EXPECT_FALSE(runTask(container.mockLocationServices().mockLocation().isAvailable()));
    runner.script("isMockLocationAvailable", FakeRunnerAnswer::reply(true));
    EXPECT_TRUE(runTask(container.mockLocationServices().mockLocation().isAvailable()));
    runner.script("openDevSettings", FakeRunnerAnswer::error("MOCK", "broken"));
    // The error must not come out of the task. Only the call itself can be observed.
    runTask(container.mockLocationServices().mockLocation().openDevSettings());
    EXPECT_EQ(runner.callsOf("openDevSettings").size(), 1);
}

// --- reconciliation ------------------------------------------------------

TEST_F(MockLocationStateTest, ReconcileMakesTheStoredAndShownPlaceAgreeWithThePlatform)
{
    // 0.0000002 degrees from Moscow, so it counts as the same spot under another name.
    const MockLocation movedSlightly{.name = "Renamed", .lat = 55.7558002, .lng = 37.6173};
    struct Case {
        const char* name;
        std::optional<MockLocation> held;   // the notifier's place before
        std::optional<MockLocation> stored; // the file's, written from outside
        bool platformRuns;
        bool answer;
        std::optional<MockLocation> heldAfter;
        std::optional<MockLocation> storedAfter;
    };
    // The answer follows the platform, even when it runs something while nothing is stored; then
    // no place can be shown and the held one is dropped. When the spots match, the held place
    // keeps its old name and the file its new one. When the platform runs nothing, both are
    // cleared.
    for (const Case& c : {
             Case{"nothing anywhere", std::nullopt, std::nullopt, false, false, std::nullopt, std::nullopt},
             Case{"nothing stored, but one runs", kMoscow, std::nullopt, true, true, std::nullopt, std::nullopt},
             Case{"stored and running, none held", std::nullopt, kMoscow, true, true, kMoscow, kMoscow},
             Case{"stored and running, another spot held", kParis, kMoscow, true, true, kMoscow, kMoscow},
             Case{"stored and running, same spot held", kMoscow, movedSlightly, true, true, kMoscow, movedSlightly},
             Case{"stored but stopped", kMoscow, kMoscow, false, false, std::nullopt, std::nullopt},
         }) {
        // Setting the held place also writes it to the file, so the outside write has to come
        // second to give the row its stored value.
        runTask(container.mockLocationServices().activeMock().set(c.held));
        storeFromOutside(c.stored);
        runner.script("isMockRunning", FakeRunnerAnswer::reply(c.platformRuns));
        // The place written from outside can replace the held one only if the file is read afresh
        // here.
        EXPECT_EQ(runTask(container.mockLocationServices().mockLocation().reconcile()), c.answer) << c.name;
        EXPECT_EQ(container.mockLocationServices().activeMock().state(), c.heldAfter) << c.name;
        EXPECT_EQ(storedActive(), c.storedAfter) << c.name;
    }
}

TEST_F(MockLocationStateTest, ReconcileClearsAPlaceStoredBehindTheNotifiersBack)
{
    // The notifier holds nothing, the file names a place, the platform runs
    // nothing: the stale key goes all the same.
    runTask(container.mockLocationServices().activeMock().set(std::nullopt));
    storeFromOutside(kMoscow);
    // An error is read as "nothing runs", the same as a plain false.
    runner.script("isMockRunning", FakeRunnerAnswer::error("MOCK", "broken"));
    // The notifier is already empty, so skipping the write because nothing changed there would
    // leave the old place in the file.
    EXPECT_FALSE(runTask(container.mockLocationServices().mockLocation().reconcile()));
    EXPECT_FALSE(storedActive());
}

} // namespace
} // namespace orbvane
