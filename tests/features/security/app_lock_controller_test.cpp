#include "channel/in_process_messenger.h"
#include "channel/method_channel.h"
#include "core/storage/keychain.h"
#include "core/storage/memory_keychain.h"
#include "core/storage/preference_store.h"
#include "core/util/manual_timer_source.h"
#include "features/security/app_biometrics_channel.h"
#include "features/security/app_lock_activity_watch.h"
#include "features/security/app_lock_controller.h"
#include "features/security/pin_record.h"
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

QString sha256Hex(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString recordText(const QString& salt, const QString& hash)
{
    return QStringLiteral("{\"salt\":\"%1\",\"hash\":\"%2\"}").arg(salt, hash);
}

// A memory keychain whose reads or removals can be made to fail.
class FlakyKeychain : public Keychain {
public:
    QCoro::Task<std::optional<QString>> read(QString name) override
    {
        if (failReads)
            throw KeychainError("keychain locked");
        return items.read(name);
    }
    QCoro::Task<void> write(QString name, QString value) override { return items.write(name, value); }
    QCoro::Task<void> remove(QString name) override
    {
        if (failRemoves)
            throw KeychainError("keychain refused the delete");
        return items.remove(name);
    }
    std::optional<QString> item(const QString& name) { return runTask(items.read(name)); }
    void put(const QString& name, const QString& value) { runTask(items.write(name, value)); }

    MemoryKeychain items;
    bool failReads = false;
    bool failRemoves = false;
};

// The controller over a flaky keychain, the fixture's preferences and
// manual clock, a runner on the biometrics channel that records its calls,
// and the gate's idle check on manual timers.
class AppLockControllerTest : public ::testing::Test {
protected:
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
        lockedWithPin(QStringLiteral("1234"));
        ASSERT_TRUE(lock.unlockWithPin(QStringLiteral("1234")));
        runTask(lock.setTimeout(minutes));
    }

    // A PIN set with the fixed salt, the app then locked.
    void lockedWithPin(const QString& pin)
    {
        salts.push_back(QByteArray::fromHex(kSalt.toLatin1()));
        runTask(lock.load());
        runTask(lock.setPin(pin));
        lock.lock();
    }

    test::CoreServicesFixture core;
    FlakyKeychain keychain;
    InProcessMessenger messenger;
    MethodChannel runner{QString::fromLatin1(AppBiometricsChannel::kName), messenger.platformEnd()};
    AppBiometricsChannel biometrics{messenger.appEnd()};
    QStringList calls;
    QVariant authenticateAnswer = false;
    std::deque<QByteArray> salts;
    AppLockController lock{keychain, prefs(), clock(), biometrics, [this] {
                               if (salts.empty())
                                   return PinRecord::randomSaltBytes();
                               QByteArray salt = salts.front();
                               salts.pop_front();
                               return salt;
                           }};
    ManualTimerSource timers{clock()};
};

// --- load -------------------------------------------------------------------

struct LoadCase {
    const char* name;
    std::optional<QString> record;
    std::optional<QString> legacySalt;
    std::optional<QString> legacyHash;
    bool failReads;
    bool loadFailed;
    bool locked;
};

class AppLockLoadTest : public AppLockControllerTest, public ::testing::WithParamInterface<LoadCase> {};

const QString kHash = sha256Hex(kSalt + QStringLiteral(":1234"));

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
    QSignalSpy changed(&lock, &NotifierBase::changed);
    runTask(lock.load());
    EXPECT_TRUE(lock.state().loaded);
    EXPECT_EQ(lock.state().loadFailed, c.loadFailed);
    EXPECT_EQ(lock.state().locked, c.locked);
    EXPECT_EQ(lock.blocksApp(), c.loadFailed || c.locked);
    EXPECT_EQ(changed.count(), 1);
}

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
    keychain.put(kLegacySalt, kSalt.toUpper());
    keychain.put(kLegacyHash, kHash);
    runTask(lock.load());
    EXPECT_TRUE(lock.state().loadFailed);
    // Nothing was written that would fail every later load, nothing lost.
    EXPECT_FALSE(keychain.item(kRecord));
    EXPECT_EQ(keychain.item(kLegacySalt), kSalt.toUpper());
    EXPECT_EQ(keychain.item(kLegacyHash), kHash);

    keychain.put(kLegacySalt, kSalt);
    runTask(lock.load());
    EXPECT_FALSE(lock.state().loadFailed);
    EXPECT_TRUE(lock.state().locked);
    EXPECT_EQ(keychain.item(kRecord), recordText(kSalt, kHash));
}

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

    runTask(prefs().setString(QString::fromLatin1(AppLockController::kTimeoutKey), QStringLiteral("7")));
    runTask(lock.load());
    EXPECT_TRUE(lock.state().loadFailed);
    EXPECT_FALSE(lock.hasPin());
}

// --- the PIN ------------------------------------------------------------------

TEST_F(AppLockControllerTest, SetPinStoresTheSaltedDigestOfTheTrimmedPin)
{
    salts.push_back(QByteArray::fromHex(kSalt.toLatin1()));
    runTask(lock.load());
    runTask(lock.setPin(QStringLiteral(" 1234 ")));
    EXPECT_EQ(keychain.item(kRecord), recordText(kSalt, sha256Hex(kSalt + QStringLiteral(":1234"))));
    EXPECT_TRUE(lock.hasPin());
    EXPECT_FALSE(lock.state().locked);
    for (const char* typed : {"1234", "  1234\t", "\n1234"})
        EXPECT_TRUE(lock.pinMatches(QString::fromLatin1(typed))) << typed;
    for (const char* typed : {"12345", "123", "", "1 234"})
        EXPECT_FALSE(lock.pinMatches(QString::fromLatin1(typed))) << typed;
}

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
    keychain.put(kLegacySalt, kSalt);
    EXPECT_FALSE(runTask(lock.removePin(QStringLiteral("4321"))));
    EXPECT_TRUE(lock.hasPin());
    EXPECT_TRUE(keychain.item(kRecord));

    EXPECT_TRUE(runTask(lock.removePin(QStringLiteral(" 1234 "))));
    EXPECT_FALSE(lock.hasPin());
    EXPECT_FALSE(lock.blocksApp());
    EXPECT_FALSE(keychain.item(kRecord));
    EXPECT_FALSE(keychain.item(kLegacySalt));
    EXPECT_FALSE(lock.state().biometricsEnabled);
    EXPECT_EQ(prefs().getBool(QString::fromLatin1(AppLockController::kBiometricsKey)), false);
}

TEST_F(AppLockControllerTest, AFailedDeleteKeepsThePinAndReachesTheCaller)
{
    lockedWithPin(QStringLiteral("1234"));
    keychain.failRemoves = true;
    EXPECT_THROW(runTask(lock.removePin(QStringLiteral("1234"))), KeychainError);
    EXPECT_TRUE(lock.hasPin());
    EXPECT_TRUE(keychain.item(kRecord));
    EXPECT_TRUE(lock.pinMatches(QStringLiteral("1234")));
}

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
    keychain.put(kRecord, recordText(kSalt, kHash));
    lock.lock();
    EXPECT_FALSE(lock.state().locked);
    runTask(lock.load());
    EXPECT_TRUE(lock.unlockWithPin(QStringLiteral("1234")));
    lock.lock();
    EXPECT_TRUE(lock.state().locked);

    MemoryKeychain empty;
    AppLockController noPin(empty, prefs(), clock(), biometrics);
    runTask(noPin.load());
    noPin.lock();
    EXPECT_FALSE(noPin.state().locked);
}

TEST_F(AppLockControllerTest, IdleLocksAtTheFirstCheckAfterTheTimeout)
{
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

    clock().advance(90000);
    watch.applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(lock.lastActivityMs(), clock().nowMs());
}

// --- biometrics ------------------------------------------------------------------

TEST_F(AppLockControllerTest, BiometricsAskTheRunnerOnlyWhenOnAndOnlyTrueUnlocks)
{
    lockedWithPin(QStringLiteral("1234"));
    EXPECT_FALSE(runTask(lock.unlockWithBiometrics(QStringLiteral("why"))));
    EXPECT_EQ(authenticateCalls(), 0);

    runTask(lock.setBiometrics(true));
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
    runner.setMethodCallHandler({});
    EXPECT_FALSE(runTask(lock.biometricsAvailable()));
    // Cancelling without a runner is quietly nothing.
    runTask(lock.cancelBiometrics());
}

} // namespace
