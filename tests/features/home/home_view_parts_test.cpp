// What the home screen's parts show, as functions of the state they follow:
// the status, the connect button, the account line and the cards.
#include "features/home/connect_button_model.h"
#include "features/home/home_cards.h"
#include "features/home/home_status.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"

#include <gtest/gtest.h>

namespace orbvane {
namespace {

// Checks the functions and the button model behind the home screen by passing in plain values,
// with no container, tunnel or view-model. Most of it is tables: a row gives the inputs and what
// must come out, and the loop names the row in a failure. The status tests come first because
// homeStatusOf settles what is shown and whose tunnel it is, and the look and the account line are
// then computed from its result. The servers built here are shared by the button and card tests,
// which rely on their ids, names and order.
template <typename Kind>
Server serverOf(const QString& id, const QString& name)
{
    // Only the common fields are set and the rest keep the kind's defaults. The id "nl" gives the
    // address nl.example.com.
    Kind server;
    server.id = id;
    server.name = name;
    server.address = id + QStringLiteral(".example.com");
    server.port = 443;
    return server;
}

const AppLocalizations& english()
{
    // Looked up on the first call and then shared, so it does not depend on the order in which
    // globals are initialised.
    static const AppLocalizations texts = lookupAppLocalizations(LocaleTag::parse(u"en"));
    return texts;
}

// The order matters: the button test takes the first entry as its chosen server. The names turn up
// in expected texts, such as "Internet: Amsterdam".
const ServerList kServers{serverOf<VlessServer>("nl", "Amsterdam"), serverOf<WireGuardServer>("home", "Home box")};

// --- status ---------------------------------------------------------------------

struct StatusCase {
    const char* name;
    std::optional<VpnState> status;
    // Compared with active slot "A", which is the same for all rows.
    std::optional<QString> owner;
    VpnState shown;
    bool otherAccount;
    bool filled;
    StatusColor color;
    const char* text;
    // The opposite of tunnelUp: Back may leave the screen only when no tunnel of the user's own is
    // up or coming up.
    bool backAllowed;
};

TEST(HomeStatusTest, ShownStatusIconAndTextFollowTheTunnelAndItsOwner)
{
    // Another owner matters only while the tunnel is connected or connecting: with B as owner both
    // are shown as disconnected, with otherAccount set. A paused tunnel of B's stays paused and is
    // not marked. An unknown owner counts as one's own, so the row without an owner is plainly
    // connected.
    const StatusCase cases[] = {
        {"no status yet", std::nullopt, std::nullopt, VpnState::disconnected, false, false, StatusColor::outline,
         "homeStatusDisconnected", true},
        {"connecting", VpnState::connecting, QString("A"), VpnState::connecting, false, false, StatusColor::amber,
         "homeStatusConnecting", false},
        {"connected, own", VpnState::connected, QString("A"), VpnState::connected, false, true, StatusColor::green,
         "homeStatusConnected", false},
        {"connected, owner unknown", VpnState::connected, std::nullopt, VpnState::connected, false, true,
         StatusColor::green, "homeStatusConnected", false},
        {"connected, other account", VpnState::connected, QString("B"), VpnState::disconnected, true, false,
         StatusColor::outline, "homeStatusConnectedOtherAccount", true},
        {"connecting, other account", VpnState::connecting, QString("B"), VpnState::disconnected, true, false,
         StatusColor::outline, "homeStatusConnectedOtherAccount", true},
        {"paused, other owner stays paused", VpnState::paused, QString("B"), VpnState::paused, false, false,
         StatusColor::amber, "homeStatusPaused", true},
        {"error", VpnState::error, std::nullopt, VpnState::error, false, false, StatusColor::error, "homeStatusError",
         true},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        const HomeStatus status = homeStatusOf(c.status, c.owner, QStringLiteral("A"));
        EXPECT_EQ(status.shown, c.shown);
        EXPECT_EQ(status.otherAccount, c.otherAccount);
        EXPECT_EQ(!status.tunnelUp, c.backAllowed);
        // The look takes nothing but the status, so otherAccount alone separates
        // "homeStatusConnectedOtherAccount" from an ordinary disconnected text.
        const StatusLook look = statusLookOf(status);
        EXPECT_EQ(look.filled, c.filled);
        EXPECT_EQ(look.color, c.color);
        EXPECT_EQ(look.textKey, QString::fromLatin1(c.text));
    }
}

TEST(HomeStatusTest, SelectedServerIsNoneForAnAutomaticGroupOrVanishedDefault)
{
    // The result is dereferenced at once, so kServers has to contain "nl".
    EXPECT_EQ(serverId(*selectedServerOf(kServers, QString("nl"))), "nl");
    // An automatic choice and a vanished server give the same empty result, so callers need a
    // separate automatic flag to tell them apart, as the button model does.
    EXPECT_FALSE(selectedServerOf(kServers, QString("__auto__")));
    EXPECT_FALSE(selectedServerOf(kServers, QString("__group__:Europe")));
    EXPECT_FALSE(selectedServerOf(kServers, QString("gone")));
    EXPECT_FALSE(selectedServerOf(kServers, std::nullopt));
}

// --- connect button ---------------------------------------------------------------

struct ButtonCase {
    const char* name;
    VpnState state;
    // False gives the model an empty list, true gives it kServers.
    bool servers;
    bool selected;
    // Passed separately because an automatic choice has no selected server and must still allow a
    // connect.
    bool automatic;
    bool busy;
    ConnectButtonModel::Style style;
    const char* label;
    bool enabled;
    bool spinner;
    bool cancel;
    // Empty when no hint is expected.
    const char* hint;
};

TEST(ConnectButtonModelTest, EveryStateWithTheServerListChoiceAndBusyFlag)
{
    using S = ConnectButtonModel::Style;
    constexpr VpnState off = VpnState::disconnected;
    // Busy gives the off and error states the connecting look, with spinner and cancel, but leaves
    // a connected tunnel's Disconnect alone and enabled. Connect needs a non-empty list and either
    // a chosen server or an automatic choice. An empty list outranks a missing choice, so its hint
    // is "homeAddServerHint", and that hint stays even while connecting.
    const ButtonCase cases[] = {
        {"off, chosen server", off, true, true, false, false, S::filled, "homeConnect", true, false, false, ""},
        {"off, automatic", off, true, false, true, false, S::filled, "homeConnect", true, false, false, ""},
        {"off, no choice", off, true, false, false, false, S::filled, "homeConnect", false, false, false,
         "homeSelectServerAbove"},
        {"off, empty list, automatic", off, false, false, true, false, S::filled, "homeConnect", false, false, false,
         "homeAddServerHint"},
        {"off, empty list, no choice", off, false, false, false, false, S::filled, "homeConnect", false, false, false,
         "homeAddServerHint"},
        {"off, busy", off, true, true, false, true, S::filled, "fsLinkConnecting", false, true, true, ""},
        {"connecting", VpnState::connecting, true, true, false, false, S::filled, "fsLinkConnecting", false, true, true,
         ""},
        {"connecting, empty list", VpnState::connecting, false, false, true, false, S::filled, "fsLinkConnecting",
         false, true, true, "homeAddServerHint"},
        {"error offers connect", VpnState::error, true, true, false, false, S::filled, "homeConnect", true, false,
         false, ""},
        {"error, busy", VpnState::error, true, false, true, true, S::filled, "fsLinkConnecting", false, true, true, ""},
        {"connected", VpnState::connected, true, true, false, false, S::tonal, "homeDisconnect", true, false, false,
         ""},
        {"connected, busy, empty list", VpnState::connected, false, false, false, true, S::tonal, "homeDisconnect",
         true, false, false, ""},
        {"paused", VpnState::paused, true, false, true, false, S::tonal, "homeDisconnect", true, false, false, ""},
    };
    for (const ButtonCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ServerList servers = c.servers ? kServers : ServerList{};
        // The type is spelled out because a server and nullopt have no common type for the
        // conditional to take.
        const std::optional<Server> selected = c.selected ? std::optional<Server>(kServers.first()) : std::nullopt;
        const ConnectButtonModel button(c.state, servers, selected, c.automatic, c.busy);
        EXPECT_EQ(button.style(), c.style);
        EXPECT_EQ(button.labelKey(), QString::fromLatin1(c.label));
        EXPECT_EQ(button.enabled(), c.enabled);
        EXPECT_EQ(button.spinner(), c.spinner);
        EXPECT_EQ(button.cancel(), c.cancel);
        EXPECT_EQ(button.hintKey(), QString::fromLatin1(c.hint));
        // Checked for every row and not listed in the table: the note and the pause icon must
        // appear when paused and in no other state.
        EXPECT_EQ(button.pausedNote(), c.state == VpnState::paused);
        EXPECT_EQ(button.icon() == ConnectButtonModel::Icon::pause, c.state == VpnState::paused);
    }
}

// --- account line -----------------------------------------------------------------

TEST(AccountStatusNameTest, NamesTheAccountWhoseTunnelRuns)
{
    // With a single slot there is nothing to tell apart, so no name is given, even for a tunnel
    // owned by an id that is not in the list.
    const QList<AccountSlot> one{{"A", "anna@example.org", ""}};
    const QList<AccountSlot> two{{"A", "anna@example.org", ""}, {"B", "bob@example.org", "Work"}};
    const HomeStatus connected = homeStatusOf(VpnState::connected, QString("A"), "A");
    const HomeStatus other = homeStatusOf(VpnState::connected, QString("B"), "A");
    // Z is in neither list, as when the slot that owns the tunnel no longer exists.
    const HomeStatus gone = homeStatusOf(VpnState::connected, QString("Z"), "A");
    const HomeStatus off = homeStatusOf(VpnState::disconnected, std::nullopt, "A");

    EXPECT_FALSE(accountStatusName(one, connected, QString("A"), "A", "anna@example.org"));
    EXPECT_FALSE(accountStatusName(one, other, QString("B"), "A", ""));
    // B has both a label and an e-mail, and the label wins. The e-mail passed in belongs to active
    // slot A, so it must not be used for B.
    EXPECT_EQ(accountStatusName(two, other, QString("B"), "A", "anna@example.org"), "Work");
    // With no slot to ask, the bare id is the last resort.
    EXPECT_EQ(accountStatusName(two, gone, QString("Z"), "A", "anna@example.org"), "Z");
    EXPECT_EQ(accountStatusName(two, connected, QString("A"), "A", "  record@example.org "), "record@example.org");
    // Without the record's e-mail (still loading) the slot names itself.
    EXPECT_EQ(accountStatusName(two, connected, QString("A"), "A", "  "), "anna@example.org");
    // Without an owner the active slot stands in; X is not in the list and has no e-mail, so its
    // id is shown.
    EXPECT_EQ(accountStatusName(two, connected, std::nullopt, "X", ""), "X");
    EXPECT_FALSE(accountStatusName(two, off, std::nullopt, "A", "anna@example.org"));
}

// --- cards ------------------------------------------------------------------------

TEST(HomeCardsTest, UpdateBannerHidesWithoutAnUpdateAndOnceDismissed)
{
    UpdateInfo info;
    info.versionName = QStringLiteral("2.4.0");
    // The banner needs an update flagged, its details present and no dismissal; each of these
    // calls lacks one or more of them.
    EXPECT_FALSE(updateBannerText(UpdateCheck::noUpdate(), false, english()));
    EXPECT_FALSE(updateBannerText(UpdateCheck{.hasUpdate = true, .info = std::nullopt}, false, english()));
    EXPECT_FALSE(updateBannerText(UpdateCheck{.hasUpdate = false, .info = info}, false, english()));
    EXPECT_FALSE(updateBannerText(UpdateCheck{.hasUpdate = true, .info = info}, true, english()));
    EXPECT_EQ(updateBannerText(UpdateCheck{.hasUpdate = true, .info = info}, false, english()),
              "Version 2.4.0 available");
    // A beta puts its tag in brackets between the version and "available".
    info.beta = true;
    EXPECT_EQ(updateBannerText(UpdateCheck{.hasUpdate = true, .info = info}, false, english()),
              "Version 2.4.0 (" + english().betaTag() + ") available");
}

TEST(HomeCardsTest, SystemCardShowsAnActiveMessageWithText)
{
    // Both conditions count: the message must be active, and its text must hold more than white
    // space.
    EXPECT_FALSE(systemCardText(std::nullopt));
    EXPECT_FALSE(systemCardText(SystemMessage{false, "Maintenance tonight", 1}));
    EXPECT_FALSE(systemCardText(SystemMessage{true, "   ", 1}));
    EXPECT_EQ(systemCardText(SystemMessage{true, "Maintenance tonight", 1}), "Maintenance tonight");
}

TEST(HomeCardsTest, DualRouteNeedsAConnectedOwnTunnelAndTheHomeServersSubnets)
{
    DualRouteInputs inputs{VpnState::connected,          false,         QString("home"),
                           {{"home", "192.168.1.0/24"}}, QString("nl"), kServers};
    const std::optional<DualRoute> shown = dualRouteOf(inputs, english());
    // Stops the test here when there is no route, since the next lines dereference it.
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->internet, "Internet: Amsterdam");
    EXPECT_EQ(shown->home, english().homeRouteHomeNet("Home box · 192.168.1.0/24"));

    struct Exit {
        std::optional<QString> defaultId;
        QString name;
    };
    // Only the direct exit has its own name. The rest read as automatic, even the vanished "gone",
    // which the connect button treats as no choice at all.
    for (const Exit& exit :
         {Exit{QString("__direct__"), english().myServerExitDirect()}, Exit{std::nullopt, english().homeServerAuto()},
          Exit{QString("__auto_foreign__"), english().homeServerAuto()},
          Exit{QString("__group__:Europe"), english().homeServerAuto()},
          Exit{QString("gone"), english().homeServerAuto()}}) {
        DualRouteInputs changed = inputs;
        changed.defaultId = exit.defaultId;
        EXPECT_EQ(dualRouteOf(changed, english())->internet, english().homeRouteInternet(exit.name));
    }

    // Works on a copy, so each check starts from inputs that do show the card and one changed
    // field is enough to hide it.
    const auto hiddenWith = [&inputs](const std::function<void(DualRouteInputs&)>& change) {
        DualRouteInputs changed = inputs;
        change(changed);
        return !dualRouteOf(changed, english());
    };
    EXPECT_TRUE(hiddenWith([](DualRouteInputs& i) { i.status = VpnState::connecting; }));
    EXPECT_TRUE(hiddenWith([](DualRouteInputs& i) { i.ownedByOther = true; }));
    EXPECT_TRUE(hiddenWith([](DualRouteInputs& i) { i.homeRouteServerId.reset(); }));
    EXPECT_TRUE(hiddenWith([](DualRouteInputs& i) { i.homeRouteServerId = "removed"; }));
    // The subnet is looked up by the home server's id, so an empty one and one stored under
    // another id both count as missing.
    EXPECT_TRUE(hiddenWith([](DualRouteInputs& i) { i.homeLanSubnets = {{"home", ""}}; }));
    EXPECT_TRUE(hiddenWith([](DualRouteInputs& i) { i.homeLanSubnets = {{"other", "10.0.0.0/8"}}; }));
}

TEST(HomeCardsTest, AdminBadgeLabelsTheActiveOutbound)
{
    struct Kind {
        Server server;
        const char* protocol;
    };
    // One row per kind of server, all with the same id and name, so only the protocol label can
    // differ between the texts.
    const Kind kinds[] = {
        {serverOf<VlessServer>("s", "S"), "VLESS"},         {serverOf<VmessServer>("s", "S"), "VMess"},
        {serverOf<TrojanServer>("s", "S"), "Trojan"},       {serverOf<ShadowsocksServer>("s", "S"), "Shadowsocks"},
        {serverOf<Hysteria2Server>("s", "S"), "Hysteria2"}, {serverOf<TuicServer>("s", "S"), "TUIC"},
        {serverOf<WireGuardServer>("s", "S"), "WireGuard"},
    };
    for (const Kind& kind : kinds) {
        // The values are admin, status, owned by other, the active outbound's id, the default
        // server and the list.
        const AdminBadgeInputs inputs{true, VpnState::connected, false, QString("s"), QString("s"), {kind.server}};
        // U+2068 and U+2069 isolate the name's text direction, so a right-to-left server name
        // cannot reorder the protocol beside it.
        EXPECT_EQ(adminServerText(inputs, english()),
                  english().homeServerLabel(QStringLiteral("\u2068S\u2069 · ") + QString(kind.protocol)));
    }
    // An outbound id that is not in the list is shown as it is, without a protocol, since there is
    // no server to take one from.
    AdminBadgeInputs inputs{true, VpnState::connected, false, QString("managed-9"), QString("__auto__"), kServers};
    EXPECT_EQ(adminServerText(inputs, english()), english().homeServerLabel(QStringLiteral("\u2068managed-9\u2069")));
    // Without an active outbound the default decides: automatic gives the automatic text, and the
    // direct exit below gives a dash.
    inputs.activeOutboundId.reset();
    EXPECT_EQ(adminServerText(inputs, english()), english().homeServerLabel(english().homeServerAuto()));
    inputs.defaultId = QStringLiteral("__direct__");
    EXPECT_EQ(adminServerText(inputs, english()), english().homeServerLabel("—"));

    // From here one condition at a time is broken and then restored, so each check shows that its
    // own condition hides the badge.
    inputs.isAdmin = false;
    EXPECT_FALSE(adminServerText(inputs, english()));
    inputs.isAdmin = true;
    inputs.ownedByOther = true;
    EXPECT_FALSE(adminServerText(inputs, english()));
    inputs.ownedByOther = false;
    inputs.status = VpnState::paused;
    EXPECT_FALSE(adminServerText(inputs, english()));
}

TEST(HomeCardsTest, AnotherSlotsTunnelHidesRefreshButNotTheRemoteFolder)
{
    // Refresh needs servers in the list, a connected tunnel and that tunnel being one's own; the
    // calls that follow drop these one by one.
    EXPECT_TRUE(refreshShown(kServers, VpnState::connected, false));
    EXPECT_FALSE(refreshShown(kServers, VpnState::connected, true));
    EXPECT_FALSE(refreshShown({}, VpnState::connected, false));
    EXPECT_FALSE(refreshShown(kServers, VpnState::connecting, false));
    // The function is given no owner, so another slot's connected tunnel shows the folder too.
    EXPECT_TRUE(remoteFolderShown(VpnState::connected));
    EXPECT_FALSE(remoteFolderShown(VpnState::connecting));
    EXPECT_FALSE(remoteFolderShown(std::nullopt));
    // No known owner counts as not another's, which is why a connected tunnel without an owner is
    // treated as one's own.
    EXPECT_TRUE(ownedByOtherSlot(QString("B"), "A"));
    EXPECT_FALSE(ownedByOtherSlot(QString("A"), "A"));
    EXPECT_FALSE(ownedByOtherSlot(std::nullopt, "A"));
}

} // namespace
} // namespace orbvane
