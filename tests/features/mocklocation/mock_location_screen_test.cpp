// The location override page binds its model: what it shows in which
// order, and what its controls do. The logic itself is tested headless in
// mock_location_screen_model_test.cpp.
#include "features/mocklocation/mock_location_screen.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_search_field.h"
#include "features/widgets/list_tile.h"
#include "tests/features/mocklocation/mock_places.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/scoped_env.h"
#include "tests/support/screens/screen_stage.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using Json = nlohmann::ordered_json;

// Gives a place the shape that the seeded "active" and "favorites" entries have.
Json place(const char* name, double lat, double lng)
{
    return Json{{"name", name}, {"lat", lat}, {"lng", lng}};
}

// The order matters: the page names its rows by index, so Москва is mockFavorite0 and Paris is
// mockFavorite1.
const Json kFavorites = Json::array({place("Москва", 55.7558, 37.6173), place("Paris", 48.8566, 2.3522)});

// The container's place search asks a loopback server (set up before the
// stage makes the container).
struct LoopbackGeocoding {
    test::FakeHttpServer server;
    test::ScopedEnv env;
    LoopbackGeocoding()
    {
        env.set("ORBVANE_GEOCODING_BASE", server.url("/").toString().toUtf8());
        env.set("ORBVANE_GEOCODING_ALLOW_LOCAL_HTTP", "1");
    }
};

class MockLocationScreenTest : public ::testing::Test {
protected:
    // Has to stay above the stage. Members are built in the order of declaration, and the
    // container would otherwise be made before the two variables are set.
    LoopbackGeocoding geocoding;
    test::ScreenStage stage;

    void answerAsTheDesktopRunner()
    {
        // Seeds the answers, so it has to be called before the page is opened.
        stage.seed(test::ScreenStage::Seed()
                       .runner("isMockLocationAvailable", Json{{"value", false}})
                       .runner("isMockRunning", Json{{"value", false}})
                       .runner("startMockLocation", Json{{"value", false}}));
    }
    // The texts of the page, in reading order.
    QStringList texts() const
    {
        QStringList out;
        // An item without text of its own is listed by its name, so it still takes its place in
        // the order.
        for (const ScreenItem& item : stage.texts())
            out.append(item.text.isEmpty() ? item.name : item.text);
        return out;
    }
    template <typename W>
    W* find(const char* name) const
    {
        // Gives null when no widget has this name and type. The tests use the result directly only
        // where the widget has to exist.
        return stage.screen()->findChild<W*>(QString::fromLatin1(name));
    }
    bool shown(const char* name) const
    {
        // A widget that was not built and one that is hidden both count as not shown.
        auto* widget = find<QWidget>(name);
        return widget != nullptr && widget->isVisible();
    }
};

TEST_F(MockLocationScreenTest, OnThisDesktopTheSetupCardComesFirst)
{
    answerAsTheDesktopRunner();
    stage.open("/mock-location", {.width = 400, .height = 800});
    stage.settle();
    ASSERT_TRUE(qobject_cast<MockLocationScreen*>(stage.screen()));
    const QStringList said = texts();
    // Starts at -1 so that the first search begins at index 0.
    qsizetype at = -1;
    for (const char* expected : {"Mock GPS location", "One-time setup needed", "Find a place", "Favorite places",
                                 "Empty for now — find a place and tap ☆"}) {
        // Looks only behind the previous hit: after a hit at 3 the search goes on from 4, so a
        // text that stands too early is not found.
        const qsizetype next = said.indexOf(QString::fromUtf8(expected), at + 1);
        EXPECT_GT(next, at) << expected << " in " << said.join(" | ").toStdString();
        // A missing text gives -1 and fails the check above. Taking the larger value keeps the
        // last good position, so the texts after it are still checked for their order.
        at = std::max(at, next);
    }
    EXPECT_TRUE(shown("mockDevSetupCard"));
    EXPECT_FALSE(shown("mockActiveCard"));
    EXPECT_FALSE(shown("mockFoundCard"));
    // The setup card's button can be pressed again once the opening check has ended.
    EXPECT_TRUE(find<AppButton>("mockCheckAgain")->isEnabled());
    // The field has the keyboard on open.
    EXPECT_EQ(QApplication::focusWidget(), find<AppSearchField>("mockSearch")->lineEdit());
    stage.grab("mock-location-desktop-400");
}

TEST_F(MockLocationScreenTest, ARunningOverrideShowsItsCardAndMarksItsFavourite)
{
    stage.seed(test::ScreenStage::Seed()
                   .runner("isMockLocationAvailable", Json{{"value", true}})
                   .runner("isMockRunning", Json{{"value", true}})
                   .runner("startMockLocation", Json{{"value", true}}));
    // The stored place and the runner's "running" answer belong together here: the page opens with
    // an override that was started earlier.
    stage.seed(Json{{"mockLocation", Json{{"active", place("Москва", 55.7558, 37.6173)}, {"favorites", kFavorites}}}});
    stage.open("/mock-location", {.width = 1200, .height = 800, .dark = true});
    stage.settle();
    EXPECT_FALSE(shown("mockDevSetupCard"));
    EXPECT_TRUE(shown("mockActiveCard"));
    EXPECT_TRUE(stage.shows("Active: Москва"));
    // The count of the favourites, which drops to 1 after the removal below.
    EXPECT_TRUE(stage.shows("2"));
    stage.grab("mock-location-running-1200-dark");

    // A tap on a favourite starts it; its bin removes it.
    QTest::mouseClick(find<QWidget>("mockFavorite1")->findChild<ListTile*>(), Qt::LeftButton);
    stage.settle();
    // Exactly one call, so opening the page with a running override did not start it again; the
    // call comes from the tap.
    ASSERT_EQ(stage.runner().callsOf("startMockLocation").size(), 1);
    EXPECT_EQ(stage.runner().callsOf("startMockLocation").first().arguments.toMap().value("name"), "Paris");
    EXPECT_TRUE(QTest::qWaitFor([this] { return stage.shows("Active: Paris"); }, 30000));
    // Removing Москва moves Paris from index 1 to index 0. That is why the wait below looks for
    // mockFavorite1 to go, although the bin of row 0 was pressed.
    QTest::mouseClick(find<AppIconButton>("mockRemoveFavorite0"), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([this] { return find<QWidget>("mockFavorite1") == nullptr; }, 30000));
    EXPECT_TRUE(stage.shows("1"));
}

TEST_F(MockLocationScreenTest, TheSearchKeyFindsAPlaceWhoseStarKeepsIt)
{
    answerAsTheDesktopRunner();
    // The answer has to be in place before the Return key sends the request.
    geocoding.server.on("GET", "/search", test::FakeHttpReply{.body = test::kMoscowAnswer});
    stage.open("/mock-location", {.width = 400, .height = 800, .language = "ru"});
    stage.settle();
    QLineEdit* field = find<AppSearchField>("mockSearch")->lineEdit();
    field->insert(QStringLiteral("Москва"));
    QTest::keyClick(field, Qt::Key_Return);
    // The search goes over a real loopback connection, so the card appears some time after the key
    // press.
    ASSERT_TRUE(QTest::qWaitFor([this] { return shown("mockFoundCard"); }, 30000));
    EXPECT_EQ(geocoding.server.requests().size(), 1);
    EXPECT_TRUE(stage.shows("Москва"));
    QTest::mouseClick(find<AppIconButton>("mockAddFavorite"), Qt::LeftButton);
    // The first favourite gets index 0. Adding it also finishes later than the click, hence the
    // wait.
    EXPECT_TRUE(QTest::qWaitFor([this] { return find<QWidget>("mockFavorite0") != nullptr; }, 30000));
    stage.settle();
    stage.grab("mock-location-found-400-ru");
    // A start on this desktop fails and says so.
    QTest::mouseClick(find<AppButton>("mockStartFound"), Qt::LeftButton);
    // The runner answers false to the start, and the message comes in the page's language, which
    // is Russian here.
    EXPECT_TRUE(QTest::qWaitFor([this] { return stage.shows("Не удалось — выберите Halvora Connect мок-провайдером"); },
                                30000));
    EXPECT_TRUE(shown("mockDevSetupCard"));
}

} // namespace
} // namespace orbvane
