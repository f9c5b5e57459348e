/*
 * Turns the page's questions into dialogs, sheets and snack bars. Each dialog call first checks
 * that the anchor widget is still there, builds its overlay on it, waits for the user and converts
 * the result to a plain value. A missing anchor gives the same answer as a question left
 * unanswered: nullopt, false or a plain return. Nothing touches the anchor after a wait, because
 * the page may have closed by then.
 */
#include "features/myserver/kit_my_server_questions.h"

#include "features/account/account_form_dialog.h"
#include "features/account/qr_scan.h"
#include "features/screens/screen_context.h"
#include "features/servers/qr_scan_screen.h"
#include "features/widgets/app_divider.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/app_text_field.h"
#include "features/widgets/bottom_sheet.h"
#include "features/widgets/confirm_dialog.h"
#include "features/widgets/heading_label.h"
#include "features/widgets/list_tile.h"
#include "features/widgets/qr_dialog.h"
#include "features/widgets/snack_bar_host.h"
#include "l10n/app_localizations.h"
#include "theme/theme_scope.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace orbvane {
namespace {

constexpr int kChoiceSheetPadding = 8;

// Shows REFUSAL on DIALOG: the refused field's hint in the error colour, or
// the line under the fields.
void showFormRefusal(AccountFormDialog& dialog, int fieldCount, const FormRefusal& refusal)
{
    // All fields are visited, not just the refused one, so that a hint marked red by an earlier
    // try is cleared.
    for (int i = 0; i < fieldCount; ++i) {
        if (auto* field = qobject_cast<AppTextField*>(dialog.fieldWidget(i)))
            field->setErrorText(refusal.field == i ? refusal.text : QString());
    }
    // An empty text clears the line left by an earlier refusal that named no field.
    dialog.setErrorText(refusal.field ? QString() : refusal.text);
}

} // namespace

KitMyServerQuestions::KitMyServerQuestions(const ScreenContext& context, QWidget* anchor)
    : _context(context), _anchor(anchor)
{
}

QCoro::Task<std::optional<QStringList>> KitMyServerQuestions::askForm(FormPrompt prompt)
{
    // The QPointer turns null when the page's widget is destroyed.
    if (!_anchor)
        co_return std::nullopt;
    AccountFormDialog::Options options;
    options.name = prompt.name;
    options.title = prompt.title;
    if (!prompt.note.isEmpty())
        options.lines = {prompt.note};
    for (const FormField& field : prompt.fields) {
        AccountFormDialog::Field shown{field.name, field.label, field.text, field.hint};
        shown.lines = field.lines;
        shown.hintBelow = true;
        options.fields.append(shown);
    }
    options.buttons = {{QStringLiteral("cancel"), _context.texts.myServerCancel(), AppButton::Kind::Text, QVariant()},
                       {QStringLiteral("save"), prompt.save, AppButton::Kind::Filled, std::nullopt}};
    auto* dialog = new AccountFormDialog(_anchor, options, _context.texts);
    for (int i = 0; i < prompt.fields.size(); ++i) {
        // The cast gives null for a field that is not an AppTextField, and such a field is
        // skipped.
        auto* field = qobject_cast<AppTextField*>(dialog->fieldWidget(i));
        // This only steers the input method, such as an on-screen keyboard. The value is still
        // text and has to be checked on submit.
        if (field && field->lineEdit() && prompt.fields[i].number)
            field->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
        if (field)
            field->setAccessibleName(prompt.fields[i].label);
    }
    const int count = int(prompt.fields.size());
    // The handler is kept by the dialog, so it captures its own copies of the check and the count
    // and no reference to prompt.
    dialog->setSubmit([check = prompt.check, count](AccountFormDialog& form) -> std::optional<QVariant> {
        QStringList values;
        for (int i = 0; i < count; ++i)
            values.append(form.value(i));
        // A prompt may come without a check, and then the values are accepted as typed.
        if (check) {
            // The first refusal is shown on the form, and no values are returned for this try.
            if (const std::optional<FormRefusal> refusal = check(values)) {
                showFormRefusal(form, count, *refusal);
                return std::nullopt;
            }
        }
        // The values stand in the order of prompt.fields, and callers pick them out by that
        // position.
        return QVariant(values);
    });
    auto asking = AccountFormDialog::ask(dialog);
    // Only the answer is used from here on, as the dialog and the anchor may be gone after the
    // wait.
    const std::optional<QVariant> answer = co_await std::move(asking);
    if (!answer)
        co_return std::nullopt;
    co_return answer->toStringList();
}

QCoro::Task<bool> KitMyServerQuestions::confirm(ConfirmPrompt prompt)
{
    // With no page to ask on, the answer is no, so the caller does not go ahead unconfirmed.
    if (!_anchor)
        co_return false;
    auto asking =
        ConfirmDialog::ask(_anchor, {prompt.title, prompt.message, _context.texts.myServerCancel(), prompt.confirm},
                           prompt.destructive ? ConfirmDialog::Kind::Destructive : ConfirmDialog::Kind::Plain);
    co_return co_await std::move(asking);
}

QCoro::Task<std::optional<QString>> KitMyServerQuestions::choose(ChoiceSheet sheet)
{
    if (!_anchor)
        co_return std::nullopt;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, kChoiceSheetPadding, 0, kChoiceSheetPadding);
    column->setSpacing(0);
    auto* overlay = new BottomSheet(_anchor, content);
    overlay->setObjectName(QStringLiteral("myServerExitSheet"));
    auto* heading = new HeadingLabel(sheet.heading, content);
    heading->setFont(ThemeScope::of(_anchor).font(TextRole::TitleMedium));
    heading->setContentsMargins(16, 8, 16, 8);
    column->addWidget(heading);
    QWidget* focus = nullptr;
    for (const ChoiceEntry& entry : sheet.entries) {
        if (entry.dividerBefore)
            column->addWidget(new AppDivider(Qt::Horizontal, content));
        auto* tile = new ListTile(entry.title, entry.subtitle, content);
        // If no entry equals the selected value, no radio is checked and no focus proxy is set. If
        // several do, the last one takes the focus.
        const bool selected = entry.value == sheet.selected;
        tile->setLeadingIcon(AppIcons::icon(selected ? AppIcons::Name::RadioChecked : AppIcons::Name::RadioUnchecked));
        tile->setLeadingAccent(selected);
        tile->setAccessibleName(entry.title);
        // Copied for the click handler, which runs long after this loop variable is gone.
        const QString value = entry.value;
        QObject::connect(tile, &ListTile::clicked, overlay, [overlay, value] { overlay->finish(value); });
        if (selected)
            focus = tile;
        column->addWidget(tile);
    }
    // Extra height stays under the last entry rather than between them.
    column->addStretch(1);
    // Focus given to the sheet goes to the current choice, so the keyboard starts there.
    if (focus)
        overlay->setFocusProxy(focus);
    auto waiting = ModalOverlay::openAndWait(QPointer<ModalOverlay>(overlay));
    const QVariant result = co_await std::move(waiting);
    // A click finishes with a string, which is a valid QVariant even when empty. An invalid one
    // therefore means that no entry was picked, and an empty value still counts as a choice.
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toString();
}

QCoro::Task<void> KitMyServerQuestions::showQr(QString payload, QString caption, QString title)
{
    if (!_anchor)
        co_return;
    auto showing = showQrDialog(_anchor, payload, caption, title, _context.texts);
    co_await std::move(showing);
}

QCoro::Task<std::optional<QString>> KitMyServerQuestions::scanQr()
{
    if (!_anchor)
        co_return std::nullopt;
    // The scanner and the snack bars come from the context; only the parent widget depends on the
    // anchor.
    auto scanning = QrScan::scanQr(_anchor, QrScanScreen::scanner(_context), &_context.snackBars, _context.texts);
    co_return co_await std::move(scanning);
}

void KitMyServerQuestions::showSnack(QString text, bool hideFirst)
{
    // Needs no anchor check, since the snack bar host belongs to the context, which outlives the
    // page.
    if (hideFirst)
        _context.snackBars.hideMessage();
    _context.snackBars.showMessage(text);
}

} // namespace orbvane
