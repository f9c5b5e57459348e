// The my-server page's models over the app's container, with stand-ins for
// this computer's servers: the groups, the server cards, the dialogs'
// entries, the connect row and the own servers' tiles, adding devices.
#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/models/server.h"
#include "core/routing/default_server_notifier.h"
#include "core/routing/home_lan_probes_notifier.h"
#include "core/routing/home_lan_subnets_notifier.h"
#include "core/routing/home_route_server_id_notifier.h"
#include "core/routing/internet_route_server_ids_notifier.h"
#include "core/routing/my_server_ids_notifier.h"
#include "core/storage/preference_keys.h"
#include "core/storage/preference_store.h"
#include "core/storage/routing_repository.h"
#include "core/storage/self_server_repository.h"
#include "core/vpn/server_config_parser.h"
#include "core/vpn/servers_notifier.h"
#include "core/vpn/vpn_state.h"
#include "core/vpn/vpn_status_notifier.h"
#include "features/container/app_container.h"
#include "features/myserver/fixture_vless_server_port.h"
#include "features/myserver/fixture_wg_server_port.h"
#include "features/myserver/my_server_fixture_sections.h"
#include "features/myserver/my_server_page_model.h"
#include "features/myserver/my_server_preference_keys.h"
#include "features/myserver/my_server_screen.h"
#include "features/myserver/my_server_wg_section.h"
#include "features/myserver/my_server_wg_section_model.h"
#include "features/widgets/qr_code.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/doubles/recording_my_server_questions.h"
#include "tests/support/fake_runner.h"
#include "tests/support/run_task.h"
#include "tests/support/screens/app_container_fixture.h"
#include "tests/support/screens/recording_platform.h"
#include "tests/support/temp_dir.h"

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

// The id of the connect row's automatic entry. The row lists it first, and the default server
// takes this value when an own server is given up.
const QString kAuto = QStringLiteral("__auto_foreign__");

// Fills the id, both keys and the short id, which is enough for the link card to show its details.
// The port keeps its default, which the tests below expect to be 443.
SelfServerParams completeParams()
{
    SelfServerParams params;
    params.uuid = QStringLiteral("b831381d-6324-4d53-ad4f-8cda48b30811");
    params.privateKey = QStringLiteral("private");
    params.publicKey = QStringLiteral("Zm9vYmFyYmF6cXV4cXV1eHF1dXhxdXV4cXV1eHF1dXg");
    params.shortId = QStringLiteral("6ba85179e30d4fc2");
    return params;
}

class MyServerModelTest : public ::testing::Test {
protected:
    test::AppContainerFixture app;
    test::FakeRunner runner{app.messenger.platformEnd()};
    AppContainer& container = app.container();
    AppLocalizations en = lookupAppLocalizations(LocaleTag::parse(u"en"));
    // Both kinds of model get this same object, so what they ask and report ends up in one place.
    std::shared_ptr<test::RecordingMyServerQuestions> dialogs = std::make_shared<test::RecordingMyServerQuestions>();
    FixtureVlessServerPort& vless = vlessStandIn(container);
    FixtureWgServerPort& wg = wgStandIn(container);

    MyServerModelTest()
    {
        // Both methods are answered with empty values. The tests that disconnect count the
        // recorded stopVpn calls.
        runner.script("appLog", test::FakeRunnerAnswer::reply({}));
        runner.script("stopVpn", test::FakeRunnerAnswer::reply(QVariant()));
    }

    std::unique_ptr<MyServerPageModel> page(int width = 800)
    {
        auto model = std::make_unique<MyServerPageModel>(myServerPageModelDeps(container), en, dialogs);
        // The width decides the layout flags, so it is set before the model is handed out. The
        // default of 800 lies above the 560 limit.
        model->setAvailableWidth(width);
        return model;
    }
    std::unique_ptr<MyServerWgSectionModel> wgSection()
    {
        return std::make_unique<MyServerWgSectionModel>(myServerWgSectionModelDeps(container), en, dialogs);
    }

    void addServer(const QString& id, const QString& name, const QString& host)
    {
        const QString link = QStringLiteral("vless://u-%1@%2:443?security=tls#%3").arg(id, host, name);
        test::runTask(container.core().serverList().add(copyServerWith(parseServerConfig(link), id, std::nullopt)));
    }
    void markOwn(const QStringList& ids)
    {
        test::runTask(container.core().preferences().setValue(prefkeys::kSelfServerMyServerIds, ids));
        // The ids were written to the preferences behind the notifier's back, so it has to read
        // them again. Models that already exist follow this reload too.
        container.core().myServerIds().reload();
    }
    void setHomeRoute(const QString& id)
    {
        // Writes through a repository of its own, so the container's notifier learns of the change
        // only through the reload below.
        SelfServerRepository repository(container.core().preferences(), container.core().keychain());
        test::runTask(repository.setHomeRouteServerId(id));
        container.core().homeRouteServerId().reload();
    }
    void reportStatus(const QString& word)
    {
        runner.pushStatus(word);
        // The status arrives through the event loop, so the helper waits until the notifier holds
        // it. A failed assertion here leaves only this helper; the calling test goes on with the
        // failure recorded.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return container.graph().vpnStatus().state() == vpnStateFromWord(word); }, 10000));
    }
    // Two own servers (S, H) and a foreign one (F).
    void threeServers()
    {
        // The foreign server comes first on purpose: a choice of the first server in the list
        // would give "f" where the first own server, "s", is expected. The own servers' tiles come
        // out as "s" at 0 and "h" at 1.
        addServer("f", "Frankfurt", "f.example");
        addServer("s", "Summer house", "s.example");
        addServer("h", "Home", "h.example");
        markOwn({"s", "h"});
    }
    void vlessState(SelfServerParams params, std::optional<QString> host,
                    SelfServerRunState run = SelfServerRunState::running)
    {
        // Starts from a fresh state each time, so whatever is not passed in, such as the UPnP
        // result or the busy flag, returns to its default.
        SelfServerState state;
        state.params = std::move(params);
        state.externalHost = std::move(host);
        state.run = run;
        vless.setState(state);
    }
};

// --- groups -------------------------------------------------------------------------

TEST_F(MyServerModelTest, GroupFlagsComeFromTheStoreAndAreWrittenOnEveryToggle)
{
    // An empty flag means that the key is absent from the store. Without a stored value the client
    // group is open and the VLESS group closed. The WireGuard group is open if its flag is set or
    // its server runs: the last row has a stored false and a running server, and the group is
    // open.
    const struct {
        std::optional<bool> client, vless, wg;
        bool wgRunning;
        bool openClient, openVless, openWg;
    } cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, false, true, false, false},
        {false, true, true, false, false, true, true},
        {true, false, false, false, true, false, false},
        {std::nullopt, std::nullopt, false, true, true, false, true},
    };
    PreferenceStore& store = container.core().preferences();
    for (const auto& c : cases) {
        for (const auto& [key, value] :
             {std::pair{prefkeys::kMyServerOpenClient, c.client}, std::pair{prefkeys::kMyServerOpenVless, c.vless},
              std::pair{prefkeys::kMyServerOpenWg, c.wg}}) {
            // An absent value has to be removed, not skipped, or the row before would show
            // through: the third row stores true for the client group, and the fourth needs that
            // key gone.
            if (value)
                test::runTask(store.setValue(key, *value));
            else
                test::runTask(store.remove(key.bareName()));
        }
        SelfServerWgState wgState;
        wgState.run = c.wgRunning ? SelfServerRunState::running : SelfServerRunState::stopped;
        wg.setState(wgState);
        // New models for each row, because the case is about what a newly opened page makes of the
        // store.
        auto model = page();
        auto section = wgSection();
        EXPECT_EQ(model->state().openClient, c.openClient);
        EXPECT_EQ(model->state().openVless, c.openVless);
        EXPECT_EQ(section->state().open, c.openWg);
    }
    auto model = page();
    model->setVlessOpen(true);
    model->setClientOpen(false);
    // This section is gone at the end of the statement, yet its write still has to reach the
    // store. The loop left a stored false here, so the value really changes.
    wgSection()->setOpen(true);
    // The setters return nothing to wait for, so the writes get time to finish before the store is
    // read.
    test::settle();
    EXPECT_TRUE(store.value(prefkeys::kMyServerOpenVless));
    EXPECT_FALSE(store.value(prefkeys::kMyServerOpenClient));
    EXPECT_TRUE(store.value(prefkeys::kMyServerOpenWg));
    // A second model proves that the toggles outlive the page that made them.
    auto reopened = page();
    EXPECT_TRUE(reopened->state().openVless);
    EXPECT_FALSE(reopened->state().openClient);
}

// --- the VLESS cards ----------------------------------------------------------------

TEST_F(MyServerModelTest, StoppingServerReadsStartingAndCannotBePressed)
{
    SelfServerState state;
    state.run = SelfServerRunState::stopping;
    state.busy = true;
    vless.setState(state);
    auto model = page();
    // A stopping server has no wording of its own and shares the one for starting.
    EXPECT_EQ(model->state().power.status.key, "myServerStateStarting");
    EXPECT_EQ(model->state().power.colour, StatusRole::tertiary);
    EXPECT_FALSE(model->state().power.enabled);
    // While the server is busy, the check of the access from outside is blocked along with the
    // power button.
    EXPECT_FALSE(model->state().access.recheckEnabled);
}

TEST_F(MyServerModelTest, AccessLineInItsOrder)
{
    auto model = page();
    SelfServerState state;
    EXPECT_EQ(model->state().access.host, "—");
    EXPECT_EQ(model->state().access.line.key, "myServerUpnpFail");
    state.externalHost = QStringLiteral("203.0.113.7");
    state.upnp.ok = true;
    // The model already exists, so this also shows that the page follows a change of the server's
    // state.
    vless.setState(state);
    EXPECT_EQ(model->state().access.host, "203.0.113.7");
    EXPECT_EQ(model->state().access.line.key, "myServerUpnpOk");
    state.upnp.externalIp = QStringLiteral("100.64.3.4");
    vless.setState(state);
    EXPECT_EQ(model->state().access.line.key, "myServerCgnat");
    EXPECT_EQ(model->state().access.colour, StatusRole::error);
}

TEST_F(MyServerModelTest, LinkCardWithAndWithoutHost)
{
    auto model = page();
    vlessState(completeParams(), std::nullopt);
    // A copy, so the checks on it do not depend on the states set later.
    const MyServerLinkView before = model->state().link;
    EXPECT_FALSE(before.link);
    ASSERT_TRUE(before.empty);
    EXPECT_EQ(before.empty->key, "myServerLinkEmpty");
    EXPECT_FALSE(before.buttonsEnabled);
    // Without a host there is no link, but the details stay: the address row shows a dash and
    // cannot be copied.
    ASSERT_TRUE(before.details);
    EXPECT_EQ(before.details->at(0).label.key, "myServerFieldAddress");
    EXPECT_EQ(before.details->at(0).value, "—");
    EXPECT_FALSE(before.details->at(0).copyEnabled);

    vlessState(completeParams(), QStringLiteral("vpn.example"));
    const MyServerLinkView after = model->state().link;
    ASSERT_TRUE(after.link);
    EXPECT_TRUE(after.link->startsWith("vless://b831381d-6324-4d53-ad4f-8cda48b30811@vpn.example:443?"));
    EXPECT_TRUE(after.buttonsEnabled);
    QStringList labels;
    for (const MyServerParamRow& row : *after.details) {
        labels.append(row.label.key);
        EXPECT_TRUE(row.copyEnabled);
    }
    // The order of the rows is part of what is checked, not only their presence.
    EXPECT_EQ(labels, (QStringList{"myServerFieldAddress", "myServerPort", "myServerFieldUuid", "myServerFieldPbk",
                                   "myServerFieldSid", "myServerDecoy"}));

    // A server without a short id gets no row for it, rather than a row with an empty value.
    SelfServerParams noShortId = completeParams();
    noShortId.shortId.clear();
    vlessState(noShortId, QStringLiteral("vpn.example"));
    for (const MyServerParamRow& row : *model->state().link.details)
        EXPECT_NE(row.label.key, "myServerFieldSid");

    // A host alone is not enough: with empty parameters the details go away altogether.
    vlessState(SelfServerParams(), QStringLiteral("vpn.example"));
    EXPECT_FALSE(model->state().link.details);

    // The current state has no link any more; the text comes from the copy taken above, and copy()
    // takes what it is given.
    model->copy(*after.link);
    EXPECT_EQ(app.platform().clipboardText(), *after.link);
    ASSERT_FALSE(dialogs->snacks.isEmpty());
    EXPECT_EQ(dialogs->snacks.last().text, en.myServerCopied());
}

TEST_F(MyServerModelTest, PortEntriesOutOfRangeNeverReachTheServer)
{
    vlessState(completeParams(), QStringLiteral("vpn.example"));
    auto model = page();
    // Each entry stands with the port expected after it. 0 and 65536 lie just outside the valid
    // range. The refused entries come first, while the port is still 443, because the loop below
    // takes an unchanged 443 as the sign of a refusal.
    const QList<QPair<QString, qint64>> cases{{"0", 443}, {"65536", 443}, {"abc", 443},
                                              {"", 443},  {"8443", 8443}, {"65535", 65535}};
    for (const auto& [entry, port] : cases) {
        dialogs->refusals.clear();
        // One list of field texts answers one dialog, so it is set anew for each entry.
        dialogs->formAnswers = {QStringList{entry}};
        test::runTask(model->editPort());
        EXPECT_EQ(vless.state().params.port, port) << entry.toStdString();
        if (port == 443) {
            ASSERT_EQ(dialogs->refusals.size(), 1) << entry.toStdString();
            EXPECT_EQ(dialogs->refusals[0].field, 0);
            EXPECT_EQ(dialogs->refusals[0].text, en.myServerPortHint());
        } else {
            EXPECT_TRUE(dialogs->refusals.isEmpty());
        }
    }
    // Each dialog opens with the port as it stands.
    EXPECT_EQ(dialogs->forms.last().fields[0].text, "8443");
}

TEST_F(MyServerModelTest, WireGuardPortAndMtuEntries)
{
    auto section = wgSection();
    // The first two entries are out of range and leave the default of 51820 in place; 65535 is the
    // highest port accepted.
    const QList<QPair<QString, qint64>> ports{{"0", 51820}, {"65536", 51820}, {"65535", 65535}};
    for (const auto& [entry, port] : ports) {
        dialogs->formAnswers = {QStringList{entry}};
        test::runTask(section->editPort());
        EXPECT_EQ(wg.state().params.port, port) << entry.toStdString();
    }
    // Both ends of the range count as valid: 1280 and 1500 are saved, while 1279 and 1501 leave
    // the default of 1420 as it was.
    const QList<QPair<QString, qint64>> mtus{{"1279", 1420}, {"1501", 1420}, {"1280", 1280}, {"1500", 1500}};
    for (const auto& [entry, mtu] : mtus) {
        dialogs->formAnswers = {QStringList{entry}};
        test::runTask(section->editMtu());
        EXPECT_EQ(wg.state().params.mtu, mtu) << entry.toStdString();
    }
    // The section was made before the changes, so its view has followed the last accepted values.
    EXPECT_EQ(section->state().port, "65535 • UDP");
    EXPECT_EQ(section->state().mtu, "1500");
    EXPECT_EQ(section->state().home, "—");
}

TEST_F(MyServerModelTest, ReissueOnlyOnYes)
{
    auto model = page();
    // The answer is queued before the call, because the question is asked while the task runs.
    dialogs->confirmAnswers = {false};
    test::runTask(model->regenerateKeys());
    ASSERT_EQ(dialogs->confirms.size(), 1);
    EXPECT_EQ(dialogs->confirms[0].message, en.myServerRegenConfirm());
}

TEST_F(MyServerModelTest, ForgettingAsksFirstWithTheServersName)
{
    threeServers();
    auto model = page();
    dialogs->confirmAnswers = {false};
    test::runTask(model->forget(QStringLiteral("s")));
    ASSERT_EQ(dialogs->confirms.size(), 1);
    // The characters U+2068 and U+2069 around the name isolate its writing direction, so a
    // right-to-left name cannot reorder the sentence around it.
    EXPECT_EQ(dialogs->confirms[0].message, QStringLiteral("Remove “\u2068Summer house\u2069” from your servers?"));
    // The answer was no, so all three servers are still there.
    EXPECT_EQ(container.core().serverList().state().size(), 3);
}

// --- the connect row --------------------------------------------------------------------

TEST_F(MyServerModelTest, WithoutOwnServersTheRowIsAbsent)
{
    // A foreign server alone does not count: the row needs at least one server marked as own.
    addServer("f", "Frankfurt", "f.example");
    auto model = page();
    EXPECT_FALSE(model->state().connectRow);
    EXPECT_TRUE(model->state().clientEmpty);
    EXPECT_TRUE(model->state().tiles.isEmpty());
}

TEST_F(MyServerModelTest, ConnectRowPreselectsAndWords)
{
    threeServers();
    // An own default server is preselected. With a foreign default the home route's server is
    // taken, and the tunnel's status changes only the button. A direct default leads to the
    // automatic entry, whose button offers to connect even while the status is connected. With
    // nothing chosen the first own server is taken, which is "s" and not the "f" that was added
    // before it.
    const struct {
        const char* name;
        std::optional<QString> defaultId;
        std::optional<QString> homeRoute;
        bool connected;
        QString target;
        QString button;
    } cases[] = {
        {"own default, connected", QStringLiteral("s"), std::nullopt, true, "s", "homeDisconnect"},
        {"home route with a foreign default", QStringLiteral("f"), QStringLiteral("h"), true, "h", "homeDisconnect"},
        {"home route, tunnel down", QStringLiteral("f"), QStringLiteral("h"), false, "h", "myServerConnect"},
        {"direct", QStringLiteral("__direct__"), std::nullopt, true, kAuto, "homeConnect"},
        {"nothing chosen", std::nullopt, std::nullopt, false, "s", "myServerConnect"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row sets the default, the home route and the status, empty values included, so
        // nothing is carried over from the row before.
        test::runTask(container.graph().defaultServerId().set(c.defaultId));
        SelfServerRepository repository(container.core().preferences(), container.core().keychain());
        test::runTask(repository.setHomeRouteServerId(c.homeRoute));
        container.core().homeRouteServerId().reload();
        reportStatus(c.connected ? QStringLiteral("connected") : QStringLiteral("disconnected"));
        auto model = page();
        ASSERT_TRUE(model->state().connectRow);
        const MyServerConnectRowView& row = *model->state().connectRow;
        EXPECT_EQ(row.target, c.target);
        EXPECT_EQ(row.button.key, c.button);
        EXPECT_EQ(row.items.first().id, kAuto);
        // The automatic entry, "s" and "h"; the foreign server is not offered.
        EXPECT_EQ(row.items.size(), 3);
    }
    // The tiles' exit under a direct default.
    test::runTask(container.graph().defaultServerId().set(QStringLiteral("__direct__")));
    auto model = page();
    // With a direct default there is no server to name as the exit, so the tile shows the wording
    // for a direct connection.
    EXPECT_EQ(model->state().tiles[0].exitRow, en.myServerExitDirect());
}

TEST_F(MyServerModelTest, ConnectRowStandsSideBySideFrom560)
{
    threeServers();
    // One pixel below the limit; the same model is then widened, so the row has to react while the
    // page is open.
    auto model = page(559);
    EXPECT_FALSE(model->state().connectRow->sideBySide);
    model->setAvailableWidth(560);
    EXPECT_TRUE(model->state().connectRow->sideBySide);
}

// Below 560 the tiles' actions move under the title, so the address keeps
// the tile's width; the connect row stacks at the same width.
TEST_F(MyServerModelTest, TileActionsMoveUnderTheTitleBelow560)
{
    threeServers();
    auto model = page(1200);
    // Both sides of the limit are tried on one model, going from wide to narrow: 560 still has
    // room for the actions beside the title, 559 does not.
    for (const auto& [width, below] : {std::pair{1200, false}, {560, false}, {559, true}, {360, true}}) {
        model->setAvailableWidth(width);
        const MyServerPageView view = model->state();
        ASSERT_EQ(view.tiles.size(), 2) << width;
        for (const MyServerTileView& tile : view.tiles)
            EXPECT_EQ(tile.actionsBelow, below) << width << " " << tile.id.toStdString();
        // The row and the tiles have to switch at the same width, so one flag is the opposite of
        // the other.
        EXPECT_EQ(view.connectRow->sideBySide, !below) << width;
    }
}

TEST_F(MyServerModelTest, PickedServerOnlyChangesTheButton)
{
    threeServers();
    test::runTask(container.graph().defaultServerId().set(QStringLiteral("f")));
    auto model = page();
    // A foreign default without a home route preselects the automatic entry, so the later choice
    // of "h" is a visible change.
    EXPECT_EQ(model->state().connectRow->target, kAuto);
    test::runTask(model->selectTarget(QStringLiteral("h")));
    EXPECT_EQ(model->state().connectRow->target, "h");
    EXPECT_EQ(model->state().connectRow->button.key, "myServerConnect");
    // Choosing an own server connects nothing and stores nothing: the default is still Frankfurt
    // until the button is pressed.
    EXPECT_EQ(container.graph().defaultServerId().state(), "f");
    // A picked server that goes is ignored.
    markOwn({"s"});
    // "h" is no longer an own server, so the choice falls back to what the stored default gives,
    // just as before the pick.
    EXPECT_EQ(model->state().connectRow->target, kAuto);
}

TEST_F(MyServerModelTest, DisconnectingOwnDefaultFallsBackToAutomatic)
{
    threeServers();
    test::runTask(container.graph().defaultServerId().set(QStringLiteral("s")));
    reportStatus(QStringLiteral("connected"));
    auto model = page();
    // The preselected target is "s" and the tunnel is up, so this press disconnects. It also takes
    // the own server out of the default.
    test::runTask(model->pressConnect());
    EXPECT_EQ(runner.callsOf("stopVpn").size(), 1);
    EXPECT_EQ(container.graph().defaultServerId().state(), kAuto);
}

TEST_F(MyServerModelTest, DisconnectingTheHomeRouteKeepsDefaultAndRoute)
{
    threeServers();
    test::runTask(container.graph().defaultServerId().set(QStringLiteral("f")));
    // The tunnel serves "h" through the home route while the default stays foreign. Here the press
    // only stops the tunnel, since the default names no own server that would have to be given up.
    setHomeRoute("h");
    reportStatus(QStringLiteral("connected"));
    auto model = page();
    test::runTask(model->pressConnect());
    EXPECT_EQ(runner.callsOf("stopVpn").size(), 1);
    EXPECT_EQ(container.graph().defaultServerId().state(), "f");
    EXPECT_EQ(container.core().homeRouteServerId().state(), "h");
}

TEST_F(MyServerModelTest, WithoutMyServerLeavesAnotherSlotsTunnelAlone)
{
    threeServers();
    test::runTask(container.graph().defaultServerId().set(QStringLiteral("s")));
    setHomeRoute("h");
    reportStatus(QStringLiteral("connected"));
    // Set after the connected status, so there is a running tunnel, but it belongs to another
    // slot.
    test::runTask(container.core().routing().setVpnOwnerSlot(QStringLiteral("another-slot")));
    auto model = page();
    test::runTask(model->selectTarget(kAuto));
    EXPECT_TRUE(runner.callsOf("stopVpn").isEmpty());
    // Leaving the other tunnel alone does not cancel the choice: the default becomes automatic,
    // and the home route is cleared as well.
    EXPECT_EQ(container.graph().defaultServerId().state(), kAuto);
    EXPECT_FALSE(container.core().homeRouteServerId().state());
    EXPECT_EQ(model->state().connectRow->target, kAuto);
    // The row must be usable again once the change has ended, even though no tunnel was stopped.
    EXPECT_TRUE(model->state().connectRow->enabled);
}

TEST_F(MyServerModelTest, WithoutMyServerDisconnectsThisSlotsTunnel)
{
    threeServers();
    test::runTask(container.graph().defaultServerId().set(QStringLiteral("s")));
    reportStatus(QStringLiteral("connected"));
    auto model = page();
    // The same choice as in the test above, but no other slot is marked as the owner here, so the
    // tunnel is stopped exactly once.
    test::runTask(model->selectTarget(kAuto));
    EXPECT_EQ(runner.callsOf("stopVpn").size(), 1);
    EXPECT_EQ(container.graph().defaultServerId().state(), kAuto);
}

// --- the own servers' tiles ----------------------------------------------------------

TEST_F(MyServerModelTest, TilesShowSubnetInternetAndExit)
{
    threeServers();
    test::runTask(container.graph().defaultServerId().set(QStringLiteral("f")));
    setHomeRoute("h");
    SelfServerRepository repository(container.core().preferences(), container.core().keychain());
    // Saved through a separate repository, so the container's notifier has to reload before the
    // model is made.
    test::runTask(repository.setLanSubnet(QStringLiteral("h"), QStringLiteral("192.168.1.0/24")));
    container.core().homeLanSubnets().reload();
    auto model = page();
    ASSERT_EQ(model->state().tiles.size(), 2);
    const MyServerTileView summer = model->state().tiles[0];
    const MyServerTileView home = model->state().tiles[1];
    EXPECT_EQ(summer.subtitle, "s.example:443");
    EXPECT_EQ(summer.subnet, "—");
    EXPECT_EQ(summer.internetDescription, en.myServerInternetViaDesc());
    EXPECT_EQ(home.subnet, "192.168.1.0/24");
    // "h" is the home route while Frankfurt is the default, so its internet traffic leaves through
    // Frankfurt, and both the description and the exit row say so.
    EXPECT_EQ(home.internetDescription, en.myServerInternetElsewhere("Frankfurt"));
    EXPECT_EQ(home.exitRow, "Frankfurt");
    EXPECT_TRUE(model->state().lanHelp);

    // Once "h" carries the internet traffic too, there is no other exit to name and the row goes
    // away.
    test::runTask(container.core().preferences().setValue(prefkeys::kSelfServerInternetRouteIds, QStringList{"h"}));
    container.core().internetRouteServerIds().reload();
    EXPECT_TRUE(model->state().tiles[1].internetVia);
    EXPECT_FALSE(model->state().tiles[1].exitRow);
}

TEST_F(MyServerModelTest, HomeNetworkDialogChecksAndSaves)
{
    threeServers();
    auto model = page();
    dialogs->formAnswers = {QStringList{"8.8.8.0/24", ""}};
    test::runTask(model->editLanSubnet(QStringLiteral("s")));
    ASSERT_EQ(dialogs->refusals.size(), 1);
    EXPECT_EQ(dialogs->refusals[0].field, 0);
    dialogs->formAnswers = {QStringList{"192.168.1.0/24", "192.168.1.10"}};
    test::runTask(model->editLanSubnet(QStringLiteral("s")));
    ASSERT_EQ(dialogs->refusals.size(), 2);
    EXPECT_EQ(dialogs->refusals[1].field, 1);
    // A refusal saves nothing, not even the valid network from the second attempt.
    EXPECT_TRUE(container.core().homeLanSubnets().state().isEmpty());
    EXPECT_TRUE(dialogs->snacks.isEmpty());

    // The blanks around the network are dropped before it is checked and saved.
    dialogs->formAnswers = {QStringList{" 192.168.1.0/24 ", "192.168.1.10:22"}};
    test::runTask(model->editLanSubnet(QStringLiteral("s")));
    EXPECT_EQ(model->state().tiles[0].subnet, "192.168.1.0/24");
    EXPECT_EQ(container.core().homeLanProbes().state().size(), 1);

    // Two empty fields are a valid entry: they remove both the network and its probe.
    dialogs->formAnswers = {QStringList{"", ""}};
    test::runTask(model->editLanSubnet(QStringLiteral("s")));
    EXPECT_EQ(dialogs->forms.last().fields[0].text, "192.168.1.0/24");
    EXPECT_EQ(model->state().tiles[0].subnet, "—");
    EXPECT_TRUE(container.core().homeLanProbes().state().isEmpty());
    // One message for the save and one for the removal; the two refusals gave none.
    ASSERT_EQ(dialogs->snacks.size(), 2);
    EXPECT_EQ(dialogs->snacks.last().text, en.myServerLanSubnetSaved());
}

TEST_F(MyServerModelTest, PasteDialogPrefillsOnlyServerTexts)
{
    auto model = page();
    app.platform().setClipboardText(QStringLiteral("meeting at 5"));
    test::runTask(model->addByLink());
    // Ordinary clipboard text stays out of the field, so nothing unrelated is shown or added by
    // mistake.
    EXPECT_TRUE(dialogs->forms.last().fields[0].text.isEmpty());
    EXPECT_EQ(dialogs->forms.last().fields[0].lines, 3);
    const QString conf = QStringLiteral("[Interface]\nPrivateKey = a\n");
    app.platform().setClipboardText(conf);
    test::runTask(model->addByLink());
    // A WireGuard configuration is recognised and filled in without its final line break.
    EXPECT_EQ(dialogs->forms.last().fields[0].text, conf.trimmed());
}

TEST_F(MyServerModelTest, AddingReportsAddedOrBadLink)
{
    auto model = page();
    test::runTask(model->add(QStringLiteral("not a link")));
    ASSERT_EQ(dialogs->snacks.size(), 1);
    EXPECT_EQ(dialogs->snacks[0].text, en.myServerBadLink());
    // The link carries the name X, but the tile below shows the page's own title for the server
    // instead.
    test::runTask(model->add(QStringLiteral("vless://u@own.example:443?security=tls#X")));
    EXPECT_EQ(dialogs->snacks.last().text, en.myServerAdded());
    ASSERT_EQ(model->state().tiles.size(), 1);
    EXPECT_EQ(model->state().tiles[0].title, en.myServerTitle());
    // The added server counts as an own one at once, which brings up the connect row that was
    // absent without it.
    EXPECT_TRUE(model->state().connectRow);
}

// --- the WireGuard devices ------------------------------------------------------------

QString decodeQr(const QString& payload, const QString& folder)
{
    // Draws the code as an image and has the zbarimg tool read it, so the encoder is checked by an
    // independent reader. The tool has to be installed; without it the text stays empty and the
    // comparison fails.
    const QrCode code = QrCode::encode(payload.toUtf8());
    constexpr int kModule = 6;
    constexpr int kQuiet = 4;
    // Four light modules on each side form the quiet zone that a QR code needs. A code of 21
    // modules gives (21 + 8) * 6 = 174 pixels.
    const int side = (code.size() + 2 * kQuiet) * kModule;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < code.size(); ++y) {
        for (int x = 0; x < code.size(); ++x) {
            if (code.isDark(x, y))
                painter.fillRect((x + kQuiet) * kModule, (y + kQuiet) * kModule, kModule, kModule, Qt::black);
        }
    }
    // The painter has to finish before the image is saved.
    painter.end();
    const QString file = folder + QStringLiteral("/qr.png");
    image.save(file);
    QProcess zbar;
    // With --raw the tool prints the bare content without the name of the code type in front.
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), file});
    zbar.waitForFinished(30000);
    QString text = QString::fromUtf8(zbar.readAllStandardOutput());
    text.chop(1); // zbarimg's own newline
    return text;
}

TEST_F(MyServerModelTest, AddedDeviceWithoutNameShowsItsConfigurationAsQr)
{
    // The server's keys and its outside address all have to be known before a device can get a
    // configuration.
    SelfServerWgState state;
    state.params.privateKey = QStringLiteral("c2WvtxHrMQDawQThpGEta1J3RHUhjkFwfr3bdqb6KUY=");
    state.params.publicKey = QStringLiteral("c2VydmVyLXB1YmxpYy1rZXktc2VydmVyLXB1YmxpYy0=");
    state.externalHost = QStringLiteral("vpn.example");
    wg.setState(state);
    auto section = wgSection();
    // An empty name is accepted for a new device, and its address then serves as the title on the
    // tile and on the dialog.
    dialogs->formAnswers = {QStringList{QString()}};
    test::runTask(section->addDevice());
    ASSERT_EQ(section->state().devices.size(), 1);
    const MyServerWgDeviceView device = section->state().devices[0];
    EXPECT_EQ(device.title, "10.66.0.2");
    ASSERT_TRUE(device.conf);
    ASSERT_EQ(dialogs->qrs.size(), 1);
    // The dialog shows the very text that the device's tile offers, so scanning and copying give
    // the same configuration.
    EXPECT_EQ(dialogs->qrs[0].payload, *device.conf);
    EXPECT_EQ(dialogs->qrs[0].caption, en.myServerWgQrHint());
    EXPECT_EQ(dialogs->qrs[0].title, "10.66.0.2");
    test::TempDir folder;
    EXPECT_EQ(decodeQr(dialogs->qrs[0].payload, folder.path()), *device.conf);
}

TEST_F(MyServerModelTest, DevicesWithoutKeysOrHostHaveNoConfiguration)
{
    // The server's own keys and host stay empty here, so the device is listed but has no
    // configuration to hand out.
    SelfServerWgState state;
    // The first value is the name and the second the key by which the device is renamed or
    // deleted. The true at the end reads as the full tunnel in the subtitle.
    state.params.peers = {WgPeer{QStringLiteral("Phone"), QStringLiteral("pk1"), QStringLiteral("sk1"),
                                 QStringLiteral("10.66.0.2"), QStringLiteral("ps1"), true}};
    wg.setState(state);
    auto section = wgSection();
    ASSERT_EQ(section->state().devices.size(), 1);
    EXPECT_FALSE(section->state().devices[0].conf);
    EXPECT_EQ(section->state().devices[0].subtitle, "10.66.0.2 • " + en.myServerWgFullTunnel());
    // Blank names change nothing; only a yes deletes.
    dialogs->formAnswers = {QStringList{"   "}};
    test::runTask(section->renameDevice(QStringLiteral("pk1")));
    EXPECT_EQ(wg.state().params.peers[0].name, "Phone");
    dialogs->confirmAnswers = {false};
    test::runTask(section->deleteDevice(QStringLiteral("pk1")));
    EXPECT_EQ(wg.state().params.peers.size(), 1);
    // The question wraps the name in the same direction isolates as the one about forgetting a
    // server.
    EXPECT_EQ(dialogs->confirms.last().message, en.myServerWgDeleteConfirm(QStringLiteral("\u2068Phone\u2069")));
}

TEST_F(MyServerModelTest, DeviceNamesAndTheHostStayOneLine)
{
    // In a configuration text the line breaks would start a section of their own, and wg-quick
    // runs a PostUp line as a command. A name therefore has to stay on one line.
    const QString injected = QStringLiteral("phone\n[Interface]\nPostUp = x");
    SelfServerWgState state;
    state.params.peers = {WgPeer{QStringLiteral("Phone"), QStringLiteral("pk1"), QStringLiteral("sk1"),
                                 QStringLiteral("10.66.0.2"), QStringLiteral("ps1"), false}};
    wg.setState(state);
    auto section = wgSection();
    // Two dialogs follow, and they take these answers in order: the first goes to the rename, the
    // second to the new device. A tab is refused just like a line break.
    dialogs->formAnswers = {QStringList{injected}, QStringList{QStringLiteral("tab\there")}};
    test::runTask(section->renameDevice(QStringLiteral("pk1")));
    test::runTask(section->addDevice());
    // Neither entry got through: no device was added and the old name stands.
    EXPECT_EQ(wg.state().params.peers.size(), 1);
    EXPECT_EQ(wg.state().params.peers[0].name, "Phone");
    ASSERT_EQ(dialogs->refusals.size(), 2);
    for (const FormRefusal& refusal : dialogs->refusals) {
        EXPECT_EQ(refusal.field, 0);
        EXPECT_EQ(refusal.text, en.myServerWgDeviceNameOneLine());
    }

    vlessState(completeParams(), QStringLiteral("vpn.example"));
    auto model = page();
    // Each entry stands with the host expected after it. The refused ones come first, while
    // vpn.example is still set, because the loop recognises a refusal by that value. After them,
    // blanks are trimmed, an IPv6 address keeps its brackets, and a blank entry clears the host.
    const QList<QPair<QString, std::optional<QString>>> hosts{
        {"fe80::1%\n[Interface]", QStringLiteral("vpn.example")},
        {"evil.example/x", QStringLiteral("vpn.example")},
        {" 203.0.113.7 ", QStringLiteral("203.0.113.7")},
        {"[2001:db8::5]", QStringLiteral("[2001:db8::5]")},
        {"  ", std::nullopt},
    };
    for (const auto& [entry, host] : hosts) {
        dialogs->refusals.clear();
        dialogs->formAnswers = {QStringList{entry}};
        test::runTask(model->editHost());
        EXPECT_EQ(vless.state().externalHost, host) << entry.toStdString();
        if (host == QStringLiteral("vpn.example")) {
            ASSERT_EQ(dialogs->refusals.size(), 1) << entry.toStdString();
            EXPECT_EQ(dialogs->refusals[0].text, en.myServerManualHostHint());
        }
    }
}

TEST_F(MyServerModelTest, NoFreeAddressTellsKeysCouldNotBeMade)
{
    SelfServerWgState state;
    for (int host = 2; host <= 254; ++host)
        state.params.peers.append(WgPeer{QString::number(host), QString::number(host), QString(),
                                         QStringLiteral("10.66.0.%1").arg(host), QString(), false});
    wg.setState(state);
    auto section = wgSection();
    dialogs->formAnswers = {QStringList{"Laptop"}};
    test::runTask(section->addDevice());
    ASSERT_EQ(dialogs->snacks.size(), 1);
    // A lack of addresses has no message of its own and is reported like a failure to make keys.
    EXPECT_EQ(dialogs->snacks[0].text, en.myServerErrKeygen());
    EXPECT_TRUE(dialogs->snacks[0].hideFirst);
    // No device was made, so there is no configuration to show as a code.
    EXPECT_TRUE(dialogs->qrs.isEmpty());
}

TEST_F(MyServerModelTest, RouteHintIsAskedOnceAfterTheFirstFrame)
{
    wg.setRouteHint(QPair<QString, QString>(QStringLiteral("10.66.0.0/24"), QStringLiteral("192.168.1.10")));
    auto section = wgSection();
    EXPECT_FALSE(section->state().route);
    test::runTask(section->firstFrameShown());
    EXPECT_EQ(section->state().route, "10.66.0.0/24 → 192.168.1.10");
    // With the hint taken away, a second question would come back empty. The route staying in
    // place shows that the second call does not ask again.
    wg.setRouteHint(std::nullopt);
    test::runTask(section->firstFrameShown());
    EXPECT_TRUE(section->state().route);
}

} // namespace
} // namespace orbvane
