/*
 * Builds the nested views around the shell and rebuilds them when the resolved language changes,
 * while the theme scope and tray bridge stay. After construction, notifiers drive it: a mode
 * change only swaps the theme, a language change deletes the chain and builds a new one, and an
 * account change passes the record on to the locale notifier and the slot's file server. The shell
 * holds _texts by reference, so the old chain must be gone before that catalogue is replaced.
 */
#include "features/shell/root_view.h"

#include "core/app/account_records.h"
#include "core/app/active_slot_id_notifier.h"
#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "core/fileserver/apply_account_to_file_server.h"
#include "core/fileserver/file_server_controller.h"
#include "core/i18n/app_locales.h"
#include "core/util/provider_listener_safety.h"
#include "features/container/app_container.h"
#include "features/data_notice/data_collection_gate.h"
#include "features/diagnostics/ui_self_heal_scope.h"
#include "features/preferences/app_locale_notifier.h"
#include "features/preferences/app_preference_notifiers.h"
#include "features/preferences/app_theme_mode_notifier.h"
#include "features/security/app_lock_gate.h"
#include "features/security/security_services.h"
#include "features/shell/app_shell.h"
#include "features/shell/pass_through_view.h"
#include "features/shell/shell_services.h"
#include "features/shell/window_appearance_sync.h"
#include "features/tray/tray_bridge.h"
#include "features/widgets/app_tool_tip.h"
#include "features/widgets/scroll_area_focus.h"
#include "features/widgets/scroll_bar_style.h"
#include "features/widgets/tv_keyboard_screen.h"
#include "l10n/app_localizations_lookup.h"
#include "theme/green_background.h"
#include "theme/theme_scope.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QVBoxLayout>

namespace orbvane {
namespace {

// The saved choice when a catalogue exists for it; a saved language
// without one (a code written by hand, or by a newer version) falls back
// to the system's, as if nothing were saved.
QString windowLanguage(const std::optional<QString>& saved)
{
    const QString chosen = AppLocales::windowLanguage(saved, AppLocales::system());
    return hasCatalogueFor(chosen) ? chosen : AppLocales::windowLanguage(std::nullopt, AppLocales::system());
}

// Qt 6.4 does not report the desktop's colour scheme; the system palette's
// window colour tells a dark desktop from a light one.
bool systemIsDark()
{
    // Lightness runs from 0 to 255, so 127 counts as dark and 128 as light.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

AppTheme themeFor(ThemeMode mode)
{
    const bool dark = mode == ThemeMode::dark || (mode == ThemeMode::system && systemIsDark());
    return dark ? AppTheme::dark() : AppTheme::light();
}

} // namespace

// Members are initialised in the order the header declares them: _texts is looked up from
// _language, so _language must stay declared before it.
RootView::RootView(AppContainer& container, QWidget* parent)
    : QWidget(parent), _container(container),
      _theme(new ThemeScope(*this, themeFor(container.preferenceNotifiers().appThemeMode().state()))),
      _language(windowLanguage(container.preferenceNotifiers().appLocale().state())),
      _texts(lookupAppLocalizations(LocaleTag::parse(_language)))
{
    setObjectName(QStringLiteral("rootView"));
    setWindowTitle(QStringLiteral("Halvora Connect VPN"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Scroll bars and tooltips are Qt's own widgets: they take the theme here.
    new ScrollBarStyle(*this);
    new AppToolTip(*this);
    new ScrollAreaFocus(*this);
    // Synced once by hand, since the connection below only hears later changes of brightness.
    container.shell().windowAppearance().sync(_theme->target().isDark());
    connect(_theme, &ThemeScope::brightnessChanged, this,
            [&container](bool dark) { container.shell().windowAppearance().sync(dark); });
    connect(&container.preferenceNotifiers().appThemeMode(), &NotifierBase::changed, this, &RootView::applyThemeMode);
    connect(&container.preferenceNotifiers().appLocale(), &NotifierBase::changed, this, &RootView::applyLanguage);
    connect(&container.accounts().activeAccount(), &NotifierBase::changed, this, &RootView::adoptAccount);
    buildChain();
    // Made once, outside the chain a language change builds again: calls in
    // flight keep their bridge.
    _trayBridge = new TrayBridge(
        container, [this]() -> const ScreenContext* { return _shell ? &_shell->screenContext() : nullptr; }, {}, this);
    // The context is looked up through _shell on each call, giving null between two chains instead
    // of a pointer into a deleted shell.
    _trayBridge->start();
    // Called directly once, since the connection above hears nothing of a record already present.
    adoptAccount();
}

AppShell* RootView::shell() const
{
    return _shell.data();
}

void RootView::applyThemeMode()
{
    _theme->setTheme(themeFor(_container.preferenceNotifiers().appThemeMode().state()));
}

void RootView::applyLanguage()
{
    const QString language = windowLanguage(_container.preferenceNotifiers().appLocale().state());
    // Compares the resolved languages: swapping the system's choice for an explicit one of the
    // same language keeps the chain and its pages.
    if (language == _language)
        return;
    _language = language;
    // The chain goes first: its views hold the old catalogue.
    delete _chain;
    _chain = nullptr;
    // Assigned into the same object that the next shell will refer to, so this must come before
    // buildChain.
    _texts = lookupAppLocalizations(LocaleTag::parse(_language));
    buildChain();
}

void RootView::buildChain()
{
    // Every view follows the application's direction, so Arabic turns the
    // whole window right to left, dialogs included.
    QGuiApplication::setLayoutDirection(AppLocales::layoutDirection(_language));
    auto* trayBridge = new PassThroughView(QStringLiteral("trayBridge"), this);
    // The scope gets a function, not a finished page, so it can ask for a new one.
    auto* selfHeal = new UiSelfHealScope(
        _container.errorReporter().uiGeneration(), [this] { return buildPage(); }, trayBridge);
    selfHeal->setObjectName(QStringLiteral("uiSelfHealScope"));
    trayBridge->setContent(selfHeal);
    _chain = trayBridge;
    layout()->addWidget(_chain);
}

QWidget* RootView::buildPage()
{
    // Made without a parent and handed to the caller; each view inside it is given its wrapper as
    // parent and then set as its content.
    auto* appLock = new AppLockGate(_container.security().appLock(), _container.timers(), _texts);
    auto* background = new GreenBackground(appLock);
    appLock->setContent(background);
    _gate = new DataCollectionGate(_container.core().routing(), _container.platform(), _texts, background);
    background->setContent(_gate);
    auto* floatingButtons = new PassThroughView(QStringLiteral("floatingButtonOverlay"), _gate);
    _gate->setContent(floatingButtons);
    _shell = new AppShell(_container, _texts, *_theme, floatingButtons);
    floatingButtons->setContent(_shell);
    return appLock;
}

void RootView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Select) {
        // Reaches here only when the focused control left the key alone.
        QWidget* focused = QApplication::focusWidget();
        // A read-only field fails this test and is no button either, so Select does nothing on it.
        if (auto* field = qobject_cast<QLineEdit*>(focused); field && !field->isReadOnly())
            ErrorReporter::runDetached(editWithKeyboard(QPointer<QLineEdit>(field), _texts));
        else if (auto* button = qobject_cast<QAbstractButton*>(focused))
            button->animateClick();
        // The event stays accepted, so Select goes no further up even when nothing was focused.
        return;
    }
    QWidget::keyPressEvent(event);
}

// Arguments are taken by value because the coroutine outlives the call: the field may be deleted
// and _texts replaced while the keyboard is open.
QCoro::Task<void> RootView::editWithKeyboard(QPointer<QLineEdit> field, AppLocalizations texts)
{
    auto typing =
        showTvKeyboard(field, field->text(), field->echoMode() != QLineEdit::Normal, field->placeholderText(), texts);
    const std::optional<QString> typed = co_await typing;
    // An empty typed text still counts as an answer and clears the field; an absent one leaves it
    // unchanged.
    if (typed && field)
        field->setText(*typed);
}

void RootView::adoptAccount()
{
    // Reading the state also starts the first fetch of the record.
    const auto& account = _container.accounts().activeAccount().state();
    if (!account.hasValue())
        return;
    // Slot id and record are copied, so the callback works on the pair read together here even if
    // the active slot changes before it runs.
    ProviderListenerSafety::afterProviderFlush(
        this, [this, slotId = _container.accounts().activeSlotId().state(), record = *account.value()] {
            ErrorReporter::runDetached(
                _container.preferenceNotifiers().appLocale().adoptFromServer(record ? record->uiLocale : std::nullopt));
            // An empty record has still reached the locale notifier above, with no language; only
            // the file server part needs its contents.
            if (!record)
                return;
            auto* fileServer = _container.core().fileServerController(slotId);
            if (!fileServer)
                return;
            ErrorReporter::runDetached(applyAccountToFileServer(*record, *fileServer));
            QStringList devices;
            for (const auto& device : record->devices)
                devices.append(QStringLiteral("d") + QString::number(device.deviceId));
            // Device 42 becomes "d42"; a record without devices still syncs, with an empty list.
            ErrorReporter::runDetached(fileServer->syncWithDevices(devices));
        });
}

} // namespace orbvane
