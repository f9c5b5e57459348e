/*
 * Checks where secrets live and how they move from the preferences to the keychain. Creating a
 * repository starts the move, and secretsMoved waits for its end; until a secret has arrived, the
 * getters still find it in the preferences. Setters go to the keychain item of the active slot,
 * whose name is the preference key, bare for the legacy slot and with a slot suffix for others.
 * The remaining tests disturb the move with a slow keychain, one that refuses, one that does not
 * keep its items, and a disk that cannot be written.
 */
#include "core/storage/preference_keys.h"
#include "core/util/async_gate.h"
#include "tests/core/storage/routing_fixture.h"

using namespace orbvane;
using orbvane::test::runTask;

namespace {

// A keychain whose writes wait until the test lets them through, so a test
// can look at the moment a secret is on its way.
class HeldKeychain : public MemoryKeychain {
public:
    QCoro::Task<void> write(QString name, QString value) override
    {
        // The local copy shares ownership of the gate, so the gate stays alive for as long as this
        // write waits on it.
        auto gate = release;
        co_await gate->wait();
        co_await MemoryKeychain::write(name, value);
    }
    std::shared_ptr<AsyncGate> release = std::make_shared<AsyncGate>();
};

class Secrets : public orbvane::test::RoutingFixture {
protected:
    // Stores two slots before any repository exists, so that the move started at creation already
    // finds second-id in the list and covers its scoped keys. The first slot is the legacy one and
    // uses the bare keys.
    QString secondSlot()
    {
        runTask(store->setString(prefkeys::kLegacyClientId.name, "legacy-id"));
        runTask(store->setString(prefkeys::kAccountsList.name,
                                 AccountSlot::encodeList({{"legacy-id", "", ""}, {"second-id", "", ""}})));
        return QStringLiteral("second-id");
    }
};

TEST_F(Secrets, OldValuesMoveToTheKeychainAtCreationInEveryScope)
{
    const auto second = secondSlot();
    const auto scopedRefresh = QStringLiteral("orbvane.billing.refresh_token.v1::a::") + second;
    runTask(store->setString(prefkeys::kRefreshToken.name, "legacy-refresh"));
    runTask(store->setString(scopedRefresh, "second-refresh"));
    runTask(store->setString(prefkeys::kAccountPassword.name, "pw"));
    runTask(store->setString(prefkeys::kSelfServerWgParams.name, R"({"privateKey":"k"})"));
    // The counterexample: an e-mail address is not treated as a secret and must still be in the
    // preferences after the move.
    runTask(store->setString(prefkeys::kAccountEmail.name, "not-a-secret@example.org"));

    // The first call creates the repository, and with it starts the move. Everything to be moved
    // has to be stored before this line.
    routing();
    runTask(repo->secretsMoved());

    EXPECT_EQ(runTask(keychain.read(prefkeys::kRefreshToken.name)), QStringLiteral("legacy-refresh"));
    EXPECT_EQ(runTask(keychain.read(scopedRefresh)), QStringLiteral("second-refresh"));
    EXPECT_EQ(runTask(keychain.read(prefkeys::kAccountPassword.name)), QStringLiteral("pw"));
    EXPECT_EQ(runTask(keychain.read(prefkeys::kSelfServerWgParams.name)), QStringLiteral(R"({"privateKey":"k"})"));
    const auto onDisk = persisted();
    for (const auto* key :
         {prefkeys::kRefreshToken.name, prefkeys::kAccountPassword.name, prefkeys::kSelfServerWgParams.name})
        EXPECT_FALSE(onDisk.contains(key)) << key;
    EXPECT_FALSE(onDisk.contains(scopedRefresh));
    EXPECT_TRUE(onDisk.contains(prefkeys::kAccountEmail.name));

    // After the switch the same getter reads the scoped item, so it returns the second slot's
    // token and not the legacy one.
    runTask(routing().switchActiveSlot(second));
    EXPECT_EQ(runTask(routing().getRefreshToken()), QStringLiteral("second-refresh"));
}

TEST_F(Secrets, AValueOnItsWayIsStillReadAndANewerWriteWins)
{
    // Declared before the repository that refers to it, so it is destroyed after it.
    HeldKeychain held;
    // Without this flag the repository would move nothing, as a later test shows, and there would
    // be no write to hold back.
    held.standsInForSystem = true;
    runTask(store->setString(prefkeys::kAccessToken.name, "old"));
    runTask(store->setString(prefkeys::kRefreshToken.name, "old-refresh"));
    RoutingRepository routing(*store, held, clock);

    EXPECT_EQ(runTask(routing.getAccessToken()), QStringLiteral("old"));
    // The task is kept instead of run, because it cannot finish while the gate is closed. The move
    // of the old values is waiting at the same gate.
    auto write = routing.setTokens(QStringLiteral("new"), QStringLiteral("new-refresh"));
    EXPECT_EQ(runTask(routing.getAccessToken()), QStringLiteral("old")) << "not written yet";

    // Lets both the move and the newer write go on. The move must not put "old" over "new",
    // whichever of them gets through first.
    held.release->open();
    runTask(std::move(write));
    runTask(routing.secretsMoved());
    EXPECT_EQ(runTask(routing.getAccessToken()), QStringLiteral("new"));
    EXPECT_EQ(runTask(held.read(prefkeys::kRefreshToken.name)), QStringLiteral("new-refresh"));
    EXPECT_FALSE(store->contains(prefkeys::kAccessToken.name));
}

TEST_F(Secrets, AKeychainThatRefusesKeepsTheValueInThePreferences)
{
    // Set before the repository is created, so the move itself meets the refusal.
    keychain.failWrites = true;
    runTask(store->setString(prefkeys::kAccountPassword.name, "pw"));
    routing();
    runTask(repo->secretsMoved());
    EXPECT_EQ(persisted().getString(prefkeys::kAccountPassword.name), QStringLiteral("pw"));
    EXPECT_EQ(runTask(routing().getAccountPassword()), QStringLiteral("pw"));
    // A failed move is kept quiet and leaves the old value in place, but a failed setter throws,
    // since its caller has to know that "other" was not stored.
    EXPECT_THROW(runTask(routing().setAccountPassword(QStringLiteral("other"))), KeychainError);
    EXPECT_EQ(runTask(routing().getAccountPassword()), QStringLiteral("pw"));

    // The next run, with a working keychain, finishes the move.
    keychain.failWrites = false;
    // A new repository over the same store stands for the next start of the app.
    freshRouting();
    runTask(repo->secretsMoved());
    EXPECT_FALSE(store->contains(prefkeys::kAccountPassword.name));
    EXPECT_EQ(runTask(keychain.read(prefkeys::kAccountPassword.name)), QStringLiteral("pw"));
}

TEST_F(Secrets, AKeychainThatForgetsAtExitGetsNothingMoved)
{
    // Says that this keychain does not take the place of the system's. Moving a secret there would
    // lose it at exit, so it stays in the preferences and is read from there.
    keychain.standsInForSystem = false;
    runTask(store->setString(prefkeys::kRefreshToken.name, "r"));
    routing();
    runTask(repo->secretsMoved());
    EXPECT_TRUE(keychain.names().isEmpty());
    EXPECT_EQ(runTask(routing().getRefreshToken()), QStringLiteral("r"));
}

TEST_F(Secrets, SettersWriteTheActiveSlotsItemAndNullDeletes)
{
    const auto second = secondSlot();
    runTask(routing().switchActiveSlot(second));
    runTask(routing().setTokens(QStringLiteral("a"), QStringLiteral("r")));
    runTask(routing().setAccountPassword(QStringLiteral("p")));
    // The names come in alphabetical order, not in the order of writing.
    EXPECT_EQ(keychain.names(), (QStringList{"orbvane.billing.access_token.v1::a::second-id",
                                             "orbvane.billing.account_password.v1::a::second-id",
                                             "orbvane.billing.refresh_token.v1::a::second-id"}));
    // The setters must leave no trace in the preferences, under the bare key or a scoped one.
    for (const auto& key : store->keys())
        EXPECT_FALSE(key.contains("token") || key.contains("password")) << key.toStdString();

    // A null value deletes the item, so that reading gives nothing instead of an empty text.
    runTask(routing().setTokens(std::nullopt, std::nullopt));
    runTask(routing().setAccountPassword(std::nullopt));
    EXPECT_TRUE(keychain.names().isEmpty());
    EXPECT_EQ(runTask(routing().getAccountPassword()), std::nullopt);
}

} // namespace

namespace {

TEST(SecretsOnAFailingDisk, TheMoveStillEndsAndTheKeychainHoldsTheValue)
{
    orbvane::test::TempDir dir;
    // A plain file takes the place of the folder, so no preference file can be created below it.
    dir.write("blocker", "a file where the folder should be");
    PreferenceStore store(dir.filePath("blocker/prefs.json"));
    // The write to disk fails, yet the store keeps the value in memory, and that is where the move
    // finds it.
    EXPECT_THROW(runTask(store.setString(prefkeys::kAccessToken.name, "t")), PreferenceWriteError);
    MemoryKeychain keychain;
    keychain.standsInForSystem = true;
    ManualClock clock;
    RoutingRepository routing(store, keychain, clock);
    // Taking the secret out of the preferences cannot be saved either. The wait must end all the
    // same, without an exception.
    runTask(routing.secretsMoved());
    EXPECT_EQ(runTask(keychain.read(prefkeys::kAccessToken.name)), QStringLiteral("t"));
    EXPECT_EQ(runTask(routing.getAccessToken()), QStringLiteral("t"));
}

} // namespace
