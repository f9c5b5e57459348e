// The headless entries against a scripted host on their channels.
#include "channel/in_process_messenger.h"
#include "core/app/core_services.h"
#include "core/models/account_slot.h"
#include "core/storage/memory_keychain.h"
#include "core/storage/preference_keys.h"
#include "core/storage/preference_store.h"
#include "features/headless/headless_entries.h"
#include "tests/support/fake_runner.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/scoped_env.h"
#include "tests/support/screens/tray_test_stage.h"
#include "tests/support/scripted_capture_services.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::FakeRunnerAnswer;
using test::runTask;
using Json = nlohmann::ordered_json;

// Preferences and slot folders live below dir, which is declared first and therefore removed last.
// messenger is declared before vpn, because vpn is attached to its platform end and must be gone
// before it.
class HeadlessEntriesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    test::ScopedEnv env;
    InProcessMessenger messenger;
    test::FakeRunner vpn{messenger.platformEnd()};
    QStringList operations;
    std::shared_ptr<test::ScriptedCaptureServices> lastCapture;

    void SetUp() override { test::homeWithoutDefaultFolders(env, dir.filePath("home"), {"A", "B"}); }
    QString prefsFile() const { return dir.filePath("config/prefs.json"); }
    QString folderOf(const QString& id) const { return dir.filePath("folders/" + id); }

    // Slots A (legacy) and B; FOLDERS get one; AUTOSTART have remote
    // autostart on.
    void useSlots(const QStringList& folders, const QStringList& autostart = {})
    {
        // Writes through a store of its own, which is separate from the one the entry under test
        // opens later on the same file. Keys written by an earlier call in the same test are not
        // cleared.
        PreferenceStore store(prefsFile());
        runTask(store.setString(prefkeys::kLegacyClientId.name, "A"));
        runTask(store.setString(prefkeys::kAccountsList.name,
                                AccountSlot::encodeList({{"A", "a@example.org", ""}, {"B", "b@example.org", ""}})));
        runTask(store.setString(prefkeys::kAccountsActive.name, "A"));
        // Slot A is the legacy one and uses the bare key, while other slots get a suffix: for B,
        // "fs_root" becomes "fs_root::a::B".
        const auto scoped = [](const QString& key, const QString& id) { return id == "A" ? key : key + "::a::" + id; };
        for (const QString& id : folders) {
            QDir().mkpath(folderOf(id));
            runTask(store.setString(scoped("fs_root", id), folderOf(id)));
        }
        for (const QString& id : autostart)
            runTask(store.setBool(scoped(prefkeys::kRemoteAccessAutostart.name, id), true));
        // The values have to be in the file before an entry opens it with its own store; otherwise
        // that store would start without the slots.
        runTask(store.flush());
    }
    HeadlessOptions options(const Json& capture = Json::object())
    {
        HeadlessOptions made;
        const QString root = dir.path();
        const QString prefs = prefsFile();
        // A factory and not a ready object, since the store and the keychain are unique and every
        // entry run needs its own. It captures copies of the two paths, so it does not depend on
        // the fixture.
        made.services = [root, prefs] {
            CoreServicesOptions services;
            services.paths = AppPaths::under(root);
            services.preferences = std::make_unique<PreferenceStore>(prefs);
            services.keychain = std::make_unique<MemoryKeychain>();
            // Billing points at the local machine with a two second timeout, so the tests send
            // nothing to a real service and do not hang on an answer.
            services.billing.accountBase = QStringLiteral("http://127.0.0.1:1");
            services.billing.relayBase = services.billing.accountBase;
            services.billing.timeout = std::chrono::milliseconds(2000);
            services.fileServerBindAddress = QHostAddress(QHostAddress::LocalHost);
            // An empty list of interfaces keeps the network of the machine running the tests out
            // of the results.
            services.fileServerInterfaces = [] { return QList<LocalAddresses::Interface>(); };
            return services;
        };
        made.capture = [capture] { return std::make_unique<test::ScriptedCaptureServices>(capture); };
        // Records the name and the slot id with a space between them. An operation without a
        // clientId therefore leaves a trailing space, which is why the expected strings of the
        // overlay test end in one.
        made.hooks.onOperation = [this](const QString& name, const QVariantMap& arguments) {
            operations.append(name + " " + arguments.value("clientId").toString());
        };
        return made;
    }
    static QStringList methods(const test::FakeRunner& host)
    {
        QStringList names;
        for (const MethodCall& call : host.calls())
            names.append(call.method);
        return names;
    }
};

TEST_F(HeadlessEntriesTest, OverlayActionChangesServerUnlessAskedToRepair)
{
    useSlots({});
    struct Case {
        const char* name;
        std::optional<FakeRunnerAnswer> answer; // none: not handled
        QString operation;
    };
    const Case cases[] = {
        {"not handled", std::nullopt, "rotateToNextForeignServer "},
        {"no answer", FakeRunnerAnswer::reply({}), "rotateToNextForeignServer "},
        {"repair", FakeRunnerAnswer::reply("repair"), "repairConnection "},
        {"anything else", FakeRunnerAnswer::reply("connect"), "rotateToNextForeignServer "},
    };
    // Each row has its own messenger and host, so the host's list of calls starts empty and can be
    // checked by position.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InProcessMessenger own;
        test::FakeRunner host(own.platformEnd(), "orbvane/overlay_action");
        // The first row scripts nothing, so the host has no answer for getAction. The entry must
        // treat that like an empty answer and change the server.
        if (c.answer)
            host.script("getAction", *c.answer);
        // operations belongs to the fixture and would otherwise still hold the entry of the
        // previous row.
        operations.clear();
        runTask(overlayActionMain(own.appEnd(), options()));
        EXPECT_EQ(operations, QStringList{c.operation});
        const QStringList sent = methods(host);
        ASSERT_EQ(sent.size(), 2);
        EXPECT_EQ(sent[0], "getAction");
        // Whether the operation itself works out is not the point here, so either result is
        // accepted. What counts is that the host hears exactly one closing call after its answer.
        EXPECT_TRUE(sent[1] == "done" || sent[1] == "failed");
    }
}

TEST_F(HeadlessEntriesTest, RemoteAutostartCountsTheSlotsThatCameUp)
{
    // Nothing flagged.
    useSlots({"A", "B"});
    {
        test::FakeRunner host(messenger.platformEnd(), "orbvane/remote_autostart");
        auto kept = runTask(remoteAutoStartMain(messenger.appEnd(), options()));
        // Without a flagged slot nothing is started, so there is nothing to keep alive and the
        // host is told "idle", even though both slots have folders.
        EXPECT_EQ(kept, nullptr);
        EXPECT_EQ(methods(host), QStringList{"idle"});
        EXPECT_TRUE(operations.isEmpty());
    }
    // Both flagged; B has no folder, so its server does not start.
    useSlots({"A"}, {"A", "B"});
    // The first useSlots() call stored a folder for B, and the second one does not erase that key.
    // The directory has to be removed so that the stored path leads nowhere and B's start fails.
    QDir(folderOf("B")).removeRecursively();
    {
        InProcessMessenger own;
        test::FakeRunner host(own.platformEnd(), "orbvane/remote_autostart");
        // The returned object holds the services, and the servers stop with it, so the caller has
        // to keep it for as long as they should run.
        auto kept = runTask(remoteAutoStartMain(own.appEnd(), options()));
        ASSERT_NE(kept, nullptr) << "the servers keep running";
        ASSERT_EQ(host.calls().size(), 1);
        EXPECT_EQ(host.calls()[0].method, "started");
        // Two slots were tried and one came up, so the host gets 1, the number of running slots
        // and not of flagged ones.
        EXPECT_EQ(host.calls()[0].arguments, QVariant(qint64(1)));
        EXPECT_TRUE(operations.contains("start A"));
        EXPECT_TRUE(operations.contains("start B"));
        // Flushes pending writes while the services and the temporary directory still exist.
        runTask(kept->core().flush());
    }
}

TEST_F(HeadlessEntriesTest, RemoteAutostartWithNoSlotUpFails)
{
    // A is flagged but has no folder: 1 slot tried, 0 started. That is reported as "failed",
    // unlike the case with nothing flagged, which is "idle".
    useSlots({}, {"A"});
    test::FakeRunner host(messenger.platformEnd(), "orbvane/remote_autostart");
    EXPECT_EQ(runTask(remoteAutoStartMain(messenger.appEnd(), options())), nullptr);
    ASSERT_EQ(host.calls().size(), 1);
    EXPECT_EQ(host.calls()[0].method, "failed");
    EXPECT_EQ(host.calls()[0].arguments, QVariant(QStringLiteral("ни один слот не поднялся")));
}

TEST_F(HeadlessEntriesTest, NotesPastePastesUntilNoSlotIsLeft)
{
    useSlots({"A"});
    test::FakeRunner host(messenger.platformEnd(), "orbvane/notes_paste");
    // The host hands out three slots and then an answer without a value, which is the signal that
    // none is left.
    host.script("getSlot", {FakeRunnerAnswer::reply(""), FakeRunnerAnswer::reply(""), FakeRunnerAnswer::reply("B"),
                            FakeRunnerAnswer::reply({})});
    runTask(notesPasteMain(messenger.appEnd(), options(Json{{"clipboard", 2}})));
    // Three rounds of getSlot and done, then the last getSlot and a single allDone: eight calls. A
    // round must be reported before the next slot is asked for.
    EXPECT_EQ(methods(host),
              (QStringList{"getSlot", "done", "getSlot", "done", "getSlot", "done", "getSlot", "allDone"}));
    const auto dones = host.callsOf("done");
    EXPECT_EQ(dones[0].arguments, (QVariantMap{{"saved", qint64(2)}, {"message", "Pasted: 2"}}));
    // The second round reports 2 again, not 4, so the counts belong to one round and are not added
    // up.
    EXPECT_EQ(dones[1].arguments, dones[0].arguments);
    EXPECT_EQ(dones[2].arguments, (QVariantMap{{"saved", qint64(0)}, {"message", "No folder selected"}}))
        << "B has no folder; the loop goes on";

    test::FakeRunner failing(messenger.platformEnd(), "orbvane/notes_paste");
    failing.script("getSlot", {FakeRunnerAnswer::reply(""), FakeRunnerAnswer::reply({})});
    runTask(notesPasteMain(messenger.appEnd(), options(Json{{"clipboard", "fail"}})));
    // A capture that fails ends the loop: the second scripted answer is not fetched, and the host
    // gets "failed" in place of both done and allDone.
    EXPECT_EQ(methods(failing), (QStringList{"getSlot", "failed"}));
}

} // namespace
} // namespace orbvane
