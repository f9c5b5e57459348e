/*
 * Runs the two own-server controllers against a scripted helper, a fake router and a real
 * repository, and checks what they store, send and publish. A start goes from key generation
 * through the saved parameters to the helper, and after that to the router for a port mapping; the
 * tests follow it by comparing the helper's arguments with a configuration rebuilt from what was
 * saved. Controllers are built on first use, so values they should load must be stored before the
 * first vless() or wg() call. The routing tests put a recorder in place of the VPN and look at the
 * order of its calls.
 */
#include "channel/in_process_messenger.h"
#include "core/net/http_client.h"
#include "core/routing/default_server_notifier.h"
#include "core/routing/my_server_ids_notifier.h"
#include "core/selfserver/self_server_config.h"
#include "core/selfserver/self_server_controller.h"
#include "core/selfserver/self_server_wg_config.h"
#include "core/selfserver/self_server_wg_controller.h"
#include "core/storage/self_server_repository.h"
#include "core/util/app_error.h"
#include "core/util/manual_timer_source.h"
#include "core/vpn/server_config_parser.h"
#include "core/vpn/servers_notifier.h"
#include "core/vpn/vpn_platform_channel.h"
#include "tests/support/core_services_fixture.h"
#include "tests/support/fake_igd.h"
#include "tests/support/fake_runner.h"
#include "tests/support/run_task.h"

#include <QTest>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::FakeHttpReply;
using test::FakeIgd;
using test::FakeRunnerAnswer;
using test::runTask;

// Stands in for the VPN: calls are only noted by name, in order, and `up` is set by the test to
// choose between a running and a stopped tunnel. connect() leaves `up` alone, so a test that needs
// it true sets it itself.
class RecordingVpn : public SelfServerVpn {
public:
    void notifyManualServerPick() override { calls.append(QStringLiteral("pick")); }
    QCoro::Task<void> connect() override
    {
        calls.append(QStringLiteral("connect"));
        co_return;
    }
    bool connectedOrConnecting() const override { return up; }

    QStringList calls;
    bool up = false;
};

// Takes the private key first, while WgPeer lists the public one first.
FakeRunnerAnswer keyPair(const QString& privateKey, const QString& publicKey)
{
    return FakeRunnerAnswer::reply(
        QVariantMap{{QStringLiteral("privateKey"), privateKey}, {QStringLiteral("publicKey"), publicKey}});
}

// Both controllers over a fresh store, a scripted runner and a fake router
// on loopback (this computer's LAN seen as 192.168.1.57).
class OwnServers : public testing::Test {
protected:
    // Scripts a helper that accepts starts and stops and a router that answers the search. Keys
    // are scripted for the Xray server alone; a test that needs WireGuard keys adds
    // selfServerWgGenKeys itself.
    OwnServers()
        : runner(messenger.platformEnd()), channel(messenger.appEnd()), timers(fixture.clock()),
          defaultServer(fixture.services().routing()), vpn(std::make_shared<RecordingVpn>())
    {
        igd.describe({{FakeIgd::kWanIp1, QStringLiteral("/ctl")}});
        igd.answer({{igd.url(QStringLiteral("/desc.xml"))}});
        runner.script(QStringLiteral("startSelfServer"), FakeRunnerAnswer::reply({}));
        runner.script(QStringLiteral("startSelfServerWg"), FakeRunnerAnswer::reply({}));
        runner.script(QStringLiteral("stopSelfServer"), FakeRunnerAnswer::reply({}));
        runner.script(QStringLiteral("stopSelfServerWg"), FakeRunnerAnswer::reply({}));
        runner.script(QStringLiteral("selfServerGenKeys"), keyPair("xray-private", "xray-public"));
    }

    SelfServerDeps deps()
    {
        UpnpSettings settings = igd.settings();
        settings.interfaces = LanInterfaceList{{"en0", {"192.168.1.57", "127.0.0.1"}}};
        return SelfServerDeps::from(fixture.services(), channel, timers, settings);
    }
    SelfServerController& vless()
    {
        // Built on the first call and then kept, which lets a test fill the repository beforehand
        // and makes later calls see the same state.
        if (!_vless) {
            CoreServices& core = fixture.services();
            // The notifiers come from the fixture's services, so a test can read there what the
            // controller published. defaultServer and vpn belong to the fixture class itself.
            _vless = std::make_unique<SelfServerController>(
                deps(), SelfServerRoutingDeps{core.serverList(), defaultServer, core.myServerIds(),
                                              core.homeLanSubnets(), core.homeLanProbes(), core.homeRouteServerId(),
                                              core.internetRouteServerIds(), vpn});
        }
        return *_vless;
    }
    SelfServerWgController& wg()
    {
        if (!_wg)
            _wg = std::make_unique<SelfServerWgController>(deps());
        return *_wg;
    }
    SelfServerRepository& repository() { return fixture.services().selfServers(); }
    // The SOAP actions the router got, as "Action port protocol".
    QStringList soapActions() const
    {
        QStringList actions;
        for (const auto& request : igd.http().requests()) {
            if (request.method != "POST")
                continue;
            // The header ends in "#AddPortMapping" plus a closing quote: the part after # is the
            // action, and chopped(1) drops the quote.
            const QByteArray action = request.headers.value("SOAPAction").split('#').value(1).chopped(1);
            const auto between = [&request](const QByteArray& name) {
                const QByteArray open = "<" + name + ">";
                const qsizetype from = request.body.indexOf(open);
                // An element that isn't in the body gives an empty text. GetExternalIPAddress has
                // neither port nor protocol, so trimmed() below leaves the bare action name.
                return from < 0 ? QByteArray()
                                : request.body.mid(from + open.size(),
                                                   request.body.indexOf("</" + name + ">") - from - open.size());
            };
            actions.append(QString::fromLatin1(action + " " + between("NewExternalPort") + " " + between("NewProtocol"))
                               .trimmed());
        }
        return actions;
    }

    // Members are constructed in this order, and later ones are made from earlier ones: runner and
    // channel take the two ends of the messenger, timers the fixture's clock, defaultServer the
    // fixture's services. Moving one above its source would hand it an object that isn't
    // constructed yet.
    test::CoreServicesFixture fixture;
    InProcessMessenger messenger;
    test::FakeRunner runner;
    VpnPlatformChannel channel;
    ManualTimerSource timers;
    FakeIgd igd;
    DefaultServerNotifier defaultServer;
    std::shared_ptr<RecordingVpn> vpn;

private:
    // Declared last and so destroyed first, while the services, channel and timers the controllers
    // were given still exist.
    std::unique_ptr<SelfServerController> _vless;
    std::unique_ptr<SelfServerWgController> _wg;
};

// --- start, stop and the helper's answers ------------------------------------------

TEST_F(OwnServers, StartMakesKeysSavesTheLanAndHandsTheHelperTheConfigOfTheSavedParams)
{
    // The answers are used in the order of the requests: the first goes to AddPortMapping, the
    // second, with the external address, to GetExternalIPAddress.
    igd.answerSoap(
        "/ctl", {FakeHttpReply{.status = 200},
                 FakeHttpReply{.status = 200,
                               .body = FakeIgd::soapAnswer("GetExternalIPAddress", "<NewExternalIPAddress>203.0.113.7"
                                                                                   "</NewExternalIPAddress>")}});
    runTask(vless().start());

    const SelfServerParams saved = runTask(repository().load());
    EXPECT_TRUE(saved.isComplete());
    EXPECT_EQ(saved.lanSubnet, QStringLiteral("192.168.1.0/24"));
    EXPECT_EQ(saved.shortId.size(), 16);
    const auto starts = runner.callsOf(QStringLiteral("startSelfServer"));
    ASSERT_EQ(starts.size(), 1);
    // Rebuilding the configuration from the saved parameters shows that the helper got the very
    // keys and ids that were stored; a second generation in between would make the texts differ.
    EXPECT_EQ(starts[0].argument(QStringLiteral("config")).toString(), buildSelfServerXrayConfig(saved));
    EXPECT_EQ(starts[0].argument(QStringLiteral("port")).toLongLong(), 443);
    EXPECT_TRUE(repository().wanted());

    const SelfServerState& state = vless().state();
    EXPECT_EQ(state.run, SelfServerRunState::running);
    EXPECT_FALSE(state.busy);
    EXPECT_EQ(state.externalHost, QStringLiteral("203.0.113.7"));
    EXPECT_TRUE(state.upnp.ok);
    EXPECT_EQ(soapActions(), (QStringList{"AddPortMapping 443 TCP", "GetExternalIPAddress"}));
    EXPECT_EQ(vless().currentLink(), buildSelfServerVlessLink(saved, "203.0.113.7", QStringLiteral("Мой сервер")));
}

// The same answer goes to both controllers. They differ in one row: nat_conflict has its own error
// for WireGuard, while the Xray controller reports it as a plain failed start.
TEST_F(OwnServers, TheHelpersRefusalsMapToTheirErrors)
{
    const struct {
        FakeRunnerAnswer answer;
        SelfServerError vlessError;
        SelfServerError wgError;
    } cases[] = {
        {FakeRunnerAnswer::error("no_helper"), SelfServerError::noHelper, SelfServerError::noHelper},
        {FakeRunnerAnswer::error("port_busy"), SelfServerError::portBusy, SelfServerError::portBusy},
        {FakeRunnerAnswer::error("nat_conflict"), SelfServerError::startFailed, SelfServerError::natConflict},
        {FakeRunnerAnswer::error("boom"), SelfServerError::startFailed, SelfServerError::startFailed},
        {FakeRunnerAnswer::missing(), SelfServerError::startFailed, SelfServerError::startFailed},
    };
    runner.script(QStringLiteral("selfServerWgGenKeys"), keyPair("wg-private", "wg-public"));
    for (const auto& c : cases) {
        // Scripting a method again replaces its answer, and the controllers live on through the
        // loop, so each start after the first also shows that a failed state doesn't block another
        // try.
        runner.script(QStringLiteral("startSelfServer"), c.answer);
        runner.script(QStringLiteral("startSelfServerWg"), c.answer);
        runTask(vless().start());
        runTask(wg().start());
        EXPECT_EQ(vless().state().run, SelfServerRunState::failed);
        EXPECT_EQ(vless().state().error, c.vlessError);
        EXPECT_EQ(wg().state().error, c.wgError);
        EXPECT_FALSE(vless().state().busy);
        // A refused start must not leave the wanted flag set, since refresh() would later read it
        // as a server that ought to be running.
        EXPECT_FALSE(repository().wanted());
        EXPECT_FALSE(repository().wgWanted());
    }
    // The router is approached after the helper has accepted, so five refusals in a row cause no
    // search at all.
    EXPECT_TRUE(igd.searches().isEmpty());
}

TEST_F(OwnServers, WithoutKeysFromTheHelperNothingStarts)
{
    // A reply with an empty private key counts as no keys, just like a helper that doesn't know
    // the method.
    runner.script(QStringLiteral("selfServerGenKeys"), keyPair({}, "only-public"));
    runner.script(QStringLiteral("selfServerWgGenKeys"), FakeRunnerAnswer::missing());
    runTask(vless().start());
    runTask(wg().start());
    for (const auto& state : {vless().state().error, wg().state().error})
        EXPECT_EQ(state, SelfServerError::keygenFailed);
    EXPECT_EQ(vless().state().run, SelfServerRunState::failed);
    EXPECT_TRUE(runner.callsOf(QStringLiteral("startSelfServer")).isEmpty());
    EXPECT_TRUE(runner.callsOf(QStringLiteral("startSelfServerWg")).isEmpty());
}

// The helper's answer is the same in both halves; the wanted flag decides how it is read. Not
// running but wanted is a failure, not running and not wanted is a normal stop, which also clears
// the earlier error.
TEST_F(OwnServers, RefreshFollowsTheHelperAndTheWantedFlag)
{
    runTask(repository().setWanted(true));
    runner.script(QStringLiteral("selfServerStatus"), FakeRunnerAnswer::missing());
    runTask(vless().refresh());
    EXPECT_EQ(vless().state().run, SelfServerRunState::failed);
    EXPECT_EQ(vless().state().error, SelfServerError::startFailed);

    runTask(repository().setWanted(false));
    runTask(vless().refresh());
    EXPECT_EQ(vless().state().run, SelfServerRunState::stopped);
    EXPECT_EQ(vless().state().error, std::nullopt);
}

// The old mapping has to be deleted while its port is still known. Going from 443 to 8443, the
// delete must name 443 and come before the add, or the router would keep forwarding the old port.
TEST_F(OwnServers, APortChangeWhileRunningRemovesTheOldMappingBeforeAddingTheNew)
{
    igd.answerSoap("/ctl", {FakeHttpReply{.status = 200}});
    runTask(vless().start());
    // A copy is edited and passed in, so the controller still holds the old port to compare with.
    SelfServerParams params = vless().state().params;
    params.port = 8443;
    runTask(vless().updateParams(params));

    EXPECT_EQ(soapActions(), (QStringList{"AddPortMapping 443 TCP", "GetExternalIPAddress", "DeletePortMapping 443 TCP",
                                          "AddPortMapping 8443 TCP", "GetExternalIPAddress"}));
    EXPECT_TRUE(repository().wanted());
    EXPECT_EQ(runner.callsOf(QStringLiteral("startSelfServer")).last().argument(QStringLiteral("port")).toLongLong(),
              8443);
}

// Setting the flag in the repository imitates a server started in an earlier run: this controller
// has never talked to the router and has to find it first.
TEST_F(OwnServers, StopAfterAnAppRestartSearchesTheRouterToRemoveTheMapping)
{
    igd.answerSoap("/ctl", {FakeHttpReply{.status = 200}});
    runTask(repository().setWanted(true));
    runTask(vless().stop());
    EXPECT_EQ(vless().state().run, SelfServerRunState::stopped);
    EXPECT_FALSE(repository().wanted());
    // stop() reports the stopped state without waiting for the router, so the test waits for the
    // background work before it looks at the SOAP actions.
    runTask(vless().backgroundWork());
    EXPECT_EQ(soapActions(), QStringList{"DeletePortMapping 443 TCP"});
}

// The link carries the public key and the running server holds the private one, so new keys alone
// would break the link. One stop and a second start with the new key bring them together.
TEST_F(OwnServers, NewKeysRestartARunningServerSoTheLinkWorks)
{
    runTask(vless().start());
    const QString firstConfig = runner.callsOf("startSelfServer").last().argument("config").toString();
    runner.script(QStringLiteral("selfServerGenKeys"), keyPair("xray-private-2", "xray-public-2"));
    EXPECT_TRUE(runTask(vless().regenerateKeys()));

    const auto starts = runner.callsOf(QStringLiteral("startSelfServer"));
    ASSERT_EQ(starts.size(), 2);
    EXPECT_NE(starts[1].argument("config").toString(), firstConfig);
    EXPECT_TRUE(starts[1].argument("config").toString().contains("xray-private-2"));
    EXPECT_EQ(runner.callsOf(QStringLiteral("stopSelfServer")).size(), 1);
    EXPECT_EQ(vless().state().run, SelfServerRunState::running);
}

TEST_F(OwnServers, ADayLeaseIsRenewedEveryTwelveHoursWhileRunning)
{
    // The first SOAP request gets a 500 and the next two a 200, so the start has to get past one
    // refusal before there is a mapping to renew.
    igd.answerSoap("/ctl", {FakeHttpReply{.status = 500}, FakeHttpReply{.status = 200}, FakeHttpReply{.status = 200}});
    runner.script(QStringLiteral("selfServerWgGenKeys"), keyPair("wg-private", "wg-public"));
    runTask(wg().start());
    const qsizetype before = soapActions().size();
    // Moves the manual clock to the renewal, so no real time has to pass.
    timers.advance(SelfServerWgController::kLeaseRenewalMs);
    // The timer starts the renewal without a task the test could wait for. The event loop is
    // therefore run until one more action arrives than was counted before the jump, or 20 seconds
    // are over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return soapActions().size() > before; }, 20000));
    EXPECT_EQ(soapActions().last(), QStringLiteral("AddPortMapping 51820 UDP"));
}

TEST_F(OwnServers, AutostartFindsARestoredServerRunningWithoutStartingIt)
{
    // The id and both keys are what the test stores, and one letter each will do. With no key left
    // to make and the helper answering "running", autostart takes over that state and sends no
    // start.
    SelfServerParams complete;
    complete.uuid = QStringLiteral("u");
    complete.privateKey = QStringLiteral("a");
    complete.publicKey = QStringLiteral("b");
    runTask(repository().save(complete));
    runTask(repository().setAutostart(true));
    runner.script(QStringLiteral("selfServerStatus"), FakeRunnerAnswer::reply(QStringLiteral("running")));
    runTask(vless().autostartIfEnabled());
    EXPECT_EQ(vless().state().run, SelfServerRunState::running);
    EXPECT_TRUE(runner.callsOf(QStringLiteral("startSelfServer")).isEmpty());
}

// --- WireGuard devices -----------------------------------------------------------------

TEST_F(OwnServers, PeersTakeTheNextFreeAddressAndOnlyAddOrRemoveRestarts)
{
    // Replies are used in order: the first pair is the server's, and each addPeer takes the next
    // one. The public keys k1 to k3 then name the devices in the calls below.
    runner.script(QStringLiteral("selfServerWgGenKeys"),
                  {keyPair("server-private", "server-public"), keyPair("p1", "k1"), keyPair("p2", "k2"),
                   keyPair("p3", "k3"), keyPair("p4", "k4")});
    runTask(wg().start());
    QStringList addresses;
    for (const char* name : {"Phone", "  ", "Laptop"})
        addresses.append(runTask(wg().addPeer(QString::fromLatin1(name)))->address);
    EXPECT_EQ(addresses, (QStringList{"10.66.0.2", "10.66.0.3", "10.66.0.4"}));
    // A name of nothing but spaces is replaced by the device's address.
    EXPECT_EQ(wg().state().params.peers[1].name, QStringLiteral("10.66.0.3"));
    // One start of the server plus a restart for each of the three added devices.
    EXPECT_EQ(runner.callsOf(QStringLiteral("startSelfServerWg")).size(), 4);

    runTask(wg().removePeer("k1"));
    runTask(wg().renamePeer("k2", " Tablet "));
    runTask(wg().setPeerFullTunnel("k3", true));
    // Removing k1 makes the fifth start; the rename and the full-tunnel switch add none.
    EXPECT_EQ(runner.callsOf(QStringLiteral("startSelfServerWg")).size(), 5);
    const auto reused = runTask(wg().addPeer("Watch"));
    ASSERT_TRUE(reused);
    // The .2 freed by removing k1 is the lowest free address and is handed out again, though .3
    // and .4 are still taken.
    EXPECT_EQ(reused->address, QStringLiteral("10.66.0.2"));
    EXPECT_EQ(reused->presharedKey.size(), 44);

    const SelfServerWgParams saved = runTask(repository().loadWg());
    EXPECT_EQ(saved, wg().state().params);
    // With k1 gone the others move up, so k2 is at index 0 and k3 at index 1. The new device is at
    // the end.
    EXPECT_EQ(saved.peers[0].name, QStringLiteral("Tablet"));
    EXPECT_TRUE(saved.peers[1].fullTunnel);
    const auto start = runner.callsOf(QStringLiteral("startSelfServerWg")).last();
    // The last start came from adding "Watch", after the rename and the switch, so its
    // configuration must match the whole saved state.
    EXPECT_EQ(start.argument("config").toString(), buildSelfServerWgConfig(saved));
    EXPECT_EQ(start.argument("wgnet").toString(), QStringLiteral("10.66.0.0/24"));
    EXPECT_EQ(start.argument("lan").toString(), QStringLiteral("192.168.1.0/24"));
}

TEST_F(OwnServers, APeerConfNeedsAnExternalHost)
{
    runner.script(QStringLiteral("selfServerWgGenKeys"),
                  {keyPair("server-private", "server-public"), keyPair("p", "k")});
    // Gives the server its keys without starting it, so no router is asked and no external host is
    // known yet.
    runTask(wg().regenerateKeys());
    const auto peer = runTask(wg().addPeer("Phone"));
    ASSERT_TRUE(peer);
    EXPECT_EQ(wg().peerConf(*peer), std::nullopt);
    runTask(wg().setManualHost(" 2001:db8::5 "));
    EXPECT_EQ(wg().peerConf(*peer), buildWgPeerConf(wg().state().params, *peer, "2001:db8::5"));
    // The host is stored without brackets and trimmed; the endpoint adds the brackets, as
    // otherwise the port couldn't be told from the last IPv6 group.
    EXPECT_TRUE(wg().peerConf(*peer)->contains("Endpoint = [2001:db8::5]:51820\n"));
}

TEST_F(OwnServers, NamesAndHostsThatWouldAddLinesToADeviceTextAreRefused)
{
    const QString injected = QStringLiteral("phone\n[Interface]\nPostUp = x");
    SelfServerWgParams stored;
    stored.privateKey = QStringLiteral("server-private");
    stored.publicKey = QStringLiteral("server-public");
    stored.name = injected;
    stored.peers = {WgPeer{injected, "k1", "p1", "10.66.0.2", {}, false}};
    // Written straight to the repository, past the controller's checks, and before the first wg()
    // call so that the controller loads these values.
    runTask(repository().saveWg(stored));
    runTask(repository().setExternalHost(QStringLiteral("fe80::1%\n[Interface]\nPostUp = x")));

    // What an earlier version stored is read back without the lines.
    EXPECT_EQ(wg().state().externalHost, std::nullopt);
    runTask(wg().setManualHost(QStringLiteral("vpn.example")));
    const WgPeer peer = wg().state().params.peers.value(0);
    // A stored name that isn't one line gives way to the device's address, so the device stays
    // usable and its text can still be built.
    EXPECT_EQ(peer.name, QStringLiteral("10.66.0.2"));
    const auto conf = wg().peerConf(peer);
    ASSERT_TRUE(conf);
    EXPECT_EQ(conf->count(QStringLiteral("[Interface]")), 1) << conf->toStdString();
    EXPECT_FALSE(conf->contains(QStringLiteral("PostUp"))) << conf->toStdString();

    // What is typed now is refused before it is stored.
    EXPECT_THROW(runTask(wg().renamePeer("k1", injected)), AppError);
    EXPECT_THROW(runTask(wg().addPeer(injected)), AppError);
    for (const QString host : {"fe80::1%\n[Interface]", "evil.example/x", "user@evil.example", "1.2", "a..b"})
        EXPECT_THROW(runTask(wg().setManualHost(host)), AppError) << host.toStdString();
    // The refused calls must leave nothing behind: the name in the state and the host in the
    // repository are those from before.
    EXPECT_EQ(wg().state().params.peers.value(0).name, QStringLiteral("10.66.0.2"));
    EXPECT_EQ(repository().externalHost(), QStringLiteral("vpn.example"));
}

// --- routing through own servers ------------------------------------------------------

const QString kVlessLink = QStringLiteral("vless://11111111-2222-3333-4444-555555555555@198.51.100.4:443?type=tcp&"
                                          "security=reality&pbk=pub&sni=www.microsoft.com&lan=192.168.1.0%2F24#Home");

TEST_F(OwnServers, TheSameLinkTwiceKeepsOneEntryAndOneMark)
{
    const QString first = runTask(vless().addFromLink(kVlessLink));
    // The spaces and the line break around the link are trimmed before it is read. The server is
    // recognised as the same one, so its entry keeps the id and takes the new name.
    const QString second = runTask(vless().addFromLink(" " + kVlessLink + "\n", QStringLiteral("Renamed")));
    EXPECT_EQ(first, second);
    EXPECT_EQ(fixture.services().serverList().state().size(), 1);
    EXPECT_EQ(serverName(fixture.services().serverList().state()[0]), QStringLiteral("Renamed"));
    EXPECT_EQ(repository().myServerIds(), QStringList{first});
    EXPECT_EQ(repository().lanSubnets(), (ServerIdEntries{{first, "192.168.1.0/24"}}));
    EXPECT_EQ(fixture.services().myServerIds().state(), QStringList{first});
}

TEST_F(OwnServers, AnUnmarkedEntryOfTheSameServerIsReplacedAndMarked)
{
    const Server plain = parseServerConfig(kVlessLink, QStringLiteral("Plain"));
    runTask(fixture.services().serverList().add(plain));
    const QString id = runTask(vless().addFromLink(kVlessLink));
    // The entry that was there keeps its id, so whatever refers to it stays valid; it merely gains
    // the mark.
    EXPECT_EQ(id, serverId(plain));
    EXPECT_EQ(fixture.services().serverList().state().size(), 1);
    EXPECT_EQ(repository().myServerIds(), QStringList{id});
}

TEST_F(OwnServers, OnlyPrivateHomeNetworksFromLinksAndTextsAreStored)
{
    const struct {
        QString link;
        std::optional<QString> stored;
    } cases[] = {
        {"# lan=10.20.0.0/16\n[Interface]\nPrivateKey = a2V5\nAddress = 10.66.0.2/32\n\n[Peer]\nPublicKey = cHVi\n"
         "Endpoint = 198.51.100.9:51820\nAllowedIPs = 0.0.0.0/0\n",
         QStringLiteral("10.20.0.0/16")},
        {"vless://u1@198.51.100.5:443?security=reality&pbk=p&lan=0.0.0.0%2F0#x", std::nullopt},
        {"vless://u2@198.51.100.6:443?security=reality&pbk=p&lan=8.8.8.0%2F24#x", std::nullopt},
    };
    for (const auto& c : cases) {
        const QString id = runTask(vless().addFromLink(c.link));
        // Stays nullopt when no entry has this id, which is the expected outcome for the two
        // refused networks.
        std::optional<QString> stored;
        for (const auto& [entryId, subnet] : repository().lanSubnets())
            if (entryId == id)
                stored = subnet;
        EXPECT_EQ(stored, c.stored) << c.link.toStdString();
    }
    // A value passed to a setter is refused with an error, unlike one found in a link, which is
    // left out silently.
    EXPECT_THROW(runTask(vless().setLanSubnet("x", "0.0.0.0/0")), AppError);
    EXPECT_THROW(runTask(vless().setLanProbe("x", "nas.local:80")), AppError);
    runTask(vless().setLanProbe("x", " 192.168.1.10:80 "));
    EXPECT_EQ(repository().lanProbes(), (ServerIdEntries{{"x", "192.168.1.10:80"}}));
}

TEST_F(OwnServers, InternetOffForTheDefaultFallsBackToAutomaticAndReconnectsWhileUp)
{
    const QString id = runTask(vless().addFromLink(kVlessLink));
    runTask(vless().setInternetViaServer(id, true));
    EXPECT_EQ(defaultServer.state(), id);
    // The recorder isn't cleared between the two calls above, so the list holds the picks of both,
    // followed by a single connect.
    EXPECT_EQ(vpn->calls, (QStringList{"pick", "pick", "connect"}));
    EXPECT_EQ(repository().homeRouteServerId(), std::nullopt);

    vpn->calls.clear();
    vpn->up = true;
    runTask(vless().setInternetViaServer(id, false));
    // Once the server no longer carries internet traffic it can't remain the default, so the
    // choice goes back to automatic. It stays in use as the route to the home network.
    EXPECT_EQ(defaultServer.state(), QStringLiteral("__auto_foreign__"));
    EXPECT_EQ(repository().homeRouteServerId(), id);
    EXPECT_EQ(repository().internetRouteServerIds(), QStringList{});
    // The tunnel is up here, so the new route needs a reconnect, and the pick is announced before
    // it.
    EXPECT_EQ(vpn->calls, (QStringList{"pick", "connect"}));

    vpn->calls.clear();
    vpn->up = false;
    runTask(vless().connectToSaved(id));
    // Connecting to a saved server whose internet route is off leaves the default on automatic.
    // The connect is sent even though the tunnel is down.
    EXPECT_EQ(defaultServer.state(), QStringLiteral("__auto_foreign__"));
    EXPECT_EQ(vpn->calls, (QStringList{"pick", "connect"}));
}

TEST_F(OwnServers, ThisComputersEntryFollowsTheLocalIdUntilForgotten)
{
    // Without keys and an external host there is no link to make an entry from. The next two lines
    // supply both.
    EXPECT_THROW(runTask(vless().connectToThisServer()), AppError);
    runTask(vless().regenerateKeys());
    runTask(vless().setManualHost("203.0.113.7"));
    const QString first = runTask(vless().connectToThisServer());
    // The remembered local id leads the second call to the same entry instead of adding another.
    EXPECT_EQ(runTask(vless().connectToThisServer()), first);
    EXPECT_EQ(repository().localServerId(), first);
    EXPECT_EQ(defaultServer.state(), first);

    // Renaming the local entry also changes the server's own name, trimmed, which appears as the
    // part after # in the link.
    runTask(vless().renameServer(first, "  Dacha  "));
    EXPECT_EQ(vless().state().params.name, QStringLiteral("Dacha"));
    EXPECT_TRUE(vless().currentLink()->endsWith("#Dacha"));

    runTask(vless().forget(first));
    EXPECT_EQ(repository().localServerId(), std::nullopt);
    EXPECT_TRUE(repository().myServerIds().isEmpty());
    // Forgetting cleared the local id, so the next connect makes a fresh entry with a new id and
    // remembers that one.
    const QString next = runTask(vless().connectToThisServer());
    EXPECT_NE(next, first);
    EXPECT_EQ(repository().localServerId(), next);
}

} // namespace
} // namespace orbvane
