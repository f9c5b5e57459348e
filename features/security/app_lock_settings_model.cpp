/*
 * Provides the lock settings page with its texts, switches and time-out choices, and passes the
 * user's changes to the controller. The view is derived from the controller's state, so a change
 * shows up through the controller's signal rather than being written into the view. The coroutines
 * that change a setting return the text to report: an empty string means there is nothing to say,
 * either because it worked or because the user backed out.
 */
#include "features/security/app_lock_settings_model.h"

#include "core/util/app_error.h"
#include "core/util/log_categories.h"
#include "features/security/app_lock_controller.h"
#include "features/security/app_lock_screen_model.h"

#include <algorithm>

namespace orbvane {
namespace {

constexpr qint64 kOfferedTimeoutMinutes[] = {0, 1, 5, 15, 60};

// Names an entry of the drop-down. It differs from timeoutLabel only at 0, which here gets the
// short wording instead of the hint.
QString timeoutChoiceLabel(const AppLocalizations& texts, qint64 minutes)
{
    if (minutes == 0)
        return texts.privTimeoutNever();
    if (minutes == 60)
        return texts.privTimeoutHour();
    return texts.privTimeoutMin(minutes);
}

// The snack bar's text for a change that was not stored.
QString lockFailureText(const AppLocalizations& texts, const std::exception& error)
{
    qCWarning(lcApp, "app lock setting not changed: %s", error.what());
    // An AppError carries its own message; for other exceptions what() is read as UTF-8.
    const auto* appError = dynamic_cast<const AppError*>(&error);
    return texts.privLockNotSaved(appError ? appError->message() : QString::fromUtf8(error.what()));
}

} // namespace

AppLockSettingsModel::AppLockSettingsModel(AppLockController& controller, AppLocalizations texts, QObject* parent)
    : ValueNotifier({}, parent), _controller(controller), _texts(std::move(texts))
{
    // The base starts with an empty view, so the first one is published without waiting for a
    // change.
    publish(view());
    connect(&controller, &NotifierBase::changed, this, &AppLockSettingsModel::refresh);
}

// Only 0 and 60 have words of their own; other values, 120 included, are given in minutes.
QString AppLockSettingsModel::timeoutLabel(const AppLocalizations& texts, qint64 minutes)
{
    if (minutes == 0)
        return texts.privTimeoutNeverHint();
    if (minutes == 60)
        return texts.privTimeoutHour();
    return texts.privTimeoutMin(minutes);
}

AppLockSettingsView AppLockSettingsModel::view() const
{
    const AppLockState& state = _controller.state();
    AppLockSettingsView view{
        .title = _texts.privLockCaption(),
        .lockSwitch = _texts.privLockOn(),
        .lockSubtitle = state.hasPin() ? _texts.privLockOnHintActive() : _texts.privLockNote(),
        .lockOn = state.hasPin(),
        .changePin = _texts.privPinChange(),
        .timeoutTitle = _texts.privTimeout(),
        .timeoutLabel = timeoutLabel(_texts, state.timeoutMinutes),
        .timeoutChoices = {},
        .timeoutIndex = 0,
        .showsBiometrics = _biometricsAvailable && state.hasPin(),
        .biometricsTitle = _texts.lkBiometricsTitle(),
        .biometricsSubtitle = _texts.privBiometricsHint(biometricMethodName(_texts, QStringLiteral("linux"))),
        .biometricsOn = state.biometricsEnabled,
        .lockNow = _texts.privLockNow(),
    };
    // A stored time-out outside the offered ones (written by hand or by an
    // older version) is listed too, so the drop-down shows what applies.
    QList<qint64> minutes(std::begin(kOfferedTimeoutMinutes), std::end(kOfferedTimeoutMinutes));
    // A stored 10 gives 0, 1, 5, 10, 15, 60 and index 3. Sorting keeps the list ascending.
    if (!minutes.contains(state.timeoutMinutes)) {
        minutes.append(state.timeoutMinutes);
        std::sort(minutes.begin(), minutes.end());
    }
    for (const qint64 value : minutes)
        view.timeoutChoices.append({value, timeoutChoiceLabel(_texts, value)});
    // Looked up after the insertion above, so the value is found and the index is not -1.
    view.timeoutIndex = int(minutes.indexOf(state.timeoutMinutes));
    return view;
}

// Until the answer arrives _biometricsAvailable hides the switch; refresh then brings it into the
// view.
QCoro::Task<void> AppLockSettingsModel::checkBiometrics()
{
    return _controller.whenBiometricsKnown(this, [this](bool available) {
        _biometricsAvailable = available;
        refresh();
    });
}

// No value means no PIN was given, and nothing is changed.
QCoro::Task<QString> AppLockSettingsModel::setNewPin(std::optional<QString> pin)
{
    if (!pin)
        co_return QString();
    try {
        auto setting = _controller.setPin(*pin);
        co_await std::move(setting);
    } catch (const std::exception& error) {
        co_return lockFailureText(_texts, error);
    }
    co_return QString();
}

QCoro::Task<QString> AppLockSettingsModel::turnOff(std::optional<QString> currentPin)
{
    if (!currentPin)
        co_return QString();
    // Fetched before the await, so the ordinary results below need no member after it resumes.
    const QString wrongPin = _texts.privPinWrong();
    try {
        auto removing = _controller.removePin(*currentPin);
        const bool removed = co_await std::move(removing);
        // False is a refused PIN; a removal that fails otherwise arrives as an exception and gets
        // the other text.
        co_return removed ? QString() : wrongPin;
    } catch (const std::exception& error) {
        co_return lockFailureText(_texts, error);
    }
}

QCoro::Task<QString> AppLockSettingsModel::chooseTimeout(int index)
{
    // INDEX refers to the published list, the one the drop-down shows, including an added
    // time-out. With 10 stored, index 3 means 10 minutes; with only the offered values it means
    // 15. An index such as -1 for no selection is ignored.
    const auto& choices = state().timeoutChoices;
    if (index < 0 || index >= choices.size())
        co_return QString();
    try {
        auto setting = _controller.setTimeout(choices.at(index).minutes);
        co_await std::move(setting);
    } catch (const std::exception& error) {
        co_return lockFailureText(_texts, error);
    }
    co_return QString();
}

// ON is never written into the view: biometricsOn follows the controller's state.
QCoro::Task<QString> AppLockSettingsModel::setBiometrics(bool on)
{
    try {
        auto setting = _controller.setBiometrics(on);
        co_await std::move(setting);
    } catch (const std::exception& error) {
        co_return lockFailureText(_texts, error);
    }
    co_return QString();
}

void AppLockSettingsModel::lockNow()
{
    _controller.lock();
}

} // namespace orbvane
