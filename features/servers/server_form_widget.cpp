/*
 * Builds the form's controls once and keeps them in step with the model in both directions. An
 * edit calls ServerFormModel::set(), and the model's change signal runs showState(), which
 * compares every control with the state and writes only those that differ, so the round trip ends.
 * _fields and _choices tie each control to the value it edits. Field groups are hidden rather than
 * destroyed when the protocol changes. Submitting only emits submitRequested(); nothing here
 * builds or saves a server.
 */
#include "features/servers/server_form_widget.h"

#include "features/widgets/app_button.h"
#include "features/widgets/app_drop_down.h"
#include "features/widgets/app_text_field.h"
#include "features/widgets/kit_texts.h"
#include "features/widgets/segmented_selector.h"
#include "l10n/app_localizations.h"
#include "theme/theme_scope.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace orbvane {
namespace {

const QString kWidgetWireGuard = QStringLiteral("wireguard");
const QString kWidgetVless = QStringLiteral("vless");

// The box has no margins or spacing of its own: addField() and addChoice() put a gap of 8 before
// each row inside it, so a hidden group takes its gaps with it.
QWidget* fieldGroup(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return box;
}

} // namespace

ServerFormWidget::ServerFormWidget(ServerFormModel& model, const AppLocalizations& texts, const QString& submitLabel,
                                   QWidget* parent)
    : QWidget(parent), _model(model), _language(texts.localeName())
{
    setObjectName(QStringLiteral("serverForm"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(0);
    _proto = new SegmentedSelector({QStringLiteral("WireGuard"), QStringLiteral("VLESS")}, this);
    _proto->setObjectName(QStringLiteral("serverProto"));
    column->addWidget(_proto);
    column->addSpacing(16);
    // Index 0 is WireGuard and 1 is VLESS, by the order of the labels above; showState() maps back
    // the same way.
    connect(_proto, &SegmentedSelector::selectionChanged, this,
            [this](int index) { _model.set(&ServerFormValues::proto, index == 1 ? kWidgetVless : kWidgetWireGuard); });

    auto* common = fieldGroup(this);
    addField(common, texts.serversFieldName(), &ServerFormValues::name);
    column->addWidget(common);
    _host = addField(common, model.state().hostLabel, &ServerFormValues::host);
    auto* port = addField(common, texts.serversFieldPort(), &ServerFormValues::port);
    // Only a hint to on-screen keyboards: other characters can still be typed or pasted, and
    // parsePort() decides what counts as a port.
    port->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);

    _wireGuard = fieldGroup(this);
    addField(_wireGuard, texts.serversFieldPrivateKey(), &ServerFormValues::wgPrivate, true);
    addField(_wireGuard, texts.serversFieldPeerPublicKey(), &ServerFormValues::wgPeerPub);
    addField(_wireGuard, texts.serversFieldWgAddress(), &ServerFormValues::wgAddress);
    addField(_wireGuard, texts.serversFieldDns(), &ServerFormValues::wgDns);
    addField(_wireGuard, texts.serversFieldPsk(), &ServerFormValues::wgPsk, true);
    column->addWidget(_wireGuard);

    _vless = fieldGroup(this);
    addField(_vless, QStringLiteral("UUID"), &ServerFormValues::vUuid);
    addField(_vless, QStringLiteral("Flow"), &ServerFormValues::vFlow);
    addChoice(_vless, QStringLiteral("Network"), {QStringLiteral("tcp"), QStringLiteral("ws"), QStringLiteral("grpc")},
              &ServerFormValues::vNetwork, QStringLiteral("tcp"));
    // The last argument replaces an empty selection, so a cleared security becomes "none",
    // although a new form starts with "reality".
    addChoice(_vless, QStringLiteral("Security"),
              {QStringLiteral("none"), QStringLiteral("tls"), QStringLiteral("reality")}, &ServerFormValues::vSecurity,
              QStringLiteral("none"));
    addField(_vless, QStringLiteral("SNI"), &ServerFormValues::vSni);
    column->addWidget(_vless);
    // A group of its own beside _vless, because it also depends on the chosen security and is
    // shown or hidden separately.
    _reality = fieldGroup(this);
    addField(_reality, QStringLiteral("PublicKey (reality)"), &ServerFormValues::vPbk);
    addField(_reality, QStringLiteral("ShortId"), &ServerFormValues::vSid);
    column->addWidget(_reality);

    column->addSpacing(24);
    _submit = new AppButton(AppButton::Kind::Filled, submitLabel, this);
    _submit->setObjectName(QStringLiteral("serverSubmit"));
    column->addWidget(_submit);
    column->addStretch(1);
    connect(_submit, &AppButton::clicked, this, &ServerFormWidget::submitRequested);
    connect(&_model, &NotifierBase::changed, this, &ServerFormWidget::showState);
    // The model published its first state before this widget was connected, so it is applied by
    // hand; until then the fields are empty and all groups are visible.
    showState();
}

// Adds a one-line field bound to one value of the form. BOX must have a QVBoxLayout, as
// fieldGroup() gives it. The field starts empty and gets its text from showState(). It is returned
// so that the caller can adjust it, as is done for the host's label and the port's keyboard.
AppTextField* ServerFormWidget::addField(QWidget* box, const QString& label, QString ServerFormValues::*field,
                                         bool secret)
{
    auto* field_ = new AppTextField(label, AppTextField::Lines::Single, box);
    // Member pointers can be compared, so the table gives the name for the bound value: the field
    // for &ServerFormValues::wgDns is named "wgDns".
    for (const ServerFormField& named : serverFormFields()) {
        if (named.value == field)
            field_->setObjectName(QString::fromLatin1(named.name));
    }
    Qt::InputMethodHints hints = Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
    if (secret) {
        // Keys are typed or pasted exactly: no substitutions, hidden by dots.
        hints |= Qt::ImhSensitiveData | Qt::ImhHiddenText;
        // _language is set in the constructor's initializer list, before the first field is added.
        const KitTexts kit = KitTexts::of(_language);
        field_->setObscurable(kit.show, kit.hide);
        field_->setObscured(true);
    }
    field_->lineEdit()->setInputMethodHints(hints);
    qobject_cast<QVBoxLayout*>(box->layout())->addSpacing(8);
    box->layout()->addWidget(field_);
    _fields.insert(field_, field);
    connect(field_, &AppTextField::textChanged, this, [this, field](const QString& text) { _model.set(field, text); });
    // Enter in a field emits the same signal as a click on the submit button.
    connect(field_, &AppTextField::submitted, this, &ServerFormWidget::submitRequested);
    return field_;
}

// Adds a captioned drop-down bound to one value. CLEARED is what the model gets when the box's
// current text becomes empty.
QComboBox* ServerFormWidget::addChoice(QWidget* box, const QString& label, const QStringList& items,
                                       QString ServerFormValues::*field, const QString& cleared)
{
    auto* layout = qobject_cast<QVBoxLayout*>(box->layout());
    layout->addSpacing(8);
    auto* caption = new QLabel(label, box);
    caption->setFont(ThemeScope::of(this).font(TextRole::BodySmall));
    _captions.append(caption);
    // Goes over all captions again, which also aligns the one just added.
    alignCaptions();
    layout->addWidget(caption);
    auto* choice = new AppDropDown(box);
    choice->addItems(items);
    choice->setAccessibleName(label);
    caption->setBuddy(choice);
    layout->addWidget(choice);
    _choices.insert(choice, field);
    // Connected only after addItems(): an empty combo box selects the first item it is given, and
    // with the connection in place that would write "none" over a stored security.
    connect(choice, &QComboBox::currentTextChanged, this,
            [this, field, cleared](const QString& text) { _model.set(field, text.isEmpty() ? cleared : text); });
    return choice;
}

void ServerFormWidget::showState()
{
    const ServerFormView& view = _model.state();
    _proto->setVisible(view.protoShown);
    _proto->setEnabled(view.protoEnabled);
    _proto->setSelectedIndex(view.values.proto == kWidgetVless ? 1 : 0);
    _host->setLabel(view.hostLabel);
    for (auto it = _fields.cbegin(); it != _fields.cend(); ++it) {
        const QString& value = view.values.*(it.value());
        // Writing an equal text would disturb the cursor of the field being typed in, as each
        // keystroke comes back here through the model.
        if (it.key()->text() != value)
            it.key()->setText(value);
    }
    for (auto it = _choices.cbegin(); it != _choices.cend(); ++it) {
        const QString& value = view.values.*(it.value());
        // A stored value may not be among the offered items. setCurrentText() ignores an unknown
        // text in a box that is not editable, so the value is added first and the box can show it
        // unchanged.
        if (it.key()->findText(value) < 0)
            it.key()->addItem(value);
        if (it.key()->currentText() != value)
            it.key()->setCurrentText(value);
    }
    _wireGuard->setVisible(view.wireGuardFields);
    _vless->setVisible(view.vlessFields);
    _reality->setVisible(view.realityFields);
}

void ServerFormWidget::alignCaptions()
{
    // A label aligns by its own text's direction; the captions follow the
    // page's, as the fields' labels do.
    const Qt::Alignment start = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    // AlignAbsolute stops Qt from mirroring left and right by itself, which would turn the side
    // chosen above back in a right-to-left layout.
    for (QLabel* caption : std::as_const(_captions))
        caption->setAlignment(start | Qt::AlignAbsolute | Qt::AlignVCenter);
}

void ServerFormWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The base class is called first; a direction change while the form is open then moves the
    // captions at once.
    if (event->type() == QEvent::LayoutDirectionChange)
        alignCaptions();
}

void ServerFormWidget::setBusy(bool busy)
{
    _submit->setBusy(busy);
    _submit->setEnabled(!busy);
}

void ServerFormWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The inherited direction may have changed since the constructor aligned the captions, for
    // instance when the form was placed in its page.
    alignCaptions();
    // Only the first show puts the focus on the submit button; a later one leaves it where the
    // user had it.
    if (!_shown) {
        _shown = true;
        _submit->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace orbvane
