/*
 * Checks the stage that sets up an app container from a JSON fixture, and the reader that lists
 * what a page says. Seeding tests write sections through a Seed or raw JSON, then look at the
 * stores, notifiers and tasks the screens use, or at the error a bad section raises. Reading tests
 * build a page by hand and compare its items in order. The last tests script a runner before the
 * container exists and wait for the first VPN status, because the container's initial request must
 * already find the script.
 */
#include "channel/in_process_messenger.h"
#include "core/app/account_records.h"
#include "core/app/active_slot_id_notifier.h"
#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "core/fileserver/file_server_controller.h"
#include "core/routing/default_server_notifier.h"
#include "core/routing/managed_server_ids_notifier.h"
#include "core/routing/my_server_ids_notifier.h"
#include "core/routing/ru_server_ids_notifier.h"
#include "core/routing/server_groups_notifier.h"
#include "core/storage/preference_store.h"
#include "core/storage/routing_repository.h"
#include "core/util/json_qstring.h"
#include "core/util/manual_timer_source.h"
#include "core/util/wait_for_task.h"
#include "core/vpn/servers_notifier.h"
#include "core/vpn/vpn_platform_channel.h"
#include "core/vpn/vpn_status_notifier.h"
#include "features/container/app_container.h"
#include "features/screens/core_fixture_sections.h"
#include "features/screens/first_vpn_status.h"
#include "features/screens/screen_fixture.h"
#include "features/screens/screen_reader.h"
#include "features/widgets/list_tile.h"
#include "features/widgets/switch_tile.h"
#include "tests/support/core_services_fixture.h"
#include "tests/support/fake_runner.h"
#include "tests/support/qt_printers.h"
#include "tests/support/screens/screen_stage.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>

using namespace orbvane;
using namespace std::chrono_literals;
using orbvane::test::ScreenStage;
using Json = nlohmann::ordered_json;

namespace {

// The part after # is the server's name: this one is read back as "A" below.
const QString kLinkA =
    QStringLiteral("vless://b831381d-6324-4d53-ad4f-8cda48b30811@vl.example.com:443?encryption=none&security=tls#A");
const QString kLinkB = QStringLiteral("vless://u2@grpc.example.com:443?type=grpc&serviceName=svc&security=tls#B");

QString readFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives a visible marker, so a failed comparison tells a missing
    // file from an empty one.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
}

} // namespace

// --- every section seeds what the screens read ------------------------------

TEST(ScreenStage, EachSectionShowsInTheContainer)
{
    struct Case {
        const char* section;
        std::function<void(ScreenStage::Seed&)> seed;
        std::function<void(ScreenStage&)> check;
    };
    // Keep this list in the order of coreFixtureSections(): the section names are compared as
    // ordered lists after the loop.
    const QList<Case> cases = {
        {"prefs",
         [](auto& seed) {
             // One value of each kind used here, text, list and number, because the store has a
             // separate getter for each. Keys are given without the "pref." prefix, which the
             // section refuses.
             seed.pref("orbvane.app.theme_mode.v1", "dark").pref("x.list", Json::array({"a", "b"})).pref("x.n", 7);
         },
         [](ScreenStage& stage) {
             PreferenceStore& store = stage.services().preferences();
             EXPECT_EQ(store.getString("orbvane.app.theme_mode.v1"), QStringLiteral("dark"));
             EXPECT_EQ(store.getStringList("x.list"), (QStringList{"a", "b"}));
             EXPECT_EQ(store.getInt("x.n"), 7);
         }},
        {"runner",
         [](auto& seed) {
             seed.runner("getStatus", Json{{"value", "paused"}});
         },
         [](ScreenStage& stage) {
             // The scripted word passes through the real channel, so this also covers its decoding
             // into a VpnState.
             EXPECT_EQ(waitForTask(stage.container().graph().vpnChannel().getStatus()), VpnState::paused);
         }},
        {"slots", [](auto& seed) { seed.slot("c1", "one@example.com", "Work").slot("c2", "two@example.com"); },
         [](ScreenStage& stage) {
             const auto slotList = stage.services().routing().listAccountSlots();
             ASSERT_EQ(slotList.size(), 2);
             EXPECT_EQ(slotList.at(0).label, QStringLiteral("Work"));
             EXPECT_EQ(slotList.at(1).email, QStringLiteral("two@example.com"));
             // The seed does not say which slot is active; the first one added, c1, is.
             EXPECT_EQ(stage.container().accounts().activeSlotId().state(), QStringLiteral("c1"));
         }},
        {"servers", [](auto& seed) { seed.server(kLinkA).server(kLinkB, QStringLiteral("b")); },
         [](ScreenStage& stage) {
             const ServerList& servers = stage.services().serverList().state();
             ASSERT_EQ(servers.size(), 2);
             // The first server was seeded without an id, so its name from the link is checked;
             // the second was given the id "b", which must be kept.
             EXPECT_EQ(serverName(servers.at(0)), QStringLiteral("A"));
             EXPECT_EQ(serverId(servers.at(1)), QStringLiteral("b"));
         }},
        {"default", [](auto& seed) { seed.server(kLinkB, QStringLiteral("b")).defaultServer(QStringLiteral("b")); },
         [](ScreenStage& stage) {
             // The notifier and the repository are both checked: screens watch the first, while
             // the second holds the stored choice.
             EXPECT_EQ(stage.container().graph().defaultServerId().state(), QStringLiteral("b"));
             EXPECT_EQ(stage.services().routing().getDefaultServerId(), QStringLiteral("b"));
         }},
        {"folder", [](auto& seed) { seed.file("docs/a.txt", QStringLiteral("hello")).file("empty", std::nullopt); },
         [](ScreenStage& stage) {
             const QString root = stage.services().activeFileServer().config.rootPath;
             // Has to stop the check here: with an empty root the paths below would start at the
             // top of the file system.
             ASSERT_FALSE(root.isEmpty());
             EXPECT_EQ(readFile(root + "/docs/a.txt"), QStringLiteral("hello"));
             // An entry seeded with no content becomes a folder, not an empty file.
             EXPECT_TRUE(QFileInfo(root + "/empty").isDir());
         }},
        {"fileServer",
         [](auto& seed) {
             // Top-level fields and the nested config are both partial: config names readOnly
             // alone, and the rest of it must survive.
             seed.fileServer("running", true)
                 .fileServer("boundPort", 8123)
                 .fileServer("deviceName", "Desk")
                 .fileServer("config", Json{{"readOnly", true}});
         },
         [](ScreenStage& stage) {
             const FileServerState& state = stage.services().activeFileServer();
             EXPECT_TRUE(state.running);
             EXPECT_EQ(state.boundPort, 8123);
             EXPECT_EQ(state.deviceName, QStringLiteral("Desk"));
             EXPECT_TRUE(state.config.readOnly);
             // What the fixture does not name stays as the controller had it.
             EXPECT_FALSE(state.config.password.isEmpty());
         }},
        {"account",
         [](auto& seed) {
             seed.slot("c1", "one@example.com").account(Json{{"email", "one@example.com"}, {"devices", Json::array()}});
         },
         [](ScreenStage& stage) {
             // The account arrives through a future, so the check waits for it instead of reading
             // a state that may not be filled yet.
             const auto account = waitForTask(stage.container().accounts().activeAccount().future());
             ASSERT_TRUE(account);
             EXPECT_EQ(account->email, QStringLiteral("one@example.com"));
         }},
        {"deviceStatus",
         [](auto& seed) {
             seed.deviceStatus(Json{{"device_id", 77}, {"client_id", "c1"}, {"ip", "192.0.2.1"}, {"public_key", "k"}});
         },
         [](ScreenStage& stage) {
             const auto device = waitForTask(stage.container().accounts().deviceStatus().future());
             ASSERT_TRUE(device);
             EXPECT_EQ(device->deviceId, 77);
         }},
        {"password", [](auto& seed) { seed.slot("c1", "one@example.com").password(QStringLiteral("pw 1")); },
         [](ScreenStage& stage) {
             EXPECT_EQ(waitForTask(stage.services().routing().getAccountPassword()), QStringLiteral("pw 1"));
         }},
        {"vpnStatus", [](auto& seed) { seed.vpnStatus("connected"); },
         [](ScreenStage& stage) { EXPECT_EQ(stage.container().graph().vpnStatus().state(), VpnState::connected); }},
        {"serverMarks",
         [](auto& seed) {
             // The braces matter to nlohmann::json: {"a"} becomes an array of one text, while
             // {{"a", " "}} becomes an object, because its element is a pair that starts with
             // text. The group is a single space to show that it is kept untrimmed.
             seed.serverMarks(Json{{"managed", {"a"}}, {"russian", {"b"}}, {"groups", {{"a", " "}}}, {"mine", {"c"}}});
         },
         [](ScreenStage& stage) {
             AppContainer& container = stage.container();
             EXPECT_TRUE(container.graph().managedServerIds().state().contains(QStringLiteral("a")));
             EXPECT_TRUE(container.graph().ruServerIds().state().contains(QStringLiteral("b")));
             EXPECT_EQ(container.graph().serverGroups().state().value(QStringLiteral("a")), QStringLiteral(" "));
             EXPECT_EQ(container.core().myServerIds().state(), QStringList{QStringLiteral("c")});
         }},
    };
    QStringList covered;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        covered.append(QString::fromLatin1(c.section));
        // A new stage for each case, so that nothing seeded by an earlier section can satisfy a
        // later check.
        ScreenStage stage;
        ScreenStage::Seed seed;
        c.seed(seed);
        stage.seed(seed);
        c.check(stage);
    }
    // Sections a screen registers beside itself are tested with that screen.
    QStringList core;
    for (const FixtureSection& section : coreFixtureSections())
        core.append(section.name);
    // Equality works both ways: a core section without a case fails, and so does a case for a
    // section that is not core or stands out of order.
    EXPECT_EQ(covered, core) << "a core section without a case here";
    // Only containment is asked for, as sectionNames() may also hold sections registered by
    // screens.
    for (const QString& name : core)
        EXPECT_TRUE(ScreenFixture::sectionNames().contains(name)) << name.toStdString();
}

TEST(ScreenStage, AnUnknownSectionFailsNamingItBeforeAnythingIsSeeded)
{
    ScreenStage stage;
    try {
        // The valid section comes first and ordered_json keeps it there, so seeding section by
        // section would already have added server A before meeting "nope".
        stage.seed(Json::parse(R"({"servers": ["vless://u@h.example.com:443#A"], "nope": 1})"));
        FAIL() << "no failure";
    } catch (const FixtureError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("unknown fixture section \"nope\""))) << error.what();
    }
    // Still empty, which shows that the names are checked before the first section is applied.
    EXPECT_TRUE(stage.services().serverList().state().empty());
    // Valid JSON that is not an object and text that is not JSON at all must both end in a
    // FixtureError, not in the JSON library's own exception.
    EXPECT_THROW(ScreenFixture::parse("[1]"), FixtureError);
    EXPECT_THROW(ScreenFixture::parse("{"), FixtureError);
}

TEST(ScreenStage, AMalformedSectionNamesTheSectionAndTheReason)
{
    struct Case {
        const char* fixture;
        const char* section;
        // A part of the message after the section prefix. An empty text leaves the wording open,
        // and then only the length check below applies.
        const char* reason;
    };
    const QList<Case> cases = {
        {R"({"prefs": {"a": {"b": 1}}})", "prefs", "\"a\" is not"},
        {R"({"prefs": {"pref.a": 1}})", "prefs", "without \"pref.\""},
        {R"({"servers": ["not a link"]})", "servers", ""},
        {R"({"servers": [{"link": "vless://u@h.example.com:443#A"}]})", "servers", "\"id\" is not text"},
        {R"({"default": 3})", "default", "not text"},
        {R"({"slots": []})", "slots", "not a list of slots"},
        {R"({"slots": [{"email": "a@b"}]})", "slots", "\"clientId\" is not text"},
        {R"({"account": {"email": 5, "devices": []}})", "account", "email"},
        {R"({"vpnStatus": "sideways"})", "vpnStatus", "\"sideways\" is not one of"},
        {R"({"fileServer": {"nope": 1}})", "fileServer", "no field \"nope\""},
        {R"({"fileServer": {"running": "yes"}})", "fileServer", "\"running\" is not true or false"},
        {R"({"fileServer": {"config": {"password": "x"}}})", "fileServer", "no field \"password\""},
        {R"({"folder": {"../out.txt": "x"}})", "folder", "not a path inside the folder"},
        {R"({"folder": {"a.txt": 1}})", "folder", "\"a.txt\" is not text"},
        {R"({"runner": {"getStatus": {"bogus": 1}}})", "runner", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        ScreenStage stage;
        try {
            stage.seed(Json::parse(c.fixture));
            // ADD_FAILURE, unlike FAIL, does not return from the test, so the remaining fixtures
            // still run.
            ADD_FAILURE() << "no failure";
        } catch (const FixtureError& error) {
            const QString message = error.message();
            EXPECT_TRUE(message.startsWith(QStringLiteral("fixture section \"%1\": ").arg(c.section))) << error.what();
            EXPECT_TRUE(message.contains(QString::fromUtf8(c.reason))) << error.what();
            // Every message contains an empty reason, so this asks for at least one character
            // after the prefix: a bare section name is no explanation.
            EXPECT_GT(message.size(), QStringLiteral("fixture section \"%1\": ").arg(c.section).size());
        }
    }
}

// --- what a page says ---------------------------------------------------------

TEST(ScreenStage, ReadsThePlaceholdersTitleAsAHeadingAndGrabsIt)
{
    ScreenStage stage;
    // The size is given so that the grabbed image can be compared with it at the end.
    stage.open("/settings", {.width = 400, .height = 700});
    const auto items = stage.texts();
    ASSERT_FALSE(items.isEmpty());
    EXPECT_EQ(items.first().role, QStringLiteral("heading"));
    EXPECT_EQ(items.first().text, QStringLiteral("Settings"));
    EXPECT_TRUE(stage.shows(QStringLiteral("Settings")));
    const QImage image(stage.grab("screen-stage-settings-400"));
    EXPECT_EQ(image.size(), QSize(400, 700));
}

namespace {

// Three labels in a row (of slightly different heights), a scroll area taller than its viewport holding a
// tile, a switch tile and a hidden label, and a button below it.
struct ReadingPage {
    // Built so that simple reading orders go wrong: uneven labels on one line, content far below
    // the viewport, a hidden widget and a disabled button. The widgets belong to window through
    // its layout, and settling at the end gives them their places before a test reads them.
    ReadingPage()
    {
        auto* column = new QVBoxLayout(&window);
        // Placed by hand, so a right-to-left layout leaves them where they are.
        auto* row = new QWidget;
        row->setFixedHeight(30);
        int x = 0;
        for (const char* text : {"one", "two", "three"}) {
            auto* label = new QLabel(QString::fromLatin1(text), row);
            // With x at 0, 130 and 260 the heights are 20, 22 and 24. The tops match but the
            // centres differ by a pixel each, and the reader must still take the labels as one
            // line.
            label->setGeometry(x, 4, 100, 20 + x / 65);
            x += 130;
        }
        column->addWidget(row);
        auto* scroll = new QScrollArea;
        auto* content = new QWidget;
        auto* list = new QVBoxLayout(content);
        list->addWidget(new ListTile(QStringLiteral("Tile"), QStringLiteral("Below")));
        auto* switchTile = new SwitchTile(QStringLiteral("Switch"));
        switchTile->setChecked(true);
        list->addWidget(switchTile);
        auto* hidden = new QLabel(QStringLiteral("hidden"));
        // Hidden explicitly, because showing the window would otherwise show this child with it.
        hidden->hide();
        list->addWidget(hidden);
        // Pushes the last label far outside the 400-pixel window, so it is found only if the
        // reader takes the scroll area's whole content.
        list->addSpacing(2000);
        list->addWidget(new QLabel(QStringLiteral("far down")));
        scroll->setWidget(content);
        scroll->setWidgetResizable(true);
        column->addWidget(scroll, 1);
        auto* button = new QPushButton(QStringLiteral("Go"));
        // Disabled to show that such a button is still read, with its enabled flag false.
        button->setEnabled(false);
        column->addWidget(button);
        window.resize(400, 400);
        window.show();
        test::settle();
    }
    QStringList texts() const
    {
        QStringList out;
        // The reader takes a non-const widget, while this method is const; reading is not meant to
        // change the page.
        for (const ScreenItem& item : ScreenReader::read(const_cast<QWidget*>(&window)))
            out.append(item.text);
        return out;
    }
    QWidget window;
};

} // namespace

TEST(ScreenStage, ReadsInReadingOrderFromTheStartEdgeWithScrollAreasWhole)
{
    ReadingPage page;
    // "Below" is missing here because a subtitle belongs to its tile's item, and "hidden" because
    // that label is not shown.
    EXPECT_EQ(page.texts(), (QStringList{"one", "two", "three", "Tile", "Switch", "far down", "Go"}));
    // The labels keep their places, so only the starting edge changes: the one at x 260 is now
    // read first, giving three, two, one. The items below stand one under another and keep their
    // order.
    page.window.setLayoutDirection(Qt::RightToLeft);
    test::settle();
    EXPECT_EQ(page.texts(), (QStringList{"three", "two", "one", "Tile", "Switch", "far down", "Go"}));

    const auto items = ScreenReader::read(&page.window);
    // Positions follow the list above: 3 is the tile, 4 the switch tile and 6 the button. Turning
    // the layout round has moved only the first three.
    const Json tile = items.at(3).toJson();
    // Comparing the dumped text also fixes the order of the keys, which ordered_json keeps as they
    // were added.
    EXPECT_EQ(tile.dump(), R"({"role":"list item","name":"Tile","text":"Tile","enabled":true,"subtitle":"Below"})");
    const Json switchTile = items.at(4).toJson();
    // A switch tile adds "checked", which the plain tile leaves out, and a missing subtitle is
    // written as null instead of being dropped.
    EXPECT_EQ(switchTile.dump(),
              R"({"role":"list item","name":"Switch","text":"Switch","enabled":true,"checked":true,"subtitle":null})");
    EXPECT_EQ(items.at(6).role, QStringLiteral("button"));
    EXPECT_FALSE(items.at(6).enabled);
    EXPECT_EQ(items.at(0).role, QStringLiteral("text"));
}

TEST(ScreenStage, NamesRolesInLowerCaseWords)
{
    EXPECT_EQ(ScreenReader::roleName(QAccessible::Heading), QStringLiteral("heading"));
    EXPECT_EQ(ScreenReader::roleName(QAccessible::PushButton), QStringLiteral("button"));
    // Role names made of several words are split with a space; PushButton and StaticText shorten
    // to "button" and "text".
    EXPECT_EQ(ScreenReader::roleName(QAccessible::CheckBox), QStringLiteral("check box"));
    EXPECT_EQ(ScreenReader::roleName(QAccessible::PageTab), QStringLiteral("page tab"));
    EXPECT_EQ(ScreenReader::roleName(QAccessible::StaticText), QStringLiteral("text"));
}

// --- the runner's first status --------------------------------------------------

namespace {

// A container whose runner is scripted before it is made, as the devtool's
// --fake-runner does.
struct ScriptedRun {
    // HELD: a method whose calls wait for runner.release().
    explicit ScriptedRun(const Json& script, const QString& held = {})
    {
        // The script, and the hold if there is one, must be in place before the container is made,
        // because its first getStatus call comes from there.
        runner.load(script);
        if (!held.isEmpty())
            runner.hold(held);
        container = std::make_unique<AppContainer>(core.services(), messenger.appEnd(), reporter, timers);
        container->setRunsForegroundSession(false);
    }
    ~ScriptedRun()
    {
        // The container uses the services, messenger, reporter and timers below, so it goes first,
        // and settle() then runs what it left queued while they still exist.
        container.reset();
        test::settle();
    }
    // Both billing addresses point at this machine's loopback, so the tests do not depend on an
    // outside service.
    test::CoreServicesFixture core{
        0, BillingApiOptions{QStringLiteral("http://127.0.0.1:1"), QStringLiteral("http://127.0.0.1:1")}};
    // Shares the core fixture's clock, as the reporter does, so that they agree on the time.
    ManualTimerSource timers{core.clock()};
    ErrorReporter reporter{core.clock(), timers};
    // Joins the two sides inside the process: the container talks through the app end and the
    // runner answers at the platform end.
    InProcessMessenger messenger;
    test::FakeRunner runner{messenger.platformEnd()};
    std::unique_ptr<AppContainer> container;
};

} // namespace

TEST(ScreenStageRunner, WaitsForTheFirstStatusTheScriptGives)
{
    ScriptedRun run(Json{{"getStatus", Json{{"value", "connected"}, {"delayMs", 200}}}});
    // The answer takes 200 ms, so right after construction there is no status at all, which is
    // different from a disconnected one.
    EXPECT_FALSE(run.container->graph().vpnStatus().state());
    EXPECT_EQ(waitForTask(firstVpnStatus(run.container->graph().vpnStatus(), 30s)), VpnState::connected);
    // Known already: answered at once.
    EXPECT_EQ(waitForTask(firstVpnStatus(run.container->graph().vpnStatus(), 0ms)), VpnState::connected);
}

TEST(ScreenStageRunner, GivesNoneUntilTheRunnerAnswers)
{
    ScriptedRun run(Json{{"getStatus", Json{{"value", "paused"}}}}, QStringLiteral("getStatus"));
    // The call is held, so the wait runs into its 300 ms limit and gives nothing instead of a
    // made-up status.
    EXPECT_EQ(waitForTask(firstVpnStatus(run.container->graph().vpnStatus(), 300ms)), std::nullopt);
    run.runner.release(QStringLiteral("getStatus"));
    // Giving up earlier did not cancel the container's own request: once released, its answer
    // reaches the notifier, and a new wait gets it.
    EXPECT_EQ(waitForTask(firstVpnStatus(run.container->graph().vpnStatus(), 30s)), VpnState::paused);
}
