/*
 * Shows the progress and the outcome of an e-mail confirmation link. The constructor takes the
 * token and the kind of confirmation from the matched route, hands them to the model and lays out
 * the page. The request starts with the first show, not with construction. From then on each
 * change of the model passes through showState(), which swaps the progress ring for an icon and
 * sets the text.
 */
#include "features/account/confirm_login_screen.h"

#include "core/app/account_records.h"
#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "features/container/app_container.h"
#include "features/router/app_router.h"
#include "features/router/route_match.h"
#include "features/screens/screen_context.h"
#include "features/widgets/app_bar.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/circular_progress.h"
#include "features/widgets/tone_label.h"
#include "theme/theme_scope.h"

#include <QLabel>
#include <QVBoxLayout>

namespace orbvane {
namespace {

constexpr int kConfirmIconSize = 72;

} // namespace

// The lambda and the references point into the container, which therefore has to outlive the
// screen's model.
ConfirmLoginModelDeps confirmLoginModelDeps(AppContainer& container)
{
    return {.billing = container.core().billing(),
            .routing = container.core().routing(),
            .deviceStatus = container.accounts().deviceStatus(),
            .invalidateActiveAccount = [&container] { container.accounts().invalidateActiveAccount(); }};
}

ConfirmLoginScreen::ConfirmLoginScreen(const ScreenContext& context, const RouteMatch& match, QWidget* parent)
    : Screen(context, parent), _progress(new CircularProgress), _icon(new QLabel),
      _message(new ToneLabel(QString(), TextRole::BodyLarge))
{
    const AppLocalizations& texts = context.texts;
    // A route pattern of "/confirm-login" gives the name "page:/confirm-login". The match must
    // carry a route, as it is dereferenced unchecked.
    setObjectName(QStringLiteral("page:") + match.route->pattern);
    setWindowTitle(texts.familyConfirmLoginTitle());
    const auto token = match.queryParameters.constFind(QStringLiteral("token"));
    // A missing parameter becomes none, while an empty one is passed on as an empty string; the
    // model turns down both. Only the exact path "/confirm-contact" selects the contact change,
    // and every other path is handled as a login.
    _model = std::make_unique<ConfirmLoginModel>(confirmLoginModelDeps(context.container),
                                                 token == match.queryParameters.cend() ? std::nullopt
                                                                                       : std::optional<QString>(*token),
                                                 match.path == QLatin1String("/confirm-contact"), texts);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new AppBar(texts.familyConfirmLoginTitle(), this);
    bar->setObjectName(QStringLiteral("pageAppBar"));
    layout->addWidget(bar);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(24, 24, 24, 24);
    body->setSpacing(16);
    // The stretches of 1 here and 2 at the end share out the spare height, so the content sits
    // above the middle: of 300 spare pixels, 100 go above it and 200 below.
    body->addStretch(1);
    body->addWidget(_progress, 0, Qt::AlignHCenter);
    _icon->setObjectName(QStringLiteral("confirmLoginIcon"));
    body->addWidget(_icon, 0, Qt::AlignHCenter);
    _message->setObjectName(QStringLiteral("confirmLoginMessage"));
    _message->setAlignment(Qt::AlignCenter);
    body->addWidget(_message);
    auto* go = new AppButton(AppButton::Kind::Filled, texts.familyGoToSubscription());
    go->setObjectName(QStringLiteral("confirmLoginGo"));
    // The constructor's parameter hides the method context(), hence the explicit this. The button
    // works in every state, also while the request is pending.
    connect(go, &AppButton::clicked, this, [this] { this->context().router.go(QStringLiteral("/premium")); });
    body->addWidget(go, 0, Qt::AlignHCenter);
    body->addStretch(2);
    // Adding the inner layout to the page's layout also makes the page the parent of the widgets
    // created without one, so they are deleted with it.
    layout->addLayout(body, 1);
    connect(_model.get(), &NotifierBase::changed, this, &ConfirmLoginScreen::showState);
    // Draws the "pending" state, for which no change is signalled. No later one can be missed, as
    // the model does nothing before confirm().
    showState();
}

ConfirmLoginScreen::~ConfirmLoginScreen() = default;

Screen* ConfirmLoginScreen::create(const ScreenContext& context, const RouteMatch& match)
{
    return new ConfirmLoginScreen(context, match);
}

void ConfirmLoginScreen::showEvent(QShowEvent* event)
{
    Screen::showEvent(event);
    // The page can be hidden and shown again, but the token is to be sent once. The model has a
    // guard of its own as well.
    if (!_started) {
        _started = true;
        ErrorReporter::runDetached(_model->confirm());
    }
}

void ConfirmLoginScreen::showState()
{
    const ConfirmLoginView& view = _model->state();
    // The status strings must match those the model publishes; a status other than "pending" and
    // "ok" is drawn as an error.
    const bool pending = view.status == QLatin1String("pending");
    _progress->setVisible(pending);
    _icon->setVisible(!pending);
    if (!pending) {
        const AppTheme& theme = ThemeScope::of(this);
        const bool ok = view.status == QLatin1String("ok");
        // The pixmap is drawn for the screen's pixel ratio, so the icon stays sharp on
        // high-density displays.
        _icon->setPixmap(AppIcons::pixmap(ok ? AppIcons::Name::Check : AppIcons::Name::Error, kConfirmIconSize,
                                          ok ? theme.colors().primary : theme.colors().error, devicePixelRatioF()));
        // An icon says nothing to a screen reader, so it carries the outcome's text as its name.
        _icon->setAccessibleName(view.message.text);
    }
    _message->setText(view.message.text);
}

} // namespace orbvane
