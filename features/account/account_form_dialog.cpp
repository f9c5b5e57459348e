/*
 * Builds a modal form from its options and gives the caller one answer. _values and _fieldWidgets
 * run in parallel, one entry per field in the same order, so a field's index finds both its
 * current text and its widget, whether it is a kit field or a TV field. Edits flow into _values
 * through callbacks, and submit() or a button with a value of its own ends the dialog through
 * finish(), whose result ask() hands to the waiting coroutine.
 */
#include "features/account/account_form_dialog.h"

#include "features/widgets/app_text_field.h"
#include "features/widgets/dialog_card.h"
#include "features/widgets/kit_texts.h"
#include "features/widgets/tone_label.h"
#include "features/widgets/tv_text_field.h"

#include <QBoxLayout>
#include <QLineEdit>

namespace orbvane {
namespace {

constexpr int kFormMargin = 24;
constexpr int kFormMinWidth = 280;
constexpr int kFormMaxWidth = 480;

} // namespace

// _options is declared before _card and _error, so it is already filled when the title is read
// from it; the options parameter has been moved from and must not be used in the body.
AccountFormDialog::AccountFormDialog(QWidget* anchor, Options options, const AppLocalizations& texts)
    : ModalOverlay(anchor), _options(std::move(options)), _card(new DialogCard(_options.title, this)),
      _error(new ToneLabel(QString(), TextRole::BodySmall, ToneLabel::Tone::Error, _card))
{
    setObjectName(_options.name);
    for (const QString& line : _options.lines) {
        auto* label = new ToneLabel(line, TextRole::BodyMedium, ToneLabel::Tone::Plain, _card);
        _card->contentLayout()->addWidget(label);
    }
    for (qsizetype i = 0; i < _options.fields.size(); ++i) {
        const Field& field = _options.fields[i];
        _values.append(field.text);
        // Captured by value in the callbacks below, which run long after the loop variable is
        // gone.
        const int index = int(i);
        if (_options.tv) {
            auto* tv = new TvTextField({field.label, field.text,
                                        [this, index](const QString& text) {
                                            _values[index] = text;
                                            // value() gives null while the widget is not yet in
                                            // the list, so a call that comes too early only stores
                                            // the text.
                                            if (auto* own = qobject_cast<TvTextField*>(_fieldWidgets.value(index)))
                                                own->setValue(text);
                                        },
                                        field.obscured, i == 0},
                                       texts, _card);
            tv->setObjectName(field.name);
            _fieldWidgets.append(tv);
            _card->contentLayout()->addWidget(tv);
            // TV fields take only label, text, obscuring and the first-field flag; hint, length
            // limit and line count apply to kit fields alone.
            continue;
        }
        const bool multi = field.lines > 1;
        auto* edit =
            new AppTextField(field.label, multi ? AppTextField::Lines::Multi : AppTextField::Lines::Single, _card);
        edit->setObjectName(field.name);
        edit->setText(field.text);
        if (multi)
            edit->setVisibleLines(field.lines);
        if (!field.hint.isEmpty() && field.hintBelow)
            edit->setSupportingText(field.hint);
        else if (!field.hint.isEmpty())
            edit->setHint(field.hint);
        // The length limit and the obscuring below go through the single-line editor, so a
        // multi-line field gets neither, whatever its options say.
        if (field.maxLength > 0 && !multi)
            edit->lineEdit()->setMaxLength(field.maxLength);
        if (field.obscured && !multi) {
            const KitTexts kit = KitTexts::of(texts.localeName());
            edit->setObscurable(kit.show, kit.hide);
            edit->setObscured(true);
            edit->lineEdit()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                                                  Qt::ImhNoAutoUppercase);
        }
        // Connected after setText(), as _values already holds the initial text.
        connect(edit, &AppTextField::textChanged, this, [this, index](const QString& text) { _values[index] = text; });
        // The size is read when Return is pressed, with all fields in place: of three fields, 0
        // and 1 pass the focus on and 2 submits, or does nothing when returnSubmits is off.
        connect(edit, &AppTextField::submitted, this, [this, index] {
            if (index + 1 < _fieldWidgets.size())
                focusField(index + 1);
            else if (_options.returnSubmits)
                submit();
        });
        _fieldWidgets.append(edit);
        _card->contentLayout()->addWidget(edit);
    }
    _error->setObjectName(_options.name + QStringLiteral("Error"));
    _error->hide();
    _card->contentLayout()->addWidget(_error);
    // Ends up as the last filled button, and takes the focus only when the form has no fields.
    AppButton* focused = nullptr;
    for (const Button& spec : _options.buttons) {
        auto* button = new AppButton(spec.kind, spec.label);
        button->setObjectName(spec.name);
        _card->addButton(button);
        if (spec.kind == AppButton::Kind::Filled)
            focused = button;
        if (spec.value)
            connect(button, &AppButton::clicked, this, [this, value = *spec.value] { finish(value); });
        else
            connect(button, &AppButton::clicked, this, &AccountFormDialog::submit);
    }
    if (!_fieldWidgets.isEmpty()) {
        // The focus has to go to the editor inside a kit field; a TV field takes it itself.
        auto* first = qobject_cast<AppTextField*>(_fieldWidgets.first());
        setFocusProxy(first ? first->editor() : _fieldWidgets.first());
    } else if (focused) {
        setFocusProxy(focused);
    }
}

void AccountFormDialog::setValue(int field, const QString& text)
{
    // An index without a field is ignored. Otherwise the stored text and the widget are both
    // updated, so value() and the screen agree.
    if (field < 0 || field >= _values.size())
        return;
    _values[field] = text;
    if (auto* edit = qobject_cast<AppTextField*>(_fieldWidgets[field]))
        edit->setText(text);
    else if (auto* tv = qobject_cast<TvTextField*>(_fieldWidgets[field]))
        tv->setValue(text);
}

void AccountFormDialog::focusField(int field)
{
    // Null for an index out of range, in which case the focus stays where it is.
    QWidget* widget = _fieldWidgets.value(field);
    if (auto* edit = qobject_cast<AppTextField*>(widget))
        edit->editor()->setFocus(Qt::TabFocusReason);
    else if (widget)
        widget->setFocus(Qt::TabFocusReason);
}

void AccountFormDialog::setErrorText(const QString& text)
{
    _error->setText(text);
    _error->setVisible(!text.isEmpty());
    // Showing, hiding or rewording the error line can change the card's height, so the card is
    // placed again.
    layoutPanel();
}

QString AccountFormDialog::errorText() const
{
    return _error->text();
}

void AccountFormDialog::addExtra(QWidget* widget)
{
    auto* layout = _card->contentLayout();
    // Inserting just before the error line keeps that line below the extras, and several extras
    // stand in the order they were added.
    layout->insertWidget(layout->indexOf(_error), widget);
}

void AccountFormDialog::submit()
{
    // Without a submit check the answer is the first field's trimmed text. With no fields that is
    // an empty string, still a valid QVariant, so ask() reports it as an answer.
    if (!_submit) {
        finish(QVariant(_values.value(0).trimmed()));
        return;
    }
    // No value keeps the dialog open; the check receives the dialog itself, so it can show an
    // error line or move the focus.
    if (const std::optional<QVariant> value = _submit(*this))
        finish(*value);
}

QRect AccountFormDialog::panelRect() const
{
    return _card->geometry();
}

void AccountFormDialog::layoutPanel()
{
    placeCentred(*_card, kFormMargin, kFormMinWidth, kFormMaxWidth);
}

QCoro::Task<std::optional<QVariant>> AccountFormDialog::ask(AccountFormDialog* dialog)
{
    auto answer = ModalOverlay::openAndWait(QPointer<ModalOverlay>(dialog));
    const QVariant result = co_await std::move(answer);
    // An invalid QVariant stands for no answer and becomes nullopt, so a button's value must be a
    // valid one to be told apart from it.
    if (!result.isValid())
        co_return std::nullopt;
    co_return result;
}

} // namespace orbvane
