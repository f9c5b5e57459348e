/*
 * Exercises the tunnel probes, and the controller decisions that rest on them, against scripted
 * TCP servers on this machine. The probe tests take localSettings(), where nothing listens, point
 * one port at a scripted server, and check both the verdict and the bytes the server received. The
 * whitelist and repair tests pass the same kind of settings through withProbes() into a controller
 * fixture, so reachability is again decided by which port has a listener. Settings have to be
 * complete before a TunnelProbes or a fixture is built from them. The last test covers rotation of
 * the default server and the text it returns.
 */
#include "core/models/hysteria2_server.h"
#include "core/routing/default_server_notifier.h"
#include "core/routing/whitelist_server_ids_notifier.h"
#include "core/vpn/rotate_default_server.h"
#include "core/vpn/server_liveness_notifier.h"
#include "core/vpn/servers_notifier.h"
#include "core/vpn/tunnel_probes.h"
#include "core/vpn/vpn_controller.h"
#include "tests/core/vpn/scripted_tcp_server.h"
#include "tests/core/vpn/vpn_controller_fixture.h"
#include "tests/support/run_task.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace orbvane::test {
namespace {

using S = ScriptedTcpServer;
using F = VpnControllerFixture;

// SOCKS5 success reply in ten bytes: version 5, result 0, a reserved 0 and address type 1 (IPv4),
// then four zero address bytes and two zero port bytes.
const QByteArray kBoundIpv4 = QByteArray::fromHex("05000001") + QByteArray(4, '\0') + QByteArray(2, '\0');

// Every target of the probes on this machine; nothing leaves 127.0.0.1.
ProbeSettings localSettings()
{
    // The tests count on freePort() giving ports without a listener: a test opens just the one it
    // needs, and the others refuse at once. The 204 target can have a fixed port because it is
    // only named to the SOCKS server, and Socks204 answers for it without dialling.
    ProbeSettings settings;
    settings.mainPort = S::freePort();
    settings.altBasePort = S::freePort();
    settings.http204 = {QStringLiteral("127.0.0.1"), 18204};
    settings.messengerTargets = {{QStringLiteral("127.0.0.1"), S::freePort()}};
    settings.foreignTargets = {{QStringLiteral("127.0.0.1"), S::freePort()}};
    settings.domesticTarget = {QStringLiteral("127.0.0.1"), S::freePort()};
    // One second each bounds a probe that gets no answer. A test that has to sit through a timeout
    // sets a shorter limit itself.
    settings.greetingLimit = std::chrono::milliseconds(1000);
    settings.answerLimit = std::chrono::milliseconds(1000);
    settings.messengerLimit = std::chrono::milliseconds(1000);
    settings.reachLimit = std::chrono::milliseconds(1000);
    return settings;
}

// A SOCKS5 server without authentication that relays to a scripted HTTP
// answer; keeps what it received.
struct Socks204 {
    // Read by the script when it answers, so it must be set before the probe connects.
    QByteArray statusLine;
    QByteArray greeting;
    QByteArray request;
    QByteArray httpHead;
    // Declared last, so the byte arrays it writes to are built before the server and destroyed
    // after it. The script is a coroutine, and its captured `this` lives in the closure, not in
    // the coroutine frame, so the closure must outlive any running script.
    S server{[this](QTcpSocket& socket) -> QCoro::Task<void> {
        auto greeted = S::readExactly(socket, 3);
        greeting = co_await std::move(greeted);
        auto chose = S::write(socket, QByteArray::fromHex("0500"));
        co_await std::move(chose);
        // Four fixed CONNECT bytes (version, command, reserved, address type) and the length of
        // the host name. This fits address type 3 only: in an IPv4 request the fifth byte would be
        // part of the address.
        auto head = S::readExactly(socket, 5);
        request = co_await std::move(head);
        auto rest = S::readExactly(socket, quint8(request.at(4)) + 2);
        request += co_await std::move(rest);
        auto replied = S::write(socket, kBoundIpv4);
        co_await std::move(replied);
        auto http = S::readHead(socket);
        httpHead = co_await std::move(http);
        // The status line decides the verdict; the empty body lets the exchange end here for
        // either status.
        auto answered = S::write(socket, statusLine + "\r\nContent-Length: 0\r\n\r\n");
        co_await std::move(answered);
    }};
};

// --- missing inbounds ---------------------------------------------------------

TEST(TunnelProbes, NothingListeningIsNoEvidenceExceptForAnAlternative)
{
    // A refused connection to the main port yields true, which here means "no sign of a broken
    // tunnel" and not "the tunnel works". Callers of these two probes must not read it as proof of
    // a connection.
    TunnelProbes probes(localSettings());
    EXPECT_TRUE(runTask(probes.probeTunnelAlive()));
    EXPECT_TRUE(runTask(probes.probeTelegramViaTunnel()));
    // A candidate has to prove itself, so the same refused connection counts against it. Index 0
    // stands for altBasePort itself.
    EXPECT_FALSE(runTask(probes.probeAltCandidateWorks(0)));
}

// --- the 204 exchange -------------------------------------------------------------

TEST(TunnelProbes, TheHttpProbeSendsExactBytesAndWantsA204)
{
    // Both rounds run the full exchange and differ only in the status line, so a well-formed 200
    // is shown to fail just as a broken exchange would.
    for (const auto& [statusLine, expected] :
         {std::pair{QByteArray("HTTP/1.1 204 No Content"), true}, {QByteArray("HTTP/1.1 200 OK"), false}}) {
        // Each connection overwrites the recorded bytes, so the checks below see the last exchange
        // of this round.
        Socks204 socks;
        socks.statusLine = statusLine;
        ProbeSettings settings = localSettings();
        settings.mainPort = socks.server.port();
        settings.http204 = {QStringLiteral("check.test"), 80};
        TunnelProbes probes(settings);
        EXPECT_EQ(runTask(probes.probeTunnelAlive()), expected) << statusLine.constData();
        // Version 5, one method offered, method 0 (no authentication): the web probe does not
        // offer a password.
        EXPECT_EQ(socks.greeting, QByteArray::fromHex("050100"));
        // CONNECT with address type 3: length 0a is the 10 characters of "check.test" and 0050 is
        // port 80. The name travels unresolved, so looking it up is left to the far side of the
        // SOCKS server.
        EXPECT_EQ(socks.request, QByteArray::fromHex("050100030a") + "check.test" + QByteArray::fromHex("0050"));
        EXPECT_EQ(socks.httpHead, QByteArray("GET /generate_204 HTTP/1.1\r\nHost: check.test\r\nConnection: close\r\n"
                                             "User-Agent: orbvane-probe\r\n\r\n"));
    }
}

TEST(TunnelProbes, ARefusedGreetingFailsTheHttpProbe)
{
    // 05FF is the SOCKS5 answer for "no acceptable method". Something does listen here, so unlike
    // a refused connection this is evidence and the probe must return false.
    S socks([](QTcpSocket& socket) -> QCoro::Task<void> {
        auto greeted = S::readExactly(socket, 3);
        co_await std::move(greeted);
        auto refused = S::write(socket, QByteArray::fromHex("05FF"));
        co_await std::move(refused);
    });
    ProbeSettings settings = localSettings();
    settings.mainPort = socks.port();
    TunnelProbes probes(settings);
    EXPECT_FALSE(runTask(probes.probeTunnelAlive()));
}

TEST(TunnelProbes, AServerThatClosesEarlyFailsTheProbe)
{
    // The connection is accepted and dropped before a byte is exchanged. That separates this case
    // from a missing inbound, which both probes would let pass as true.
    S closing([](QTcpSocket& socket) -> QCoro::Task<void> {
        socket.close();
        co_return;
    });
    ProbeSettings settings = localSettings();
    settings.mainPort = closing.port();
    TunnelProbes probes(settings);
    EXPECT_FALSE(runTask(probes.probeTunnelAlive()));
    EXPECT_FALSE(runTask(probes.probeTelegramViaTunnel()));
}

// --- the messenger probe -----------------------------------------------------------

// A SOCKS5 server that asks for user name and password and accepts
// `password` only; keeps the credential bytes.
struct AuthSocks {
    // What the script compares with. It is set before the probe runs, since an empty value would
    // match whatever is sent.
    QByteArray password;
    QByteArray greeting;
    QByteArray credentials;
    QByteArray request;
    S server{[this](QTcpSocket& socket) -> QCoro::Task<void> {
        // Four bytes: version 5, two methods, 00 and 02. A client offering a single method sends
        // three and would leave this read waiting.
        auto greeted = S::readExactly(socket, 4);
        greeting = co_await std::move(greeted);
        // Chooses method 2, user name and password, so the credential exchange comes before the
        // CONNECT.
        auto chose = S::write(socket, QByteArray::fromHex("0502"));
        co_await std::move(chose);
        // The exchange's own version byte and the length of the user name.
        auto head = S::readExactly(socket, 2);
        credentials = co_await std::move(head);
        // The name and, in the same read, the length byte of the password. For "orbvane" that is 7
        // + 1 = 8 bytes, the last of which is used as the size of the next read.
        auto user = S::readExactly(socket, quint8(credentials.at(1)) + 1);
        credentials += co_await std::move(user);
        auto secret = S::readExactly(socket, quint8(credentials.back()));
        credentials += co_await std::move(secret);
        const bool accepted = credentials.endsWith(password);
        // A second byte of 0 accepts and anything else rejects. After a rejection the script ends,
        // so `request` keeps its former value.
        auto verdict = S::write(socket, QByteArray::fromHex(accepted ? "0100" : "0101"));
        co_await std::move(verdict);
        if (!accepted)
            co_return;
        // Ten bytes fit an IPv4 CONNECT: four fixed ones, four of address and two of port.
        auto connect = S::readExactly(socket, 10);
        request = co_await std::move(connect);
        auto replied = S::write(socket, kBoundIpv4);
        co_await std::move(replied);
    }};
};

TEST(TunnelProbes, CredentialsGoOnlyToAServerThatAsksAndAreTheSettingsOnes)
{
    AuthSocks socks;
    socks.password = "wextu";
    ProbeSettings settings = localSettings();
    // This address is never dialled; AuthSocks only records it from the CONNECT and replies with
    // success.
    settings.messengerTargets = {{QStringLiteral("149.154.167.50"), 443}};
    TunnelProbes probes(settings);
    // The port argument takes the place of mainPort, which still has no listener. The probe would
    // return true there as well, so the byte checks below are what prove that it came to this
    // server.
    EXPECT_TRUE(runTask(probes.probeTelegramViaTunnel(socks.server.port())));
    EXPECT_EQ(socks.greeting, QByteArray::fromHex("05020002"));
    // Version 1, length 07 with the user name, then length 05 with the password. Neither
    // localSettings() nor this test sets them, so they are the defaults of ProbeSettings.
    EXPECT_EQ(socks.credentials, QByteArray::fromHex("0107") + "orbvane" + QByteArray::fromHex("05") + "wextu");
    EXPECT_EQ(socks.request, QByteArray::fromHex("0501000195 9aa7 32 01bb").replace(' ', ""));

    settings.socksPassword = QStringLiteral("other");
    // Built anew from the changed settings. The server still expects the first password, answers
    // 0101, and the probe has to report failure.
    TunnelProbes wrong(settings);
    EXPECT_FALSE(runTask(wrong.probeTelegramViaTunnel(socks.server.port())));
}

TEST(TunnelProbes, ASilentFirstAddressTimesOutAndTheSecondAnswers)
{
    // 1001 and 1002 serve as labels inside the CONNECT request; no connection is made to either
    // port.
    const quint16 silentPort = 1001;
    S socks([](QTcpSocket& socket) -> QCoro::Task<void> {
        auto greeted = S::readExactly(socket, 4);
        co_await std::move(greeted);
        auto chose = S::write(socket, QByteArray::fromHex("0500"));
        co_await std::move(chose);
        auto connect = S::readExactly(socket, 10);
        const QByteArray request = co_await std::move(connect);
        // The port is the last two bytes, high byte first: 03 e9 gives 3 * 256 + 233 = 1001.
        if ((quint8(request.at(8)) << 8 | quint8(request.at(9))) == 1001) {
            // Silent until the prober gives up and drops the connection.
            auto silent = S::readExactly(socket, 1);
            co_await std::move(silent);
            co_return;
        }
        auto replied = S::write(socket, kBoundIpv4);
        co_await std::move(replied);
    });
    ProbeSettings settings = localSettings();
    settings.mainPort = socks.port();
    // The limit holds for each address, so the silent one costs about 300 ms before the second
    // gets its turn.
    settings.messengerLimit = std::chrono::milliseconds(300);
    settings.messengerTargets = {{QStringLiteral("127.0.0.1"), silentPort}, {QStringLiteral("127.0.0.1"), 1002}};
    TunnelProbes probes(settings);
    QElapsedTimer watch;
    watch.start();
    EXPECT_TRUE(runTask(probes.probeTelegramViaTunnel()));
    // Proves that the first address was really waited out; the 10 ms below the limit allow for
    // timer rounding.
    EXPECT_GE(watch.elapsed(), 290);
    // Two accepted connections show that each address gets a SOCKS connection of its own.
    EXPECT_EQ(socks.accepted(), 2);
}

TEST(TunnelProbes, AnAlternativeThatFailsTheWebProbeTwiceIsNotAskedForMessengers)
{
    // Both rows count two connections, for different reasons. With 200 the web probe fails twice
    // and the messenger probe is skipped; with 204 one web probe passes and the messenger probe
    // makes the second connection.
    for (const auto& [statusLine, expected, connections] :
         {std::tuple{QByteArray("HTTP/1.1 200 OK"), false, 2}, {QByteArray("HTTP/1.1 204 No Content"), true, 2}}) {
        // Socks204 also has to serve the messenger probe, which greets with four bytes where the
        // script reads three. The spare byte 02 shifts the CONNECT by one, so at(4) is the address
        // type 01 and three more bytes are read. The success reply follows all the same, and this
        // probe needs no more than that.
        Socks204 socks;
        socks.statusLine = statusLine;
        ProbeSettings settings = localSettings();
        // Candidate n listens on altBasePort + n. With the server on port 40001 the base becomes
        // 40000, and candidate 1 reaches it.
        settings.altBasePort = socks.server.port() - 1;
        TunnelProbes probes(settings);
        EXPECT_EQ(runTask(probes.probeAltCandidateWorks(1)), expected) << statusLine.constData();
        EXPECT_EQ(socks.server.accepted(), connections) << statusLine.constData();
    }
}

// --- whitelist mode and repair ---------------------------------------------------------

VpnControllerOptions withProbes(const ProbeSettings& settings)
{
    // Other options keep their defaults. The fixture later puts its own random source and ping
    // function into `pings`, so setting those here would have no effect.
    VpnControllerOptions options;
    options.probes = settings;
    return options;
}

TEST(WhitelistMode, IsDecidedByForeignThenDomesticReach)
{
    // Has no script: being able to connect is enough for an address to count as reachable.
    S listener;
    struct Case {
        bool foreign;
        bool domestic;
        bool whitelist;
    };
    // Whitelist mode needs both findings: no foreign address answers and the domestic one does.
    // When neither answers, the network may simply be down, so the last row expects false.
    for (const Case c :
         {Case{true, true, false}, Case{true, false, false}, Case{false, true, true}, Case{false, false, false}}) {
        ProbeSettings settings = localSettings();
        // A dead port comes first in the list, which shows that one answering foreign address is
        // enough.
        if (c.foreign)
            settings.foreignTargets = {{QStringLiteral("127.0.0.1"), S::freePort()},
                                       {QStringLiteral("127.0.0.1"), listener.port()}};
        if (c.domestic)
            settings.domesticTarget = {QStringLiteral("127.0.0.1"), listener.port()};
        F f(withProbes(settings));
        EXPECT_EQ(runTask(f.controller->isWhitelistMode()), c.whitelist) << c.foreign << c.domestic;
    }
}

TEST(WhitelistMode, SwitchesAnAutomaticDefaultToAWhitelistServerAndBack)
{
    S listener;
    // The foreign target keeps its dead port and the domestic one gets a listener, so the
    // controller sees whitelist mode throughout this test.
    ProbeSettings settings = localSettings();
    settings.domesticTarget = {QStringLiteral("127.0.0.1"), listener.port()};
    F f(withProbes(settings));
    f.addServers({F::vless(QStringLiteral("A"), QStringLiteral("10.0.0.1")),
                  F::vless(QStringLiteral("W"), QStringLiteral("10.0.0.2"))});
    runTask(f.graph->whitelistServerIds().add(QStringLiteral("W")));

    // A default chosen by hand stays as it is, even in whitelist mode.
    f.setDefault(QStringLiteral("A"));
    EXPECT_FALSE(runTask(f.controller->maybeSwitchToWhitelist()));

    // The default is automatic now, but the server in use is already on the whitelist, so there is
    // nothing to switch.
    f.setDefault(QStringLiteral("__auto__"));
    f.controller->setLastAuto(QStringLiteral("W"));
    EXPECT_FALSE(runTask(f.controller->maybeSwitchToWhitelist()));

    f.controller->setLastAuto(QStringLiteral("A"));
    EXPECT_TRUE(runTask(f.controller->maybeSwitchToWhitelist()));
    // The automatic default is replaced by the id of the whitelist server itself, and the flag
    // checked next remembers that a switch made this change.
    EXPECT_EQ(f.graph->defaultServerId().state(), QStringLiteral("W"));
    EXPECT_TRUE(f.controller->switchedToWhitelist());
    // One start after three calls: the two that returned false started nothing.
    EXPECT_EQ(f.starts().size(), 1);

    // Foreign addresses still do not answer, so the switch stays in place.
    EXPECT_FALSE(runTask(f.controller->maybeReturnFromWhitelist()));
}

TEST(WhitelistMode, ReturnsToAutomaticForeignWhenForeignAddressesAnswer)
{
    S listener;
    ProbeSettings settings = localSettings();
    settings.domesticTarget = {QStringLiteral("127.0.0.1"), listener.port()};
    F f(withProbes(settings));
    f.addServers({F::vless(QStringLiteral("A"), QStringLiteral("10.0.0.1")),
                  F::vless(QStringLiteral("W"), QStringLiteral("10.0.0.2"))});
    runTask(f.graph->whitelistServerIds().add(QStringLiteral("W")));
    // A group default counts as automatic too, so the switch may replace it.
    f.setDefault(QStringLiteral("__group__:"));
    f.controller->setLastAuto(QStringLiteral("A"));
    // ASSERT, because the flag checked at the end means something only after a real switch.
    ASSERT_TRUE(runTask(f.controller->maybeSwitchToWhitelist()));

    ProbeSettings open = settings;
    open.foreignTargets = {{QStringLiteral("127.0.0.1"), listener.port()}};
    // A second controller that has foreign reach but never switched. It has nothing to return
    // from, so the call gives false although an address answers.
    F back(withProbes(open));
    back.addServers({F::vless(QStringLiteral("A"), QStringLiteral("10.0.0.1"))});
    EXPECT_FALSE(runTask(back.controller->maybeReturnFromWhitelist()));
    // Picking a server by hand drops the flag, so the earlier switch no longer counts as pending.
    f.controller->notifyManualServerPick();
    EXPECT_FALSE(f.controller->switchedToWhitelist());
}

TEST(WhitelistMode, AnActiveHysteriaServerNeverSwitches)
{
    S listener;
    ProbeSettings settings = localSettings();
    settings.domesticTarget = {QStringLiteral("127.0.0.1"), listener.port()};
    F f(withProbes(settings));
    // The network, the default and the whitelist match the test that does switch. Only the type of
    // the active server differs, so it alone accounts for the false below.
    Hysteria2Server hysteria;
    hysteria.id = QStringLiteral("H");
    hysteria.name = QStringLiteral("H");
    hysteria.address = QStringLiteral("10.0.0.3");
    hysteria.port = 443;
    f.addServers({hysteria, F::vless(QStringLiteral("W"), QStringLiteral("10.0.0.2"))});
    runTask(f.graph->whitelistServerIds().add(QStringLiteral("W")));
    f.setDefault(QStringLiteral("__auto__"));
    f.controller->setLastAuto(QStringLiteral("H"));
    EXPECT_FALSE(runTask(f.controller->maybeSwitchToWhitelist()));
}

TEST(RepairConnection, TwoRepairsOfTheSameAutomaticServerMarkItDeadAndMoveOn)
{
    S listener;
    ProbeSettings settings = localSettings();
    // An answering foreign address rules out whitelist mode, so the repair deals with the server
    // and does not turn to the whitelist.
    settings.foreignTargets = {{QStringLiteral("127.0.0.1"), listener.port()}};
    F f(withProbes(settings));
    f.addServers({F::vless(QStringLiteral("A"), QStringLiteral("10.0.0.1")),
                  F::vless(QStringLiteral("B"), QStringLiteral("10.0.0.2"))});
    f.setDefault(QStringLiteral("__auto__"));
    f.controller->setLastAuto(QStringLiteral("A"));

    // The first repair only counts against A: it returns false and leaves the liveness list empty.
    // The second for the same server marks A dead and chooses again, which leaves B.
    EXPECT_FALSE(runTask(f.controller->repairConnection()));
    EXPECT_TRUE(f.core->serverLiveness().state().isEmpty());
    EXPECT_TRUE(runTask(f.controller->repairConnection()));
    EXPECT_EQ(f.core->serverLiveness().state(), QStringList{"A"});
    EXPECT_EQ(f.controller->lastAutoId, QStringLiteral("B"));
    // The attempt counter stands at 1 after the move to B.
    EXPECT_EQ(f.controller->autoAttempt(), 1);
}

TEST(RotateDefaultServer, SaysWhereItMovesOrThatNothingIsLeft)
{
    F f;
    f.addServers({F::vless(QStringLiteral("A"), QStringLiteral("10.0.0.1")),
                  F::trojan(QStringLiteral("B"), QStringLiteral("10.0.0.2"))});
    f.setDefault(QStringLiteral("A"));
    // The text reads "Switching to «B»…" and holds the server's name; the fixture uses the id as
    // the name, so the two look alike here.
    EXPECT_EQ(runTask(rotateDefaultServer(*f.controller, f.core->serverList())), QStringLiteral("Переключаю на «B»…"));
    EXPECT_EQ(f.graph->defaultServerId().state(), QStringLiteral("B"));

    // With a single server there is no target, and the text says that no other server is
    // available.
    F alone;
    alone.addServers({F::vless(QStringLiteral("A"), QStringLiteral("10.0.0.1"))});
    alone.setDefault(QStringLiteral("A"));
    EXPECT_EQ(runTask(rotateDefaultServer(*alone.controller, alone.core->serverList())),
              QStringLiteral("Нет другого доступного сервера"));

    F automatic;
    automatic.setDefault(QStringLiteral("__auto__"));
    automatic.addServers({F::vless(QStringLiteral("A"), QStringLiteral("10.0.0.1")),
                          F::vless(QStringLiteral("gone"), QStringLiteral("10.0.0.2"))});
    automatic.controller->setLastAuto(QStringLiteral("A"));
    // Removes the server that the controller remembers as its last automatic choice. Rotation must
    // cope with an id that is no longer in the list and still offer the remaining server, which is
    // named "gone".
    runTask(automatic.core->serverList().remove(QStringLiteral("A")));
    EXPECT_EQ(runTask(rotateDefaultServer(*automatic.controller, automatic.core->serverList())),
              QStringLiteral("Переключаю на «gone»…"));
}

} // namespace
} // namespace orbvane::test
