/*
 * Shows the account page and keeps it in step with its model: a spinner, a load failure, the offer
 * to sign in, or the account with its devices. The model's changed signal leads to showState,
 * which rebuilds the content only when its kind changes and then has bind write the current texts,
 * visibility and enabled state into the widgets. The builders therefore leave changing texts empty
 * and record their widgets in _bound, the state they share with bind. Presses go the other way,
 * mostly as model coroutines started through run, and their results come back by the same signal.
 * The model is started on the first show, not on construction.
 */
#include "features/account/premium_screen.h"

#include "core/app/account_records.h"
#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "features/account/account_menu_button.h"
#include "features/account/account_site.h"
#include "features/account/kit_account_questions.h"
#include "features/container/app_container.h"
#include "features/router/route_match.h"
#include "features/screens/screen_context.h"
#include "features/widgets/app_bar.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_card.h"
#include "features/widgets/app_divider.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/button_row.h"
#include "features/widgets/circular_progress.h"
#include "features/widgets/heading_label.h"
#include "features/widgets/scroll_page.h"
#include "features/widgets/snack_bar_host.h"
#include "features/widgets/tone_label.h"
#include "theme/theme_scope.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <functional>

namespace orbvane {
namespace {

constexpr int kPremiumPadding = 16;
constexpr int kPremiumLabelColumn = 64;
constexpr int kPremiumMaxWidth = 720;

// The names under which open starts an action from outside the page's own buttons. openNames lists
// them, so a new one has to be added there and to the chain in open.
const QString kLoginQrName = QStringLiteral("login-qr");
const QString kSignInName = QStringLiteral("sign-in");
const QString kCreateName = QStringLiteral("create-account");
const QString kLinkChoiceName = QStringLiteral("link-choice");
const QString kLogoutName = QStringLiteral("logout");

// The layout is installed on the widget by its constructor, so the widget must not have one yet.
// The margin defaults to 0 and applies to all four sides.
QVBoxLayout* premiumColumn(QWidget* widget, int margin = 0, int spacing = 12)
{
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing);
    return layout;
}

// The minimum width is taken from the height of the size hint: a button that would like 180 by 36
// may shrink to a square of 36 by 36.
AppButton* premiumButton(AppButton::Kind kind, AppIcons::Name icon, const QString& text, const QString& name)
{
    auto* made = new AppButton(kind, AppIcons::icon(icon), text);
    made->setObjectName(name);
    // Short of room (two side by side in a narrow window, larger type) the
    // label is cut with an ellipsis rather than the page made wider.
    made->setMinimumWidth(made->sizeHint().height());
    return made;
}

} // namespace

// Gathers what the model needs in one value. The callback keeps a reference to the container and
// looks up the accounts when it is called, so the container must outlive the model that holds it.
PremiumScreenModelDeps premiumScreenModelDeps(AppContainer& container)
{
    return {.core = container.core(),
            .routing = container.core().routing(),
            .billing = container.core().billing(),
            .vpn = container.graph().vpnController(),
            .vpnChannel = container.graph().vpnChannel(),
            .activeSlotId = container.accounts().activeSlotId(),
            .activeAccount = container.accounts().activeAccount(),
            .deviceStatus = container.accounts().deviceStatus(),
            .platform = container.platform(),
            .invalidateActiveAccount = [&container] { container.accounts().invalidateActiveAccount(); }};
}

// The model's constructor is handed *_dialogs, and members are initialised in the order of their
// declaration, so _dialogs has to be declared before _model. The same order makes the model go
// first on destruction, while the dialogs it was given still exist.
PremiumScreen::PremiumScreen(const ScreenContext& context, const RouteMatch& match, QWidget* parent)
    : Screen(context, parent), _dialogs(std::make_unique<KitAccountQuestions>(this, context)),
      _model(std::make_unique<PremiumScreenModel>(premiumScreenModelDeps(context.container), *_dialogs, context.texts,
                                                  accountSiteFallbackPage()))
{
    setObjectName(QStringLiteral("page:") + match.route->pattern);
    setWindowTitle(context.texts.premiumTitle());
    // The content keeps a readable width in a wide window.
    _page = new ScrollPage(context.texts.premiumTitle(), {.maxWidth = kPremiumMaxWidth}, this);
    _page->scrollArea()->setObjectName(QStringLiteral("premiumScroll"));
    AppBar* bar = _page->bar();
    bar->setObjectName(QStringLiteral("pageAppBar"));
    // The desktop's pull-to-refresh.
    auto* reload = new AppIconButton(AppIcons::icon(AppIcons::Name::Refresh), context.texts.premiumRetry());
    reload->setObjectName(QStringLiteral("premiumRefresh"));
    connect(reload, &AppIconButton::clicked, this, [this] { _model->refresh(); });
    bar->addAction(reload);
    bar->addAction(new AccountMenuButton(context, bar));
    // The parameter named context hides the member function of that name, so this-> is needed to
    // reach it. The sink and the signal connection are both set before start can run, so no early
    // message or change is missed.
    _model->setSnackSink([this](const ShownText& text) { this->context().snackBars.showMessage(text.text); });
    connect(_model.get(), &NotifierBase::changed, this, &PremiumScreen::showState);
    // No change has been signalled yet, so the first content is drawn by hand; without this the
    // page would stay empty until the model first reports something.
    showState();
}

// Defined here because deleting what the unique_ptr members hold needs the complete types.
PremiumScreen::~PremiumScreen() = default;

Screen* PremiumScreen::create(const ScreenContext& context, const RouteMatch& match)
{
    return new PremiumScreen(context, match);
}

// Qt sends a show event each time the page becomes visible again, so the flag lets the model start
// only once. It is set before start is called, which keeps a show event arriving during the start
// from starting it again.
void PremiumScreen::showEvent(QShowEvent* event)
{
    Screen::showEvent(event);
    if (!_started) {
        _started = true;
        run(_model->start());
    }
}

// Takes over the task, so that click handlers and showEvent, which cannot await, need not hold it
// until it ends.
void PremiumScreen::run(QCoro::Task<void>&& intent)
{
    ErrorReporter::runDetached(std::move(intent));
}

QStringList PremiumScreen::openNames() const
{
    return {kLoginQrName, kLinkChoiceName, kSignInName, kCreateName, kLogoutName};
}

// True means that the name was known and its action started, not that it has finished. An unknown
// name starts nothing and gives false.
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

// Most changes keep the kind of content, and then only bind runs, so the widgets with their focus
// and scroll position stay in place.
void PremiumScreen::showState()
{
    const PremiumView& view = _model->state();
    if (_shownContent != view.content) {
        _shownContent = view.content;
        // Cleared before building, since the builders fill it anew. Left as it was, it would keep
        // pointers to widgets deleted below, and bindDevices would go looking among the cards of
        // the old content.
        _bound = Bound();
        QWidget* content = nullptr;
        switch (view.content) {
        case PremiumView::Content::loading:
            content = buildLoading();
            break;
        case PremiumView::Content::error:
            content = buildError();
            break;
        case PremiumView::Content::none:
            content = buildNoAccount();
            break;
        case PremiumView::Content::account:
            content = buildAccount();
            break;
        }
        QScrollBar* scrollBar = _page->scrollArea()->verticalScrollBar();
        // The position is read while the old content is still in place, because a shorter page
        // lowers the scroll bar's range and cuts its value down to fit.
        const int scrolled = scrollBar->value();
        delete _content;
        _content = content;
        _page->column()->addWidget(content);
        scrollBar->setValue(scrolled);
    }
    // Runs after a rebuild as well, as this is what fills the empty labels the builders leave.
    bind(view);
}

// Each block is skipped when its widget is not part of the content on show. Where widgets are
// built together, one pointer is tested for the whole group: contact stands for contactNotSet and
// contactCopy too, and passwordRow for the value, note, toggle and copy button. A builder that
// sets the tested pointer must therefore set the rest of its group.
void PremiumScreen::bind(const PremiumView& view)
{
    const AppLocalizations& texts = context().texts;
    for (const QPointer<QAbstractButton>& button : _bound.idleOnly) {
        if (button)
            button->setEnabled(!view.busy);
    }
    if (_bound.error) {
        _bound.error->setText(view.error.text);
        _bound.error->setVisible(!view.error.isEmpty());
    }
    if (_bound.deviceId) {
        _bound.deviceId->setText(view.deviceId ? texts.premiumDeviceId(*view.deviceId) : QString());
        _bound.deviceId->setVisible(view.deviceId.has_value());
    }
    if (_bound.login)
        _bound.login->setText(view.login);
    // An empty contact swaps the value and its copy button for the note; the two labels share one
    // row and are never visible together.
    if (_bound.contact) {
        _bound.contact->setText(view.contact);
        _bound.contact->setVisible(!view.contact.isEmpty());
        _bound.contactNotSet->setVisible(view.contact.isEmpty());
        _bound.contactCopy->setVisible(!view.contact.isEmpty());
    }
    if (_bound.passwordRow) {
        // There are three cases. Without view.passwordRow the whole row is hidden. With it and a
        // stored password, the value, copy button and toggle appear. With it but nothing stored,
        // only the note appears, with the text from view.passwordRow.
        const bool stored = view.passwordRow && view.hasStoredPassword;
        _bound.passwordRow->setVisible(view.passwordRow.has_value());
        _bound.passwordValue->setVisible(stored);
        _bound.passwordCopy->setVisible(stored);
        _bound.passwordToggle->setVisible(stored);
        _bound.passwordNote->setVisible(view.passwordRow && !stored);
        if (stored) {
            // The mask has eight dots whatever the password, so its length is not given away. The
            // clear text comes from _shownPassword, which the toggle handler fills before it calls
            // showState.
            _bound.passwordValue->setText(_passwordShown ? _shownPassword : QStringLiteral("••••••••"));
            _bound.passwordToggle->setIcon(
                AppIcons::icon(_passwordShown ? AppIcons::Name::Hidden : AppIcons::Name::Visible));
            const QString toggleText = _passwordShown ? texts.miscHide() : texts.premiumPassword();
            _bound.passwordToggle->setToolTip(toggleText);
            _bound.passwordToggle->setAccessibleName(toggleText);
        } else if (view.passwordRow) {
            _bound.passwordNote->setText(view.passwordRow->text);
        }
    }
    // One button serves both cases, so its label follows whether there is a contact to change.
    if (_bound.setEmail)
        _bound.setEmail->setText(view.contact.isEmpty() ? texts.premiumSetEmailAction() : texts.premiumChangeEmail());
    if (_bound.devicesHeader)
        _bound.devicesHeader->setText(texts.premiumDevicesCount(view.devices.size()));
    if (_bound.deviceColumn)
        bindDevices(view);
}

// The stretches above and below centre the spinner vertically. It has no text of its own, so the
// page's title is set as its accessible name for screen readers.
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

// Adds the line where bind puts the model's error. It starts hidden so that an empty label takes
// no room, and setText and setVisible are left to bind. _bound has a single slot for it, so a
// content may call this once; the loading content does not, and shows no error.
void PremiumScreen::addErrorText(QBoxLayout* layout)
{
    auto* error = new ToneLabel(QString(), TextRole::BodyMedium, ToneLabel::Tone::Error);
    error->setObjectName(QStringLiteral("premiumError"));
    error->hide();
    layout->addWidget(error);
    _bound.error = error;
}

// Signing in is offered beside the retry, so a load that keeps failing does not block the way to
// another account. Both buttons are idle-only, so bind disables them while the model is busy.
QWidget* PremiumScreen::buildError()
{
    const AppLocalizations& texts = context().texts;
    auto* page = new QWidget;
    auto* layout = premiumColumn(page, kPremiumPadding);
    auto* failed = new ToneLabel(texts.premiumLoadFailed(), TextRole::BodyLarge);
    failed->setObjectName(QStringLiteral("premiumLoadFailed"));
    layout->addWidget(failed);
    auto* row = new QHBoxLayout;
    auto* retry = idleOnly(premiumButton(AppButton::Kind::Outlined, AppIcons::Name::Refresh, texts.premiumRetry(),
                                         QStringLiteral("premiumRetry")));
    auto* signIn = idleOnly(premiumButton(AppButton::Kind::Filled, AppIcons::Name::SignIn, texts.premiumLogin(),
                                          QStringLiteral("premiumLogin")));
    connect(retry, &AppButton::clicked, this, [this] { _model->refresh(); });
    connect(signIn, &AppButton::clicked, this, [this] { run(_model->loginAsOther()); });
    row->addWidget(retry);
    row->addWidget(signIn);
    row->addStretch(1);
    layout->addLayout(row);
    addErrorText(layout);
    layout->addStretch(1);
    return page;
}

// Offers three ways to an account: creating one, the choice between login and code that promptLink
// asks for, and signing in by QR. The device id below the card stays hidden until bind finds one
// in the view, and its text can be selected with the mouse for copying.
QWidget* PremiumScreen::buildNoAccount()
{
    const AppLocalizations& texts = context().texts;
    auto* page = new QWidget;
    auto* layout = premiumColumn(page, kPremiumPadding);
    auto* card = new AppCard;
    card->setObjectName(QStringLiteral("premiumNoAccountCard"));
    auto* inside = premiumColumn(card, kPremiumPadding);
    auto* pair = new ButtonRow;
    auto* create = idleOnly(premiumButton(AppButton::Kind::Outlined, AppIcons::Name::Person,
                                          texts.premiumCreateAccount(), QStringLiteral("premiumCreateAccount")));
    auto* signIn = idleOnly(premiumButton(AppButton::Kind::Outlined, AppIcons::Name::SignIn,
                                          texts.premiumLoginOrCodeShort(), QStringLiteral("premiumLoginOrCode")));
    connect(create, &AppButton::clicked, this, [this] { run(_model->createAccount()); });
    connect(signIn, &AppButton::clicked, this, [this] { run(_model->promptLink()); });
    pair->addButton(create);
    pair->addButton(signIn);
    inside->addWidget(pair);
    auto* qr = idleOnly(premiumButton(AppButton::Kind::Outlined, AppIcons::Name::QrCode, texts.premiumQrSignIn(),
                                      QStringLiteral("premiumQrSignIn")));
    connect(qr, &AppButton::clicked, this, [this] { run(_model->openQrLink(QrLinkMode::signIn)); });
    inside->addWidget(qr);
    layout->addWidget(card);
    auto* id = new ToneLabel(QString(), TextRole::BodySmall, ToneLabel::Tone::Hint);
    id->setObjectName(QStringLiteral("premiumDeviceId"));
    id->setTextInteractionFlags(Qt::TextSelectableByMouse);
    id->hide();
    layout->addWidget(id);
    _bound.deviceId = id;
    addErrorText(layout);
    layout->addStretch(1);
    return page;
}

// Builds the card in two parts, first the rows of login, contact and password through addRow, then
// a divider and the actions through addCardAction. Both helpers capture by reference and are used
// only while this method runs; the click handlers that outlive it hold copies of what they need.
QWidget* PremiumScreen::buildCredentials()
{
    const AppLocalizations& texts = context().texts;
    auto* card = new AppCard;
    card->setObjectName(QStringLiteral("premiumCredsCard"));
    auto* inside = premiumColumn(card, kPremiumPadding, 8);
    auto* heading = new HeadingLabel(texts.premiumAccount());
    heading->setFont(ThemeScope::of(this).font(TextRole::TitleMedium));
    inside->addWidget(heading);

    // A row of the card: its caption, the values (one shown at a time), an
    // action and a copy button whose text COPIED gives when pressed.
    const auto addRow = [&](const QString& name, const QString& label, QList<QWidget*> values, QWidget* action,
                            std::function<void()> copied) {
        auto* rowWidget = new QWidget;
        auto* row = new QHBoxLayout(rowWidget);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto* caption = new ToneLabel(label, TextRole::BodySmall, ToneLabel::Tone::Hint);
        // The fixed width makes the values of all rows begin at the same place, and with no word
        // wrap the caption stays on one line.
        caption->setFixedWidth(kPremiumLabelColumn);
        caption->setWordWrap(false);
        row->addWidget(caption);
        // Alternative values share one object name, as they stand for the same item and bind shows
        // one at a time. The copy button's name is derived from it: "premiumEmailValue" gives
        // "premiumEmailValueCopy".
        for (QWidget* value : values) {
            value->setObjectName(name);
            row->addWidget(value, 1);
        }
        if (action)
            row->addWidget(action);
        // Stays null for a row without a copy callback, so a caller that uses the returned button
        // has to pass one.
        AppIconButton* copy = nullptr;
        if (copied) {
            copy = new AppIconButton(AppIcons::icon(AppIcons::Name::Copy), texts.premiumCopy());
            copy->setObjectName(name + QStringLiteral("Copy"));
            connect(copy, &AppIconButton::clicked, this, std::move(copied));
            row->addWidget(copy);
        }
        inside->addWidget(rowWidget);
        return std::pair{rowWidget, copy};
    };

    auto* login = new ToneLabel(QString(), TextRole::BodyLarge);
    login->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* showQr = idleOnly(new AppIconButton(AppIcons::icon(AppIcons::Name::QrCode), texts.premiumShowLoginQr()));
    showQr->setObjectName(QStringLiteral("premiumShowLoginQr"));
    connect(showQr, &AppIconButton::clicked, this, [this] { run(_model->showLoginQr()); });
    // The handler reads the login from the model when pressed, so it copies the current one even
    // if it has changed since the card was built.
    addRow(QStringLiteral("premiumLoginValue"), texts.premiumLoginField(), {login}, showQr,
           [this] { _model->copy(_model->state().login); });
    _bound.login = login;

    // The e-mail, or a note that there is none (and nothing to copy).
    auto* contact = new ToneLabel(QString(), TextRole::BodyLarge);
    contact->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* contactNotSet = new ToneLabel(texts.premiumEmailNotSet(), TextRole::BodySmall, ToneLabel::Tone::Hint);
    contactNotSet->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Only the copy button is needed from the returned pair, for bind hides it when there is no
    // contact; the row itself is always visible.
    _bound.contactCopy = addRow(QStringLiteral("premiumEmailValue"), texts.premiumEmailRowLabel(),
                                {contact, contactNotSet}, nullptr, [this] { _model->copy(_model->state().contact); })
                             .second;
    _bound.contact = contact;
    _bound.contactNotSet = contactNotSet;

    // The password: the stored one (masked until shown, with a copy
    // button), or a note of why there is none here.
    auto* passwordValue = new ToneLabel(QString(), TextRole::BodyLarge);
    auto* passwordNote = new ToneLabel(QString(), TextRole::BodySmall, ToneLabel::Tone::Hint);
    auto* toggle = new AppIconButton(AppIcons::icon(AppIcons::Name::Visible), texts.premiumPassword());
    toggle->setObjectName(QStringLiteral("premiumPasswordToggle"));
    // Reads the password, then flips between shown and masked. From the masked state a press sets
    // _passwordShown and keeps the text in _shownPassword; the next press clears both, so the
    // clear text is held here only while it is on show.
    connect(toggle, &AppIconButton::clicked, this, [this] {
        // The coroutine lambda captures nothing and receives the page as a parameter, because
        // captures would go with the temporary lambda while parameters are moved into the
        // coroutine's frame. A QCoro task starts at once, so the first use of self needs no check;
        // after the await the page may be gone.
        run([](QPointer<PremiumScreen> self) -> QCoro::Task<void> {
            auto reading = self->_model->storedPassword();
            const QString password = co_await std::move(reading);
            if (!self)
                co_return;
            self->_passwordShown = !self->_passwordShown;
            self->_shownPassword = self->_passwordShown ? password : QString();
            // The two fields belong to the page and not to the model, so no changed signal follows
            // and the redraw is asked for here.
            self->showState();
        }(QPointer<PremiumScreen>(this)));
    });
    const auto [passwordRow, passwordCopy] = addRow(QStringLiteral("premiumPasswordValue"), texts.premiumPassword(),
                                                    {passwordValue, passwordNote}, toggle, [this] {
                                                        // Reads the password afresh rather than using
                                                        // _shownPassword, which is empty while the row is
                                                        // masked. So copying works without showing it. Here
                                                        // too the page is checked again after the await.
                                                        run([](QPointer<PremiumScreen> self) -> QCoro::Task<void> {
                                                            auto reading = self->_model->storedPassword();
                                                            const QString password = co_await std::move(reading);
                                                            if (self)
                                                                self->_model->copy(password);
                                                        }(QPointer<PremiumScreen>(this)));
                                                    });
    _bound.passwordRow = passwordRow;
    _bound.passwordValue = passwordValue;
    _bound.passwordNote = passwordNote;
    _bound.passwordToggle = toggle;
    _bound.passwordCopy = passwordCopy;

    inside->addWidget(new AppDivider);
    // The handler copies the intent, as the parameter is gone by the time of a press, and calls it
    // on each press to get a new task, since a task can be handed over only once. The button is
    // returned for callers that change it later, as bind does with the label of setEmail.
    const auto addCardAction = [&](AppIcons::Name icon, const QString& text, const QString& name,
                                   std::function<QCoro::Task<void>()> intent) {
        auto* action = idleOnly(premiumButton(AppButton::Kind::Text, icon, text, name));
        connect(action, &AppButton::clicked, this, [this, intent] { run(intent()); });
        inside->addWidget(action);
        return action;
    };
    addCardAction(AppIcons::Name::QrCode, texts.premiumAddDeviceQr(), QStringLiteral("premiumAddDeviceQr"),
                  [this] { return _model->openQrLink(QrLinkMode::addDevice); });
    _bound.setEmail = addCardAction(AppIcons::Name::Edit, texts.premiumSetEmailAction(),
                                    QStringLiteral("premiumSetEmail"), [this] { return _model->setEmail(); });
    addCardAction(AppIcons::Name::Upload, texts.premiumEmailCredsAction(), QStringLiteral("premiumEmailCreds"),
                  [this] { return _model->emailCredentials(); });
    addCardAction(AppIcons::Name::OpenExternal, texts.premiumOpenCabinet(), QStringLiteral("premiumOpenCabinet"),
                  [this] { return _model->openCabinet(); });
    return card;
}

// Makes a card for an id alone, with empty texts that bindDevice fills in right after. The
// handlers capture the id and not the device, whose entry in the model's list may be replaced
// while the card lives on.
PremiumScreen::DeviceCard PremiumScreen::buildDevice(qint64 id)
{
    const AppLocalizations& texts = context().texts;
    DeviceCard made;
    made.id = id;
    auto* card = new AppCard;
    card->setObjectName(QStringLiteral("premiumDevice-%1").arg(id));
    made.card = card;
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(kPremiumPadding, 8, 8, 8);
    row->setSpacing(12);
    made.icon = new QLabel;
    row->addWidget(made.icon);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    made.title = new ToneLabel(QString(), TextRole::BodyLarge);
    made.subtitle = new ToneLabel(QString(), TextRole::BodySmall, ToneLabel::Tone::Hint);
    text->addWidget(made.title);
    text->addWidget(made.subtitle);
    row->addLayout(text, 1);
    made.rename = new AppIconButton(AppIcons::icon(AppIcons::Name::Rename), texts.premiumRename());
    made.rename->setObjectName(QStringLiteral("premiumRename-%1").arg(id));
    connect(made.rename, &AppIconButton::clicked, this, [this, id] { run(_model->renameDevice(id)); });
    row->addWidget(made.rename);
    made.remove = new AppIconButton(AppIcons::icon(AppIcons::Name::Delete), texts.premiumDeleteDeviceTooltip());
    made.remove->setObjectName(QStringLiteral("premiumDelete-%1").arg(id));
    // Whether it is this device is read when pressed: the list may have
    // changed since the card was made.
    connect(made.remove, &AppIconButton::clicked, this, [this, id] {
        // A device that has left the list is treated as not current and goes to deleteDevice. The
        // comparison with end() must come first, as there is nothing to read there.
        const QList<PremiumDeviceView>& devices = _model->state().devices;
        const auto device =
            std::find_if(devices.begin(), devices.end(), [id](const PremiumDeviceView& each) { return each.id == id; });
        const bool current = device != devices.end() && device->current;
        run(current ? _model->deleteCurrentDevice(id) : _model->deleteDevice(id));
    });
    row->addWidget(made.remove);
    return made;
}

// Runs on each bind, for kept and new cards alike, so a changed title or current flag reaches an
// existing card. The pixmap is drawn anew for the present theme colour and pixel ratio.
void PremiumScreen::bindDevice(DeviceCard& card, const PremiumDeviceView& device)
{
    const AppLocalizations& texts = context().texts;
    card.icon->setPixmap(AppIcons::pixmap(device.current ? AppIcons::Name::Phone : AppIcons::Name::Devices, 24,
                                          ThemeScope::of(this).colors().onSurfaceVariant, devicePixelRatioF()));
    card.title->setText(device.title);
    card.subtitle->setText(device.subtitle);
    const QString removeText =
        device.current ? texts.premiumDeleteThisDeviceTooltip() : texts.premiumDeleteDeviceTooltip();
    // The button shows only an icon, so the tooltip and the accessible name must change together
    // to tell this device from another.
    card.remove->setToolTip(removeText);
    card.remove->setAccessibleName(removeText);
}

// Matches the cards to the list by id. With cards 1, 2, 3 and the list 3, 1, 4, the cards 3 and 1
// are moved over to kept, 4 is built, and 2 is left behind in _bound.devices and deleted.
void PremiumScreen::bindDevices(const PremiumView& view)
{
    // The cards of devices still listed stay (and keep their focus); the
    // others go, new ones come, all in the list's order.
    std::vector<DeviceCard> kept;
    kept.reserve(view.devices.size());
    for (const PremiumDeviceView& device : view.devices) {
        auto found = std::find_if(_bound.devices.begin(), _bound.devices.end(),
                                  [&](const DeviceCard& card) { return card.card && card.id == device.id; });
        if (found != _bound.devices.end()) {
            // Copied before the erase, which invalidates the iterator. Taking the card out also
            // means that it can be matched once only, and that whatever remains afterwards is no
            // longer listed.
            kept.push_back(*found);
            _bound.devices.erase(found);
        } else {
            kept.push_back(buildDevice(device.id));
        }
        bindDevice(kept.back(), device);
        // Device buttons come and go with the list, so their enabled state is set here on each
        // pass rather than through _bound.idleOnly.
        kept.back().rename->setEnabled(!view.busy);
        kept.back().remove->setEnabled(!view.busy);
    }
    // Deleting a card also takes it out of the layout. It happens before the ordering below, so
    // that the positions there count kept cards only.
    for (const DeviceCard& gone : _bound.devices)
        delete gone.card.data();
    // Moves only the cards that are out of place. With 1 and 3 left and 3, 1, 4 wanted, 3 goes to
    // the front, 1 is then already right, and the new card 4, for which indexOf gives -1, is
    // inserted at 2.
    for (int index = 0; index < int(kept.size()); ++index) {
        if (_bound.deviceColumn->indexOf(kept[index].card) != index) {
            _bound.deviceColumn->removeWidget(kept[index].card);
            _bound.deviceColumn->insertWidget(index, kept[index].card);
        }
    }
    _bound.devices = std::move(kept);
}

// Stacks the credentials card, the device list, the error line and the two ways to leave the
// account. The header and the list start empty and are filled by the bind that follows in
// showState.
QWidget* PremiumScreen::buildAccount()
{
    const AppLocalizations& texts = context().texts;
    auto* page = new QWidget;
    auto* layout = premiumColumn(page, kPremiumPadding);
    layout->addWidget(buildCredentials());
    auto* header = new HeadingLabel(QString());
    header->setObjectName(QStringLiteral("premiumDevicesHeader"));
    header->setFont(ThemeScope::of(this).font(TextRole::TitleMedium));
    layout->addWidget(header);
    _bound.devicesHeader = header;
    // The cards get a layout of their own, so that an index in it is an index in the device list,
    // which the ordering in bindDevices relies on. It takes over the page's spacing, so the cards
    // look like direct rows of the page.
    auto* devices = new QVBoxLayout;
    devices->setSpacing(layout->spacing());
    layout->addLayout(devices);
    _bound.deviceColumn = devices;
    addErrorText(layout);
    auto* logout = idleOnly(premiumButton(AppButton::Kind::Outlined, AppIcons::Name::SignOut, texts.premiumLogoutFull(),
                                          QStringLiteral("premiumLogout")));
    connect(logout, &AppButton::clicked, this, [this] { run(_model->logout()); });
    layout->addWidget(logout, 0, Qt::AlignHCenter);
    auto* remove = idleOnly(premiumButton(AppButton::Kind::Text, AppIcons::Name::Delete, texts.premiumDeleteAccount(),
                                          QStringLiteral("premiumDeleteAccount")));
    remove->setDestructive(true);
    connect(remove, &AppButton::clicked, this, [this] { run(_model->deleteAccount()); });
    layout->addWidget(remove, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

} // namespace orbvane
