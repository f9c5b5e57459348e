/*
 * Builds the home page once, in the constructor, and afterwards just refills it: each change
 * signal of the view model leads to showState(), which copies the whole HomeView into the widgets.
 * Clicks go the other way, to the model, whose tasks run detached, and their outcome comes back as
 * a new state. The build functions create the labels and buttons that showState() writes to, so
 * they have to run before its first call. The page also puts its back handler into the container
 * while it is visible and attaches itself to the home session, which runs without it.
 */
#include "features/home/home_screen.h"

#include "core/app/account_records.h"
#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "core/storage/routing_repository.h"
#include "features/account/account_menu_button.h"
#include "features/container/app_container.h"
#include "features/home/home_fixture_sections.h"
#include "features/home/home_remote_folder_section.h"
#include "features/home/home_session_service.h"
#include "features/home/home_status_icon.h"
#include "features/home/kit_home_questions.h"
#include "features/home/system_message_notifier.h"
#include "features/home/vpn_action_flags.h"
#include "features/home/vpn_handoff.h"
#include "features/screens/focus_on_open.h"
#include "features/screens/route_page.h"
#include "features/screens/screen_context.h"
#include "features/tray/quick_button_notifiers.h"
#include "features/update/update_progress_dialog.h"
#include "features/widgets/app_bar.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_card.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/scroll_page.h"
#include "features/widgets/snack_bar_host.h"
#include "features/widgets/themed_icon.h"
#include "features/widgets/tone_label.h"
#include "l10n/app_localizations.h"
#include "theme/color_scheme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace orbvane {
namespace {

constexpr int kPagePadding = 16;
constexpr int kColumnWidth = 560;
constexpr int kCardWidth = 360;
constexpr int kBadgeIcon = 16;
// Holding the refresh button this long rotates instead of repairing.
constexpr int kLongPressMs = 600;

using Tone = ToneLabel::Tone;

ToneLabel* centredLabel(const QString& text, TextRole role, Tone tone, QWidget* parent)
{
    auto* label = new ToneLabel(text, role, tone, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A row of a small icon and a bold line in the primary colour, centred.
QWidget* badgeRow(AppIcons::Name icon, QLabel** text, QWidget* parent)
{
    // The label starts empty and is handed out through TEXT, so that showState() can fill it
    // later. The row owns it.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addStretch(1);
    layout->addWidget(new ThemedIcon(icon, kBadgeIcon, &ColorScheme::primary, row));
    // One line: a wrapping label beside stretches would shrink to its
    // narrowest and break the short badge text.
    auto* label = new ToneLabel(QString(), TextRole::LabelLarge, Tone::Accent, row);
    label->setWordWrap(false);
    layout->addWidget(label);
    layout->addStretch(1);
    *text = label;
    return row;
}

// A card at most 360 wide, centred in its row.
QWidget* centredCard(AppCard* card, QWidget* parent, int spaceAfter)
{
    auto* holder = new QWidget(parent);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, spaceAfter);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // The stretch of 100 lets the card grow to its maximum before the sides get much. In a row of
    // 560 it stops at 360 and about 100 is left on each side.
    card->setMaximumWidth(kCardWidth);
    row->addWidget(card, 100);
    row->addStretch(1);
    // The card comes without a parent; joining the row to the holder's layout makes the holder its
    // parent.
    column->addLayout(row);
    return holder;
}

// Registered by hand rather than with ORBVANE_FIXTURE_SECTION: the devtool
// holds this file twice (its own copy of the features and the one inside
// the app library), and the macro aborts on the second registration.
const bool kHomeSectionsRegistered = [] {
    // Runs while static objects are set up. The function skips names that are already registered,
    // so the run of the second copy adds nothing.
    registerHomeFixtureSections();
    return true;
}();

} // namespace

HomeViewModelDeps homeViewModelDeps(AppContainer& container)
{
    // C++ wants designated initializers in the order the members are declared, so a new dependency
    // goes in at its place in HomeViewModelDeps.
    return {.vpn = container.graph().vpnController(),
            .vpnStatus = container.graph().vpnStatus(),
            .vpnBusy = container.vpnFlags().vpnBusy(),
            .vpnChannel = container.graph().vpnChannel(),
            .routing = container.core().routing(),
            .servers = container.core().serverList(),
            .defaultServerId = container.graph().defaultServerId(),
            .activeSlotId = container.accounts().activeSlotId(),
            .activeAccount = container.accounts().activeAccount(),
            .updateCheck = container.graph().updateCheck(),
            .systemMessage = container.systemMessage(),
            .homeRouteServerId = container.core().homeRouteServerId(),
            .homeLanSubnets = container.core().homeLanSubnets(),
            .floatingButton = container.quickButtons().quickButton(QuickButtonNotifier::Kind::floating)};
}

HomeScreen::HomeScreen(const ScreenContext& context, const RouteMatch&, QWidget* parent) : Screen(context, parent)
{
    const AppLocalizations& texts = context.texts;
    setObjectName(QStringLiteral("page:/"));
    setWindowTitle(texts.navHome());
    // The lambdas below keep this pointer, so the context has to outlive the page, and also the
    // route push that runs detached from it.
    const ScreenContext* screen = &context;
    HomeViewModel::Hooks hooks;
    hooks.showSnackBar = [screen](const QString& text) { screen->snackBars.showMessage(text); };
    hooks.hideSnackBar = [screen] { screen->snackBars.hideMessage(); };
    // The questions come first because the model is built on them.
    _questions = std::make_unique<KitHomeQuestions>(context, this);
    _model =
        std::make_unique<HomeViewModel>(homeViewModelDeps(context.container), texts, *_questions, std::move(hooks));

    auto* page = new ScrollPage(
        QStringLiteral("Halvora Connect"),
        {.maxWidth = kColumnWidth, .padding = QMargins(kPagePadding, kPagePadding, kPagePadding, kPagePadding)}, this);
    AppBar* bar = page->bar();
    _accounts = new AccountMenuButton(context, bar);
    bar->addAction(_accounts);
    _floating = new AppIconButton(AppIcons::icon(AppIcons::Name::BubbleChart), texts.homeFloatingButtonTooltip(), bar);
    _floating->setObjectName(QStringLiteral("floatingButtonSwitch"));
    _floating->setCheckable(true);
    _floating->setPrimaryWhenChecked(true);
    connect(_floating, &QAbstractButton::clicked, this, [this] {
        // A checkable button flips itself on a click. It is set back to the model's value here, so
        // it shows the new state once the model has really changed and showState() runs, and stays
        // right if the toggle fails.
        _floating->setChecked(_model->state().floating);
        ErrorReporter::runDetached(_model->toggleFloating());
    });
    bar->addAction(_floating);
    auto* settings = new AppIconButton(AppIcons::icon(AppIcons::Name::Gear), texts.settingsTitle(), bar);
    settings->setObjectName(QStringLiteral("settingsButton"));
    connect(settings, &QAbstractButton::clicked, this, [screen] {
        // The coroutine lambda captures nothing and gets the context as a parameter. Parameters
        // are kept in the coroutine's frame, while captures would live in the lambda object, which
        // is gone at the end of this statement, before the push is done.
        ErrorReporter::runDetached([](const ScreenContext* context) -> QCoro::Task<void> {
            auto pushing = pushRoute(*context, QStringLiteral("/settings"));
            co_await std::move(pushing);
        }(screen));
    });
    bar->addAction(settings);
    QWidget* holder = page->columnWidget();
    holder->setObjectName(QStringLiteral("homeColumn"));
    QVBoxLayout* column = page->column();

    _statusIcon = new HomeStatusIcon(holder);
    auto* iconRow = new QWidget(holder);
    iconRow->setObjectName(QStringLiteral("homeStatusIcon"));
    auto* iconLayout = new QHBoxLayout(iconRow);
    iconLayout->setContentsMargins(0, 8, 0, 8);
    iconLayout->addStretch(1);
    iconLayout->addWidget(_statusIcon);
    iconLayout->addStretch(1);
    _statusText = centredLabel(QString(), TextRole::HeadlineSmall, Tone::Plain, holder);
    _statusText->setObjectName(QStringLiteral("homeStatusText"));
    _accountLine = centredLabel(QString(), TextRole::BodyMedium, Tone::Hint, holder);
    _accountLine->setObjectName(QStringLiteral("homeAccountLine"));
    _accountLine->setContentsMargins(0, 4, 0, 0);
    auto* note = centredLabel(texts.homeDirectExchangeNote(), TextRole::BodySmall, Tone::Hint, holder);
    note->setObjectName(QStringLiteral("homeDirectExchangeNote"));
    note->setContentsMargins(0, 12, 0, 0);
    _remoteFolder = new HomeRemoteFolderSection(context, holder);

    // The order here is the order on the page, top to bottom. The build calls also set the members
    // that showState() fills.
    _parts = {buildUpdateBanner(holder),
              iconRow,
              _statusText,
              _accountLine,
              buildSystemCard(holder),
              buildDualRoute(holder),
              buildAdminBadge(holder),
              buildButtons(holder),
              note,
              _remoteFolder};
    // This stretch and the one after the parts centre them vertically when the page is taller than
    // they are.
    column->addStretch(1);
    for (QWidget* part : _parts)
        column->addWidget(part);
    column->addStretch(1);

    // The signal reports later changes alone, so the first fill is called by hand, once all
    // widgets exist.
    connect(_model.get(), &NotifierBase::changed, this, &HomeScreen::showState);
    showState();
    // The app's session runs without the page; while the page exists its
    // notices and questions show here.
    context.container.homeSession().attachView(this, &context);
}

HomeScreen::~HomeScreen()
{
    // The handler slot belongs to the container and outlives the page, so it is emptied here as
    // well as on hiding.
    AppBackHandlerSlot& back = context().container.appBackHandler();
    back.handler = nullptr;
}

Screen* HomeScreen::create(const ScreenContext& context, const RouteMatch& match)
{
    // Made without a parent, so the caller has to give the page an owner.
    return new HomeScreen(context, match);
}

QWidget* HomeScreen::buildUpdateBanner(QWidget* parent)
{
    const AppLocalizations& texts = context().texts;
    // No parent yet: centredCard() below places the card in its holder, which then owns it.
    auto* card = new AppCard;
    card->setTone(AppCard::Tone::Secondary);
    card->setObjectName(QStringLiteral("homeUpdateCard"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 8, 4, 8);
    row->setSpacing(8);
    row->addWidget(new ThemedIcon(AppIcons::Name::SystemUpdate, 24, &ColorScheme::onSecondaryContainer, card));
    _updateText = new ToneLabel(QString(), TextRole::BodyMedium, Tone::Plain, card);
    row->addWidget(_updateText, 1);
    auto* update = new AppButton(AppButton::Kind::Text, texts.homeUpdateButton(), card);
    update->setObjectName(QStringLiteral("homeUpdateButton"));
    update->setContentRole(&ColorScheme::onSecondaryContainer);
    connect(update, &QAbstractButton::clicked, this, [this] { ErrorReporter::runDetached(_model->startUpdate()); });
    row->addWidget(update);
    auto* hide = new AppIconButton(AppIcons::icon(AppIcons::Name::Close), texts.miscHide(), card);
    hide->setObjectName(QStringLiteral("homeUpdateHide"));
    connect(hide, &QAbstractButton::clicked, this, [this] { _model->dismissUpdate(); });
    row->addWidget(hide);
    // The member is the holder, not the card. Hiding it also removes the 12 pixels of space below
    // the card, so a hidden banner leaves no gap.
    _updateBanner = centredCard(card, parent, 12);
    _updateBanner->setObjectName(QStringLiteral("homeUpdateBanner"));
    return _updateBanner;
}

QWidget* HomeScreen::buildSystemCard(QWidget* parent)
{
    auto* card = new AppCard;
    card->setTone(AppCard::Tone::Primary);
    card->setObjectName(QStringLiteral("homeSystemCard"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    // Aligned to the top so that the icon stays beside the first line when the message runs over
    // several.
    row->addWidget(new ThemedIcon(AppIcons::Name::Announcement, 24, &ColorScheme::onPrimaryContainer, card), 0,
                   Qt::AlignTop);
    _systemText = new ToneLabel(QString(), TextRole::BodyMedium, Tone::Plain, card);
    row->addWidget(_systemText, 1);
    _systemCard = centredCard(card, parent, 20);
    _systemCard->setObjectName(QStringLiteral("homeSystemMessage"));
    // These margins of the holder add to those of its layout: 12 above the card from here, 20
    // below it from centredCard().
    _systemCard->setContentsMargins(0, 12, 0, 0);
    return _systemCard;
}

QWidget* HomeScreen::buildDualRoute(QWidget* parent)
{
    _dualRoute = new QWidget(parent);
    _dualRoute->setObjectName(QStringLiteral("homeDualRoute"));
    auto* column = new QVBoxLayout(_dualRoute);
    column->setContentsMargins(0, 8, 0, 12);
    column->setSpacing(4);
    // Each row hands its label back through the pointer. Both rows sit in one widget, so they
    // appear and vanish together.
    column->addWidget(badgeRow(AppIcons::Name::Globe, &_internetRoute, _dualRoute));
    column->addWidget(badgeRow(AppIcons::Name::Hub, &_homeRoute, _dualRoute));
    return _dualRoute;
}

QWidget* HomeScreen::buildAdminBadge(QWidget* parent)
{
    _adminBadge = badgeRow(AppIcons::Name::ServerRack, &_adminText, parent);
    _adminBadge->setObjectName(QStringLiteral("homeAdminBadge"));
    // badgeRow() leaves its layout without margins, so the distance to the neighbours is set on
    // the widget itself.
    _adminBadge->setContentsMargins(0, 4, 0, 12);
    return _adminBadge;
}

QWidget* HomeScreen::buildButtons(QWidget* parent)
{
    const AppLocalizations& texts = context().texts;
    auto* holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("homeButtons"));
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 16, 0, 0);
    row->setSpacing(8);
    auto* main = new QVBoxLayout;
    main->setSpacing(8);
    // Connect and disconnect are two buttons in the same place, because their kinds differ.
    // showState() shows one of them at a time and gives it the label, icon and spinner.
    _connect =
        new AppButton(AppButton::Kind::Filled, AppIcons::icon(AppIcons::Name::Power), texts.homeConnect(), holder);
    _connect->setObjectName(QStringLiteral("homeConnectButton"));
    connect(_connect, &QAbstractButton::clicked, this, [this] { ErrorReporter::runDetached(_model->connect()); });
    main->addWidget(_connect);
    _disconnect =
        new AppButton(AppButton::Kind::Tonal, AppIcons::icon(AppIcons::Name::Power), texts.homeDisconnect(), holder);
    _disconnect->setObjectName(QStringLiteral("homeDisconnectButton"));
    connect(_disconnect, &QAbstractButton::clicked, this, [this] { ErrorReporter::runDetached(_model->disconnect()); });
    main->addWidget(_disconnect);
    _cancel = new AppButton(AppButton::Kind::Text, AppIcons::icon(AppIcons::Name::Close), texts.homeCancelConnecting(),
                            holder);
    _cancel->setObjectName(QStringLiteral("homeCancelConnecting"));
    connect(_cancel, &QAbstractButton::clicked, this, [this] { _model->cancelConnecting(); });
    main->addWidget(_cancel, 0, Qt::AlignHCenter);
    _hint = centredLabel(QString(), TextRole::BodySmall, Tone::Hint, holder);
    _hint->setObjectName(QStringLiteral("homeConnectHint"));
    main->addWidget(_hint);
    _pausedNote = centredLabel(texts.homePaused(), TextRole::BodySmall, Tone::Hint, holder);
    _pausedNote->setObjectName(QStringLiteral("homePausedNote"));
    main->addWidget(_pausedNote);
    row->addLayout(main, 1);

    _refresh =
        new AppButton(AppButton::Kind::Tonal, AppIcons::icon(AppIcons::Name::Refresh), texts.miscRefresh(), holder);
    _refresh->setObjectName(QStringLiteral("homeRefreshButton"));
    // Tells a long press from a click. A press of 200 ms stops the timer on release, and the click
    // that follows repairs. A press of 700 ms rotates at 600 ms and sets the flag, so that the
    // click on release does nothing more.
    _longPress = new QTimer(this);
    _longPress->setSingleShot(true);
    _longPress->setInterval(kLongPressMs);
    connect(_longPress, &QTimer::timeout, this, [this] {
        _longPressed = true;
        ErrorReporter::runDetached(_model->rotate());
    });
    connect(_refresh, &QAbstractButton::pressed, this, [this] {
        // Cleared at each press because a press can end without a click, for example when the
        // pointer leaves the button, and a flag left over would swallow the next short click.
        _longPressed = false;
        _longPress->start();
    });
    connect(_refresh, &QAbstractButton::released, _longPress, &QTimer::stop);
    connect(_refresh, &QAbstractButton::clicked, this, &HomeScreen::refreshReleased);
    row->addWidget(_refresh, 0, Qt::AlignTop);
    return holder;
}

void HomeScreen::refreshReleased()
{
    // Qt emits clicked after released, so a long press arrives here too. Its work was started by
    // the timer; the flag is used up and the repair skipped.
    if (_longPressed) {
        _longPressed = false;
        return;
    }
    ErrorReporter::runDetached(_model->repair());
}

void HomeScreen::showState()
{
    // Writes the whole state at each change, without comparing it with the one before, so it must
    // be harmless to repeat.
    const HomeView& view = _model->state();
    _floating->setChecked(view.floating);
    _updateBanner->setVisible(view.updateBanner.has_value());
    // A hidden view gets an empty text, so nothing old is left in it to flash up when it shows
    // again.
    _updateText->setText(view.updateBanner.value_or(QString()));
    _statusIcon->setLook(view.look);
    _statusIcon->setAccessibleName(view.statusText);
    _statusText->setText(view.statusText);
    _accountLine->setVisible(view.accountLine.has_value());
    _accountLine->setText(view.accountLine.value_or(QString()));
    _systemCard->setVisible(view.systemCard.has_value());
    _systemText->setText(view.systemCard.value_or(QString()));
    _dualRoute->setVisible(view.dualRoute.has_value());
    // Without a route the labels keep their last texts, which are out of sight with the hidden
    // parent.
    if (view.dualRoute) {
        _internetRoute->setText(view.dualRoute->internet);
        _homeRoute->setText(view.dualRoute->home);
    }
    _adminBadge->setVisible(view.admin.has_value());
    _adminText->setText(view.admin.value_or(QString()));

    const ConnectButtonModel& button = view.connect;
    const bool tonal = button.style() == ConnectButtonModel::Style::tonal;
    // Read before the visibility changes below, since hiding a focused button takes the focus from
    // it.
    const bool focused = _connect->hasFocus() || _disconnect->hasFocus();
    AppButton* shown = tonal ? _disconnect : _connect;
    _connect->setVisible(!tonal);
    _disconnect->setVisible(tonal);
    shown->setIcon(AppIcons::icon(button.icon() == ConnectButtonModel::Icon::pause ? AppIcons::Name::Pause
                                                                                   : AppIcons::Name::Power));
    shown->setText(view.connectLabel);
    shown->setAccessibleName(view.connectLabel);
    shown->setBusy(button.spinner());
    // A focused button that goes off hands the focus on to the next control
    // of the chain (the first tab of the navigation): the page keeps it
    // instead, until the button is back.
    if (focused && !button.enabled()) {
        // Remembers that the page holds the focus on the button's behalf. This has to happen
        // before setEnabled() below, which would otherwise pass the focus on.
        _connectFocusHeld = true;
        setFocus(Qt::OtherFocusReason);
    }
    shown->setEnabled(button.enabled());
    // The focus returns if one of the two buttons had it, or if the page still holds it. When
    // connect had the focus and disconnect is now shown enabled, disconnect takes it over. If the
    // user has meanwhile moved to another control, the focus stays there.
    if (button.enabled() && (focused || (_connectFocusHeld && QApplication::focusWidget() == this)))
        shown->setFocus(Qt::OtherFocusReason);
    // The hold ends with the first enabled state, whether or not the focus came back, so a later
    // change cannot pull it here.
    if (button.enabled())
        _connectFocusHeld = false;
    _cancel->setVisible(button.cancel());
    _hint->setVisible(!view.hintText.isEmpty());
    _hint->setText(view.hintText);
    _pausedNote->setVisible(button.pausedNote());

    _refresh->setVisible(view.refresh);
    _refresh->setBusy(view.refreshBusy);
    // Disabled while busy, so a second repair or rotation cannot be started from this button.
    _refresh->setEnabled(!view.refreshBusy);
    // An empty section would draw a lone divider.
    _remoteFolder->setVisible(view.remoteFolder && _remoteFolder->block() != nullptr);
}

void HomeScreen::showEvent(QShowEvent* event)
{
    Screen::showEvent(event);
    QPointer<HomeScreen> self(this);
    // Installed at each showing and removed on hiding, so the back action reaches this page while
    // it is visible. The handler is kept outside the page; the QPointer makes it answer false once
    // the page is gone.
    context().container.appBackHandler().handler = [self] { return self && self->_model->handleBack(); };
    // What follows belongs to the first showing. Coming back to the page neither moves the focus
    // nor asks for the system message again.
    if (_shownOnce)
        return;
    _shownOnce = true;
    // The constructor has already filled the state, so the focus goes to whichever of the two
    // buttons is visible.
    focusOnOpen(_model->state().connect.disconnects() ? *_disconnect : *_connect);
    if (context().container.runsForegroundSession())
        ErrorReporter::runDetached(context().container.systemMessage().refresh());
}

void HomeScreen::hideEvent(QHideEvent* event)
{
    Screen::hideEvent(event);
    context().container.appBackHandler().handler = nullptr;
}

QStringList HomeScreen::openNames() const
{
    // These are the names open() understands; a new one has to be added in both places.
    return {QStringLiteral("accounts"), QStringLiteral("handoff")};
}

bool HomeScreen::open(const QString& name)
{
    if (name == QLatin1String("accounts"))
        return _accounts->openMenu() != nullptr;
    if (name == QLatin1String("handoff")) {
        // Without a stored owner a made-up id stands in, so the dialog can be opened in any state.
        const QString owner =
            context().container.core().routing().getVpnOwnerSlot().value_or(QStringLiteral("other-account"));
        // Context and owner are passed as parameters, which the coroutine's frame keeps while the
        // dialog is open. The dialog runs detached: true below means that it was started, not that
        // it was answered.
        ErrorReporter::runDetached([](const ScreenContext* screen, QString owner) -> QCoro::Task<void> {
            auto asking = confirmAndHandoffVpn(*screen, std::move(owner));
            co_await std::move(asking);
        }(&context(), owner));
        return true;
    }
    // An unknown name opens nothing and is reported as false.
    return false;
}

} // namespace orbvane
