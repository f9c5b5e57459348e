/*
 * Runs SelfServerRepository against a preference file in a temporary directory and an in-memory
 * keychain, both owned by a fixture that is new for each test. Writes are tasks, and runTask
 * drives each one to its end before the next line reads the result. Checks go through the
 * repository's getters or straight to the store and keychain, which pins the stored form as well
 * as the returned value. Probes and subnets are held as "id=value" strings, while the two
 * parameter records belong in the keychain and may still be found in the preferences.
 */
#include "core/models/json_conversion_error.h"
#include "core/storage/memory_keychain.h"
#include "core/storage/preference_keys.h"
#include "core/storage/preference_store.h"
#include "core/storage/self_server_repository.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

using namespace orbvane;
using orbvane::test::runTask;

namespace {

class SelfServer : public ::testing::Test {
protected:
    SelfServer() : store(dir.filePath("prefs.json")), repository(store, keychain) { keychain.standsInForSystem = true; }
    // Runs while the members are still alive, so the store is flushed before the temporary
    // directory goes away.
    void TearDown() override { runTask(store.flush()); }

    // Members are constructed in this order: the store needs the directory's path, and the
    // repository is built over the store and the keychain. Destruction runs in reverse, so the
    // directory goes last.
    orbvane::test::TempDir dir;
    PreferenceStore store;
    MemoryKeychain keychain;
    SelfServerRepository repository;
};

TEST_F(SelfServer, ProbeEntriesSplitAtTheFirstEquals)
{
    runTask(store.setStringList(prefkeys::kSelfServerLanProbes.name,
                                {"a=192.168.1.10:22", "b", "=x", "c=10.0.0.5:8080=y"}));
    EXPECT_EQ(repository.lanProbes(), (ServerIdEntries{{"a", "192.168.1.10:22"}, {"c", "10.0.0.5:8080=y"}}));
    // Setting one probe rewrites the list from its parsed entries: the two malformed texts
    // disappear from the store, and the new id goes to the end.
    runTask(repository.setLanProbe("b", QStringLiteral("10.1.1.1:22")));
    EXPECT_EQ(store.getStringList(prefkeys::kSelfServerLanProbes.name),
              (QStringList{"a=192.168.1.10:22", "c=10.0.0.5:8080=y", "b=10.1.1.1:22"}));
}

TEST_F(SelfServer, IdsThatArePrefixesOfOthersStayApart)
{
    // Ids must be compared whole, in either order of storage. In the third case "a=3" overwrites
    // the value of "a" but keeps its first position, giving a=3, ab=2 and no second "a".
    const struct {
        const char* name;
        QStringList stored;
        ServerIdEntries expected;
    } cases[] = {
        {"prefix first", {"srv=10.0.0.1:22", "srv-2=10.0.0.2:22"}, {{"srv", "10.0.0.1:22"}, {"srv-2", "10.0.0.2:22"}}},
        {"prefix last", {"srv-2=10.0.0.2:22", "srv=10.0.0.1:22"}, {{"srv-2", "10.0.0.2:22"}, {"srv", "10.0.0.1:22"}}},
        {"a later entry replaces in place", {"a=1", "ab=2", "a=3"}, {{"a", "3"}, {"ab", "2"}}},
        {"empty value kept", {"a="}, {{"a", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SelfServerRepository::parseEntries(c.stored), c.expected);
    }

    runTask(store.setStringList(prefkeys::kSelfServerLanProbes.name, {"srv=10.0.0.1:22", "srv-2=10.0.0.2:22"}));
    // Both nullopt and a null string remove an entry. Removing "srv" must not take "srv-2" along,
    // as a comparison by prefix would.
    runTask(repository.setLanProbe("srv", std::nullopt));
    EXPECT_EQ(repository.lanProbes(), (ServerIdEntries{{"srv-2", "10.0.0.2:22"}}));
    runTask(repository.setLanProbe("srv-2", QString()));
    EXPECT_EQ(store.getStringList(prefkeys::kSelfServerLanProbes.name), QStringList{});
}

TEST_F(SelfServer, IdsThatCannotBeStoredAreRefused)
{
    for (const auto* id : {"", "a=b"}) {
        SCOPED_TRACE(id);
        EXPECT_THROW(runTask(repository.setLanProbe(id, QStringLiteral("10.0.0.1:22"))), ArgumentError);
    }
    EXPECT_FALSE(store.contains(prefkeys::kSelfServerLanProbes.name));
}

TEST_F(SelfServer, ForgettingAServerWhoseIdCannotBeAnEntryStillClearsItsRoutes)
{
    // Marks and routes accept these ids even though a probe entry would refuse them. Unmarking
    // therefore has to clear them without failing on the id, or the server could not be forgotten.
    for (const auto* id : {"", "odd=id"}) {
        SCOPED_TRACE(id);
        // An entry of another server, there to show that the cleanup leaves it alone.
        runTask(store.setStringList(prefkeys::kSelfServerLanSubnets.name, {"s2=10.0.0.0/24"}));
        runTask(repository.markMyServer(id));
        runTask(repository.setHomeRouteServerId(QString::fromLatin1(id)));
        runTask(repository.setInternetRouteEnabled(id, true));

        runTask(repository.unmarkMyServer(id));
        EXPECT_FALSE(repository.myServerIds().contains(id));
        EXPECT_EQ(repository.homeRouteServerId(), std::nullopt);
        EXPECT_EQ(repository.internetRouteServerIds(), QStringList{});
        EXPECT_EQ(repository.lanSubnets(), (ServerIdEntries{{"s2", "10.0.0.0/24"}}));
    }
}

TEST_F(SelfServer, UnmarkForgetsEverythingOfTheServer)
{
    runTask(repository.markMyServer("s1"));
    runTask(repository.markMyServer("s2"));
    // Marking again adds no duplicate and does not move the id, so the order stays s1, s2.
    runTask(repository.markMyServer("s1"));
    EXPECT_EQ(repository.myServerIds(), (QStringList{"s1", "s2"}));
    runTask(repository.setLanSubnet("s1", QStringLiteral("192.168.1.0/24")));
    runTask(repository.setLanProbe("s1", QStringLiteral("192.168.1.10:22")));
    // s2 gets a subnet and an internet route but no probe, so after s1 is unmarked the first two
    // lists keep just s2 and the probe list is empty.
    runTask(repository.setLanSubnet("s2", QStringLiteral("10.0.0.0/24")));
    runTask(repository.setHomeRouteServerId(QStringLiteral("s1")));
    runTask(repository.setInternetRouteEnabled("s1", true));
    runTask(repository.setInternetRouteEnabled("s2", true));

    runTask(repository.unmarkMyServer("s1"));
    EXPECT_EQ(repository.myServerIds(), QStringList{"s2"});
    EXPECT_EQ(repository.lanSubnets(), (ServerIdEntries{{"s2", "10.0.0.0/24"}}));
    EXPECT_TRUE(repository.lanProbes().isEmpty());
    EXPECT_EQ(repository.homeRouteServerId(), std::nullopt);
    EXPECT_EQ(repository.internetRouteServerIds(), QStringList{"s2"});
}

TEST_F(SelfServer, TextsAndSwitches)
{
    EXPECT_FALSE(repository.wanted());
    EXPECT_FALSE(repository.wgAutostart());
    runTask(repository.setWgWanted(true));
    EXPECT_TRUE(repository.wgWanted());
    runTask(repository.setExternalHost(QStringLiteral("home.example.org")));
    EXPECT_EQ(repository.externalHost(), QStringLiteral("home.example.org"));
    // A null host removes the key instead of storing an empty text.
    runTask(repository.setExternalHost(QString()));
    EXPECT_FALSE(store.contains(prefkeys::kSelfServerExternalHost.name));
    runTask(repository.setLocalServerId(QStringLiteral("local")));
    runTask(repository.setLocalServerId(std::nullopt));
    EXPECT_EQ(repository.localServerId(), std::nullopt);
}

TEST_F(SelfServer, RecordsLiveInTheKeychainAndMoveThereOnFirstLoad)
{
    // Seeds the record in the preferences, where load() finds it because the keychain is still
    // empty. Loading then moves it: the keychain gains the name and the preference key is gone.
    // The JSON has no decoy, so that field shows its default.
    runTask(store.setString(prefkeys::kSelfServerParams.name,
                            R"({"uuid":"u","privateKey":"k","publicKey":"p","port":8443})"));
    const auto params = runTask(repository.load());
    EXPECT_TRUE(params.isComplete());
    EXPECT_EQ(params.port, 8443);
    EXPECT_EQ(params.decoy, QStringLiteral("www.microsoft.com"));
    EXPECT_FALSE(store.contains(prefkeys::kSelfServerParams.name));
    EXPECT_TRUE(keychain.names().contains(prefkeys::kSelfServerParams.name));

    // With no record in either place, loading gives a default-constructed value and not an error.
    auto wg = runTask(repository.loadWg());
    EXPECT_EQ(wg, SelfServerWgParams{});
    wg.privateKey = "wk";
    wg.publicKey = "wp";
    // The address is computed before append() runs, so it is the next one for a list that has no
    // peers yet.
    wg.peers.append(WgPeer{.name = "phone",
                           .publicKey = "pp",
                           .privateKey = "pk",
                           .address = wg.nextPeerAddress(),
                           .presharedKey = "",
                           .fullTunnel = true});
    runTask(repository.saveWg(wg));
    EXPECT_EQ(runTask(repository.loadWg()), wg);
    // Looks through all the preference keys, so a record saved there under a slightly different
    // name would be noticed too.
    for (const auto& key : store.keys())
        EXPECT_FALSE(key.contains("params")) << key.toStdString();
}

TEST_F(SelfServer, UnreadableRecordsReadAsDefaults)
{
    // One wrongly typed field voids the whole record: with the port given as the text "443", the
    // valid uuid "u" is dropped as well. Broken JSON and an array in place of an object end the
    // same way.
    const struct {
        const char* key;
        const char* text;
    } cases[] = {
        {prefkeys::kSelfServerParams.name, R"({"uuid":"u","port":"443"})"},
        {prefkeys::kSelfServerParams.name, "not json"},
        {prefkeys::kSelfServerParams.name, "[1]"},
        {prefkeys::kSelfServerWgParams.name, R"({"mtu":true})"},
        {prefkeys::kSelfServerWgParams.name, "{"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        runTask(keychain.write(c.key, c.text));
        // Both records are loaded in each case: one is damaged and the other absent, and both must
        // read as defaults.
        EXPECT_EQ(runTask(repository.load()), SelfServerParams{});
        EXPECT_EQ(runTask(repository.loadWg()), SelfServerWgParams{});
        runTask(keychain.remove(c.key));
    }
}

TEST_F(SelfServer, ARefusingKeychainKeepsTheRecordReadable)
{
    // The move to the keychain fails here, so loading must still return the record and leave the
    // preference in place. Deleting it without a successful write would lose the only copy.
    keychain.failWrites = true;
    runTask(store.setString(prefkeys::kSelfServerWgParams.name, R"({"privateKey":"k","publicKey":"p"})"));
    EXPECT_TRUE(runTask(repository.loadWg()).isComplete());
    EXPECT_TRUE(store.contains(prefkeys::kSelfServerWgParams.name));
}

} // namespace
