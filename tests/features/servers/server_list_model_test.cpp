// The server list's logic over the app's container: sections, groups and
// tiles from the stored servers and their marks, the delete confirmation
// and the three outcomes of a connect.
#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/routing/default_server_notifier.h"
#include "core/routing/managed_server_ids_notifier.h"
#include "core/routing/my_server_ids_notifier.h"
#include "core/routing/ru_server_ids_notifier.h"
#include "core/routing/server_groups_notifier.h"
#include "core/storage/preference_keys.h"
#include "core/storage/preference_store.h"
#include "core/storage/routing_repository.h"
#include "core/vpn/server_config_parser.h"
#include "core/vpn/servers_notifier.h"
#include "core/vpn/vpn_status_notifier.h"
#include "features/container/app_container.h"
#include "features/servers/server_list_screen.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/fake_runner.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/screens/app_container_fixture.h"

#include <QTest>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::runTask;

using test::FakeRunnerAnswer;

QString link(const QString& name, int port = 443)
{
    return QStringLiteral("vless://u-%1@%1.example.com:%2?security=tls#%1").arg(name).arg(port);
}

class ServerListModelTest : public ::testing::Test {
protected:
    // Declared first because the runner attaches to its messenger and container refers into it;
    // members are destroyed in reverse order, so the runner goes before the fixture it depends on.
    test::AppContainerFixture app;
    test::FakeRunner runner{app.messenger.platformEnd()};
    AppLocalizations en = lookupAppLocalizations(LocaleTag::parse(u"en"));
    AppContainer& container = app.container();

    // Each parsed server is stored with its name as the id, which lets the tests address servers
    // and marks as "a" or "own".
    void addServers(const QStringList& names)
    {
        for (const QString& name : names)
            runTask(
                container.core().serverList().add(copyServerWith(parseServerConfig(link(name)), name, std::nullopt)));
    }
    // Writes the marks to storage and then makes the notifiers read them again. Managed and
    // Russian ids are added to those already stored, while the groups and the list of own servers
    // replace the stored value as a whole. It works before or after a model is created, since a
    // live model follows the notifiers.
    void mark(const QStringList& managed, const QStringList& russian, const QMap<QString, QString>& groups,
              const QStringList& mine)
    {
        RoutingRepository& routing = app.services().routing();
        for (const QString& id : managed)
            runTask(routing.addManagedServerId(id));
        for (const QString& id : russian)
            runTask(routing.addRuServerId(id));
        // Made an object explicitly: a default JSON value is null, so an empty map would be stored
        // as "null" instead of "{}".
        nlohmann::ordered_json stored = nlohmann::ordered_json::object();
        for (auto it = groups.cbegin(); it != groups.cend(); ++it)
            stored[it.key().toStdString()] = it.value().toStdString();
        runTask(app.services().preferences().setValue(prefkeys::kServerGroups, QString::fromStdString(stored.dump())));
        runTask(app.services().preferences().setValue(prefkeys::kSelfServerMyServerIds, mine));
        // The repository and preference writes above do not update these notifiers by themselves,
        // so each is told to reload before the tests look at the model.
        container.graph().managedServerIds().rebuild();
        container.graph().ruServerIds().rebuild();
        container.graph().serverGroups().rebuild();
        container.core().myServerIds().reload();
    }
    static QStringList ids(const QList<ServerTileView>& tiles)
    {
        QStringList ids;
        for (const ServerTileView& tile : tiles)
            ids.append(tile.id);
        return ids;
    }
    // Pushes a status word from the runner's side and polls every 5 ms until the app's own VPN
    // state matches it. After about 5 seconds it returns without a failure of its own, so the
    // caller's expectations have to show that the state never came.
    void reportStatus(const QString& word)
    {
        runner.pushStatus(word);
        for (int waited = 0; container.graph().vpnStatus().state() != vpnStateFromWord(word) && waited < 5000;
             waited += 5)
            QTest::qWait(5);
    }
};

// --- sections and groups --------------------------------------------------------

TEST_F(ServerListModelTest, GroupsSortByCodeUnitAfterTheUngroupedServers)
{
    addServers({"a", "b", "c", "d", "e", "f", "g"});
    // Group names are trimmed, so " Alpha " becomes "Alpha" and the blank name of "e" means no
    // group. "ghost" has no server behind it and must not create a group. Uppercase A has a lower
    // code unit than lowercase a, which keeps "Alpha" and "alpha" apart and in that order, before
    // "beta".
    mark({}, {}, {{"b", "beta"}, {"c", " Alpha "}, {"d", "alpha"}, {"e", "   "}, {"ghost", "Ghosts"}, {"f", "beta"}},
         {});
    ServerListModel model(serverListModelDeps(container), en);
    ASSERT_EQ(model.state().sections.size(), 1);
    const ServerSectionView& foreign = model.state().sections[0];
    EXPECT_EQ(foreign.title, en.serversForeignSection());
    EXPECT_EQ(foreign.accent, ServerSectionView::Accent::primary);
    // The section count includes grouped servers: 3 loose tiles plus b, c, d and f make 7.
    EXPECT_EQ(foreign.count, 7);
    EXPECT_EQ(ids(foreign.tiles), (QStringList{"a", "e", "g"}));
    ASSERT_EQ(foreign.groups.size(), 3);
    EXPECT_EQ(foreign.groups[0].name, "Alpha");
    EXPECT_EQ(foreign.groups[1].name, "alpha");
    EXPECT_EQ(foreign.groups[2].name, "beta");
    EXPECT_EQ(foreign.groups[2].count, 2);
    EXPECT_EQ(ids(foreign.groups[2].tiles), (QStringList{"b", "f"}));
}

TEST_F(ServerListModelTest, RussianSectionOnlyWhenItHasServers)
{
    addServers({"a", "b"});
    ServerListModel model(serverListModelDeps(container), en);
    ASSERT_EQ(model.state().sections.size(), 1);
    EXPECT_EQ(model.state().sections[0].accent, ServerSectionView::Accent::primary);

    // The model already exists, so this also checks that it follows the notifiers. With both
    // servers marked Russian the foreign section disappears instead of staying empty.
    mark({}, {"a", "b"}, {}, {});
    ASSERT_EQ(model.state().sections.size(), 1);
    const ServerSectionView& russian = model.state().sections[0];
    EXPECT_EQ(russian.title, en.serversRussianSection());
    EXPECT_EQ(russian.accent, ServerSectionView::Accent::russian);
    EXPECT_EQ(ids(russian.tiles), (QStringList{"a", "b"}));

    // Removing the mark in storage is not enough; the rebuild on the next line brings it to the
    // model. One server on each side then gives two sections, the foreign one first.
    runTask(app.services().routing().removeRuServerId("b"));
    container.graph().ruServerIds().rebuild();
    ASSERT_EQ(model.state().sections.size(), 2);
    EXPECT_EQ(ids(model.state().sections[0].tiles), QStringList{"b"});
    EXPECT_EQ(ids(model.state().sections[1].tiles), QStringList{"a"});
}

TEST_F(ServerListModelTest, EmptyListHasNoSections)
{
    ServerListModel model(serverListModelDeps(container), en);
    EXPECT_TRUE(model.state().empty);
    EXPECT_TRUE(model.state().sections.isEmpty());
    // No rebuild is needed here, because adding through the server list notifier updates the model
    // directly.
    addServers({"a"});
    EXPECT_FALSE(model.state().empty);
}

TEST_F(ServerListModelTest, TilesOfManagedOwnAndPlainServers)
{
    addServers({"plain", "managed", "own", "both"});
    // This server keeps the id it got from the parser, so the test later finds it as the last
    // stored server instead of by a known id.
    runTask(container.core().serverList().add(
        parseServerConfig(QStringLiteral("[Interface]\nPrivateKey = k\nAddress = 10.0.0.2/32\n[Peer]\nPublicKey = p\n"
                                         "Endpoint = wg.example.com:51820\n"),
                          QStringLiteral("WG"))));
    mark({"managed", "both"}, {}, {}, {"own", "both"});
    ServerListModel model(serverListModelDeps(container), en);
    // value() throws when the model has no such tile, which ends the test with a failure.
    const auto plain = model.tile("plain").value();
    EXPECT_EQ(plain.subtitle, "plain.example.com:443 • VLESS");
    EXPECT_EQ(plain.iconWord, "vless");
    EXPECT_EQ(plain.trailing, ServerTileView::Trailing::menu);
    EXPECT_EQ(plain.tap, ServerTileView::Tap::edit);

    // For a managed server the word "Preset" takes the place of the address and protocol, and a
    // tap connects instead of opening the editor.
    const auto managed = model.tile("managed").value();
    EXPECT_EQ(managed.subtitle, "Preset");
    EXPECT_EQ(managed.iconWord, "verified");
    EXPECT_EQ(managed.trailing, ServerTileView::Trailing::play);
    EXPECT_EQ(managed.tap, ServerTileView::Tap::connect);

    const auto own = model.tile("own").value();
    EXPECT_EQ(own.subtitle, "own.example.com:443 • VLESS • My server");
    EXPECT_EQ(own.iconWord, "house");
    EXPECT_EQ(own.trailing, ServerTileView::Trailing::menu);

    // With both marks, ownership decides only the icon; the subtitle, the trailing control and the
    // tap follow the managed mark.
    const auto both = model.tile("both").value();
    EXPECT_EQ(both.iconWord, "house");
    EXPECT_EQ(both.subtitle, "Preset");
    EXPECT_EQ(both.trailing, ServerTileView::Trailing::play);
    EXPECT_EQ(both.tap, ServerTileView::Tap::connect);

    const ServerList& stored = container.core().serverList().state();
    const auto wg = model.tile(serverId(stored.last())).value();
    EXPECT_EQ(wg.subtitle, "wg.example.com:51820 • WireGuard");
    EXPECT_EQ(wg.iconWord, "wireguard");
}

// --- delete -----------------------------------------------------------------------

TEST_F(ServerListModelTest, OnlyAYesDeletesAndOnlyTheServerRecord)
{
    addServers({"a", "b"});
    // Server "a" carries a Russian mark, a group, an own-server mark and the default choice, so
    // the end of the test can tell which of them outlive the record.
    mark({}, {"a"}, {{"a", "G"}}, {"a"});
    runTask(container.graph().defaultServerId().set(QStringLiteral("a")));
    ServerListModel model(serverListModelDeps(container), en);
    // The "yes" case has to come last: the refusals before it need the server to be still there.
    struct Case {
        const char* answer;
        bool deleted;
    } cases[] = {{"no", false}, {"dismiss", false}, {"yes", true}};
    for (const Case& c : cases) {
        QString asked;
        // A coroutine lambda keeps its captures in the lambda object, not in the coroutine frame.
        // Holding it in a local variable keeps asked and answer valid until runTask() has
        // finished.
        auto confirm = [&asked, answer = QString::fromUtf8(c.answer)](QString title) -> QCoro::Task<bool> {
            asked = title;
            co_return answer == QLatin1String("yes");
        };
        EXPECT_EQ(runTask(model.deleteServer(QStringLiteral("a"), confirm)), c.deleted) << c.answer;
        // U+2068 and U+2069 isolate the name's text direction, so a right-to-left name cannot
        // reorder the rest of the question.
        EXPECT_EQ(asked, QStringLiteral("Delete “\u2068a\u2069”?"));
        EXPECT_EQ(bool(model.tile("a")), !c.deleted) << c.answer;
    }
    EXPECT_EQ(container.core().serverList().state().size(), 1);
    // Deleting leaves the default id, the Russian mark, the group and the own-server mark in
    // place, even though they now name a server that is gone.
    EXPECT_EQ(container.graph().defaultServerId().state(), "a");
    EXPECT_TRUE(app.services().routing().getRuServerIds().contains("a"));
    EXPECT_EQ(app.services().routing().getServerGroups().value("a"), "G");
    EXPECT_TRUE(container.core().myServerIds().state().contains("a"));
}

// --- connect ------------------------------------------------------------------------

TEST_F(ServerListModelTest, ConnectStoresTheDefaultAndConnectsFresh)
{
    addServers({"a"});
    // The answers are scripted before connecting, since the connect reaches the platform side
    // through this runner; here the permission is granted and the tunnel starts from a
    // disconnected state.
    runner.script("prepare", FakeRunnerAnswer::reply(true));
    runner.script("startVpn", FakeRunnerAnswer::reply({}));
    runner.script("getStatus", FakeRunnerAnswer::reply("disconnected"));
    runner.script("appLog", FakeRunnerAnswer::reply({}));
    ServerListModel model(serverListModelDeps(container), en);
    // No value means success; a failed connect returns the text for the snack instead.
    EXPECT_EQ(runTask(model.connectTo(QStringLiteral("a"))), std::nullopt);
    EXPECT_EQ(container.graph().defaultServerId().state(), "a");
    // The choice must reach storage as well as the notifier, or it would be lost with the running
    // app.
    EXPECT_EQ(app.services().routing().getDefaultServerId(), "a");
    EXPECT_EQ(runner.callsOf("startVpn").size(), 1);
}

TEST_F(ServerListModelTest, ConnectFailuresBecomeSnackTexts)
{
    addServers({"a"});
    runner.script("appLog", FakeRunnerAnswer::reply({}));
    ServerListModel model(serverListModelDeps(container), en);
    // The runner refuses the VPN permission.
    runner.script("prepare", FakeRunnerAnswer::reply(false));
    EXPECT_EQ(runTask(model.connectTo(QStringLiteral("a"))), "Could not connect");

    // Another account's tunnel is up.
    runTask(app.services().routing().setVpnOwnerSlot(QStringLiteral("other-slot")));
    // Waits until the app has seen the connected state. Together with the foreign owner slot, it
    // is what turns the next connect into the "busy" message instead of the general failure.
    reportStatus(QStringLiteral("connected"));
    EXPECT_EQ(runTask(model.connectTo(QStringLiteral("a"))), en.homeVpnBusyOtherAccount());
    // After two failed connects the chosen server is still the default, so the choice does not
    // depend on the tunnel coming up.
    EXPECT_EQ(container.graph().defaultServerId().state(), "a");
}

} // namespace
} // namespace orbvane
