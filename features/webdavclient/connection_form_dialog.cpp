/*
 * Shows a modal form for one connection and returns what was entered. Typing passes each field's
 * text to the model, and the model's changed signal runs showState(), which writes the state back
 * into the fields. Saving asks the model for a finished connection and closes the dialog with it
 * as JSON text; showWebDavConnectionForm() awaits that result and parses it back.
 */
#include "features/webdavclient/connection_form_dialog.h"

#include "features/screens/platform.h"
#include "features/screens/screen_context.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/app_text_field.h"
#include "features/widgets/dialog_card.h"
#include "features/widgets/kit_texts.h"
#include "features/widgets/tone_label.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>

namespace orbvane {
namespace {

constexpr int kFormMinWidth = 300;
constexpr int kFormMaxWidth = 520;
constexpr int kFormMargin = 24;

// Equal text is left alone so that the cursor does not jump to the end while the user types in the
// middle. Signals are blocked because textChanged would send the model's own value back to it.
void setField(AppTextField* field, const QString& text)
{
    if (field->text() == text)
        return;
    const QSignalBlocker quiet(field);
    field->setText(text);
    if (field->lineEdit())
        field->lineEdit()->setCursorPosition(int(text.size()));
}

} // namespace

ConnectionFormDialog::ConnectionFormDialog(QWidget* anchor, const AppLocalizations& texts, Platform& platform,
                                           std::optional<WebDavConnection> initial)
    : ModalOverlay(anchor), _model(texts, std::move(initial)), _platform(platform),
      _card(new DialogCard(texts.wcEditTitle(), this)), _name(new AppTextField(texts.wcName())),
      _address(new AppTextField(texts.wcAddress())), _login(new AppTextField(texts.wcLogin())),
      _password(new AppTextField(texts.wcPassword())),
      _error(new ToneLabel(QString(), TextRole::BodySmall, ToneLabel::Tone::Error))
{
    setObjectName(QStringLiteral("webDavConnectionForm"));
    _name->setObjectName(QStringLiteral("wcName"));
    _address->setObjectName(QStringLiteral("wcAddress"));
    _address->setHint(texts.wcAddressHint());
    // Input method hints only steer on-screen keyboards; they do not check the text.
    _address->lineEdit()->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoPredictiveText);
    auto* paste = new AppIconButton(AppIcons::icon(AppIcons::Name::Paste), texts.wcPaste());
    paste->setObjectName(QStringLiteral("wcPaste"));
    _address->addTrailingButton(paste);
    _login->setObjectName(QStringLiteral("wcLogin"));
    _login->lineEdit()->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    _password->setObjectName(QStringLiteral("wcPassword"));
    const KitTexts kit = KitTexts::of(texts.localeName());
    _password->setObscurable(kit.show, kit.hide);
    // ImhSensitiveData asks the keyboard not to keep the password in its word store.
    _password->lineEdit()->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    _error->setObjectName(QStringLiteral("wcFormError"));
    _error->setWordWrap(true);
    // The fields were created without a parent; adding them to the card's layout gives them one.
    // The casts are there because a braced list needs a single element type.
    for (QWidget* widget :
         {static_cast<QWidget*>(_name), static_cast<QWidget*>(_address), static_cast<QWidget*>(_login),
          static_cast<QWidget*>(_password), static_cast<QWidget*>(_error)})
        _card->contentLayout()->addWidget(widget);
    auto* cancel = new AppButton(AppButton::Kind::Text, texts.wcCancel());
    cancel->setAccessibleName(texts.wcCancel());
    auto* save = new AppButton(AppButton::Kind::Filled, texts.wcSave());
    save->setAccessibleName(texts.wcSave());
    save->setObjectName(QStringLiteral("wcSave"));
    _card->addButton(cancel);
    _card->addButton(save);

    connect(_name, &AppTextField::textChanged, this, [this](const QString& text) { _model.setName(text); });
    connect(_address, &AppTextField::textChanged, this, [this](const QString& text) { _model.setAddress(text); });
    connect(_login, &AppTextField::textChanged, this, [this](const QString& text) { _model.setLogin(text); });
    connect(_password, &AppTextField::textChanged, this, [this](const QString& text) { _model.setPassword(text); });
    // Submitting the name moves on to the address and submitting the login to the password, while
    // submitting the password saves.
    connect(_name, &AppTextField::submitted, _address, [this] { _address->setFocus(); });
    connect(_login, &AppTextField::submitted, _password, [this] { _password->setFocus(); });
    connect(_password, &AppTextField::submitted, this, &ConnectionFormDialog::save);
    // The clipboard text goes to the model, not straight into the address field; the fields show
    // whatever the state holds afterwards.
    connect(paste, &QAbstractButton::clicked, this, [this] { _model.paste(_platform.clipboardText()); });
    // Finishing without a value is how cancelling is told apart from saving: the waiting coroutine
    // turns an invalid result into no connection.
    connect(cancel, &QAbstractButton::clicked, this, [this] { finish(); });
    connect(save, &QAbstractButton::clicked, this, &ConnectionFormDialog::save);
    connect(&_model, &NotifierBase::changed, this, &ConnectionFormDialog::showState);
    // The first call fills the fields from the initial state, since no change has been signalled
    // yet.
    showState();
    // Focus given to the dialog lands in the name field.
    setFocusProxy(_name);
}

// Rewrites the whole form from the model's state on each change; setField() makes that cheap for
// fields that already match. The error line is hidden, not just emptied, when there is no error.
void ConnectionFormDialog::showState()
{
    const ConnectionFormView& view = _model.state();
    setField(_name, view.name);
    setField(_address, view.address);
    setField(_login, view.login);
    setField(_password, view.password);
    _error->setText(view.error.value_or(QString()));
    _error->setVisible(view.error.has_value());
}

// When submit() yields no connection the dialog stays open with its fields as they are. Otherwise
// the connection leaves as a JSON string, which fits the QVariant result.
void ConnectionFormDialog::save()
{
    if (const auto connection = _model.submit())
        finish(QString::fromStdString(connection->toJson().dump()));
}

// Reports where the card is now, so the answer is only current after layoutPanel() has placed it.
QRect ConnectionFormDialog::panelRect() const
{
    return _card->geometry();
}

void ConnectionFormDialog::layoutPanel()
{
    placeCentred(*_card, kFormMargin, kFormMinWidth, kFormMaxWidth);
}

// The context and the initial connection are taken by value, so the coroutine keeps its own copies
// while it is suspended. The anchor is a plain pointer and is used only before the wait.
QCoro::Task<std::optional<WebDavConnection>> showWebDavConnectionForm(ScreenContext context, QWidget* anchor,
                                                                      std::optional<WebDavConnection> initial)
{
    QPointer<ModalOverlay> dialog = new ConnectionFormDialog(anchor, context.texts, context.platform, initial);
    auto answer = ModalOverlay::openAndWait(dialog);
    const QVariant result = co_await std::move(answer);
    if (!result.isValid())
        co_return std::nullopt;
    // parse() throws on malformed text, so save() and this line must keep to the same format. Both
    // conversions use UTF-8, so names outside ASCII survive the round trip.
    co_return WebDavConnection::fromJson(nlohmann::ordered_json::parse(result.toString().toStdString()));
}

} // namespace orbvane
