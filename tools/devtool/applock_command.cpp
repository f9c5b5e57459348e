// applock run STEP...: drives the app lock over --prefs and the keychain
// chosen by --keychain (memory: nothing outlives the run, so one run takes
// every step), on a manual clock that starts at --now (0 without it), with
// the lock gate's 10-second idle check on that clock and a stand-in runner
// that answers every biometric call with false. "restart" makes the lock
// anew over the same preferences and keychain and loads it, as the next
// start of the app would. After each step it prints one JSON line:
//   {"step", "result" (the step's answer or null), "loaded", "loadFailed",
//    "locked", "hasPin", "blocksApp", "timeout", "biometrics",
//    "record" (the keychain's record text or null), "legacy" ([salt item
//    present, hash item present]), "bioCalls" (calls the runner received),
//    "loadFailure" ("none", "keychainUnreachable" or "pinUnreadable"),
//    "wrongPins" (wrong PINs in a row), "waitMs" (how long the next PIN
//    still waits)}
#include "channel/in_process_messenger.h"
#include "channel/method_channel.h"
#include "core/storage/keychain.h"
#include "core/util/manual_timer_source.h"
#include "features/security/app_biometrics_channel.h"
#include "features/security/app_lock_activity_watch.h"
#include "features/security/app_lock_controller.h"
#include "features/security/pin_record.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"

#include <nlohmann/json.hpp>

#include <deque>
#include <memory>

namespace orbvane::devtool::applock_command {
namespace {

using Json = nlohmann::ordered_json;

const char* const kUsage =
    "usage: applock run STEP... with the steps: record JSON | legacy SALT|- HASH|- | salt HEX | load | "
    "set-pin P | unlock P | remove-pin P | lock | activity | advance MS | "
    "state hidden|active|inactive|suspended | timeout N | biometrics on|off | bio-unlock | restart";

qint64 number(const QString& text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < 0)
        throw UsageError(QStringLiteral("not a whole number from 0: %1").arg(text).toStdString());
    return value;
}

Qt::ApplicationState applicationState(const QString& word)
{
    if (word == QLatin1String("hidden"))
        return Qt::ApplicationHidden;
    if (word == QLatin1String("active"))
        return Qt::ApplicationActive;
    if (word == QLatin1String("inactive"))
        return Qt::ApplicationInactive;
    if (word == QLatin1String("suspended"))
        return Qt::ApplicationSuspended;
    throw UsageError(kUsage);
}

bool onOff(const QString& word)
{
    if (word == QLatin1String("on") || word == QLatin1String("off"))
        return word == QLatin1String("on");
    throw UsageError(kUsage);
}

// The lock as the app has it, driven step by step.
class AppLockRun {
public:
    explicit AppLockRun(DevtoolContext& ctx)
        : _ctx(ctx), _clock(ctx.fixedNowMs.value_or(0)), _timers(_clock),
          _runner(QString::fromLatin1(AppBiometricsChannel::kName), _messenger.platformEnd()),
          _biometrics(_messenger.appEnd())
    {
        makeLock();
        _runner.setMethodCallHandler([this](MethodCall) -> QCoro::Task<QVariant> {
            ++_bioCalls;
            co_return false;
        });
    }

    // Runs the step at the front of WORDS, taking its arguments.
    Json step(QStringList& words)
    {
        const QString name = words.takeFirst();
        const auto argument = [&words] {
            if (words.isEmpty())
                throw UsageError(kUsage);
            return words.takeFirst();
        };
        Json result = nullptr;
        if (name == QLatin1String("record")) {
            _ctx.wait(_ctx.keychain().write(item(AppLockController::kRecordItem), argument()));
        } else if (name == QLatin1String("legacy")) {
            const QString salt = argument();
            const QString hash = argument();
            writeOrRemove(AppLockController::kLegacySaltItem, salt);
            writeOrRemove(AppLockController::kLegacyHashItem, hash);
        } else if (name == QLatin1String("salt")) {
            const QString hex = argument();
            if (!PinRecord::isLowerHex(hex, 32))
                throw UsageError(QStringLiteral("not 32 lower-case hex digits: %1").arg(hex).toStdString());
            _salts.push_back(QByteArray::fromHex(hex.toLatin1()));
        } else if (name == QLatin1String("load")) {
            _ctx.wait(_lock->load());
        } else if (name == QLatin1String("set-pin")) {
            _ctx.wait(_lock->setPin(argument()));
        } else if (name == QLatin1String("unlock")) {
            result = _lock->unlockWithPin(argument());
        } else if (name == QLatin1String("remove-pin")) {
            result = _ctx.wait(_lock->removePin(argument()));
        } else if (name == QLatin1String("lock")) {
            _lock->lock();
        } else if (name == QLatin1String("activity")) {
            _watch->noteInput();
        } else if (name == QLatin1String("advance")) {
            _timers.advance(number(argument()));
        } else if (name == QLatin1String("state")) {
            _watch->applicationStateChanged(applicationState(argument()));
        } else if (name == QLatin1String("timeout")) {
            _ctx.wait(_lock->setTimeout(number(argument())));
        } else if (name == QLatin1String("biometrics")) {
            _ctx.wait(_lock->setBiometrics(onOff(argument())));
        } else if (name == QLatin1String("bio-unlock")) {
            result = _ctx.wait(_lock->unlockWithBiometrics(QStringLiteral("devtool")));
        } else if (name == QLatin1String("restart")) {
            // What the next start finds: the preference file as written.
            _ctx.flush();
            _ctx.wait(_ctx.prefs().reload());
            makeLock();
            _ctx.wait(_lock->load());
        } else {
            throw UsageError(kUsage);
        }
        return line(name, std::move(result));
    }

private:
    static QString item(const char* name) { return QString::fromLatin1(name); }

    static const char* failureName(AppLockLoadFailure failure)
    {
        switch (failure) {
        case AppLockLoadFailure::keychainUnreachable:
            return "keychainUnreachable";
        case AppLockLoadFailure::pinUnreadable:
            return "pinUnreadable";
        case AppLockLoadFailure::none:
            break;
        }
        return "none";
    }

    void makeLock()
    {
        _watch.reset();
        _lock = std::make_unique<AppLockController>(_ctx.keychain(), _ctx.prefs(), _clock, _biometrics,
                                                    [this] { return nextSalt(); });
        _watch = std::make_unique<AppLockActivityWatch>(*_lock, _timers);
    }

    QByteArray nextSalt()
    {
        if (_salts.empty())
            return PinRecord::randomSaltBytes();
        QByteArray salt = _salts.front();
        _salts.pop_front();
        return salt;
    }

    void writeOrRemove(const char* name, const QString& value)
    {
        if (value == QLatin1String("-"))
            _ctx.wait(_ctx.keychain().remove(item(name)));
        else
            _ctx.wait(_ctx.keychain().write(item(name), value));
    }

    Json line(const QString& step, Json result)
    {
        const AppLockState& state = _lock->state();
        const auto record = _ctx.wait(_ctx.keychain().read(item(AppLockController::kRecordItem)));
        const bool legacySalt = _ctx.wait(_ctx.keychain().read(item(AppLockController::kLegacySaltItem))).has_value();
        const bool legacyHash = _ctx.wait(_ctx.keychain().read(item(AppLockController::kLegacyHashItem))).has_value();
        Json out;
        out["step"] = step.toStdString();
        out["result"] = std::move(result);
        out["loaded"] = state.loaded;
        out["loadFailed"] = state.loadFailed;
        out["locked"] = state.locked;
        out["hasPin"] = state.hasPin();
        out["blocksApp"] = state.blocksApp();
        out["timeout"] = state.timeoutMinutes;
        out["biometrics"] = state.biometricsEnabled;
        out["record"] = record ? Json(record->toStdString()) : Json(nullptr);
        out["legacy"] = Json::array({legacySalt, legacyHash});
        out["bioCalls"] = _bioCalls;
        out["loadFailure"] = failureName(state.loadFailure);
        out["wrongPins"] = state.wrongPins;
        out["waitMs"] = _lock->pinWaitMs();
        return out;
    }

    DevtoolContext& _ctx;
    ManualClock _clock;
    ManualTimerSource _timers;
    InProcessMessenger _messenger;
    MethodChannel _runner;
    AppBiometricsChannel _biometrics;
    std::deque<QByteArray> _salts;
    std::unique_ptr<AppLockController> _lock;
    std::unique_ptr<AppLockActivityWatch> _watch;
    int _bioCalls = 0;
};

int applockCommand(DevtoolContext& ctx, const QStringList& args)
{
    if (args.value(0) != QLatin1String("run") || args.size() < 2)
        throw UsageError(kUsage);
    QStringList words = args.mid(1);
    AppLockRun run(ctx);
    while (!words.isEmpty())
        ctx.out() << QString::fromStdString(run.step(words).dump()) << "\n";
    ctx.flush();
    return 0;
}

} // namespace

const CommandSyntax kSyntax{
    "applock",
    {"run STEP..."},
    "the app lock over --prefs and --keychain, on a clock from --now; steps: record JSON, legacy SALT|- HASH|-, "
    "salt HEX, load, set-pin P, unlock P, remove-pin P, lock, activity, advance MS, "
    "state hidden|active|inactive|suspended, timeout N, biometrics on|off, bio-unlock, restart"};
ORBVANE_DEVTOOL_COMMAND(kSyntax, applockCommand);

} // namespace orbvane::devtool::applock_command
