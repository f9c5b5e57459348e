/*
 * Exercises CoreServices as the owner of the shared stores, the billing client and the per-slot
 * services. Most tests use a fixture; those that need a special keychain, restart hook or billing
 * host fill CoreServices::Options themselves. Slot services mirror the slot list held by the
 * routing repository: adding or removing through CoreServices updates both, while a change made
 * directly in the repository shows only after reconcileSlots(). Tests that build their own
 * services flush them before the temporary folder goes away.
 */
#include "core/app/core_services.h"
#include "core/app/slot_services.h"
#include "core/fileserver/file_server_controller.h"
#include "core/models/server.h"
#include "core/network/billing_api_service.h"
#include "core/relay/fd_exhaustion.h"
#include "core/storage/preference_keys.h"
#include "core/storage/routing_repository.h"
#include "core/storage/server_repository.h"
#include "core/vpn/server_liveness_notifier.h"
#include "core/vpn/servers_notifier.h"
#include "tests/support/core_services_fixture.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace orbvane;
using orbvane::test::CoreServicesFixture;
using orbvane::test::runTask;
using orbvane::test::TempDir;

namespace {

// Refuses to drop items, as a locked keychain does.
class RefusingKeychain : public MemoryKeychain {
public:
    // This is a plain function and not a coroutine, as it has no co_await or co_return: the
    // exception leaves the call itself and is not stored in the returned task.
    QCoro::Task<void> remove(QString) override { throw KeychainError("keychain locked"); }
};

// Holds one detection until it is taken, as the app's recorder does.
class OneDetection : public FdExhaustion {
public:
    // Hands the detection over and clears it in one step, so a second caller gets nothing.
    std::optional<Detection> takeDetection() override { return std::exchange(pending, std::nullopt); }
    std::optional<Detection> pending = Detection{.place = QStringLiteral("Relay.connect"), .count = 2};
};

} // namespace

// --- the shared services --------------------------------------------------------

TEST(CoreServices, KeepEveryFileInTheFoldersItWasGiven)
{
    CoreServicesFixture fixture;
    auto& services = fixture.services();
    EXPECT_EQ(services.paths(), AppPaths::under(fixture.dir.path()));
    EXPECT_EQ(services.preferences().path(), fixture.dir.filePath("config/com.halvoraconnect.app.json"));
    EXPECT_EQ(services.hashCache().filePath(), fixture.dir.filePath("state/fs_hash_cache.json"));

    // Constructing the services creates no files, so one preference and one file hash are stored
    // first to give both files a reason to exist.
    runTask(services.routing().setLaunchOnBoot(true));
    const QString file = fixture.dir.write("files/a", "content");
    runTask(services.hashCache().hashOf(file));
    // Pending writes have to reach the disk before the existence checks below.
    fixture.flush();
    EXPECT_TRUE(QFile::exists(fixture.dir.filePath("config/com.halvoraconnect.app.json")));
    EXPECT_TRUE(QFile::exists(fixture.dir.filePath("state/fs_hash_cache.json")));
}

TEST(CoreServices, ServicesShareTheInjectedStoreKeychainAndClock)
{
    CoreServicesFixture fixture(1000000);
    auto& services = fixture.services();
    // Addresses are compared because equal contents would not prove sharing: two separate stores
    // over the same file could overwrite each other's changes.
    EXPECT_EQ(&services.routing().preferences(), &services.preferences());
    EXPECT_EQ(&services.keychain(), &fixture.keychain());
    EXPECT_EQ(&services.clock(), &fixture.clock());

    // A mark lives 30 minutes on the injected clock.
    runTask(services.serverLiveness().mark(QStringLiteral("s1"), true));
    EXPECT_EQ(services.serverLiveness().state(), QStringList{"s1"});
    // One millisecond past the lifetime: the mark was made at 1,000,000 and the clock now reads
    // 2,800,001. No real time passes.
    fixture.clock().advance(30 * 60 * 1000 + 1);
    EXPECT_TRUE(services.routing().getDeadServerIds().isEmpty());

    // The server list notifier and the repository are over the same store.
    const Server server = serverFromJson(nlohmann::ordered_json::parse(
        R"({"id":"a","name":"n","address":"h","port":1,"method":"m","password":"p","runtimeType":"shadowsocks"})"));
    // Added through the notifier and counted through the repository, which sees it without a
    // reload.
    runTask(services.serverList().add(server));
    EXPECT_EQ(services.servers().getAll().size(), 1u);
}

TEST(CoreServices, MakingThemWritesNothing)
{
    CoreServicesFixture fixture;
    EXPECT_TRUE(fixture.services().preferences().keys().isEmpty());
    EXPECT_FALSE(QFile::exists(fixture.services().preferences().path()));
    // Slots are not filled in by the constructor either; that waits for reconcileSlots() or a call
    // that needs them.
    EXPECT_TRUE(fixture.services().slotIds().isEmpty());
}

// --- slot services ----------------------------------------------------------------

TEST(CoreServices, SlotServicesFollowTheSlotList)
{
    CoreServicesFixture fixture;
    auto& services = fixture.services();
    // On an empty store this leaves one slot, whose id is the client id that routing() returns.
    services.reconcileSlots();
    const QString first = services.routing().getOrCreateClientId();
    ASSERT_EQ(services.slotIds(), QStringList{first});
    // Kept as a raw pointer to check identity later: adding or removing another slot must not
    // rebuild this one, since callers may hold the pointer. The services still belong to
    // CoreServices.
    SlotServices* firstServices = services.slotServices(first);
    ASSERT_NE(firstServices, nullptr);
    EXPECT_EQ(firstServices->clientId(), first);

    const QString second = runTask(services.addAccountSlot());
    EXPECT_EQ(services.slotIds().size(), 2);
    ASSERT_NE(services.slotServices(second), nullptr);
    // A slot that stays keeps its services.
    EXPECT_EQ(services.slotServices(first), firstServices);

    // After this the pointer for the second slot must no longer be used; lookup gives null
    // instead.
    runTask(services.removeAccountSlot(second));
    EXPECT_EQ(services.slotIds(), QStringList{first});
    EXPECT_EQ(services.slotServices(second), nullptr);
    EXPECT_EQ(services.slotServices(first), firstServices);

    // A change made past CoreServices shows after a reconcile.
    const QString third = runTask(services.routing().addAccountSlot());
    // The repository already lists the third slot, but CoreServices has not been told, so the
    // lookup is still null.
    EXPECT_EQ(services.slotServices(third), nullptr);
    services.reconcileSlots();
    EXPECT_NE(services.slotServices(third), nullptr);
    EXPECT_EQ(services.slotServices(QStringLiteral("not-a-slot")), nullptr);
}

// Every start asks for the active slot's file server at once: a saved
// active id the list does not hold must give a controller, not a null one.
TEST(CoreServices, AnActiveSlotMissingFromTheSavedListStillHasAFileServer)
{
    // The saved active id "gone" is tried against an empty list, text that is not JSON, and a
    // valid list holding only another id.
    for (const char* list : {"[]", "garbage", R"([{"client_id":"b","email":"","label":""}])"}) {
        SCOPED_TRACE(list);
        CoreServicesFixture fixture;
        auto& services = fixture.services();
        runTask(services.preferences().setString(prefkeys::kAccountsList.name, QString::fromUtf8(list)));
        runTask(services.preferences().setString(prefkeys::kAccountsActive.name, QStringLiteral("gone")));

        // Called without a reconcileSlots() before it, as at a start. It returns a reference, so a
        // controller has to exist by then whatever was saved.
        FileServerController& active = services.activeFileServerCtrl();
        EXPECT_EQ(&active, services.fileServerController(services.routing().getOrCreateClientId()));
        // The stale id is replaced, not adopted: afterwards the slot list holds exactly one id,
        // the one the repository now reports as active.
        EXPECT_NE(services.routing().getOrCreateClientId(), QStringLiteral("gone"));
        EXPECT_EQ(services.slotIds(), QStringList{services.routing().getOrCreateClientId()});
        fixture.flush();
    }
}

TEST(CoreServices, FileServersOfEverySlotRestartTheAppThroughTheGivenWatchAndRestarter)
{
    TempDir dir;
    // watch and restarts are declared before services because the options keep a pointer to one
    // and a reference to the other; they must outlive the services.
    OneDetection watch;
    QStringList restarts;
    CoreServices::Options options;
    options.paths = AppPaths::under(dir.path());
    options.keychain = std::make_unique<MemoryKeychain>();
    options.clock = std::make_unique<ManualClock>(0);
    options.fdExhaustion = &watch;
    options.restartApp = [&restarts](const QString& reason) {
        restarts.append(reason);
        // Returning true reports the restart as under way, though nothing is restarted here.
        return true;
    };
    CoreServices services(std::move(options));
    services.reconcileSlots();
    const QString second = runTask(services.addAccountSlot());

    // The second slot is used on purpose, to show that the watch and the restart hook also reach
    // slots added later.
    FileServerController* controller = services.fileServerController(second);
    ASSERT_NE(controller, nullptr);
    runTask(controller->runHealthTick());
    // The expected reason is built from an equal detection, so the test does not depend on its
    // wording.
    EXPECT_EQ(restarts, QStringList{FdExhaustion::restartReason(FdExhaustion::Detection{"Relay.connect", 2})});

    // The detection was taken: another slot's tick finds nothing to cure.
    runTask(services.activeFileServerCtrl().runHealthTick());
    EXPECT_EQ(restarts.size(), 1);
    runTask(services.flush());
}

TEST(CoreServices, ARemovalThatFailsLateStillDropsTheSlotServices)
{
    test::TempDir dir;
    CoreServices::Options options;
    options.paths = AppPaths::under(dir.path());
    // Adding a slot works with this keychain; only dropping items from it throws.
    options.keychain = std::make_unique<RefusingKeychain>();
    options.clock = std::make_unique<ManualClock>();
    CoreServices services(std::move(options));
    const QString added = runTask(services.addAccountSlot());
    ASSERT_NE(services.slotServices(added), nullptr);

    // The error still reaches the caller, yet the slot is gone from the list and its services are
    // dropped. Otherwise a controller would live on for a slot that no longer exists.
    EXPECT_THROW(runTask(services.removeAccountSlot(added)), KeychainError);
    EXPECT_EQ(services.slotServices(added), nullptr);
    EXPECT_EQ(services.slotIds().size(), 1);
    runTask(services.flush());
}

TEST(CoreServices, HoldOneAccountClientOverTheBuildsHostsUnlessGivenOthers)
{
    CoreServicesFixture fixture;
    const auto& transport = fixture.services().billing().transport();
    // Two calls must give the same object, not a client made anew on each call.
    EXPECT_EQ(&fixture.services().billing(), &fixture.services().billing());
    EXPECT_EQ(transport.base(), BillingApiOptions::defaultAccountBase());
    EXPECT_TRUE(BillingApiOptions::defaultAccountBase().startsWith("https://"));
    EXPECT_TRUE(BillingApiOptions::defaultRelayBase().endsWith(":8443"));

    test::FakeHttpServer server;
    server.on("GET", "/app/suggest-login", test::FakeHttpReply{.body = R"({"login":"bob"})"});
    test::TempDir dir;
    CoreServices::Options options;
    options.paths = AppPaths::under(dir.path());
    options.keychain = std::make_unique<MemoryKeychain>();
    // The port is known only once the fake server exists, so the address is put together at run
    // time.
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    options.billing = {base, base, std::chrono::seconds(5)};
    CoreServices services(std::move(options));
    // The answer "bob" exists only on the fake server, so receiving it proves that the request
    // went to the given address and not to the default one.
    EXPECT_EQ(runTask(services.billing().suggestLogin()), "bob");
    EXPECT_EQ(services.billing().transport().base(), base);
    runTask(services.flush());
}
