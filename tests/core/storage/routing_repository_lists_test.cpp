/*
 * Drives the routing repository's settings: server-id sets, groups, liveness and network memory,
 * tunnel lists, Russian routing and per-app rules. A test plants values in the preference store
 * directly or goes through the repository's setters, then compares what the getters return with
 * the raw stored value, so both behaviour and storage format are pinned. Writes are tasks, and
 * runTask finishes them before the next line looks at the store. Expiry tests move the fixture's
 * clock by hand, which lets them check limits to the millisecond. Values that cannot be decoded
 * follow two policies: the maps read as empty, while rules and the split tunnel throw.
 */
#include "core/routing/force_tunnel_defaults.h"
#include "core/storage/preference_keys.h"
#include "core/util/format_error.h"
#include "tests/core/storage/routing_fixture.h"

#include <QRegularExpression>

using namespace orbvane;
using orbvane::test::runTask;

namespace {

// The helpers write to the store without going through the repository, so a test can plant what
// its setters would have cleaned up: duplicates, older keys, broken JSON or a value of the wrong
// type.
class RoutingLists : public orbvane::test::RoutingFixture {
protected:
    void text(const char* key, const QString& value) { runTask(store->setString(key, value)); }
    void list(const char* key, const QStringList& value) { runTask(store->setStringList(key, value)); }
    // The marker keeps a missing key apart from a stored empty string, which several settings
    // treat differently.
    QString stored(const char* key) { return store->getString(key).value_or("<absent>"); }

    static constexpr qint64 kMinute = 60'000;
    static constexpr qint64 kDay = 86'400'000;
};

// --- server-id sets ----------------------------------------------------------------------

TEST_F(RoutingLists, IdSetsKeepInsertionOrderAndAlwaysWrite)
{
    // The planted duplicate shows that reading removes repeats and keeps the first position: b, a,
    // b reads as b, a.
    list(prefkeys::kRuServers.name, {"b", "a", "b"});
    EXPECT_EQ(routing().getRuServerIds(), (QStringList{"b", "a"}));
    runTask(routing().addRuServerId("c"));
    // Adding an id that is already present does not move it to the end, so the stored order is b,
    // a, c and not b, c, a.
    runTask(routing().addRuServerId("a"));
    EXPECT_EQ(store->getStringList(prefkeys::kRuServers.name), (QStringList{"b", "a", "c"}));
    runTask(routing().removeRuServerId("b"));
    EXPECT_EQ(routing().getRuServerIds(), (QStringList{"a", "c"}));

    // Unchanged sets are written back too: a stored duplicate disappears.
    list(prefkeys::kWhitelistServers.name, {"x", "x"});
    runTask(routing().removeWhitelistServerId("absent"));
    EXPECT_EQ(store->getStringList(prefkeys::kWhitelistServers.name), QStringList{"x"});

    runTask(routing().addManagedServerId("m"));
    runTask(routing().addNonForeignServerId("n"));
    runTask(routing().addProxyServerId("p"));
    EXPECT_EQ(persisted().getStringList(prefkeys::kManagedServers.name), QStringList{"m"});
    EXPECT_EQ(routing().getNonForeignServerIds(), QStringList{"n"});
    EXPECT_EQ(routing().getProxyServerIds(), QStringList{"p"});
}

// --- groups -------------------------------------------------------------------------------

TEST_F(RoutingLists, GroupsSetReplaceAndRemove)
{
    // The group name is trimmed before it is stored, so "  Europe " comes back as "Europe".
    runTask(routing().setServerGroup("s1", "  Europe "));
    runTask(routing().setServerGroup("s2", "Asia"));
    EXPECT_EQ(routing().getServerGroups(), (QMap<QString, QString>{{"s1", "Europe"}, {"s2", "Asia"}}));
    // A name that is blank after trimming means "no group": the entry for s1 is taken out of the
    // map instead of being stored with an empty name.
    runTask(routing().setServerGroup("s1", "  "));
    EXPECT_EQ(stored(prefkeys::kServerGroups.name), QStringLiteral(R"({"s2":"Asia"})"));

    // The key is removed first, so its absence afterwards proves that the blank name caused no
    // write. This differs from the id sets, which are written back even when unchanged.
    runTask(store->remove(prefkeys::kServerGroups.name));
    runTask(routing().setServerGroup("s1", " "));
    EXPECT_FALSE(store->contains(prefkeys::kServerGroups.name)) << "nothing to remove, nothing written";

    // A group name that is a number does not spoil the map: 7 is read as the text "7", and the
    // valid neighbour survives.
    text(prefkeys::kServerGroups.name, R"({"a":"G","b":7})");
    EXPECT_EQ(routing().getServerGroups(), (QMap<QString, QString>{{"a", "G"}, {"b", "7"}}));
}

// --- liveness -----------------------------------------------------------------------------

TEST_F(RoutingLists, DeadMarkCountsForExactlyThirtyMinutes)
{
    // The clock stands still until it is set, so this is also the exact time both marks receive.
    const auto markedAt = clock.nowMs();
    runTask(routing().setServerDead("s1", true));
    runTask(routing().setServerDead("s2", false));
    // Thirty minutes are 1'800'000 ms and the limit is inclusive: at that age s1 still counts as
    // dead, one millisecond later it does not. s2 was marked alive, so it appears in no row.
    const struct {
        qint64 after;
        QStringList dead;
    } cases[] = {{0, {"s1"}}, {29 * kMinute, {"s1"}}, {1'800'000, {"s1"}}, {1'800'001, {}}, {31 * kMinute, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        // Each offset is applied to the time of the mark, not to the previous row, so rows can be
        // added or reordered freely.
        clock.set(markedAt + c.after);
        EXPECT_EQ(routing().getDeadServerIds(), c.dead);
    }
}

// Two limits apply to a dead mark. After thirty minutes the getter stops counting it, but its
// entry stays in the stored map until a write finds it more than an hour old.
TEST_F(RoutingLists, WritesDropMarksOlderThanAnHour)
{
    const auto start = clock.nowMs();
    runTask(routing().setServerDead("old", true));
    // "edge" is one second younger than "old", so the two marks pass the hour limit at different
    // moments.
    clock.set(start + 1'000);
    runTask(routing().setServerDead("edge", true));

    // At this point "old" is exactly 3'600'000 ms old and "edge" 3'599'000 ms, so the write that
    // adds "new" drops neither of them.
    clock.set(start + 3'600'000);
    runTask(routing().setServerDead("new", true));
    auto liveness = QString(stored(prefkeys::kLiveness.name));
    EXPECT_TRUE(liveness.contains("\"old\"")) << "exactly an hour old is kept";

    // Now "old" is 3'601'001 ms old and "edge" 3'600'001 ms, a single millisecond past the hour.
    // "new" is only 1'001 ms old and has to survive.
    clock.set(start + 3'601'000 + 1);
    // Marking a server alive is a write like any other, so it prunes the map too.
    runTask(routing().setServerDead("newer", false));
    liveness = stored(prefkeys::kLiveness.name);
    EXPECT_FALSE(liveness.contains("\"old\"")) << liveness.toStdString();
    EXPECT_FALSE(liveness.contains("\"edge\"")) << liveness.toStdString();
    // The quotes are part of the search text. Without them "new" would also be found inside
    // "newer", and the check could not fail.
    EXPECT_TRUE(liveness.contains("\"new\""));

    runTask(routing().setServerDead("", true));
    EXPECT_EQ(stored(prefkeys::kLiveness.name), liveness) << "an empty id is ignored";
}

TEST_F(RoutingLists, ALiveMarkClearsADeadOne)
{
    runTask(routing().setServerDead("s", true));
    // The clock does not move between the two calls, so the later mark wins by replacing the
    // entry, not by having a later time.
    runTask(routing().setServerDead("s", false));
    EXPECT_TRUE(routing().getDeadServerIds().isEmpty());
}

// --- per-network memory -----------------------------------------------------------------------

TEST_F(RoutingLists, NetworkMemoryLastsThirtyDaysFromTheFirstRecord)
{
    const auto start = clock.nowMs();
    runTask(routing().setNetworkTransport("wifi:home", "s1"));
    // The limit is inclusive here as well: a record exactly thirty days old is still returned.
    clock.set(start + 30 * kDay);
    EXPECT_EQ(routing().getNetworkTransport("wifi:home"), QStringLiteral("s1"));

    const auto before = stored(prefkeys::kNetTransport.name);
    // If this repeat renewed the record, the read at day 31 would see an age of one day and still
    // return s1. The unchanged stored text shows that the time of the first record is kept.
    runTask(routing().setNetworkTransport("wifi:home", "s1"));
    EXPECT_EQ(stored(prefkeys::kNetTransport.name), before) << "the same server again is not renewed";

    clock.set(start + 31 * kDay);
    EXPECT_EQ(routing().getNetworkTransport("wifi:home"), std::nullopt);
    // A different server replaces the record and starts a new period, so s2 is readable at once
    // although the old record had expired.
    runTask(routing().setNetworkTransport("wifi:home", "s2"));
    EXPECT_EQ(routing().getNetworkTransport("wifi:home"), QStringLiteral("s2"));

    // An empty network name has no memory, and a write with an empty network or an empty server id
    // is ignored. The check on "cafe" covers the second case.
    EXPECT_EQ(routing().getNetworkTransport(""), std::nullopt);
    runTask(routing().setNetworkTransport("", "s3"));
    runTask(routing().setNetworkTransport("wifi:cafe", ""));
    EXPECT_FALSE(stored(prefkeys::kNetTransport.name).contains("cafe"));
}

// As with liveness, a record outlives its use: reads ignore it after thirty days, but it leaves
// the stored map when some write, here for another network, finds it older than sixty.
TEST_F(RoutingLists, NetworkEntriesOlderThanSixtyDaysGoWithTheNextWrite)
{
    const auto start = clock.nowMs();
    runTask(routing().setNetworkTransport("old", "s1"));
    // One millisecond past sixty days, the smallest step at which "old" must go.
    clock.set(start + 60 * kDay + 1);
    runTask(routing().setNetworkTransport("new", "s2"));
    EXPECT_FALSE(stored(prefkeys::kNetTransport.name).contains("\"old\""));
}

// --- damaged stored values ----------------------------------------------------------------

TEST_F(RoutingLists, UndecodableMapsReadEmptyAndAreReplacedByTheNextWrite)
{
    // Four ways to fail as a map: text that is no JSON, a JSON array, a bare JSON string and empty
    // text.
    const char* damaged[] = {"not json", "[1,2]", "\"text\"", ""};
    for (const auto* value : damaged) {
        SCOPED_TRACE(value);
        // The three maps are damaged together in each round, because the writes of the round
        // before have left valid maps behind.
        text(prefkeys::kServerGroups.name, value);
        text(prefkeys::kLiveness.name, value);
        text(prefkeys::kNetTransport.name, value);
        EXPECT_TRUE(routing().getServerGroups().isEmpty());
        EXPECT_TRUE(routing().getDeadServerIds().isEmpty());
        EXPECT_EQ(routing().getNetworkTransport("n"), std::nullopt);

        // These writes start from an empty map when the stored one cannot be decoded, so damage
        // lasts until the next write and no error reaches the caller.
        runTask(routing().setServerDead("s", true));
        EXPECT_EQ(routing().getDeadServerIds(), QStringList{"s"});
        runTask(routing().setNetworkTransport("n", "s"));
        EXPECT_EQ(routing().getNetworkTransport("n"), QStringLiteral("s"));
        runTask(routing().setServerGroup("s", "G"));
        EXPECT_EQ(routing().getServerGroups().value("s"), QStringLiteral("G"));
    }
    // Single bad entries are skipped as well: a is not an object and b has a text where a boolean
    // belongs. c is well formed but its age is counted from time 0, far more than thirty minutes
    // ago.
    text(prefkeys::kLiveness.name, R"({"a":5,"b":{"dead":"yes"},"c":{"dead":true}})");
    EXPECT_EQ(routing().getDeadServerIds(), QStringList{}) << "c without \"at\" counts as marked at 0";
}

// Losing a user's rules is worse than an error, so these reads throw. Upsert, removal and
// reconciliation all read the stored list first, and the exception leaves them before anything is
// saved.
TEST_F(RoutingLists, DamagedRulesAndSplitTunnelReachTheCallerAndNothingIsWritten)
{
    // In order: no JSON, an object where a list belongs, an unknown target name, and an entry
    // without its uid. One bad entry makes the whole list unreadable.
    const char* damagedRules[] = {"not json", R"({"packageName":"a"})",
                                  R"([{"packageName":"a","uid":1,"target":"sideways"}])",
                                  R"([{"packageName":"a","target":"direct"}])"};
    for (const auto* value : damagedRules) {
        SCOPED_TRACE(value);
        text(prefkeys::kRules.name, value);
        EXPECT_THROW(routing().getRules(), FormatError);
        EXPECT_THROW(runTask(routing().upsertRule({"b", 2, RouteTarget::block, std::nullopt})), FormatError);
        EXPECT_THROW(runTask(routing().removeRule("a")), FormatError);
        // Gives reconciliation an app that needs a rule, so that it has work to do when it meets
        // the damaged list.
        list(prefkeys::kRuAppsAuto.name, {"ru.app"});
        EXPECT_THROW(runTask(routing().reconcileRuAppRules("__direct__", {}, {})), FormatError);
        // Both halves matter. If the applied list were written without the rules, it would claim
        // rules that were never saved, and a later reconciliation relies on that list to know
        // which rules are its own.
        EXPECT_EQ(stored(prefkeys::kRules.name), QString::fromUtf8(value));
        EXPECT_FALSE(store->contains(prefkeys::kRuRuleApplied.name));
    }
    // An unknown mode or a boolean given as text is refused, not replaced by a default, since a
    // silent default would change which apps use the tunnel.
    const char* damagedSplit[] = {"nope", "[]", R"({"mode":"sideways"})", R"({"enabled":"yes"})"};
    for (const auto* value : damagedSplit) {
        SCOPED_TRACE(value);
        text(prefkeys::kSplitTunnel.name, value);
        EXPECT_THROW(routing().getSplitTunnel(), FormatError);
    }
}

// A value of the wrong type raises PreferenceTypeError, distinct from the FormatError raised for
// text that has the right type but cannot be decoded.
TEST_F(RoutingLists, ValueOfAnotherTypeIsATypeError)
{
    text(prefkeys::kKillSwitch.name, "true");
    text(prefkeys::kForceTunnel.name, "google.com");
    // The ad-block mode is stored as text, so a boolean under its key is the wrong type and is not
    // read as on or off.
    runTask(store->setBool(prefkeys::kAdBlock.name, true));
    EXPECT_THROW(routing().getKillSwitch(), PreferenceTypeError);
    EXPECT_THROW(routing().getForceTunnel(), PreferenceTypeError);
    EXPECT_THROW(routing().getAdBlockMode(), PreferenceTypeError);
}

// --- default server and switches --------------------------------------------------------

TEST_F(RoutingLists, OlderAutoIdReadsAsForeignAndStaysStored)
{
    // The older id is translated while reading, and reading writes nothing, so the stored text
    // stays as it was.
    text(prefkeys::kDefaultServer.name, "__auto__");
    EXPECT_EQ(routing().getDefaultServerId(), QStringLiteral("__auto_foreign__"));
    EXPECT_EQ(stored(prefkeys::kDefaultServer.name), QStringLiteral("__auto__"));
    runTask(routing().setDefaultServerId(QStringLiteral("__group__:Europe")));
    EXPECT_EQ(routing().getDefaultServerId(), QStringLiteral("__group__:Europe"));
    // No default server is expressed by the missing key, not by a stored empty text.
    runTask(routing().setDefaultServerId(std::nullopt));
    EXPECT_FALSE(store->contains(prefkeys::kDefaultServer.name));

    runTask(routing().setLastAutoResolvedId(QStringLiteral("s9")));
    EXPECT_EQ(routing().getLastAutoResolvedId(), QStringLiteral("s9"));
    // An empty id is handled like no id: the key is removed.
    runTask(routing().setLastAutoResolvedId(QString()));
    EXPECT_FALSE(store->contains(prefkeys::kLastAutoResolvedId.name));
}

TEST_F(RoutingLists, AdBlockModeByName)
{
    EXPECT_EQ(routing().getAdBlockMode(), AdBlockMode::off);
    // The mode is stored by its name, not by its number, so the stored text has to keep matching
    // the names in the code.
    runTask(routing().setAdBlockMode(AdBlockMode::builtinDomains));
    EXPECT_EQ(stored(prefkeys::kAdBlock.name), QStringLiteral("builtinDomains"));
    EXPECT_EQ(routing().getAdBlockMode(), AdBlockMode::builtinDomains);
    // An unknown name reads as off. The split tunnel is stricter and throws on an unknown mode.
    text(prefkeys::kAdBlock.name, "AdguardDNS");
    EXPECT_EQ(routing().getAdBlockMode(), AdBlockMode::off);
    EXPECT_FALSE(routing().getKillSwitch());
}

// --- forced tunnel ------------------------------------------------------------------------

TEST_F(RoutingLists, BuiltInForceTunnelListStandsInForAnEmptyOne)
{
    const auto& builtin = builtinForceTunnelList();
    // Tells address ranges from domain names by their shape: four groups of digits, a slash and a
    // prefix length.
    const QRegularExpression cidr(R"(^\d{1,3}(\.\d{1,3}){3}/\d{1,2}$)");
    // The size, the number of ranges and the positions below are pinned, so inserting, moving or
    // removing a built-in entry means changing these numbers as well.
    EXPECT_EQ(builtin.size(), 161);
    EXPECT_EQ(builtin.filter(cidr).size(), 17);
    EXPECT_EQ(QSet<QString>(builtin.begin(), builtin.end()).size(), builtin.size()) << "no duplicates";
    EXPECT_EQ(builtin.first(), QStringLiteral("google.com"));
    // Both blocks of ranges are located by index: entries 27 to 36 and entries 53 to 59. Their
    // lengths, 10 and 7, add up to the 17 ranges counted above.
    EXPECT_EQ(builtin.mid(27, 10).first(), QStringLiteral("91.108.4.0/22"));
    EXPECT_EQ(builtin.mid(53, 7).last(), QStringLiteral("102.132.96.0/20"));
    for (const auto& entry : builtin)
        EXPECT_EQ(entry, entry.trimmed().toLower()) << entry.toStdString();

    EXPECT_EQ(routing().getForceTunnel(), builtin);
    // Setting an empty list stores a list that is present but empty. The getter treats it like a
    // missing one, so forced tunnelling cannot be switched off by clearing the list.
    runTask(routing().setForceTunnelServer({}));
    EXPECT_EQ(store->getStringList(prefkeys::kForceTunnel.name), QStringList{});
    EXPECT_EQ(routing().getForceTunnel(), builtin);
    // Entries are trimmed and blank ones dropped before the write, which leaves two of the four.
    runTask(routing().setForceTunnelServer({" example.org ", "", "  ", "10.0.0.0/8"}));
    EXPECT_EQ(routing().getForceTunnel(), (QStringList{"example.org", "10.0.0.0/8"}));
}

// --- Russian route target, domains and apps -----------------------------------------------

TEST_F(RoutingLists, RuRouteTargetFromOlderKeys)
{
    // Three keys are asked in turn: the target itself, then the older mode, then the still older
    // bypass flag. A stored target wins even when it is empty, a mode that is not known passes the
    // question on to the flag, and with nothing stored the result is direct.
    const struct {
        const char* name;
        // An empty optional leaves the key out of the store, which is not the same as storing "".
        // The second row depends on that difference.
        std::optional<QString> target;
        std::optional<QString> mode;
        std::optional<bool> bypass;
        QString expected;
    } cases[] = {
        {"nothing stored", {}, {}, {}, "__direct__"},
        {"empty new key wins", "", "russiaVpn", true, ""},
        {"new key", "s1", "direct", {}, "s1"},
        {"mode direct", {}, "direct", false, "__direct__"},
        {"mode foreign", {}, "foreignVpn", {}, "__auto_foreign__"},
        {"mode russia", {}, "russiaVpn", {}, "__auto_ru__"},
        {"unknown mode falls to the bypass flag", {}, "other", true, "__direct__"},
        {"bypass off", {}, {}, false, "__auto_foreign__"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one store, so what the previous row left under the three keys has to go
        // first.
        for (const auto* k :
             {prefkeys::kRuRouteTarget.name, prefkeys::kRussiaRouteMode.name, prefkeys::kBypassRussia.name})
            runTask(store->remove(k));
        if (c.target)
            text(prefkeys::kRuRouteTarget.name, *c.target);
        if (c.mode)
            text(prefkeys::kRussiaRouteMode.name, *c.mode);
        if (c.bypass)
            runTask(store->setBool(prefkeys::kBypassRussia.name, *c.bypass));
        EXPECT_EQ(routing().getRuRouteTarget(), c.expected);
    }
    // The last row left the bypass flag at false. It has to read false still after the new target
    // is set.
    runTask(routing().setRuRouteTarget("__auto_ru__"));
    EXPECT_EQ(store->getBool(prefkeys::kBypassRussia.name), false) << "older keys are never rewritten";
}

TEST_F(RoutingLists, EffectiveRuDomainsAreNormalisedAndFiltered)
{
    // Both sides are trimmed and lower-cased before they are compared. " Yandex.RU" and
    // "yandex.ru" therefore merge into one entry, and "VK.COM" on the removed list takes out the
    // added "vk.com".
    list(prefkeys::kRuDomainsServer.name, {" Yandex.RU"});
    list(prefkeys::kRuDomainsAdded.name, {"yandex.ru", "vk.com"});
    list(prefkeys::kRuDomainsRemoved.name, {"VK.COM"});
    EXPECT_EQ(routing().getEffectiveRuDomains(), QStringList{"yandex.ru"});
}

TEST_F(RoutingLists, RuDomainListsFallBackAndMoveEntries)
{
    // With no server list stored, the list under the older key is used.
    list(prefkeys::kRuDomains.name, {"old.ru"});
    EXPECT_EQ(routing().getRuDomainsServer(), QStringList{"old.ru"});
    list(prefkeys::kRuDomainsServer.name, {});
    EXPECT_EQ(routing().getRuDomainsServer(), QStringList{}) << "present, even empty, wins";
    runTask(routing().setRuDomainsServer({" Mail.RU ", " ", "ok.ru"}));
    EXPECT_EQ(routing().getRuDomainsServer(), (QStringList{"mail.ru", "ok.ru"}));

    // Removing a domain does not edit the server list. It records the normalised name on the
    // removed list, which is subtracted when the effective list is built.
    runTask(routing().removeRuDomain(" Mail.ru"));
    EXPECT_EQ(routing().getRuDomainsRemoved(), QStringList{"mail.ru"});
    // Adding a domain also takes it off the removed list. If it stayed there, the effective list
    // would go on hiding it.
    runTask(routing().addRuDomain("MAIL.RU"));
    EXPECT_EQ(routing().getRuDomainsAdded(), QStringList{"mail.ru"});
    EXPECT_EQ(routing().getRuDomainsRemoved(), QStringList{});
    // A blank name is ignored, so the added list is unchanged.
    runTask(routing().addRuDomain("  "));
    EXPECT_EQ(routing().getRuDomainsAdded(), QStringList{"mail.ru"});
}

TEST_F(RoutingLists, RuAppsFallBackAndAreNotNormalised)
{
    // The automatic app list has an older key too, read while the newer one is missing.
    list(prefkeys::kRuBypassPackages.name, {"ru.sber"});
    EXPECT_EQ(routing().getRuAppsAuto(), QStringList{"ru.sber"});
    // Package names keep their case, unlike domains: "ru.Sber" comes back exactly as given. The
    // effective list then holds the automatic apps followed by the added ones, without the removed
    // ru.vtb.
    runTask(routing().setRuAppsAuto({"ru.Sber", "ru.vtb"}));
    runTask(routing().addRuApp("ru.gosuslugi"));
    runTask(routing().removeRuApp("ru.vtb"));
    runTask(routing().addRuApp(""));
    EXPECT_EQ(routing().getEffectiveRuApps(), (QStringList{"ru.Sber", "ru.gosuslugi"}));
}

// --- per-app rules and their reconciliation ----------------------------------------------------

TEST_F(RoutingLists, UpsertKeepsOneRulePerPackage)
{
    EXPECT_TRUE(routing().getRules().isEmpty());
    // saveRules stores the list as given, so it can hold two rules for one package, which is the
    // state upsert has to clean up.
    runTask(routing().saveRules({{"a", 1, RouteTarget::direct, std::nullopt},
                                 {"a", 1, RouteTarget::block, std::nullopt},
                                 {"b", 2, RouteTarget::server, "s1"}}));
    // Both rules for "a" are taken out and the new one is appended, so it ends up behind "b". The
    // returned list equals the stored one, and callers need no second read.
    const auto rules = runTask(routing().upsertRule({"a", 3, RouteTarget::useDefault, std::nullopt}));
    EXPECT_EQ(rules, (QList<AppRouteRule>{{"b", 2, RouteTarget::server, "s1"},
                                          {"a", 3, RouteTarget::useDefault, std::nullopt}}));
    EXPECT_EQ(routing().getRules(), rules);
    EXPECT_EQ(runTask(routing().removeRule("b")),
              (QList<AppRouteRule>{{"a", 3, RouteTarget::useDefault, std::nullopt}}));
    // A rule without a server writes serverId as an explicit null, and the target is stored by
    // name.
    EXPECT_EQ(stored(prefkeys::kRules.name),
              QStringLiteral(R"([{"packageName":"a","uid":3,"target":"useDefault","serverId":null}])"));
}

TEST_F(RoutingLists, ReconciliationFollowsTheRuRouteTarget)
{
    // com.yandex.browser and ru.quillet.wendrix are on this list but get no rule below, so being
    // listed does not guarantee a rule.
    list(prefkeys::kRuAppsAuto.name, {"ru.bank", "com.yandex.browser", "ru.quillet.wendrix", "ru.maps"});
    list(prefkeys::kRuAppsAdded.name, {"ru.taxi"});
    // ru.maps starts with a block rule, which shows what happens when a listed app already has
    // one.
    runTask(routing().saveRules(
        {{"other.app", 9, RouteTarget::block, std::nullopt}, {"ru.maps", 4, RouteTarget::block, std::nullopt}}));
    // A uid is known for ru.bank alone. The other apps get 0, and ru.maps does not keep the 4 from
    // its former rule.
    const QHash<QString, qint64> uids{{"ru.bank", 501}};

    // Rules for other apps keep their place at the front. The rules made here follow, automatic
    // apps before added ones, and the earlier block rule of ru.maps is replaced by a direct one.
    auto rules = runTask(routing().reconcileRuAppRules("__direct__", {"s1"}, uids));
    EXPECT_EQ(rules, (QList<AppRouteRule>{{"other.app", 9, RouteTarget::block, std::nullopt},
                                          {"ru.bank", 501, RouteTarget::direct, std::nullopt},
                                          {"ru.maps", 0, RouteTarget::direct, std::nullopt},
                                          {"ru.taxi", 0, RouteTarget::direct, std::nullopt}}));
    EXPECT_EQ(routing().getRuRuleApplied(), (QStringList{"ru.bank", "ru.maps", "ru.taxi"}));

    // Only the target changes, so the rules applied before are rebuilt to point at s1. Index 1 is
    // ru.bank, right behind other.app.
    rules = runTask(routing().reconcileRuAppRules("s1", {"s1"}, uids));
    EXPECT_EQ(rules.at(1),
              (AppRouteRule{.packageName = "ru.bank", .uid = 501, .target = RouteTarget::server, .serverId = "s1"}));

    // The user takes one app off the list: its rule goes, the others stay.
    runTask(routing().removeRuApp("ru.taxi"));
    // ru.taxi is on the applied list but no longer among the effective apps, which marks its rule
    // as one to withdraw. The three that remain are other.app, ru.bank and ru.maps.
    rules = runTask(routing().reconcileRuAppRules("s1", {"s1"}, uids));
    EXPECT_EQ(rules.size(), 3);
    EXPECT_EQ(routing().getRuRuleApplied(), (QStringList{"ru.bank", "ru.maps"}));

    // This target needs no app rules, so the applied ones are withdrawn. The block rule ru.maps
    // had at the start does not come back.
    rules = runTask(routing().reconcileRuAppRules("__auto_foreign__", {"s1"}, uids));
    EXPECT_EQ(rules, (QList<AppRouteRule>{{"other.app", 9, RouteTarget::block, std::nullopt}}));
    EXPECT_EQ(routing().getRuRuleApplied(), QStringList{});
    EXPECT_EQ(routing().getRules(), rules);
}

TEST_F(RoutingLists, ReconciliationLeavesRulesItDidNotMake)
{
    // No reconciliation has run yet, so nothing is on the applied list. A group target makes no
    // app rules, and without a record there the block rule for ru.bank counts as the user's own
    // and stays.
    list(prefkeys::kRuAppsAuto.name, {"ru.bank"});
    runTask(routing().saveRules({{"ru.bank", 7, RouteTarget::block, std::nullopt}}));
    const auto rules = runTask(routing().reconcileRuAppRules("__group__:Europe", {"s1"}, {}));
    EXPECT_EQ(rules, (QList<AppRouteRule>{{"ru.bank", 7, RouteTarget::block, std::nullopt}}));
}

// --- split tunnelling -------------------------------------------------------------------------

TEST_F(RoutingLists, SplitTunnelRoundTrip)
{
    // With nothing stored, the getter returns a default-constructed config and does not throw.
    EXPECT_EQ(routing().getSplitTunnel(), SplitTunnelConfig{});
    const SplitTunnelConfig config{
        .enabled = true, .mode = SplitTunnelMode::include, .packages = {"org.telegram", "ru.bank"}};
    runTask(routing().setSplitTunnel(config));
    EXPECT_EQ(routing().getSplitTunnel(), config);
    // Pins the stored form: the mode by name, and the fields in this order.
    EXPECT_EQ(persisted().getString(prefkeys::kSplitTunnel.name),
              QStringLiteral(R"({"enabled":true,"mode":"include","packages":["org.telegram","ru.bank"]})"));
}

} // namespace
