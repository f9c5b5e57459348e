// The location override page's logic, headless: a scripted runner (the
// desktop runner's answers, or one that runs an override), a loopback
// geocoding server and manual timers.
#include "core/net/http_client.h"
#include "features/mocklocation/active_mock_notifier.h"
#include "features/mocklocation/geocoding_service.h"
#include "features/mocklocation/mock_favorites_notifier.h"
#include "features/mocklocation/mock_location_screen_model.h"
#include "features/mocklocation/mock_location_services.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/features/mocklocation/mock_places.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_runner.h"
#include "tests/support/run_task.h"
#include "tests/support/screens/app_container_fixture.h"

#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::FakeHttpReply;
using test::FakeRunnerAnswer;
using test::kMoscow;
using test::kMoscowAnswer;
using test::kParis;
using test::runTask;

// The runner double needs the app's messenger, and the geocoding service needs the app's HTTP
// client, its timers and the loopback server's address, so the members stay in this order. The
// model starts out empty and is made in open(), which lets a test script the runner or add
// favourites before the page exists.
class MockLocationScreenModelTest : public ::testing::Test {
protected:
    test::AppContainerFixture app;
    test::FakeRunner runner{app.messenger.platformEnd()};
    test::FakeHttpServer server;
    // Built here instead of taken from the container, so that the searches reach the loopback
    // server; its address is read in this initialiser.
    GeocodingService geocoding{app.services().http(), app.timers,
                               GeocodingOptions{.base = server.url("/").toString(), .allowLoopbackHttp = true}};
    std::unique_ptr<MockLocationScreenModel> model;
    QStringList snacks;

    // A test that wants a working provider scripts the same methods again later, and the later
    // script takes over from these answers.
    void SetUp() override { answerAsTheDesktopRunner(); }

    // What runner/vpn_channel.cpp answers on this desktop.
    void answerAsTheDesktopRunner()
    {
        runner.script("isMockLocationAvailable", FakeRunnerAnswer::reply(false));
        runner.script("isMockRunning", FakeRunnerAnswer::reply(false));
        runner.script("startMockLocation", FakeRunnerAnswer::reply(false));
        runner.script("stopMockLocation", FakeRunnerAnswer::reply(QVariant()));
        runner.script("openDevSettings", FakeRunnerAnswer::reply(QVariant()));
    }
    // A platform whose override provider is chosen and runs.
    void answerAsARunningProvider()
    {
        runner.script("isMockLocationAvailable", FakeRunnerAnswer::reply(true));
        runner.script("isMockRunning", FakeRunnerAnswer::reply(true));
        runner.script("startMockLocation", FakeRunnerAnswer::reply(true));
    }
    // The page opens: its model is made and checks.
    void open(const char* language = "en")
    {
        AppContainer& container = app.container();
        // The notifiers are the container's own, so a test can read or change them beside the
        // model, while the geocoding service is the fixture's. Calling open() again replaces the
        // earlier model with a new one.
        model = std::make_unique<MockLocationScreenModel>(
            container.mockLocationServices().mockLocation(), geocoding, container.mockLocationServices().activeMock(),
            container.mockLocationServices().mockFavorites(),
            lookupAppLocalizations(LocaleTag::parse(QString::fromLatin1(language))));
        // Connected before the first check runs, so a message raised by that check would be
        // recorded too. The list is not cleared by another open().
        QObject::connect(model.get(), &MockLocationScreenModel::snackRequested,
                         [this](const QString& text) { snacks.append(text); });
        // Runs the opening check to its end, which is why the tests count one availability check
        // once open() has returned.
        runTask(model->recheck());
    }
    const MockLocationView& view() const { return model->state(); }
    int availabilityChecks() const { return int(runner.callsOf("isMockLocationAvailable").size()); }
    void search(const QString& text)
    {
        // Waits for the whole search. A test that needs to look at the page during a search calls
        // the model itself.
        model->setSearchText(text);
        runTask(model->search());
    }
};

TEST_F(MockLocationScreenModelTest, OnThisDesktopTheSetupCardStaysAndAStartFailsThenChecksAgain)
{
    // A view without any model behind it already counts as checking, so the page does not claim an
    // answer before it has one.
    EXPECT_TRUE(MockLocationView().checking);
    open();
    EXPECT_TRUE(view().setupCard);
    EXPECT_FALSE(view().available);
    EXPECT_FALSE(view().checking);
    EXPECT_FALSE(view().active);
    EXPECT_EQ(view().favoritesCount, "0");
    EXPECT_EQ(availabilityChecks(), 1);

    answerAsTheDesktopRunner();
    server.on("GET", "/search", FakeHttpReply{.body = kMoscowAnswer});
    search("Москва");
    ASSERT_TRUE(view().foundCard);
    // The runner answers false to the start. The model then reports the failure and checks again
    // by itself, which makes the second availability check; a successful start makes none.
    runTask(model->startFound());
    EXPECT_EQ(snacks, QStringList{"Failed — select Halvora Connect as the mock location app"});
    EXPECT_EQ(availabilityChecks(), 2);
    // Each check asks both questions, so this count follows the availability count: one from
    // open() and one after the failed start.
    EXPECT_EQ(runner.callsOf("isMockRunning").size(), 2);
    EXPECT_TRUE(view().setupCard);
    EXPECT_FALSE(view().active);
    // A refused start must leave no place stored, or a later visit would show an override that
    // does not run.
    EXPECT_FALSE(app.services().routing().getActiveMock());
}

TEST_F(MockLocationScreenModelTest, TheCheckAgainButtonSpinsWhileACheckRuns)
{
    open();
    // Holding the answer stops the check in the middle, where the button's busy state can be seen.
    runner.hold("isMockLocationAvailable");
    auto checking = model->recheck();
    test::settle();
    EXPECT_TRUE(view().checking);
    runner.release("isMockLocationAvailable");
    // The answer has to be released before this, because the task cannot end while the runner
    // holds it.
    runTask(std::move(checking));
    EXPECT_FALSE(view().checking);
}

TEST_F(MockLocationScreenModelTest, WithARunningProviderStartAndStopSayWhatHappened)
{
    answerAsARunningProvider();
    open();
    EXPECT_FALSE(view().setupCard);
    server.on("GET", "/search", FakeHttpReply{.body = kMoscowAnswer});
    // The blanks around the text are typed on purpose. The title below has neither them nor the ",
    // Россия" that the server's display_name carries.
    search(" Москва ");
    runTask(model->startFound());
    ASSERT_TRUE(view().active);
    EXPECT_EQ(view().active->title, "Active: Москва");
    EXPECT_EQ(view().active->subtitle, "55.7558, 37.6173");
    EXPECT_EQ(app.services().routing().getActiveMock(), kMoscow);
    runTask(model->stop());
    EXPECT_FALSE(view().active);
    EXPECT_EQ(snacks, (QStringList{"Mock enabled: Москва", "Mock disabled"}));
    // Still the one check from open(): neither a successful start nor a stop asks the platform
    // about availability again.
    EXPECT_EQ(availabilityChecks(), 1);
}

TEST_F(MockLocationScreenModelTest, TheSearchKeyDuringASearchStartsNoSecondOne)
{
    open();
    // The delay of 300 ms keeps the first search under way while the second is asked for.
    server.on("GET", "/search", FakeHttpReply{.body = kMoscowAnswer, .delay = std::chrono::milliseconds(300)});
    model->setSearchText("Москва");
    auto first = model->search();
    // No event has been processed since the call, so the flag has to be set by search() before it
    // first waits. That is what lets the second call see a search in progress.
    EXPECT_TRUE(view().searching);
    auto second = model->search();
    // The second task ends at once while the first still waits for its answer, and it must not
    // clear the searching flag on its way out.
    runTask(std::move(second));
    EXPECT_TRUE(view().searching);
    runTask(std::move(first));
    EXPECT_FALSE(view().searching);
    EXPECT_EQ(server.requests().size(), 1);
    ASSERT_TRUE(view().foundCard);
    EXPECT_EQ(view().foundCard->title, "Москва");
}

TEST_F(MockLocationScreenModelTest, AFailedSearchRemovesThePlaceFoundBefore)
{
    open();
    // Two answers on one route are given out in order: the first search gets Moscow, the second an
    // empty list.
    server.on("GET", "/search", FakeHttpReply{.body = kMoscowAnswer});
    server.on("GET", "/search", FakeHttpReply{.body = "[]"});
    search("Москва");
    ASSERT_TRUE(view().found);
    search("Nowhere at all");
    // Keeping the old place would leave a start button for Moscow under a text that asks for
    // something else.
    EXPECT_FALSE(view().found);
    EXPECT_FALSE(view().foundCard);
    EXPECT_EQ(snacks, QStringList{"Couldn't find that place"});
}

TEST_F(MockLocationScreenModelTest, ABlankSearchDoesNothing)
{
    open();
    // Three blanks count as no text: no request goes out and no message appears, unlike a search
    // that finds nothing.
    search("   ");
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_FALSE(view().searching);
    EXPECT_TRUE(snacks.isEmpty());
}

TEST_F(MockLocationScreenModelTest, AFavouriteAddedTwiceIsKeptOnceAndCounted)
{
    open();
    server.on("GET", "/search", FakeHttpReply{.body = kMoscowAnswer});
    search("Москва");
    runTask(model->addFoundToFavorites());
    // The found card stays after the first add, so the same place can be added again; the list and
    // its count both have to stay at one.
    runTask(model->addFoundToFavorites());
    ASSERT_EQ(view().favorites.size(), 1);
    EXPECT_EQ(view().favoritesCount, "1");
    EXPECT_EQ(view().favorites.front(), (MockPlaceCard{.title = "Москва", .subtitle = "55.7558, 37.6173"}));
    runTask(model->removeFavorite(0));
    EXPECT_TRUE(view().favorites.isEmpty());
    EXPECT_EQ(view().favoritesCount, "0");
}

TEST_F(MockLocationScreenModelTest, OnlyTheFavouriteAtTheRunningSpotIsMarked)
{
    answerAsARunningProvider();
    AppContainer& container = app.container();
    // Added before the page opens, so the model has to pick up favourites that already exist. They
    // keep the order of adding: Paris is 0 and Moscow is 1.
    runTask(container.mockLocationServices().mockFavorites().add(kParis));
    runTask(container.mockLocationServices().mockFavorites().add(kMoscow));
    open();
    runTask(model->startFavorite(1));
    ASSERT_EQ(view().favorites.size(), 2);
    EXPECT_FALSE(view().favorites[0].marked);
    EXPECT_TRUE(view().favorites[1].marked);
    // A place a hair away (renamed by the platform) still marks it.
    runTask(container.mockLocationServices().activeMock().set(
        MockLocation{.name = "Moscow", .lat = 55.7558003, .lng = 37.6173}));
    // The latitudes 55.7558003 and 55.7558 differ by 0.0000003 degrees and the names differ too,
    // so the mark goes by position with a tolerance and not by equality of the places.
    EXPECT_TRUE(view().favorites[1].marked);
    runTask(model->startFavorite(0));
    EXPECT_TRUE(view().favorites[0].marked);
    EXPECT_FALSE(view().favorites[1].marked);
    // The first call comes from startFavorite(1), so it carries Moscow's name; setting the
    // notifier by hand started nothing.
    const MethodCall started = runner.callsOf("startMockLocation").first();
    EXPECT_EQ(started.arguments.toMap().value("name"), "Москва");
}

TEST_F(MockLocationScreenModelTest, ComingBackToTheForegroundChecksAgain)
{
    open();
    ASSERT_EQ(availabilityChecks(), 1);
    // The user picked the provider in the system's settings meanwhile.
    answerAsARunningProvider();
    // Leaving the foreground must not cause a check, only the return to it.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    test::settle();
    EXPECT_EQ(availabilityChecks(), 1);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    // The signal hands back no task to run, so the test waits on the view. Both conditions are
    // needed: checking is also false before the new check begins, while available turns true only
    // with its answer.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !view().checking && view().available; }, 30000));
    EXPECT_EQ(availabilityChecks(), 2);
    EXPECT_FALSE(view().setupCard);
}

TEST_F(MockLocationScreenModelTest, WhatEndsAfterThePageClosedChangesOnlyTheOverride)
{
    answerAsARunningProvider();
    runTask(app.container().mockLocationServices().mockFavorites().add(kMoscow));
    open();
    runner.hold("startMockLocation");
    auto starting = model->startFavorite(0);
    test::settle();
    // Makes sure the start has reached the platform before the page goes away, since the case is
    // about an answer that arrives late.
    ASSERT_EQ(runner.callsOf("startMockLocation").size(), 1);
    // The task outlives the model here. When it resumes it may still write to the override's
    // notifier, but it must not touch the model or raise a message.
    model.reset();
    runner.release("startMockLocation");
    runTask(std::move(starting));
    EXPECT_TRUE(snacks.isEmpty());
    // The platform did start: the running place is kept for the next visit.
    EXPECT_EQ(app.container().mockLocationServices().activeMock().state(), kMoscow);
}

TEST_F(MockLocationScreenModelTest, CoordinatesKeepTheirDigitsInEveryLanguage)
{
    runTask(app.container().mockLocationServices().mockFavorites().add(
        MockLocation{.name = "Sydney", .lat = -33.86882, .lng = 151.20929}));
    for (const char* language : {"en", "ru", "ar"}) {
        open(language);
        ASSERT_EQ(view().favorites.size(), 1) << language;
        // Four decimals, rounded: -33.86882 becomes -33.8688 and 151.20929 becomes 151.2093. The
        // point and the Latin digits stay in Russian and Arabic as well, where a localised number
        // could use a comma or other digits.
        EXPECT_EQ(view().favorites.front().subtitle, "-33.8688, 151.2093") << language;
    }
}

} // namespace
} // namespace orbvane
