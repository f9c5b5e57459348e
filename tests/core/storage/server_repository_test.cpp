/*
 * Covers ServerRepository, which keeps the server list as one JSON array in a single preference,
 * and ServersNotifier, which publishes that list and signals its changes. Many checks compare the
 * raw stored text and not just the returned list, because elements that cannot be parsed are left
 * out of results yet must survive each rewrite unchanged. Tests can put text straight into the
 * preference to create states the repository's own operations would not produce.
 */
#include "core/storage/preference_keys.h"
#include "core/storage/preference_store.h"
#include "core/storage/server_repository.h"
#include "core/util/format_error.h"
#include "core/vpn/servers_notifier.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orbvane;
using orbvane::test::runTask;
using orbvane::test::TempDir;

namespace {

// Only the id and name vary, so equal arguments give equal JSON and the expected stored text can
// be built from a second call.
ShadowsocksServer ss(const char* id, const char* name = "SS")
{
    ShadowsocksServer s;
    s.id = id, s.name = name, s.address = "ss.example.com", s.port = 8388, s.method = "aes-256-gcm", s.password = "pw";
    return s;
}

QStringList idsOf(const ServerList& servers)
{
    QStringList ids;
    for (const auto& server : servers)
        ids.push_back(serverId(server));
    return ids;
}

// The stored form of one server, as the list holds it.
QString stored(const Server& server)
{
    return QString::fromStdString(serverToJson(server).dump());
}

// A repository over its own temporary preference file. put() bypasses the repository to plant
// arbitrary text, and text() returns "<absent>" for a missing key, which keeps that state distinct
// from a stored "[]".
struct Store {
    TempDir dir;
    PreferenceStore prefs{dir.filePath("prefs.json")};
    ServerRepository repo{prefs};

    void put(const QString& text) { runTask(prefs.setString(prefkeys::kServers.bareName(), text)); }
    QString text() const { return prefs.getString(prefkeys::kServers.bareName()).value_or("<absent>"); }
};

// Counts the storage area's warnings about skipped servers.
int gSkipWarnings = 0;
// Qt takes a plain function pointer as message handler, so the count has to live in a global. The
// category and the prefix keep unrelated messages out of it.
void countSkips(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && qstrcmp(context.category, "orbvane.storage") == 0 &&
        message.startsWith("servers: skipping"))
        ++gSkipWarnings;
}

// A kind from a newer version, written with odd spacing and a text holding
// the characters that delimit elements.
const QString kFuture = R"({ "id" : "fut", "name":"q,]}\"x", "runtimeType": "quantum" })";

} // namespace

// --- list operations --------------------------------------------------------

TEST(ServerRepository, AddReplacesInPlaceAndAppendsNewIds)
{
    Store s;
    EXPECT_TRUE(s.repo.getAll().isEmpty());
    runTask(s.repo.add(ss("a")));
    EXPECT_EQ(s.text(), "[" + stored(ss("a")) + "]");
    runTask(s.repo.add(ss("b")));
    // "a" keeps index 0 under its new name instead of moving behind "b". The returned list must
    // equal a fresh read.
    const auto list = runTask(s.repo.add(ss("a", "renamed")));
    EXPECT_EQ(idsOf(list), (QStringList{"a", "b"}));
    EXPECT_EQ(serverName(list[0]), "renamed");
    EXPECT_EQ(s.repo.getAll(), list);
}

TEST(ServerRepository, UpdateAndRemoveOfUnknownIdsChangeNothing)
{
    Store s;
    // Unlike add(), update() does not append an id it cannot find.
    auto list = runTask(s.repo.update(ss("x")));
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(s.text(), "[]"); // written all the same
    runTask(s.repo.add(ss("a")));
    runTask(s.repo.add(ss("b")));
    list = runTask(s.repo.update(ss("b", "B2")));
    EXPECT_EQ(serverName(list[1]), "B2");
    EXPECT_EQ(idsOf(runTask(s.repo.remove("zzz"))), (QStringList{"a", "b"}));
    EXPECT_EQ(idsOf(runTask(s.repo.remove("a"))), (QStringList{"b"}));
}

TEST(ServerRepository, RemoveDropsEveryEntryWithTheId)
{
    Store s;
    // The duplicate id is planted as raw text because add() would replace the first "a". Reading
    // reports both entries, and one remove() drops both.
    s.put("[" + stored(ss("a")) + "," + stored(ss("b")) + "," + stored(ss("a", "again")) + "]");
    EXPECT_EQ(idsOf(s.repo.getAll()), (QStringList{"a", "b", "a"}));
    EXPECT_EQ(idsOf(runTask(s.repo.remove("a"))), (QStringList{"b"}));
}

TEST(ServerRepository, StoredTextThatIsNoArrayFails)
{
    // The last text is valid JSON but a string that merely contains brackets, so it must fail like
    // the object, the plain words and the cut-off array.
    for (const QString text : {"{}", "not json", "[1,", "\"[]\""}) {
        Store s;
        s.put(text);
        EXPECT_THROW(s.repo.getAll(), FormatError) << text.toStdString();
    }
    // Empty text is the exception: it counts as an empty list, not as malformed JSON.
    Store empty;
    empty.put("");
    EXPECT_TRUE(empty.repo.getAll().isEmpty());
}

// --- elements this version cannot read --------------------------------------

TEST(ServerRepository, UnreadableElementIsSkippedAndKeptAsStored)
{
    Store s;
    const QString broken = R"({"id":"old","runtimeType":"vless"})"; // no uuid
    s.put("[" + stored(ss("a")) + ",  " + kFuture + " ," + stored(ss("b")) + "," + broken + "]");

    gSkipWarnings = 0;
    // The handler is installed for these two reads only and then put back, so later output goes
    // where it did before.
    const auto previous = qInstallMessageHandler(countSkips);
    EXPECT_EQ(idsOf(s.repo.getAll()), (QStringList{"a", "b"}));
    EXPECT_EQ(idsOf(s.repo.getAll()), (QStringList{"a", "b"}));
    qInstallMessageHandler(previous);
    EXPECT_EQ(gSkipWarnings, 2); // once per element, not per read

    EXPECT_EQ(idsOf(runTask(s.repo.add(ss("c")))), (QStringList{"a", "b", "c"}));
    // The results list just the readable servers, while the text keeps the other two in place.
    // Spaces between elements are gone, but those inside the first element remain.
    EXPECT_EQ(idsOf(runTask(s.repo.remove("a"))), (QStringList{"b", "c"}));
    EXPECT_EQ(s.text(), "[" + kFuture + "," + stored(ss("b")) + "," + broken + "," + stored(ss("c")) + "]");

    // Readable servers fill the readable slots in order and the rest go to the end. The slots were
    // fut, b, broken, c, so x takes the place of b, y that of c, and z and w are appended.
    runTask(s.repo.save({ss("x"), ss("y"), ss("z"), ss("w")}));
    EXPECT_EQ(s.text(), "[" + kFuture + "," + stored(ss("x")) + "," + broken + "," + stored(ss("y")) + "," +
                            stored(ss("z")) + "," + stored(ss("w")) + "]");
}

TEST(ServerRepository, IdsStillReachUnreadableElements)
{
    Store s;
    s.put("[" + kFuture + "," + stored(ss("a")) + "]");
    // The id can be matched although the element's kind is unknown, so the new server replaces it
    // at index 0 instead of joining it as a duplicate.
    EXPECT_EQ(idsOf(runTask(s.repo.add(ss("fut")))), (QStringList{"fut", "a"}));
    // The add above overwrote the unreadable element, so it is planted again for the removal.
    s.put("[" + kFuture + "," + stored(ss("a")) + "]");
    EXPECT_EQ(idsOf(runTask(s.repo.remove("fut"))), (QStringList{"a"}));
    EXPECT_EQ(s.text(), "[" + stored(ss("a")) + "]");
}

// --- the published list -----------------------------------------------------

TEST(ServersNotifier, PublishesWhatWasStored)
{
    Store s;
    runTask(s.repo.add(ss("a")));
    ServersNotifier notifier(s.repo);
    EXPECT_EQ(idsOf(notifier.state()), QStringList{"a"});
    // The spy is attached after the first read, so its count covers the three changes below, one
    // signal for each.
    QSignalSpy spy(&notifier, &ServersNotifier::changed);
    runTask(notifier.add(ss("b")));
    runTask(notifier.update(ss("a", "A2")));
    runTask(notifier.remove("b"));
    EXPECT_EQ(spy.count(), 3);
    EXPECT_EQ(notifier.state(), s.repo.getAll());
    EXPECT_EQ(serverName(notifier.state()[0]), "A2");
}

TEST(ServersNotifier, UnreadableListReachesTheReader)
{
    Store s;
    s.put("{}");
    ServersNotifier notifier(s.repo);
    // The failure must reach whoever reads the state, since an empty list would look as if no
    // servers were stored. Adding fails too, instead of replacing text that could not be read.
    EXPECT_THROW(notifier.state(), FormatError);
    EXPECT_THROW(runTask(notifier.add(ss("a"))), FormatError);
    s.put("[]");
    // reload() recovers the same notifier once the stored text is valid again.
    notifier.reload();
    EXPECT_TRUE(notifier.state().isEmpty());
}
