#pragma once

#include "channel/method_channel.h"
#include "features/screens/screen_reader.h"
#include "tests/support/fake_fixture_runner.h"
#include "tests/support/fake_runner.h"
#include "tests/support/screens/app_container_fixture.h"
#include "tests/support/temp_dir.h"
#include "theme/animations_off.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

namespace orbvane {
class AppContainer;
class RootView;
class Screen;
} // namespace orbvane

namespace orbvane::test {

// A screen on a stage, for the screens' tests: the container of an
// AppContainerFixture with a fake runner on the runner's channels, data
// seeded through the same fixture sections as the devtool's --fixture, and
// a route's page in a root view at a size, theme and language. grab()
// writes what it shows to build/screenshots/screens/<name>.png.
//
//   ScreenStage stage;
//   stage.seed(ScreenStage::Seed().server(link, "a").defaultServer("a"));
//   stage.open("/servers");
//   EXPECT_TRUE(stage.shows("…"));
//
// The container exists from the start, so a "prefs" section reaches what
// reads the store afresh (the screens opened afterwards), not the
// container's notifiers made before it; the other sections reach both.
class ScreenStage {
public:
    // A fixture built with typed calls; each one is a section of the
    // fixture format (see ScreenFixture).
    class Seed {
    public:
        // A preference, by its key without the "pref." prefix.
        Seed& pref(const QString& key, nlohmann::ordered_json value);
        // A server from its share link; ID fixes its id.
        Seed& server(const QString& link, const std::optional<QString>& id = std::nullopt);
        Seed& defaultServer(const std::optional<QString>& id);
        // An account slot; the first one added is the active one.
        Seed& slot(const QString& clientId, const QString& email, const std::optional<QString>& label = std::nullopt);
        // The active slot's account record as the account server sends it
        // (null: the server does not know the account).
        Seed& account(nlohmann::ordered_json record);
        // This device's record as the account server sends it (null: none).
        Seed& deviceStatus(nlohmann::ordered_json record);
        // The active slot's stored account password (none: removed).
        Seed& password(const std::optional<QString>& password);
        // The runner's status word: "connected", "disconnected", ...
        Seed& vpnStatus(const QString& word);
        // Fields of the active slot's file server state ("running",
        // "boundPort", "config": {...}, ...).
        Seed& fileServer(const QString& field, nlohmann::ordered_json value);
        // A file (TEXT) or a folder (none) in the active slot's root, a
        // folder of the stage's own.
        Seed& file(const QString& relativePath, const std::optional<QString>& text);
        // What marks the stored servers: {"managed": [id], "russian": [id],
        // "groups": {id: name}, "mine": [id]}.
        Seed& serverMarks(nlohmann::ordered_json marks);
        // The runner's answer to METHOD, as in the fake runner's script.
        Seed& runner(const QString& method, nlohmann::ordered_json answer);

        const nlohmann::ordered_json& json() const { return _json; }

    private:
        nlohmann::ordered_json _json = nlohmann::ordered_json::object();
    };

    // How a page is shown.
    struct Look {
        int width = 1200;
        int height = 800;
        bool dark = false;
        // None: the system's language.
        std::optional<QString> language;
    };

    ScreenStage();
    ~ScreenStage();
    ScreenStage(const ScreenStage&) = delete;
    ScreenStage& operator=(const ScreenStage&) = delete;

    // Seeds a fixture: the services' sections now, the container's once it
    // exists. Throws FixtureError (an unknown or malformed section).
    void seed(const Seed& seed);
    void seed(const nlohmann::ordered_json& fixture);

    CoreServices& services() { return _app.services(); }
    AppContainer& container() { return _app.container(); }
    RecordingPlatform& platform() { return _app.platform(); }
    FakeRunner& runner() { return _runner; }
    ManualClock& clock() { return _app.clock(); }

    // Shows ROUTE's page in a root view (the data notice acknowledged).
    RootView& open(const QString& route, const Look& look);
    RootView& open(const QString& route) { return open(route, Look{}); }
    RootView& view() { return *_view; }
    // The route's screen (the shell's destination page).
    Screen* screen() const;
    // What the window says, in reading order.
    QList<ScreenItem> texts() const;
    // Whether an item's text or name is TEXT.
    bool shows(const QString& text) const;
    // Runs what is queued (replies, repaints) and the manual timers that
    // are due.
    void settle();
    // Writes the window to build/screenshots/screens/NAME.png; returns the
    // path.
    QString grab(const QString& name);

private:
    AnimationsOff _animationsOff;
    AppContainerFixture _app{
        0, BillingApiOptions{QStringLiteral("http://127.0.0.1:1"), QStringLiteral("http://127.0.0.1:1")}};
    TempDir _scratch;
    MethodChannel _window;
    FakeRunner _runner;
    FakeFixtureRunner _fixtureRunner;
    std::unique_ptr<RootView> _view;
};

} // namespace orbvane::test
