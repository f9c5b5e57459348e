#include "features/account/premium_screen.h"

#include "core/diagnostics/error_reporter.h"
#include "features/account/account_menu_button.h"
#include "features/account/account_site.h"
#include "features/account/widget_account_dialogs.h"
#include "features/providers/app_container.h"
#include "features/router/route_match.h"
#include "features/screens/screen_context.h"
#include "features/widgets/app_bar.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_card.h"
#include "features/widgets/app_divider.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/circular_progress.h"
#include "features/widgets/heading_label.h"
#include "features/widgets/snack_bar_host.h"
#include "features/widgets/tone_label.h"
#include "theme/theme_scope.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <functional>

namespace orbvane {
namespace {

constexpr int kPremiumPadding = 16;
constexpr int kPremiumLabelColumn = 64;
constexpr int kPremiumMaxWidth = 720;

const QString kLoginQrName = QStringLiteral("login-qr");
const QString kSignInName = QStringLiteral("sign-in");
const QString kCreateName = QStringLiteral("create-account");
const QString kLinkChoiceName = QStringLiteral("link-choice");
const QString kLogoutName = QStringLiteral("logout");

QVBoxLayout* premiumColumn(QWidget* widget, int margin = 0, int spacing = 12)
{
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing);
    return layout;
}

AppButton* premiumButton(AppButton::Kind kind, AppIcons::Name icon, const QString& text, const QString& name,
                         bool enabled)
{
    auto* made = new AppButton(kind, AppIcons::icon(icon), text);
    made->setObjectName(name);
    made->setEnabled(enabled);
    return made;
}

} // namespace

PremiumScreen::PremiumScreen(const ScreenContext& context, const RouteMatch& match, QWidget* parent)
    : Screen(context, parent), _dialogs(std::make_unique<WidgetAccountDialogs>(this, context)),
      _model(
          std::make_unique<PremiumScreenModel>(context.container, *_dialogs, context.texts, accountSiteFallbackPage())),
      _scroll(new QScrollArea(this))
{
    setObjectName(QStringLiteral("page:") + match.route->pattern);
    setWindowTitle(context.texts.premiumTitle());
    auto* layout = premiumColumn(this, 0, 0);
    auto* bar = new AppBar(context.texts.premiumTitle(), this);
    bar->setObjectName(QStringLiteral("pageAppBar"));
    // The desktop's pull-to-refresh.
    auto* reload = new AppIconButton(AppIcons::icon(AppIcons::Name::Refresh), context.texts.premiumRetry());
    reload->setObjectName(QStringLiteral("premiumRefresh"));
    connect(reload, &AppIconButton::clicked, this, [this] { _model->refresh(); });
    bar->addAction(reload);
    bar->addAction(new AccountMenuButton(context, bar));
    layout->addWidget(bar);
    _scroll->setObjectName(QStringLiteral("premiumScroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    layout->addWidget(_scroll, 1);
    _model->setSnackSink([this](const ShownText& text) { this->context().snackBars.showMessage(text.text); });
    connect(_model.get(), &NotifierBase::changed, this, &PremiumScreen::showState);
    showState();
}

PremiumScreen::~PremiumScreen() = default;

Screen* PremiumScreen::create(const ScreenContext& context, const RouteMatch& match)
{
    return new PremiumScreen(context, match);
}

void PremiumScreen::showEvent(QShowEvent* event)
{
    Screen::showEvent(event);
    if (!_started) {
        _started = true;
        run(_model->start());
    }
}

void PremiumScreen::run(QCoro::Task<void>&& intent)
{
    ErrorReporter::runDetached(std::move(intent));
}

QStringList PremiumScreen::openNames() const
{
    return {kLoginQrName, kLinkChoiceName, kSignInName, kCreateName, kLogoutName};
}

bool PremiumScreen::open(const QString& name)
{
    if (name == kLoginQrName)
        run(_model->showLoginQr());
    else if (name == kLinkChoiceName)
        run(_model->promptLink());
    else if (name == kSignInName)
        run(_model->loginAsOther());
    else if (name == kCreateName)
        run(_model->createAccount());
    else if (name == kLogoutName)
        run(_model->logout());
    else
        return false;
    return true;
}

void PremiumScreen::showState()
{
    const PremiumView& view = _model->state();
    QWidget* content = nullptr;
    switch (view.content) {
    case PremiumView::Content::loading:
        content = buildLoading();
        break;
    case PremiumView::Content::error:
        content = buildError(view);
        break;
    case PremiumView::Content::none:
        content = buildNoAccount(view);
        break;
    case PremiumView::Content::account:
        content = buildAccount(view);
        break;
    }
    // The content keeps a readable width in a wide window.
    auto* frame = new QWidget;
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    content->setMaximumWidth(kPremiumMaxWidth);
    row->addWidget(content, 100);
    row->addStretch(1);
    const int scrolled = _scroll->verticalScrollBar() ? _scroll->verticalScrollBar()->value() : 0;
    delete _scroll->takeWidget();
    _scroll->setWidget(frame);
    if (_scroll->verticalScrollBar())
        _scroll->verticalScrollBar()->setValue(scrolled);
}

QWidget* PremiumScreen::buildLoading()
{
    auto* page = new QWidget;
    auto* layout = premiumColumn(page, kPremiumPadding);
    layout->addStretch(1);
    auto* progress = new CircularProgress;
    progress->setAccessibleName(context().texts.premiumTitle());
    layout->addWidget(progress, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

void PremiumScreen::addErrorText(QBoxLayout* layout, const PremiumView& view)
{
    if (view.error.isEmpty())
        return;
    auto* error = new ToneLabel(view.error.text, TextRole::BodyMedium, ToneLabel::Tone::Error);
    error->setObjectName(QStringLiteral("premiumError"));
    layout->addWidget(error);
}

QWidget* PremiumScreen::buildError(const PremiumView& view)
{
    const AppLocalizations& texts = context().texts;
    auto* page = new QWidget;
    auto* layout = premiumColumn(page, kPremiumPadding);
    auto* failed = new ToneLabel(texts.premiumLoadFailed(), TextRole::BodyLarge);
    failed->setObjectName(QStringLiteral("premiumLoadFailed"));
    layout->addWidget(failed);
    auto* row = new QHBoxLayout;
    auto* retry = premiumButton(AppButton::Kind::Outlined, AppIcons::Name::Refresh, texts.premiumRetry(),
                                QStringLiteral("premiumRetry"), !view.busy);
    auto* signIn = premiumButton(AppButton::Kind::Filled, AppIcons::Name::SignIn, texts.premiumLogin(),
                                 QStringLiteral("premiumLogin"), !view.busy);
    connect(retry, &AppButton::clicked, this, [this] { _model->refresh(); });
    connect(signIn, &AppButton::clicked, this, [this] { run(_model->loginAsOther()); });
    row->addWidget(retry);
    row->addWidget(signIn);
    row->addStretch(1);
    layout->addLayout(row);
    addErrorText(layout, view);
    layout->addStretch(1);
    return page;
}

QWidget* PremiumScreen::buildNoAccount(const PremiumView& view)
{
    const AppLocalizations& texts = context().texts;
    auto* page = new QWidget;
    auto* layout = premiumColumn(page, kPremiumPadding);
    auto* card = new AppCard;
    card->setObjectName(QStringLiteral("premiumNoAccountCard"));
    auto* inside = premiumColumn(card, kPremiumPadding);
    auto* pair = new QHBoxLayout;
    auto* create = premiumButton(AppButton::Kind::Outlined, AppIcons::Name::Person, texts.premiumCreateAccount(),
                                 QStringLiteral("premiumCreateAccount"), !view.busy);
    auto* signIn = premiumButton(AppButton::Kind::Outlined, AppIcons::Name::SignIn, texts.premiumLoginOrCodeShort(),
                                 QStringLiteral("premiumLoginOrCode"), !view.busy);
    connect(create, &AppButton::clicked, this, [this] { run(_model->createAccount()); });
    connect(signIn, &AppButton::clicked, this, [this] { run(_model->promptLink()); });
    pair->addWidget(create, 1);
    pair->addWidget(signIn, 1);
    inside->addLayout(pair);
    auto* qr = premiumButton(AppButton::Kind::Outlined, AppIcons::Name::QrCode, texts.premiumQrSignIn(),
                             QStringLiteral("premiumQrSignIn"), !view.busy);
    connect(qr, &AppButton::clicked, this, [this] { run(_model->openQrLink(QrLinkMode::signIn)); });
    inside->addWidget(qr);
    layout->addWidget(card);
    if (view.deviceId) {
        auto* id = new ToneLabel(texts.premiumDeviceId(*view.deviceId), TextRole::BodySmall, ToneLabel::Tone::Hint);
        id->setObjectName(QStringLiteral("premiumDeviceId"));
        id->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(id);
    }
    addErrorText(layout, view);
    layout->addStretch(1);
    return page;
}

QWidget* PremiumScreen::buildCredentials(const PremiumView& view)
{
    const AppLocalizations& texts = context().texts;
    const bool enabled = !view.busy;
    auto* card = new AppCard;
    card->setObjectName(QStringLiteral("premiumCredsCard"));
    auto* inside = premiumColumn(card, kPremiumPadding, 8);
    auto* heading = new HeadingLabel(texts.premiumAccount());
    heading->setFont(ThemeScope::of(this).font(TextRole::TitleMedium));
    inside->addWidget(heading);

    const auto addRow = [&](const QString& name, const QString& label, QWidget* value, const QString& copyText,
                            QWidget* action) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* caption = new ToneLabel(label, TextRole::BodySmall, ToneLabel::Tone::Hint);
        caption->setFixedWidth(kPremiumLabelColumn);
        caption->setWordWrap(false);
        row->addWidget(caption);
        value->setObjectName(name);
        row->addWidget(value, 1);
        if (action)
            row->addWidget(action);
        if (!copyText.isNull()) {
            auto* copy = new AppIconButton(AppIcons::icon(AppIcons::Name::Copy), texts.premiumCopy());
            copy->setObjectName(name + QStringLiteral("Copy"));
            connect(copy, &AppIconButton::clicked, this, [this, copyText, name] {
                if (name == QLatin1String("premiumPasswordValue"))
                    run([](QPointer<PremiumScreen> self) -> QCoro::Task<void> {
                        auto reading = self->_model->storedPassword();
                        const QString password = co_await std::move(reading);
                        if (self)
                            self->_model->copy(password);
                    }(QPointer<PremiumScreen>(this)));
                else
                    _model->copy(copyText);
            });
            row->addWidget(copy);
        }
        inside->addLayout(row);
    };

    auto* login = new ToneLabel(view.login, TextRole::BodyLarge);
    login->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* showQr = new AppIconButton(AppIcons::icon(AppIcons::Name::QrCode), texts.premiumShowLoginQr());
    showQr->setObjectName(QStringLiteral("premiumShowLoginQr"));
    showQr->setEnabled(enabled);
    connect(showQr, &AppIconButton::clicked, this, [this] { run(_model->showLoginQr()); });
    addRow(QStringLiteral("premiumLoginValue"), texts.premiumLoginField(), login, view.login, showQr);

    auto* contact = view.contact.isEmpty()
                        ? new ToneLabel(texts.premiumEmailNotSet(), TextRole::BodySmall, ToneLabel::Tone::Hint)
                        : new ToneLabel(view.contact, TextRole::BodyLarge);
    contact->setTextInteractionFlags(Qt::TextSelectableByMouse);
    addRow(QStringLiteral("premiumEmailValue"), texts.premiumEmailRowLabel(), contact,
           view.contact.isEmpty() ? QString() : view.contact, nullptr);

    if (view.passwordRow) {
        if (view.hasStoredPassword) {
            const QString shown = _passwordShown ? _shownPassword : QStringLiteral("••••••••");
            auto* value = new ToneLabel(shown, TextRole::BodyLarge);
            auto* toggle =
                new AppIconButton(AppIcons::icon(_passwordShown ? AppIcons::Name::Hidden : AppIcons::Name::Visible),
                                  _passwordShown ? texts.miscHide() : texts.premiumPassword());
            toggle->setObjectName(QStringLiteral("premiumPasswordToggle"));
            connect(toggle, &AppIconButton::clicked, this, [this] {
                run([](QPointer<PremiumScreen> self) -> QCoro::Task<void> {
                    auto reading = self->_model->storedPassword();
                    const QString password = co_await std::move(reading);
                    if (!self)
                        co_return;
                    self->_passwordShown = !self->_passwordShown;
                    self->_shownPassword = self->_passwordShown ? password : QString();
                    self->showState();
                }(QPointer<PremiumScreen>(this)));
            });
            addRow(QStringLiteral("premiumPasswordValue"), texts.premiumPassword(), value, QStringLiteral(""), toggle);
        } else {
            auto* value = new ToneLabel(view.passwordRow->text, TextRole::BodySmall, ToneLabel::Tone::Hint);
            addRow(QStringLiteral("premiumPasswordValue"), texts.premiumPassword(), value, QString(), nullptr);
        }
    }
    inside->addWidget(new AppDivider);
    const auto addCardAction = [&](AppIcons::Name icon, const QString& text, const QString& name,
                                   std::function<QCoro::Task<void>()> intent) {
        auto* action = premiumButton(AppButton::Kind::Text, icon, text, name, enabled);
        connect(action, &AppButton::clicked, this, [this, intent] { run(intent()); });
        inside->addWidget(action);
    };
    addCardAction(AppIcons::Name::QrCode, texts.premiumAddDeviceQr(), QStringLiteral("premiumAddDeviceQr"),
                  [this] { return _model->openQrLink(QrLinkMode::addDevice); });
    addCardAction(AppIcons::Name::Edit,
                  view.contact.isEmpty() ? texts.premiumSetEmailAction() : texts.premiumChangeEmail(),
                  QStringLiteral("premiumSetEmail"), [this] { return _model->setEmail(); });
    addCardAction(AppIcons::Name::Upload, texts.premiumEmailCredsAction(), QStringLiteral("premiumEmailCreds"),
                  [this] { return _model->emailCredentials(); });
    addCardAction(AppIcons::Name::OpenExternal, texts.premiumOpenCabinet(), QStringLiteral("premiumOpenCabinet"),
                  [this] { return _model->openCabinet(); });
    return card;
}

QWidget* PremiumScreen::buildDevice(const PremiumDeviceView& device, bool busy)
{
    const AppLocalizations& texts = context().texts;
    auto* card = new AppCard;
    card->setObjectName(QStringLiteral("premiumDevice-%1").arg(device.id));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(kPremiumPadding, 8, 8, 8);
    row->setSpacing(12);
    auto* icon = new QLabel;
    icon->setPixmap(AppIcons::pixmap(device.current ? AppIcons::Name::Phone : AppIcons::Name::Devices, 24,
                                     ThemeScope::of(this).colors().onSurfaceVariant, devicePixelRatioF()));
    row->addWidget(icon);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(new ToneLabel(device.title, TextRole::BodyLarge));
    text->addWidget(new ToneLabel(device.subtitle, TextRole::BodySmall, ToneLabel::Tone::Hint));
    row->addLayout(text, 1);
    auto* rename = new AppIconButton(AppIcons::icon(AppIcons::Name::Rename), texts.premiumRename());
    rename->setObjectName(QStringLiteral("premiumRename-%1").arg(device.id));
    rename->setEnabled(!busy);
    const qint64 id = device.id;
    connect(rename, &AppIconButton::clicked, this, [this, id] { run(_model->renameDevice(id)); });
    row->addWidget(rename);
    auto* remove =
        new AppIconButton(AppIcons::icon(AppIcons::Name::Delete),
                          device.current ? texts.premiumDeleteThisDeviceTooltip() : texts.premiumDeleteDeviceTooltip());
    remove->setObjectName(QStringLiteral("premiumDelete-%1").arg(device.id));
    remove->setEnabled(!busy);
    const bool current = device.current;
    connect(remove, &AppIconButton::clicked, this,
            [this, id, current] { run(current ? _model->deleteCurrentDevice(id) : _model->deleteDevice(id)); });
    row->addWidget(remove);
    return card;
}

QWidget* PremiumScreen::buildAccount(const PremiumView& view)
{
    const AppLocalizations& texts = context().texts;
    auto* page = new QWidget;
    auto* layout = premiumColumn(page, kPremiumPadding);
    layout->addWidget(buildCredentials(view));
    auto* header = new HeadingLabel(texts.premiumDevicesCount(view.devices.size()));
    header->setObjectName(QStringLiteral("premiumDevicesHeader"));
    header->setFont(ThemeScope::of(this).font(TextRole::TitleMedium));
    layout->addWidget(header);
    for (const PremiumDeviceView& device : view.devices)
        layout->addWidget(buildDevice(device, view.busy));
    addErrorText(layout, view);
    auto* logout = premiumButton(AppButton::Kind::Outlined, AppIcons::Name::SignOut, texts.premiumLogoutFull(),
                                 QStringLiteral("premiumLogout"), !view.busy);
    connect(logout, &AppButton::clicked, this, [this] { run(_model->logout()); });
    layout->addWidget(logout, 0, Qt::AlignHCenter);
    auto* remove = premiumButton(AppButton::Kind::Text, AppIcons::Name::Delete, texts.premiumDeleteAccount(),
                                 QStringLiteral("premiumDeleteAccount"), !view.busy);
    connect(remove, &AppButton::clicked, this, [this] { run(_model->deleteAccount()); });
    layout->addWidget(remove, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

} // namespace orbvane
