/*
 * Exercises the app lock without a window: how a PIN is stored and read back, how long wrong
 * guesses make the next one wait, when idle time locks the app and what a biometric answer may do.
 * The fixture tests drive one controller over an in-memory keychain with failure switches, real
 * preferences and a hand-moved clock. A test usually places stored items, runs load() to its end,
 * and then compares the controller's state with what is left in the keychain and preferences.
 * load() has to come first, because until then the controller holds no PIN to lock with or check
 * against.
 */
#include "channel/in_process_messenger.h"
#include "channel/method_channel.h"
#include "core/storage/keychain.h"
#include "core/storage/memory_keychain.h"
#include "core/storage/preference_keys.h"
#include "core/storage/preference_store.h"
#include "core/util/manual_timer_source.h"
#include "features/security/app_biometrics_channel.h"
#include "features/security/app_lock_activity_watch.h"
#include "features/security/app_lock_controller.h"
#include "features/security/app_lock_screen_model.h"
#include "features/security/pin_record.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/core_services_fixture.h"
#include "tests/support/run_task.h"

#include <QCryptographicHash>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <deque>

using namespace orbvane;
using test::runTask;

namespace {

const QString kSalt = QStringLiteral("00112233445566778899aabbccddeeff");
const QString kRecord = QString::fromLatin1(AppLockController::kRecordItem);
const QString kLegacySalt = QString::fromLatin1(AppLockController::kLegacySaltItem);
const QString kLegacyHash = QString::fromLatin1(AppLockController::kLegacyHashItem);

// The digest as lower-case hex, 64 digits long. The load cases show that the case of the letters
// and the length both matter to the record check.
QString sha256Hex(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Tests compare stored records with this text for equality, so key order and the lack of blanks
// are part of what they check. The two-argument arg() fills both places in one pass, so a percent
// sign in the salt would not be taken for a place marker.
QString recordText(const QString& salt, const QString& hash)
{
    return QStringLiteral("{\"salt\":\"%1\",\"hash\":\"%2\"}").arg(salt, hash);
}

// A memory keychain whose reads or removals can be made to fail, or that
// stands in for the file kept while the system keychain is out of reach.
class FlakyKeychain : public Keychain {
public:
    // This is a plain function and not a coroutine: a set flag throws in the call itself, before
    // there is a task to await. With both flags set, unreachable wins over failReads.
    QCoro::Task<std::optional<QString>> read(QString name) override
    {
        if (unreachable)
            throw KeychainUnavailable("no Secret Service on the bus");
        if (failReads)
            throw KeychainError("keychain locked");
        return items.read(name);
    }
    bool keepsItemsInFile() const override { return inFile; }
    // Writes have no switch of their own here; tests that need a failing write set
    // items.failWrites instead.
    QCoro::Task<void> write(QString name, QString value) override { return items.write(name, value); }
    QCoro::Task<void> remove(QString name) override
    {
        if (failRemoves)
            throw KeychainError("keychain refused the delete");
        return items.remove(name);
    }
    // item() and put() go straight to the inner store, past the failure flags above, so a test can
    // look at or change the items while the controller's own reads or removals fail.
    std::optional<QString> item(const QString& name) { return runTask(items.read(name)); }
    void put(const QString& name, const QString& value) { runTask(items.write(name, value)); }

    MemoryKeychain items;
    bool failReads = false;
    bool failRemoves = false;
    bool unreachable = false;
    bool inFile = false;
};

// The controller over a flaky keychain, the fixture's preferences and
// manual clock, a runner on the biometrics channel that records its calls,
// and the gate's idle check on manual timers.
class AppLockControllerTest : public ::testing::Test {
protected:
    // The handler answers "available" with true and gives whatever authenticateAnswer holds at
    // that moment to other methods, so a test can change the answer between two calls. Recording
    // every method name lets a test prove that the runner was not asked at all.
    AppLockControllerTest()
    {
        runner.setMethodCallHandler([this](MethodCall call) -> QCoro::Task<QVariant> {
            calls.append(call.method);
            co_return call.method == QLatin1String("available") ? QVariant(true) : authenticateAnswer;
        });
    }

    PreferenceStore& prefs() { return core.services().preferences(); }
    ManualClock& clock() { return core.clock(); }
    int authenticateCalls() const { return int(calls.count(QStringLiteral("authenticate"))); }

    // A PIN "1234", the app open and locking after MINUTES idle.
    void openWithTimeout(qint64 minutes)
    {
        // A failed ASSERT leaves this helper but not the test that called it, so the test would go
        // on with a locked app. The manual clock does not move in here, so idle time starts at the
        // moment of the call.
        lockedWithPin(QStringLiteral("1234"));
        ASSERT_TRUE(lock.unlockWithPin(QStringLiteral("1234")));
        runTask(lock.setTimeout(minutes));
    }

    // A PIN set with the fixed salt, the app then locked.
    void lockedWithPin(const QString& pin)
    {
        // Queued before setPin because the controller's salt source takes the front of the queue.
        // The 32 hex digits become 16 bytes, which makes the stored record predictable.
        salts.push_back(QByteArray::fromHex(kSalt.toLatin1()));
        runTask(lock.load());
        runTask(lock.setPin(pin));
        // setPin leaves the app open, so the lock has to be asked for, and it takes effect because
        // load() has run and a PIN exists.
        lock.lock();
    }

    // Members are built in this order and destroyed in reverse. The controller's initialiser uses
    // the keychain, the preferences, the clock and the biometrics channel, so those have to stay
    // above it, and so does the salt queue its callback reads.
    test::CoreServicesFixture core;
    FlakyKeychain keychain;
    InProcessMessenger messenger;
    MethodChannel runner{QString::fromLatin1(AppBiometricsChannel::kName), messenger.platformEnd()};
    AppBiometricsChannel biometrics{messenger.appEnd()};
    QStringList calls;
    QVariant authenticateAnswer = false;
    std::deque<QByteArray> salts;
    // The last argument supplies salts: queued ones first, then random ones. A test that queues
    // one salt and sets two PINs gets a known salt for the first and a random one for the second.
    AppLockController lock{keychain, prefs(), clock(), biometrics, [this] {
                               if (salts.empty())
                                   return PinRecord::randomSaltBytes();
                               QByteArray salt = salts.front();
                               salts.pop_front();
                               return salt;
                           }};
    // These timers are built on the fixture's clock, and advancing them moves the time the
    // controller sees as well: after timers.advance(1000) a wait of 0:30 reads 0:29.
    ManualTimerSource timers{clock()};
};

// --- load -------------------------------------------------------------------

struct LoadCase {
    // An absent optional puts no item into the keychain, while a present but null QString puts an
    // item with empty text. The cases need both, as an empty record must count as no PIN and not
    // as damage.
    const char* name;
    std::optional<QString> record;
    std::optional<QString> legacySalt;
    std::optional<QString> legacyHash;
    bool failReads;
    bool loadFailed;
    bool locked;
};

class AppLockLoadTest : public AppLockControllerTest, public ::testing::WithParamInterface<LoadCase> {};

// The salt goes into the digest as its hex text followed by a colon and the PIN, not as raw bytes.
// Globals of one file are initialised from top to bottom, so this has to stay below kSalt.
const QString kHash = sha256Hex(kSalt + QStringLiteral(":1234"));

// Each case runs on a new fixture, so no item of one case can reach the next. A failed load is
// expected to report locked as well, which keeps the app shut even for code that looks at that one
// flag.
TEST_P(AppLockLoadTest, ReadsTheRecordOrFailsShut)
{
    const LoadCase& c = GetParam();
    if (c.record)
        keychain.put(kRecord, *c.record);
    if (c.legacySalt)
        keychain.put(kLegacySalt, *c.legacySalt);
    if (c.legacyHash)
        keychain.put(kLegacyHash, *c.legacyHash);
    keychain.failReads = c.failReads;
    // The spy starts after the items are placed and before load(), so the single signal expected
    // below covers the whole load, whether it succeeds, fails or finds nothing.
    QSignalSpy changed(&lock, &NotifierBase::changed);
    runTask(lock.load());
    EXPECT_TRUE(lock.state().loaded);
    EXPECT_EQ(lock.state().loadFailed, c.loadFailed);
    EXPECT_EQ(lock.state().locked, c.locked);
    EXPECT_EQ(lock.blocksApp(), c.loadFailed || c.locked);
    EXPECT_EQ(changed.count(), 1);
}

// The damaged records miss the accepted form by one step each: 31 salt digits instead of 32, 63
// hash digits instead of 64, upper-case letters at the right length, a number where text belongs.
// All of these fail shut, while no record or an empty one opens the app. The case names become
// test names, so they have to be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Records, AppLockLoadTest,
    ::testing::Values(
        LoadCase{"ValidRecord", recordText(kSalt, kHash), {}, {}, false, false, true},
        LoadCase{"NoPinAtAll", {}, {}, {}, false, false, false},
        LoadCase{"EmptyRecordMeansNoPin", QString(), {}, {}, false, false, false},
        LoadCase{"Salt31Digits", recordText(kSalt.left(31), kHash), {}, {}, false, true, true},
        LoadCase{"UpperCaseHex", recordText(kSalt.toUpper(), kHash), {}, {}, false, true, true},
        LoadCase{"Hash63Digits", recordText(kSalt, kHash.left(63)), {}, {}, false, true, true},
        LoadCase{"NotJson", QStringLiteral("salt=1"), {}, {}, false, true, true},
        LoadCase{"HashNotText", QStringLiteral("{\"salt\":\"%1\",\"hash\":5}").arg(kSalt), {}, {}, false, true, true},
        LoadCase{"KeychainUnreadable", {}, {}, {}, true, true, true},
        LoadCase{"MalformedOlderPair", {}, QStringLiteral("abc"), kHash, false, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The pair is carried over with its salt and hash unchanged, so the old PIN still opens the app
// and the user is not asked to set it again. The older items must be gone afterwards, leaving one
// place that holds the PIN.
TEST_F(AppLockControllerTest, AWellFormedOlderPairMovesIntoTheRecordAndLocks)
{
    keychain.put(kLegacySalt, kSalt);
    keychain.put(kLegacyHash, kHash);
    runTask(lock.load());
    EXPECT_FALSE(lock.state().loadFailed);
    EXPECT_TRUE(lock.state().locked);
    EXPECT_EQ(keychain.item(kRecord), recordText(kSalt, kHash));
    EXPECT_FALSE(keychain.item(kLegacySalt));
    EXPECT_FALSE(keychain.item(kLegacyHash));
    EXPECT_TRUE(lock.unlockWithPin(QStringLiteral("1234")));
}

TEST_F(AppLockControllerTest, AMalformedOlderPairStaysInPlaceAndRetryWorksOnceFixed)
{
    // The upper-case salt has the right length and still counts as malformed, so this pair must
    // not be turned into a record.
    keychain.put(kLegacySalt, kSalt.toUpper());
    keychain.put(kLegacyHash, kHash);
    runTask(lock.load());
    EXPECT_TRUE(lock.state().loadFailed);
    // Nothing was written that would fail every later load, nothing lost.
    EXPECT_FALSE(keychain.item(kRecord));
    EXPECT_EQ(keychain.item(kLegacySalt), kSalt.toUpper());
    EXPECT_EQ(keychain.item(kLegacyHash), kHash);

    // Only the salt is put right; the hash is the one that survived the failed load. The same
    // controller then loads again, which shows that an earlier failure does not stick.
    keychain.put(kLegacySalt, kSalt);
    runTask(lock.load());
    EXPECT_FALSE(lock.state().loadFailed);
    EXPECT_TRUE(lock.state().locked);
    EXPECT_EQ(keychain.item(kRecord), recordText(kSalt, kHash));
}

// A salt without a hash gives nothing to check a PIN against, so shutting the app would leave no
// PIN that opens it. That is why a lone item counts as no PIN, while a complete but malformed pair
// fails the load.
TEST_F(AppLockControllerTest, OneOlderItemAloneIsForgottenAndTheAppOpens)
{
    keychain.put(kLegacySalt, kSalt);
    runTask(lock.load());
    EXPECT_FALSE(lock.state().loadFailed);
    EXPECT_FALSE(lock.hasPin());
    EXPECT_FALSE(lock.state().locked);
    EXPECT_FALSE(keychain.item(kRecord));
}

TEST_F(AppLockControllerTest, RetryAfterAnUnreadableKeychainLoadsTheRecord)
{
    keychain.put(kRecord, recordText(kSalt, kHash));
    keychain.failReads = true;
    runTask(lock.load());
    EXPECT_TRUE(lock.blocksApp());
    // The record was there all along. After the retry the app is still blocked, but now by an
    // ordinary lock that the PIN can open and no longer by a failed load.
    keychain.failReads = false;
    runTask(lock.load());
    EXPECT_FALSE(lock.state().loadFailed);
    EXPECT_TRUE(lock.state().locked);
    EXPECT_TRUE(lock.blocksApp());
}

TEST_F(AppLockControllerTest, LoadReadsTimeoutAndBiometricsAsStoredAndAWrongTypeFails)
{
    keychain.put(kRecord, recordText(kSalt, kHash));
    runTask(prefs().setInt(QString::fromLatin1(AppLockController::kTimeoutKey), 7));
    runTask(prefs().setBool(QString::fromLatin1(AppLockController::kBiometricsKey), true));
    runTask(lock.load());
    EXPECT_EQ(lock.state().timeoutMinutes, 7);
    EXPECT_TRUE(lock.state().biometricsEnabled);

    // The text "7" under a key that holds a number fails the whole load instead of being converted
    // or replaced by a default. The PIN from the first load is dropped too, so hasPin() is false
    // although the record is still stored.
    runTask(prefs().setString(QString::fromLatin1(AppLockController::kTimeoutKey), QStringLiteral("7")));
    runTask(lock.load());
    EXPECT_TRUE(lock.state().loadFailed);
    EXPECT_FALSE(lock.hasPin());
}

// --- without a system keychain ------------------------------------------------

// A machine without a Secret Service keeps secrets in a file. Whether the
// app opens then depends on whether a PIN was ever set: a PIN held by the
// out-of-reach keychain must not be taken for no PIN.
TEST_F(AppLockControllerTest, AKeychainOutOfReachOpensTheAppOnlyWhenNoPinWasSet)
{
    using Failure = AppLockLoadFailure;
    // pinWasSet is the mark written to the preferences before the load and markAfter is what the
    // load must leave there. The mark is the one sign of a PIN that remains when the keychain
    // cannot be asked.
    struct Case {
        const char* name;
        bool pinWasSet;
        bool inFile;
        bool unreachable;
        bool failReads;
        bool loadFailed;
        Failure failure;
        bool markAfter;
    };
    // No case has a record in the keychain; what differs is how much its answer can be believed. A
    // file store or an unreachable keychain cannot rule out a PIN elsewhere, so the mark decides
    // and must survive. In the last case the real keychain answers that there is no record, so the
    // mark is out of date and is cleared.
    const Case cases[] = {
        {"file store, no PIN ever: the app opens", false, true, false, false, false, Failure::none, false},
        {"file store, a PIN was set: shut, the keychain is out of reach", true, true, false, false, true,
         Failure::keychainUnreachable, true},
        {"no fallback at all, a PIN was set: shut, out of reach", true, false, true, false, true,
         Failure::keychainUnreachable, true},
        {"the keychain refuses: shut, the PIN is unreadable", true, false, false, true, true, Failure::pinUnreadable,
         true},
        {"a reachable keychain without the record: the mark goes, the app opens", true, false, false, false, false,
         Failure::none, false},
    };
    // One controller and one keychain serve all the cases, so each pass sets the mark and all
    // three switches again. Leaving one out would carry the previous case's value over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runTask(prefs().setValue(prefkeys::kAppLockPinSet, c.pinWasSet));
        keychain.inFile = c.inFile;
        keychain.unreachable = c.unreachable;
        keychain.failReads = c.failReads;
        runTask(lock.load());
        EXPECT_TRUE(lock.state().loaded);
        EXPECT_EQ(lock.state().loadFailed, c.loadFailed);
        EXPECT_EQ(lock.state().loadFailure, c.failure);
        EXPECT_EQ(lock.blocksApp(), c.loadFailed);
        EXPECT_EQ(prefs().value(prefkeys::kAppLockPinSet), c.markAfter);
    }
}

TEST_F(AppLockControllerTest, RetryOnceTheKeychainIsBackFindsThePinAndLocks)
{
    keychain.put(kRecord, recordText(kSalt, kHash));
    runTask(prefs().setValue(prefkeys::kAppLockPinSet, true));
    keychain.unreachable = true;
    runTask(lock.load());
    EXPECT_EQ(lock.state().loadFailure, AppLockLoadFailure::keychainUnreachable);
    // Even the right PIN is refused here, because no record has been read that it could be checked
    // against.
    EXPECT_FALSE(lock.unlockWithPin(QStringLiteral("1234")));

    keychain.unreachable = false;
    runTask(lock.load());
    EXPECT_FALSE(lock.state().loadFailed);
    EXPECT_EQ(lock.state().loadFailure, AppLockLoadFailure::none);
    EXPECT_TRUE(lock.state().locked);
    EXPECT_TRUE(lock.unlockWithPin(QStringLiteral("1234")));
}

TEST_F(AppLockControllerTest, ThePinMarkFollowsSettingAndRemovingAndAnOlderPinGetsIt)
{
    // The record is put in directly, without setPin, so no mark goes with it. load() has to add
    // the mark itself, or this PIN would count as absent the next time the keychain is out of
    // reach.
    keychain.put(kRecord, recordText(kSalt, kHash));
    runTask(lock.load());
    EXPECT_TRUE(prefs().value(prefkeys::kAppLockPinSet)) << "a PIN of a version without the mark";
    ASSERT_TRUE(runTask(lock.removePin(QStringLiteral("1234"))));
    EXPECT_FALSE(prefs().value(prefkeys::kAppLockPinSet));
    runTask(lock.setPin(QStringLiteral("5678")));
    EXPECT_TRUE(prefs().value(prefkeys::kAppLockPinSet));

    // The PIN is removed first so that the failing setPin starts without a mark. If a failed write
    // left the mark behind, a later load without the keychain would shut the app over a PIN that
    // does not exist.
    runTask(lock.removePin(QStringLiteral("5678")));
    keychain.items.failWrites = true;
    EXPECT_THROW(runTask(lock.setPin(QStringLiteral("9999"))), KeychainError);
    EXPECT_FALSE(prefs().value(prefkeys::kAppLockPinSet)) << "no PIN was stored";
}

// --- guessing -------------------------------------------------------------------

TEST(AppLockGuessLimit, WaitsFromTheFifthWrongPinDoublingUpToAnHour)
{
    // From the fifth wrong PIN the wait is 30 s doubled once for each further one, so nine give
    // 30'000 * 16 = 480'000. Twelve would give 3'840'000 and are held at 3'600'000. The counts 40
    // and 1000 check that the doubling cannot overflow or wrap around to a short wait.
    const std::pair<qint64, qint64> waits[] = {
        {0, 0},
        {1, 0},
        {4, 0},
        {5, 30'000},
        {6, 60'000},
        {7, 120'000},
        {9, 480'000},
        {10, 960'000},
        {11, 1'920'000},
        {12, 3'600'000},
        {13, 3'600'000},
        {40, 3'600'000},
        {1000, 3'600'000},
    };
    for (const auto& [wrong, wait] : waits)
        EXPECT_EQ(AppLockController::waitAfterWrongPins(wrong), wait) << wrong << " wrong PINs";
}

// The manual clock stands still between tries, so waits can be compared to the exact millisecond.
TEST_F(AppLockControllerTest, APinDuringAWaitIsRefusedUncountedAndTheRightOneEndsTheCount)
{
    lockedWithPin(QStringLiteral("1234"));
    for (int i = 1; i <= 4; ++i) {
        EXPECT_FALSE(lock.unlockWithPin(QStringLiteral("0000")));
        EXPECT_EQ(lock.pinWaitMs(), 0) << i;
    }
    EXPECT_FALSE(lock.unlockWithPin(QStringLiteral("0000")));
    EXPECT_EQ(lock.pinWaitMs(), 30'000);
    // If the right PIN were accepted or answered differently now, tries made during the wait would
    // still tell whether a guess was good.
    EXPECT_FALSE(lock.unlockWithPin(QStringLiteral("1234"))) << "the right PIN waits too";
    EXPECT_FALSE(lock.unlockWithPin(QStringLiteral("0000")));
    EXPECT_EQ(lock.state().wrongPins, 5) << "refused unseen, not counted";
    EXPECT_TRUE(lock.state().locked);

    // The refused tries left the count at five, so this wrong PIN is the sixth and doubles the
    // wait to 60 s. After 59'999 ms one millisecond is left and the right PIN is still refused; at
    // exactly 60'000 it is accepted.
    clock().advance(30'000);
    EXPECT_FALSE(lock.unlockWithPin(QStringLiteral("0000")));
    EXPECT_EQ(lock.pinWaitMs(), 60'000);
    clock().advance(59'999);
    EXPECT_EQ(lock.pinWaitMs(), 1);
    EXPECT_FALSE(lock.unlockWithPin(QStringLiteral("1234")));
    clock().advance(1);
    EXPECT_TRUE(lock.unlockWithPin(QStringLiteral("1234")));
    EXPECT_EQ(lock.state().wrongPins, 0);
    EXPECT_EQ(lock.pinWaitMs(), 0);
    // The stored count has to go back to zero too, or the next start would bring the old guesses
    // back.
    EXPECT_EQ(prefs().value(prefkeys::kAppLockWrongPins), 0);
}

TEST_F(AppLockControllerTest, TheWaitOutlivesARestartAndAClockSetBackCannotStretchIt)
{
    lockedWithPin(QStringLiteral("1234"));
    for (int i = 0; i < 5; ++i)
        lock.unlockWithPin(QStringLiteral("0000"));
    // The sixth wrong PIN starts a wait of 60 s. Ten seconds of it pass before the restart, so the
    // new controller must find 50 s left and not a full or an empty wait.
    clock().advance(30'000);
    lock.unlockWithPin(QStringLiteral("0000"));
    ASSERT_EQ(lock.pinWaitMs(), 60'000);
    clock().advance(10'000);
    // Writes the preferences out first, as the second store below reads the same file.
    core.flush();

    // The next run, over the file the last one left.
    PreferenceStore stored(prefs().path());
    AppLockController restarted(keychain, stored, clock(), biometrics);
    runTask(restarted.load());
    EXPECT_TRUE(restarted.state().locked);
    EXPECT_EQ(restarted.state().wrongPins, 6);
    EXPECT_EQ(restarted.pinWaitMs(), 50'000);
    EXPECT_FALSE(restarted.unlockWithPin(QStringLiteral("1234")));

    // A wait stored for ten hours from now (the clock went back) starts
    // again as the count asks.
    runTask(stored.setValue(prefkeys::kAppLockWaitUntil, clock().nowMs() + 36'000'000));
    // Six wrong PINs ask for 60 s at most, so a stored end 36'000'000 ms away cannot be genuine.
    // load() replaces it with now plus 60 s and stores that, so the next start does not meet the
    // old value again.
    runTask(restarted.load());
    EXPECT_EQ(restarted.pinWaitMs(), 60'000);
    EXPECT_EQ(stored.value(prefkeys::kAppLockWaitUntil), clock().nowMs() + 60'000);
    runTask(stored.flush());
}

// Rounding up keeps the text from reading 0:00 while a wait is still running: 1 ms shows as 0:01
// and 59'001 ms as 1:00. Hours appear from 3'600'000 ms on.
TEST(AppLockScreenModel, WaitTextsAreMinutesAndSecondsRoundedUp)
{
    const std::pair<qint64, const char*> texts[] = {
        {0, "0:00"},        {1, "0:01"},          {30'000, "0:30"},       {59'001, "1:00"},
        {960'000, "16:00"}, {3'599'000, "59:59"}, {3'600'000, "1:00:00"}, {3'661'000, "1:01:01"},
    };
    for (const auto& [ms, text] : texts)
        EXPECT_EQ(lockWaitText(ms), QString::fromLatin1(text)) << ms;
}

// Time is moved through the timers and not the clock alone, because the screen model refreshes its
// text when its tick runs.
TEST_F(AppLockControllerTest, TheLockScreenCountsTheWaitDownAndThenStopsTicking)
{
    const AppLocalizations en = lookupAppLocalizations(LocaleTag::parse(u"en"));
    lockedWithPin(QStringLiteral("1234"));
    AppLockScreenModel screen(lock, en, timers);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(runTask(screen.submitPin(QStringLiteral("0000"))));
    EXPECT_EQ(screen.state().error, en.privPinWrong());
    EXPECT_FALSE(screen.state().waiting);
    EXPECT_TRUE(timers.pendingDelays().empty()) << "nothing ticks without a wait";

    EXPECT_FALSE(runTask(screen.submitPin(QStringLiteral("0000"))));
    EXPECT_TRUE(screen.state().waiting);
    EXPECT_EQ(screen.state().error, en.lgWaitBeforeNextPin(QStringLiteral("0:30")));
    // The right PIN is refused during the wait, and the text must go on naming the wait, as "Wrong
    // PIN" would be untrue here.
    EXPECT_FALSE(runTask(screen.submitPin(QStringLiteral("1234"))));
    EXPECT_EQ(screen.state().error, en.lgWaitBeforeNextPin(QStringLiteral("0:30"))) << "not \"Wrong PIN\"";
    timers.advance(1000);
    EXPECT_EQ(screen.state().error, en.lgWaitBeforeNextPin(QStringLiteral("0:29")));
    // With the second above this makes the full 30 s. The model must then drop the error and its
    // timer by itself, without another PIN being typed.
    timers.advance(29'000);
    EXPECT_FALSE(screen.state().waiting);
    EXPECT_TRUE(screen.state().error.isEmpty());
    EXPECT_TRUE(timers.pendingDelays().empty()) << "the count-down stops with the wait";
    EXPECT_TRUE(runTask(screen.submitPin(QStringLiteral("1234"))));
}

// --- the PIN ------------------------------------------------------------------

TEST_F(AppLockControllerTest, SetPinStoresTheSaltedDigestOfTheTrimmedPin)
{
    // With the salt known in advance, the whole stored record can be compared and not just its
    // form.
    salts.push_back(QByteArray::fromHex(kSalt.toLatin1()));
    runTask(lock.load());
    runTask(lock.setPin(QStringLiteral(" 1234 ")));
    EXPECT_EQ(keychain.item(kRecord), recordText(kSalt, sha256Hex(kSalt + QStringLiteral(":1234"))));
    EXPECT_TRUE(lock.hasPin());
    EXPECT_FALSE(lock.state().locked);
    for (const char* typed : {"1234", "  1234\t", "\n1234"})
        EXPECT_TRUE(lock.pinMatches(QString::fromLatin1(typed))) << typed;
    // Blanks are trimmed at the ends only, so "1 234" keeps its inner blank and does not match.
    // Empty input does not match a set PIN either.
    for (const char* typed : {"12345", "123", "", "1 234"})
        EXPECT_FALSE(lock.pinMatches(QString::fromLatin1(typed))) << typed;
}

// No salt is queued, so both come from the random source. With one salt for both, equal PINs would
// give equal records.
TEST_F(AppLockControllerTest, TheSamePinTwiceGetsTwoSalts)
{
    runTask(lock.load());
    runTask(lock.setPin(QStringLiteral("1234")));
    const auto first = keychain.item(kRecord);
    runTask(lock.setPin(QStringLiteral("1234")));
    const auto second = keychain.item(kRecord);
    ASSERT_TRUE(first && second);
    EXPECT_NE(PinRecord::parse(*first).salt, PinRecord::parse(*second).salt);
    EXPECT_TRUE(lock.pinMatches(QStringLiteral("1234")));
}

// Trimming leaves nothing, and an empty PIN is dropped without an exception, a stored item or a
// signal.
TEST_F(AppLockControllerTest, APinOfBlanksIsIgnored)
{
    runTask(lock.load());
    QSignalSpy changed(&lock, &NotifierBase::changed);
    runTask(lock.setPin(QStringLiteral("   ")));
    EXPECT_FALSE(lock.hasPin());
    EXPECT_FALSE(keychain.item(kRecord));
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(AppLockControllerTest, AFailedWriteKeepsThePreviousPinAndState)
{
    lockedWithPin(QStringLiteral("1234"));
    // Set after the helper has run, because the helper stores a PIN itself. The new PIN may
    // replace the old one in memory only once the keychain has taken it; otherwise the PIN that
    // works now would stop working at the next start.
    keychain.items.failWrites = true;
    EXPECT_THROW(runTask(lock.setPin(QStringLiteral("9999"))), KeychainError);
    EXPECT_TRUE(lock.state().locked);
    EXPECT_TRUE(lock.pinMatches(QStringLiteral("1234")));
    EXPECT_FALSE(lock.pinMatches(QStringLiteral("9999")));
}

TEST_F(AppLockControllerTest, RemovePinNeedsTheRightPinAndDeletesBothForms)
{
    lockedWithPin(QStringLiteral("1234"));
    runTask(lock.setBiometrics(true));
    // An older item is placed next to the record to show that removal clears both forms. One left
    // behind could be found by a later load.
    keychain.put(kLegacySalt, kSalt);
    EXPECT_FALSE(runTask(lock.removePin(QStringLiteral("4321"))));
    EXPECT_TRUE(lock.hasPin());
    EXPECT_TRUE(keychain.item(kRecord));

    // The app is locked at this point, so a successful removal also has to open it. Biometrics are
    // switched off in the state and in the preferences, since they need a PIN.
    EXPECT_TRUE(runTask(lock.removePin(QStringLiteral(" 1234 "))));
    EXPECT_FALSE(lock.hasPin());
    EXPECT_FALSE(lock.blocksApp());
    EXPECT_FALSE(keychain.item(kRecord));
    EXPECT_FALSE(keychain.item(kLegacySalt));
    EXPECT_FALSE(lock.state().biometricsEnabled);
    EXPECT_EQ(prefs().getBool(QString::fromLatin1(AppLockController::kBiometricsKey)), false);
}

// If the controller dropped the PIN although the record stayed, the next load would lock the app
// with a PIN its user believes to be gone.
TEST_F(AppLockControllerTest, AFailedDeleteKeepsThePinAndReachesTheCaller)
{
    lockedWithPin(QStringLiteral("1234"));
    keychain.failRemoves = true;
    EXPECT_THROW(runTask(lock.removePin(QStringLiteral("1234"))), KeychainError);
    EXPECT_TRUE(lock.hasPin());
    EXPECT_TRUE(keychain.item(kRecord));
    EXPECT_TRUE(lock.pinMatches(QStringLiteral("1234")));
}

// The range is 0 to 1440 minutes, one day: 5000 becomes 1440 and -3 becomes 0. The clamped value
// is also the one stored.
TEST_F(AppLockControllerTest, TimeoutIsClampedAndBiometricsNeedAPin)
{
    runTask(lock.load());
    runTask(lock.setTimeout(5000));
    EXPECT_EQ(lock.state().timeoutMinutes, 1440);
    runTask(lock.setTimeout(-3));
    EXPECT_EQ(lock.state().timeoutMinutes, 0);
    EXPECT_EQ(prefs().getInt(QString::fromLatin1(AppLockController::kTimeoutKey)), 0);
    runTask(lock.setBiometrics(true));
    EXPECT_FALSE(lock.state().biometricsEnabled);
}

// --- locking and idle time ----------------------------------------------------

TEST_F(AppLockControllerTest, LockActsOnlyOnceLoadedAndWithAPin)
{
    // The record is stored but not loaded yet, so the first lock() has nothing to act on and is
    // ignored.
    keychain.put(kRecord, recordText(kSalt, kHash));
    lock.lock();
    EXPECT_FALSE(lock.state().locked);
    runTask(lock.load());
    EXPECT_TRUE(lock.unlockWithPin(QStringLiteral("1234")));
    lock.lock();
    EXPECT_TRUE(lock.state().locked);

    // A second controller over an empty keychain, sharing the preferences. Its load finds no
    // record, so lock() stays without effect; a lock without a PIN could not be opened again.
    MemoryKeychain empty;
    AppLockController noPin(empty, prefs(), clock(), biometrics);
    runTask(noPin.load());
    noPin.lock();
    EXPECT_FALSE(noPin.state().locked);
}

TEST_F(AppLockControllerTest, IdleLocksAtTheFirstCheckAfterTheTimeout)
{
    // The watch is created while the clock stands still, so its checks and the idle time count
    // from the same moment. 50'000 + 9'999 ms is one millisecond short of the minute, and the next
    // one brings both the timeout and a check.
    AppLockActivityWatch watch(lock, timers);
    openWithTimeout(1);
    timers.advance(50000);
    EXPECT_FALSE(lock.state().locked);
    timers.advance(9999);
    EXPECT_FALSE(lock.state().locked);
    timers.advance(1);
    EXPECT_TRUE(lock.state().locked);
}

TEST_F(AppLockControllerTest, ActivityRestartsTheIdleTimeAndZeroNeverLocks)
{
    AppLockActivityWatch watch(lock, timers);
    openWithTimeout(1);
    timers.advance(40000);
    // The input comes at 40 s. At 80 s the app has been idle for 40 s and stays open; at 110 s it
    // has been idle for 70 s, past the minute, and is locked.
    watch.noteInput();
    timers.advance(40000);
    EXPECT_FALSE(lock.state().locked);
    // Locked between 60 and 70 s after the last input.
    timers.advance(30000);
    EXPECT_TRUE(lock.state().locked);

    ASSERT_TRUE(lock.unlockWithPin(QStringLiteral("1234")));
    runTask(lock.setTimeout(0));
    timers.advance(24 * 3600 * 1000LL);
    EXPECT_FALSE(lock.state().locked);
}

TEST_F(AppLockControllerTest, WindowAndApplicationStatesLockOrNoteActivity)
{
    AppLockActivityWatch watch(lock, timers);
    lockedWithPin(QStringLiteral("1234"));
    const auto unlocked = [this] { return lock.unlockWithPin(QStringLiteral("1234")); };

    // Losing the focus alone must not lock, while being hidden or suspended must. The loop below
    // unlocks again in each pass; in its first pass the app is still open, so the right PIN must
    // also return true then.
    ASSERT_TRUE(unlocked());
    watch.applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(lock.state().locked);
    for (const Qt::ApplicationState state : {Qt::ApplicationHidden, Qt::ApplicationSuspended}) {
        ASSERT_TRUE(unlocked());
        watch.applicationStateChanged(state);
        EXPECT_TRUE(lock.state().locked) << state;
    }
    for (const QWindow::Visibility visibility : {QWindow::Hidden, QWindow::Minimized}) {
        ASSERT_TRUE(unlocked());
        watch.windowVisibilityChanged(visibility);
        EXPECT_TRUE(lock.state().locked) << visibility;
    }
    ASSERT_TRUE(unlocked());
    watch.windowVisibilityChanged(QWindow::Maximized);
    EXPECT_FALSE(lock.state().locked);

    // Moves the clock alone, so the activity time can equal now only if becoming active has noted
    // it.
    clock().advance(90000);
    watch.applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(lock.lastActivityMs(), clock().nowMs());
}

// --- biometrics ------------------------------------------------------------------

TEST_F(AppLockControllerTest, BiometricsAskTheRunnerOnlyWhenOnAndOnlyTrueUnlocks)
{
    // Biometrics are still off here, so the controller must refuse without asking the runner at
    // all.
    lockedWithPin(QStringLiteral("1234"));
    EXPECT_FALSE(runTask(lock.unlockWithBiometrics(QStringLiteral("why"))));
    EXPECT_EQ(authenticateCalls(), 0);

    runTask(lock.setBiometrics(true));
    // The text "true" and the number 1 would both become true through QVariant::toBool(), so the
    // controller has to accept a real bool and nothing that merely converts to one. These four
    // answers and the true one below make the five calls counted.
    for (const QVariant& answer : {QVariant(false), QVariant(), QVariant(QStringLiteral("true")), QVariant(1)}) {
        authenticateAnswer = answer;
        EXPECT_FALSE(runTask(lock.unlockWithBiometrics(QStringLiteral("why")))) << answer.toString().toStdString();
        EXPECT_TRUE(lock.state().locked);
    }
    authenticateAnswer = true;
    EXPECT_TRUE(runTask(lock.unlockWithBiometrics(QStringLiteral("why"))));
    EXPECT_FALSE(lock.state().locked);
    EXPECT_EQ(authenticateCalls(), 5);
    // Unlocked, there is nothing to ask.
    EXPECT_FALSE(runTask(lock.unlockWithBiometrics(QStringLiteral("why"))));
    EXPECT_EQ(authenticateCalls(), 5);
}

TEST_F(AppLockControllerTest, AMissingRunnerCountsAsNoBiometrics)
{
    // Takes the runner's handler away. The availability question must then give false, and an
    // exception from either call would come out of runTask and fail the test.
    runner.setMethodCallHandler({});
    EXPECT_FALSE(runTask(lock.biometricsAvailable()));
    // Cancelling without a runner is quietly nothing.
    runTask(lock.cancelBiometrics());
}

} // namespace
