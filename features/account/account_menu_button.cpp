/*
 * Puts the account menu behind a person button. The button owns the model, follows its changes to
 * disable itself while an operation runs, and builds a new menu from the model's entries each time
 * it is opened. A chosen entry's value goes back to the model as a detached coroutine. The first
 * show also starts the merge of slots and, after it, the e-mail sync.
 */
#include "features/account/account_menu_button.h"

#include "core/app/account_records.h"
#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "features/container/app_container.h"
#include "features/screens/screen_context.h"
#include "features/widgets/alert_dialog.h"
#include "features/widgets/app_menu.h"
#include "l10n/app_localizations.h"

#include <QPointer>
#include <QTimer>

namespace orbvane {

// The result holds references and a lambda bound to the container, so the container must outlive
// each model built from it.
AccountMenuModelDeps accountMenuModelDeps(AppContainer& container)
{
    return {.core = container.core(),
            .routing = container.core().routing(),
            .billing = container.core().billing(),
            .activeSlotId = container.accounts().activeSlotId(),
            .activeAccount = container.accounts().activeAccount(),
            .deviceStatus = container.accounts().deviceStatus(),
            .invalidateActiveAccount = [&container] { container.accounts().invalidateActiveAccount(); }};
}

AccountMenuButton::AccountMenuButton(const ScreenContext& context, QWidget* parent)
    : AppIconButton(AppIcons::icon(AppIcons::Name::Person), context.texts.premiumAccountsMenu(), parent),
      _context(context)
{
    setObjectName(QStringLiteral("accountMenuButton"));
    QPointer<AccountMenuButton> self(this);
    AccountMenuModel::Hooks hooks;
    // The hook runs later, from inside the model's removal, so it checks that the button still
    // exists to parent the dialog. None counts as a no there, and the slot stays.
    hooks.confirmRemove = [self, &context]() -> QCoro::Task<std::optional<bool>> {
        if (!self)
            co_return std::nullopt;
        const AppLocalizations& texts = context.texts;
        auto asking = AlertDialog::ask(self, {texts.premiumRemoveAccount(), texts.premiumRemoveAccountConfirm(),
                                              texts.premiumCancel(), texts.premiumRemoveAccount()});
        co_return co_await std::move(asking);
    };
    _model =
        std::make_unique<AccountMenuModel>(accountMenuModelDeps(context.container), context.texts, std::move(hooks));
    connect(_model.get(), &NotifierBase::changed, this, &AccountMenuButton::showState);
    connect(this, &QAbstractButton::clicked, this, [this] { openMenu(); });
    // The model published its first entries in its own constructor, before the connection above
    // existed, so the state is shown once by hand.
    showState();
}

AccountMenuButton::~AccountMenuButton() = default;

void AccountMenuButton::showState()
{
    setEnabled(!_model->state().busy);
}

AppMenu* AccountMenuButton::openMenu()
{
    // A direct call does not pass through the disabled button, so busy is checked here too;
    // callers must expect null.
    if (_model->state().busy)
        return nullptr;
    auto* menu = new AppMenu(this);
    menu->setObjectName(QStringLiteral("accountMenu"));
    menu->setAccessibleName(_context.texts.premiumAccountsMenu());
    // Each opening makes its own menu, and the returned pointer is dead once that menu has closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const AccountMenuEntry& entry : _model->state().entries) {
        // Copied for the action, because the model replaces its entries whenever it rebuilds,
        // which can happen while the menu is open.
        const QString value = entry.value;
        // Text wider than 280 pixels ends in an ellipsis. The action carries the full value, so
        // shortening never affects which slot is chosen.
        const QString text = fontMetrics().elidedText(entry.text, Qt::ElideRight, 280);
        QAction* action = menu->addAction(text, AppIcons::icon(entry.icon), [this, value] { choose(value); });
        action->setData(value);
        if (entry.dividerAfter)
            menu->addSeparator();
    }
    menu->popupUnder(*this);
    return menu;
}

void AccountMenuButton::choose(const QString& value)
{
    ErrorReporter::runDetached(_model->choose(value));
}

void AccountMenuButton::showEvent(QShowEvent* event)
{
    AppIconButton::showEvent(event);
    // A widget gets a show event each time it is shown again; the start work runs for the first
    // one only.
    if (_started)
        return;
    _started = true;
    // After the first frame: the merge of duplicate slots, then the e-mail
    // sync.
    QTimer::singleShot(0, this, [this] {
        // The pointer is a parameter and not a capture: a coroutine keeps its parameters in its
        // own frame, while the captures would go with the temporary lambda at the first
        // suspension.
        ErrorReporter::runDetached([](QPointer<AccountMenuButton> self) -> QCoro::Task<void> {
            auto merging = self->_model->afterFirstFrame();
            co_await std::move(merging);
            // The button may have been destroyed during the merge. The sync comes second because
            // it looks its slot up in the list that the merge can shorten; a merge that throws
            // skips it.
            if (!self)
                co_return;
            auto syncing = self->_model->syncEmail();
            co_await std::move(syncing);
        }(this));
    });
}

} // namespace orbvane
