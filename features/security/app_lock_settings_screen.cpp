/*
 * Draws the lock settings from the model's state and sends what the user does back to it. A switch
 * or row starts a detached coroutine, which asks for a PIN in a dialog where one is needed, calls
 * one of the model's intents and ends in report(), which redraws the page and shows the text the
 * intent answered. showState() is the one way from state to widgets, run at construction, on the
 * model's changed signal and after an intent. A fixture section beside it puts a PIN record in the
 * keychain.
 */
#include "features/security/app_lock_settings_screen.h"

#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "core/storage/keychain.h"
#include "core/util/format_error.h"
#include "features/container/app_container.h"
#include "features/router/route_match.h"
#include "features/screens/fixture_scope.h"
#include "features/screens/screen_context.h"
#include "features/screens/screen_fixture.h"
#include "features/security/app_lock_controller.h"
#include "features/security/current_pin_dialog.h"
#include "features/security/new_pin_dialog.h"
#include "features/security/pin_record.h"
#include "features/security/security_services.h"
#include "features/widgets/app_bar.h"
#include "features/widgets/app_divider.h"
#include "features/widgets/app_drop_down.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/list_tile.h"
#include "features/widgets/snack_bar_host.h"
#include "features/widgets/switch_tile.h"

#include <QSignalBlocker>
#include <QTransform>
#include <QVBoxLayout>

namespace orbvane {
namespace {

// The size the chevron's pixmap is asked for before it is mirrored; the unmirrored icon is used as
// it is.
constexpr int kChevronSize = 48;

const QString kNewPinName = QStringLiteral("new-pin");
const QString kCurrentPinName = QStringLiteral("current-pin");

// --- "appLock": {"pin": TEXT} or {"record": TEXT} ----------------------------
// The keychain's PIN record: made for a PIN (with a random salt), or stored
// as given (to show a damaged record). The time-out and the biometrics
// switch are preferences ("prefs").
QCoro::Task<void> seedAppLock(FixtureScope& scope, nlohmann::ordered_json value)
{
    if (!value.is_object())
        throw FormatError(QStringLiteral("\"appLock\" takes an object with \"pin\" or \"record\""));
    // A missing key gives none, so the caller can tell it from an empty text; a value of another
    // type throws.
    const auto text = [&value](const char* key) -> std::optional<QString> {
        const auto it = value.find(key);
        if (it == value.end())
            return std::nullopt;
        if (!it->is_string())
            throw FormatError(QStringLiteral("\"appLock\": \"%1\" is not a text").arg(QLatin1String(key)));
        return QString::fromStdString(it->get<std::string>());
    };
    const std::optional<QString> pin = text("pin");
    const std::optional<QString> record = text("record");
    // Equal has_value() results mean both keys or neither. The size test also refuses a stray key:
    // {"pin": "1234", "x": 1} passes the first test but has two entries.
    if (pin.has_value() == record.has_value() || value.size() != 1)
        throw FormatError(QStringLiteral("\"appLock\" takes one of \"pin\" and \"record\""));
    // The PIN is trimmed here because PinRecord hashes what it is given, and the dialogs trim
    // theirs too. A "record" text goes on unparsed, so a damaged one reaches the keychain
    // unchanged.
    const QString stored = pin ? PinRecord::make(PinRecord::randomSaltBytes(), pin->trimmed()).toJsonText() : *record;
    auto writing = scope.core.keychain().write(QString::fromLatin1(AppLockController::kRecordItem), stored);
    co_await std::move(writing);
}
ORBVANE_FIXTURE_SECTION("appLock", FixturePhase::services, seedAppLock);

} // namespace

// The tiles take their titles from _model.state() in the initialiser list, so _model has to stay
// declared before them in the class. The tiles and row groups are made without a parent; the
// layouts they are added to below adopt them.
AppLockSettingsScreen::AppLockSettingsScreen(const ScreenContext& context, const RouteMatch& match, QWidget* parent)
    : Screen(context, parent), _model(context.container.security().appLock(), context.texts),
      _lockSwitch(new SwitchTile(_model.state().lockSwitch)), _pinRows(new QWidget),
      _changePin(new ListTile(_model.state().changePin)), _timeout(new ListTile(_model.state().timeoutTitle)),
      _timeoutChoice(new AppDropDown), _biometricsRow(new QWidget),
      _biometrics(new SwitchTile(_model.state().biometricsTitle)), _lockNow(new ListTile(_model.state().lockNow))
{
    setObjectName(QStringLiteral("page:") + match.route->pattern);
    setWindowTitle(_model.state().title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new AppBar(_model.state().title, this);
    bar->setObjectName(QStringLiteral("pageAppBar"));
    column->addWidget(bar);

    _lockSwitch->setObjectName(QStringLiteral("appLockSwitch"));
    _lockSwitch->setLeadingIcon(AppIcons::icon(AppIcons::Name::Lock));
    column->addWidget(_lockSwitch);

    auto* rows = new QVBoxLayout(_pinRows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    _changePin->setObjectName(QStringLiteral("appLockChangePin"));
    _changePin->setLeadingIcon(AppIcons::icon(AppIcons::Name::Password));
    // The chevron points the way the page would open: left in Arabic.
    const QIcon chevron = AppIcons::icon(AppIcons::Name::ChevronRight);
    // Scaling x by -1 mirrors the picture left to right. The direction is read once, while the
    // page is built.
    _changePin->setTrailingIcon(
        isRightToLeft() ? QIcon(chevron.pixmap(kChevronSize).transformed(QTransform().scale(-1, 1))) : chevron);
    _timeout->setObjectName(QStringLiteral("appLockTimeout"));
    _timeout->setLeadingIcon(AppIcons::icon(AppIcons::Name::Timer));
    // The row itself does nothing on a tap; the time-out is chosen in the drop-down at its end.
    _timeout->setTappable(false);
    _timeoutChoice->setObjectName(QStringLiteral("appLockTimeoutChoice"));
    _timeoutChoice->setAccessibleName(_model.state().timeoutTitle);
    _timeout->setTrailing(_timeoutChoice);
    _biometrics->setObjectName(QStringLiteral("appLockBiometrics"));
    _biometrics->setLeadingIcon(AppIcons::icon(AppIcons::Name::Fingerprint));
    // The divider lives inside _biometricsRow, so hiding that row hides its line too and leaves no
    // two dividers in a row.
    auto* biometricsLayout = new QVBoxLayout(_biometricsRow);
    biometricsLayout->setContentsMargins(0, 0, 0, 0);
    biometricsLayout->setSpacing(0);
    biometricsLayout->addWidget(new AppDivider);
    biometricsLayout->addWidget(_biometrics);
    _lockNow->setObjectName(QStringLiteral("appLockNow"));
    _lockNow->setLeadingIcon(AppIcons::icon(AppIcons::Name::Lock));
    rows->addWidget(new AppDivider);
    rows->addWidget(_changePin);
    rows->addWidget(new AppDivider);
    rows->addWidget(_timeout);
    rows->addWidget(_biometricsRow);
    rows->addWidget(new AppDivider);
    rows->addWidget(_lockNow);
    column->addWidget(_pinRows);
    column->addStretch(1);

    // The coroutines run detached and can still be waiting when the page is destroyed. The
    // QPointer turns null then, which askThen() and report() test after their waits.
    QPointer<AppLockSettingsScreen> self(this);
    // The switch has already moved when the dialog opens. It counts only as a request: report()
    // sets it back to the stored state if the dialog is cancelled or the PIN refused.
    connect(_lockSwitch, &SwitchTile::toggled, this,
            [this, self](bool on) { ErrorReporter::runDetached(on ? askNewPin(self) : askCurrentPin(self)); });
    connect(_changePin, &ListTile::clicked, this, [self] { ErrorReporter::runDetached(askNewPin(self)); });
    connect(_timeoutChoice, &QComboBox::activated, this,
            [this, self](int index) { ErrorReporter::runDetached(report(self, _model.chooseTimeout(index))); });
    connect(_biometrics, &SwitchTile::toggled, this,
            [this, self](bool on) { ErrorReporter::runDetached(report(self, _model.setBiometrics(on))); });
    connect(_lockNow, &ListTile::clicked, this, [this] { _model.lockNow(); });
    // Connected before the biometrics check starts, so a state published by the check reaches the
    // page. The direct showState() is needed as well, because the code above fills in titles but
    // no subtitles, switch positions or choices.
    connect(&_model, &NotifierBase::changed, this, &AppLockSettingsScreen::showState);
    showState();
    ErrorReporter::runDetached(_model.checkBiometrics());
}

// Copies the changeable part of the state to the widgets; the titles stay as the constructor set
// them. It must also work when the state is unchanged, since report() uses it to undo a switch the
// user moved.
void AppLockSettingsScreen::showState()
{
    const AppLockSettingsView& view = _model.state();
    _lockSwitch->setChecked(view.lockOn);
    _lockSwitch->setSubtitle(view.lockSubtitle);
    // Hides all the PIN rows at once. The biometrics row is inside, so with the lock off it stays
    // hidden whatever its own flag says.
    _pinRows->setVisible(view.lockOn);
    _timeout->setSubtitle(view.timeoutLabel);
    {
        // Clearing and refilling a combo box moves its current index, to -1, then 0 on the first
        // item, then the one set below. Blocked signals keep listeners from taking these steps for
        // choices.
        const QSignalBlocker quiet(_timeoutChoice);
        _timeoutChoice->clear();
        // The position in the list is what chooseTimeout() gets, so the items must keep the order
        // of timeoutChoices. The minutes go along as item data.
        for (const TimeoutChoice& choice : view.timeoutChoices)
            _timeoutChoice->addItem(choice.label, choice.minutes);
        // Set after the items are in, because an index into an empty list selects nothing.
        _timeoutChoice->setCurrentIndex(view.timeoutIndex);
    }
    _biometricsRow->setVisible(view.showsBiometrics);
    _biometrics->setSubtitle(view.biometricsSubtitle);
    _biometrics->setChecked(view.biometricsOn);
}

QStringList AppLockSettingsScreen::openNames() const
{
    return {kNewPinName, kCurrentPinName};
}

// Returns true once the dialog has been started, without waiting for its answer, and false for a
// name that openNames() does not list.
bool AppLockSettingsScreen::open(const QString& name)
{
    if (name == kNewPinName)
        ErrorReporter::runDetached(askNewPin(QPointer<AppLockSettingsScreen>(this)));
    else if (name == kCurrentPinName)
        ErrorReporter::runDetached(askCurrentPin(QPointer<AppLockSettingsScreen>(this)));
    else
        return false;
    return true;
}

QCoro::Task<void> AppLockSettingsScreen::askNewPin(QPointer<AppLockSettingsScreen> screen)
{
    // Not a coroutine itself: SCREEN is used at once for its texts and as the dialog's anchor, so
    // it must not be null here. It may become null later, during the wait in askThen().
    return askThen(screen, NewPinDialog::ask(screen, screen->context().texts), &AppLockSettingsModel::setNewPin);
}

QCoro::Task<void> AppLockSettingsScreen::askCurrentPin(QPointer<AppLockSettingsScreen> screen)
{
    return askThen(screen, CurrentPinDialog::ask(screen, screen->context().texts), &AppLockSettingsModel::turnOff);
}

QCoro::Task<void> AppLockSettingsScreen::askThen(QPointer<AppLockSettingsScreen> screen,
                                                 QCoro::Task<std::optional<QString>> asking, PinIntent intent)
{
    const std::optional<QString> pin = co_await std::move(asking);
    // The page may have gone while the dialog was open, and the model is a member of it, so the
    // test comes before the intent is called.
    if (!screen)
        co_return;
    // A cancelled dialog is passed on as none, not dropped here, so that report() still runs and
    // puts the switch back.
    auto reporting = report(screen, (screen->_model.*intent)(pin));
    co_await std::move(reporting);
}

QCoro::Task<void> AppLockSettingsScreen::report(QPointer<AppLockSettingsScreen> screen, QCoro::Task<QString> task)
{
    // For a wrong current PIN, the task gives its text, showState() turns the switch on again, and
    // then the snack bar shows the text.
    const QString message = co_await std::move(task);
    if (!screen)
        co_return;
    // A cancelled dialog or a refused change leaves the switches as stored.
    screen->showState();
    if (!message.isEmpty())
        screen->context().snackBars.showMessage(message);
}

} // namespace orbvane
