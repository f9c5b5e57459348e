/*
 * Lays out the two reset steps on one scrolling page and connects them to ResetPasswordModel. A
 * button click hands the current field texts to a model coroutine that runs detached, and each
 * state the model publishes comes back through showState(), which locks the controls and fills the
 * message labels. The model reaches the snack bar and the page stack only through the two sinks
 * set in the constructor.
 */
#include "features/account/reset_password_screen.h"

#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "features/container/app_container.h"
#include "features/router/route_match.h"
#include "features/screens/page_stack.h"
#include "features/screens/screen_context.h"
#include "features/widgets/app_bar.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_divider.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/app_text_field.h"
#include "features/widgets/kit_texts.h"
#include "features/widgets/scroll_page.h"
#include "features/widgets/snack_bar_host.h"
#include "features/widgets/tone_label.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace orbvane {
namespace {

constexpr int kResetColumnWidth = 528;
// From the window's edge to the text.
constexpr int kResetPadding = 25;

} // namespace

// The fields are named in the struct's declaration order, as designated initializers require.
ResetPasswordModelDeps resetPasswordModelDeps(AppContainer& container)
{
    return {.routing = container.core().routing(), .billing = container.core().billing()};
}

ResetPasswordScreen::ResetPasswordScreen(const ScreenContext& context, const RouteMatch& match, QWidget* parent)
    : Screen(context, parent),
      _model(std::make_unique<ResetPasswordModel>(resetPasswordModelDeps(context.container), context.texts))
{
    const AppLocalizations& texts = context.texts;
    // The name is built from the route's pattern, so match.route must not be null.
    setObjectName(QStringLiteral("page:") + match.route->pattern);
    setWindowTitle(texts.familyResetTitle());
    auto* page = new ScrollPage(texts.familyResetTitle(),
                                {.maxWidth = kResetColumnWidth,
                                 .padding = QMargins(kResetPadding, kResetPadding, kResetPadding, kResetPadding),
                                 .spacing = 12},
                                this);
    page->bar()->setObjectName(QStringLiteral("pageAppBar"));
    QVBoxLayout* list = page->column();

    list->addWidget(new ToneLabel(texts.familyResetStep1(), TextRole::BodyMedium));
    _email = new AppTextField(texts.familyAccountEmail());
    _email->setObjectName(QStringLiteral("resetEmail"));
    // Only a starting value: the user may type another account's e-mail, and the model compares it
    // with the slot's before storing a password.
    _email->setText(_model->initialEmail());
    // The hint steers input methods such as on-screen keyboards. It validates nothing; the model
    // checks only that the e-mail isn't empty.
    _email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    list->addWidget(_email);
    _send = new AppButton(AppButton::Kind::Filled, AppIcons::icon(AppIcons::Name::Upload), texts.familySendEmail());
    _send->setObjectName(QStringLiteral("resetSend"));
    list->addWidget(_send, 0, Qt::AlignLeading);
    list->addWidget(new AppDivider);
    list->addWidget(new ToneLabel(texts.familyResetStep2(), TextRole::BodyMedium));
    _code = new AppTextField(texts.familyCodeFromEmail());
    _code->setObjectName(QStringLiteral("resetCode"));
    // Opened with a token in the query, the page has its code filled in and only the new password
    // is left to type. A missing parameter gives an empty string, and the field stays blank.
    const QString token = match.queryParameters.value(QStringLiteral("token"));
    if (!token.isEmpty())
        _code->setText(token);
    list->addWidget(_code);
    _password = new AppTextField(texts.familyNewPassword());
    _password->setObjectName(QStringLiteral("resetPassword"));
    const KitTexts kit = KitTexts::of(texts.localeName());
    _password->setObscurable(kit.show, kit.hide);
    _password->setObscured(true);
    // Asks input methods not to predict or remember what is typed, also while the user has
    // switched the password to visible.
    _password->lineEdit()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    list->addWidget(_password);
    _change =
        new AppButton(AppButton::Kind::Filled, AppIcons::icon(AppIcons::Name::Lock), texts.familyChangePassword());
    _change->setObjectName(QStringLiteral("resetChange"));
    list->addWidget(_change, 0, Qt::AlignLeading);
    // The info and error labels start empty, and the showState() call at the end of the
    // constructor hides them until there is a text.
    _info = new ToneLabel(QString(), TextRole::BodyMedium);
    _info->setObjectName(QStringLiteral("resetInfo"));
    list->addWidget(_info);
    _error = new ToneLabel(QString(), TextRole::BodyMedium, ToneLabel::Tone::Error);
    _error->setObjectName(QStringLiteral("resetError"));
    list->addWidget(_error);
    list->addWidget(new ToneLabel(texts.familyResetNote(), TextRole::BodySmall, ToneLabel::Tone::Hint));
    list->addStretch(1);

    // A click handler can't await, so the coroutine is handed to runDetached(). The field texts
    // are read at the moment of the click, and later edits don't affect a request under way.
    connect(_send, &AppButton::clicked, this, [this] { ErrorReporter::runDetached(_model->sendLink(_email->text())); });
    connect(_change, &AppButton::clicked, this,
            [this] { ErrorReporter::runDetached(_model->reset(_email->text(), _code->text(), _password->text())); });
    _model->setSnackSink([this](const ShownText& text) { this->context().snackBars.showMessage(text.text); });
    // The model calls this after a successful reset. If another page has been opened above in the
    // meantime, nothing is popped, because pop() would remove that page instead of this one.
    _model->setCloseSink([this] {
        if (this->context().pages.top() != this)
            return false;
        return this->context().pages.pop();
    });
    connect(_model.get(), &NotifierBase::changed, this, &ResetPasswordScreen::showState);
    // The signal reports only later changes, so the first state is drawn by hand.
    showState();
}

ResetPasswordScreen::~ResetPasswordScreen() = default;

// The screen is made without a parent widget, so whoever calls this takes charge of its lifetime.
Screen* ResetPasswordScreen::create(const ScreenContext& context, const RouteMatch& match)
{
    return new ResetPasswordScreen(context, match);
}

void ResetPasswordScreen::showState()
{
    const ResetPasswordView& view = _model->state();
    // The list's type is spelled out because the pointers are of different classes, from which no
    // common element type could be deduced. Locking the buttons along with the fields keeps a
    // second request from being started by a click while one is running.
    for (QWidget* control : std::initializer_list<QWidget*>{_email, _code, _password, _send, _change})
        control->setEnabled(!view.busy);
    _info->setText(view.info.text);
    _info->setVisible(!view.info.isEmpty());
    _error->setText(view.error.text);
    // Hiding an empty label also takes it out of the layout, so it leaves no gap.
    _error->setVisible(!view.error.isEmpty());
}

} // namespace orbvane
