/*
 * Draws the connection list and connects it to the model. Each change of the model reaches
 * showState(), which throws the old cards away and builds new ones; clicks go back to the model
 * with the card's id, and the model asks its questions through WidgetClientDialogs, over this same
 * screen. _tiles and _menuButtons belong to the cards shown now and are emptied and refilled with
 * them. Titles and subtitles are cut to fit in a later event loop pass, once the layout has given
 * the tiles their width. The code also seeds saved connections for fixtures and opens dialogs by
 * name.
 */
#include "features/webdavclient/webdav_client_screen.h"

#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "core/storage/preference_store.h"
#include "core/storage/routing_repository.h"
#include "core/util/format_error.h"
#include "core/webdavclient/webdav_client_controller.h"
#include "features/account/account_menu_button.h"
#include "features/container/app_container.h"
#include "features/router/route_match.h"
#include "features/screens/fixture_scope.h"
#include "features/screens/page_stack.h"
#include "features/screens/screen_context.h"
#include "features/screens/screen_fixture.h"
#include "features/webdavclient/connection_form_dialog.h"
#include "features/webdavclient/media_gallery_preview.h"
#include "features/webdavclient/webdav_browse_model.h"
#include "features/webdavclient/webdav_browse_screen.h"
#include "features/webdavclient/webdav_client_dialogs.h"
#include "features/webdavclient/webdav_client_list_model.h"
#include "features/webdavclient/webdav_client_provider.h"
#include "features/widgets/app_bar.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_card.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/app_menu.h"
#include "features/widgets/async_value_view.h"
#include "features/widgets/confirm_dialog.h"
#include "features/widgets/list_tile.h"
#include "features/widgets/list_tile_painter.h"
#include "features/widgets/qr_dialog.h"
#include "features/widgets/scroll_page.h"
#include "features/widgets/snack_bar_host.h"
#include "theme/theme_scope.h"

#include <QHBoxLayout>

#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace orbvane {
namespace {

// Room below the last card so the floating button never covers it.
constexpr int kListBottom = 96;
constexpr int kAddMargin = 16;
constexpr int kCardGap = 8;
// The tile's leading badge and margins beside its text.
constexpr int kTileTextInset = 88;

// The list's questions answered with the kit's dialogs over the screen.
class WidgetClientDialogs : public WebDavClientDialogs {
public:
    // Only stores where the two objects are, so the screen can pass itself while its own members
    // are still being set up. The context is held by reference and has to outlive this object; the
    // anchor turns null when the screen is destroyed.
    WidgetClientDialogs(const ScreenContext& context, QWidget& anchor) : _context(context), _anchor(&anchor) {}

    QCoro::Task<std::optional<WebDavConnection>> connectionForm(std::optional<WebDavConnection> initial) override
    {
        return showWebDavConnectionForm(_context, _anchor, std::move(initial));
    }
    QCoro::Task<bool> confirmDelete(QString question) override
    {
        const AppLocalizations& texts = _context.texts;
        return ConfirmDialog::ask(_anchor, {texts.wcDelete(), question, texts.wcCancel(), texts.wcDelete()},
                                  ConfirmDialog::Kind::Destructive);
    }
    QCoro::Task<void> showQr(QString payload, QString caption, QString title) override
    {
        return showQrDialog(_anchor, payload, caption, title, _context.texts);
    }
    // The context is given the text alone, so the subject is dropped.
    void share(QString text, QString) override { _context.shareText(text); }
    void openBrowser(WebDavConnection connection) override
    {
        auto* page = new WebDavBrowseScreen(_context, std::move(connection));
        ErrorReporter::runDetached(ignoringResult(_context.pages.push(page)));
    }

private:
    // Turns push()'s task into one without a result for runDetached(); the parameter is taken by
    // value so that this coroutine owns the task until it ends.
    static QCoro::Task<void> ignoringResult(QCoro::Task<std::optional<QVariant>> task) { co_await std::move(task); }

    const ScreenContext& _context;
    QPointer<QWidget> _anchor;
};

// "connections": [saved connection, ...] in the local form, passwords
// included; the controller moves them to the keychain when it loads them.
QCoro::Task<void> seedConnections(FixtureScope& scope, nlohmann::ordered_json value)
{
    if (!value.is_array())
        throw FormatError(QStringLiteral("\"connections\" is not a list"));
    // An explicit array, because a default value would be dumped as "null" for an empty fixture
    // list instead of "[]".
    auto list = nlohmann::ordered_json::array();
    for (const auto& element : value) {
        if (!element.is_object())
            throw FormatError(QStringLiteral("a saved connection is not an object"));
        // Reading the entry and writing it back stores it in the form WebDavConnection itself
        // writes, not as the fixture spelled it.
        list.push_back(WebDavConnection::fromJson(element).toJson());
    }
    RoutingRepository& routing = scope.core.routing();
    const QString key = routing.scopedKeyFor(WebDavClientController::kListKey, routing.getOrCreateClientId());
    auto writing = scope.core.preferences().setString(key, QString::fromStdString(list.dump()));
    co_await std::move(writing);
}

// Registered by hand rather than with ORBVANE_FIXTURE_SECTION: the devtool
// holds this file twice (its own copy of the features and the one inside
// the app library), and the macro aborts on the second registration.
const bool kConnectionsSectionRegistered = [] {
    // Static initialisation runs this lambda, and the constant exists only to give it a place to
    // run. The copy that comes second finds the name taken and leaves the first registration in
    // force.
    if (!ScreenFixture::sectionNames().contains(QStringLiteral("connections")))
        ScreenFixture::registerSection({QStringLiteral("connections"), FixturePhase::services, seedConnections});
    return true;
}();

} // namespace

// Members are built in the order the class declares them: _dialogs comes before _model, which
// takes a reference to it, and is destroyed after it. _cards likewise comes before the layout set
// on it.
WebDavClientScreen::WebDavClientScreen(const ScreenContext& context, const RouteMatch& match, QWidget* parent)
    : Screen(context, parent), _dialogs(std::make_unique<WidgetClientDialogs>(context, *this)),
      _model(std::make_unique<WebDavClientListModel>(context.container.webDavClient(), context.platform, *_dialogs,
                                                     context.texts)),
      _cards(new QWidget), _cardsLayout(new QVBoxLayout(_cards)),
      _add(new AppButton(AppButton::Kind::Filled, AppIcons::icon(AppIcons::Name::Add), context.texts.wcAdd(), this))
{
    setObjectName(QStringLiteral("page:") + match.route->pattern);
    const AppLocalizations& texts = context.texts;
    setWindowTitle(texts.wcTitle());
    // The cards take the page's width; while there are none, the page
    // shows what it waits for or that there are none yet.
    auto* page = new ScrollPage(texts.wcTitle(), {.body = ScrollPage::Body::filled, .maxWidth = QWIDGETSIZE_MAX}, this);
    AppBar* bar = page->bar();
    bar->setObjectName(QStringLiteral("pageAppBar"));
    bar->addAction(new AccountMenuButton(context, bar));

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("wcList"));
    // Lets the cards follow the width of the viewport; otherwise they would keep the size of their
    // own hint.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    _cards->setAutoFillBackground(false);
    _cardsLayout->setContentsMargins(16, 8, 16, kListBottom);
    _cardsLayout->setSpacing(kCardGap);
    scroll->setWidget(_cards);
    _body = new AsyncValueView(scroll, texts, this);
    _body->setEmptyState(AppIcons::Name::Cloud, texts.wcEmpty(), texts.wcEmptyHint());
    page->column()->addWidget(_body, 1);

    _add->setObjectName(QStringLiteral("wcAdd"));
    _add->setAccessibleName(texts.wcAdd());
    connect(_add, &QAbstractButton::clicked, this, [this] { ErrorReporter::runDetached(_model->add()); });
    connect(_model.get(), &WebDavClientListModel::hideSnack, this, [this] { this->context().snackBars.hideMessage(); });
    connect(_model.get(), &WebDavClientListModel::snack, this, [this](const QString& text) {
        this->context().snackBars.hideMessage();
        this->context().snackBars.showMessage(text);
    });
    connect(_model.get(), &NotifierBase::changed, this, &WebDavClientScreen::showState);
    // The model filled its state in its own constructor, before the connection above, so the first
    // cards are drawn by hand.
    showState();
}

WebDavClientScreen::~WebDavClientScreen() = default;

Screen* WebDavClientScreen::create(const ScreenContext& context, const RouteMatch& match)
{
    return new WebDavClientScreen(context, match);
}

// Builds the card at this index, which has to be valid, and records its tile and menu button. Call
// it only after showState() has cleared both collections, or entries of earlier cards stay among
// them.
QWidget* WebDavClientScreen::buildCard(int index)
{
    const WebDavCardView& card = _model->state().cards[index];
    const AppLocalizations& texts = context().texts;
    auto* frame = new AppCard;
    frame->setObjectName(QStringLiteral("wcCard:") + card.id);
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(0, 0, 8, 0);
    auto* tile = new ListTile(card.title, card.subtitle);
    tile->setLeadingIcon(AppIcons::icon(card.ownServers ? AppIcons::Name::Devices : AppIcons::Name::ServerRack));
    tile->setLeadingAccent(true);
    tile->setAccessibleName(card.title);
    tile->setToolTip(card.subtitle);
    layout->addWidget(tile, 1);
    // Keeps the full texts, since elideTiles() overwrites what the tile shows with a shortened
    // form.
    _tiles.append({tile, card.title, card.subtitle});
    // A copy for the lambdas below: card refers into the model's state and may be gone when a
    // button is clicked.
    const QString id = card.id;
    auto* mount = new AppIconButton(AppIcons::icon(AppIcons::Name::Storage), texts.wcMountAsDrive());
    auto* qr = new AppIconButton(AppIcons::icon(AppIcons::Name::QrCode), texts.wcShareQr());
    auto* menu = new AppIconButton(AppIcons::icon(AppIcons::Name::MoreVert), texts.serversActions());
    menu->setAccessibleName(card.title + QStringLiteral(": ") + texts.serversActions());
    for (auto* button : {mount, qr, menu})
        layout->addWidget(button);
    _menuButtons.insert(id, menu);
    connect(tile, &ListTile::clicked, this, [this, id] { _model->open(id); });
    connect(mount, &QAbstractButton::clicked, this, [this, id] { ErrorReporter::runDetached(_model->mount(id)); });
    connect(qr, &QAbstractButton::clicked, this, [this, id] { ErrorReporter::runDetached(_model->showQr(id)); });
    connect(menu, &QAbstractButton::clicked, this, [this, id, menu] { showMenu(id, menu); });
    return frame;
}

void WebDavClientScreen::showMenu(const QString& id, QWidget* anchor)
{
    const auto cards = _model->state().cards;
    const auto card = std::find_if(cards.begin(), cards.end(), [&id](const WebDavCardView& c) { return c.id == id; });
    // The id may have no card any more, for instance after a slot switch, and then there is
    // nothing to offer.
    if (card == cards.end())
        return;
    auto* menu = new AppMenu(this);
    // Each call makes a new menu; without this attribute the closed ones would pile up as children
    // of the screen.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const QString& value : card->menu) {
        const AppIcons::Name icon = value == QLatin1String("copy")    ? AppIcons::Name::Link
                                    : value == QLatin1String("share") ? AppIcons::Name::Share
                                    : value == QLatin1String("edit")  ? AppIcons::Name::Edit
                                                                      : AppIcons::Name::Delete;
        menu->addAction(WebDavClientListModel::menuText(value, context().texts), AppIcons::icon(icon),
                        [this, id, value] { ErrorReporter::runDetached(_model->runMenu(id, value)); });
    }
    menu->popupUnder(*anchor);
}

void WebDavClientScreen::showState()
{
    const WebDavClientListView& view = _model->state();
    _menuButtons.clear();
    _tiles.clear();
    while (QLayoutItem* item = _cardsLayout->takeAt(0)) {
        // The closing stretch has no widget. Cards go with deleteLater() because this can run
        // inside a signal from one of their own buttons, which must not be destroyed under it.
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    for (int i = 0; i < view.cards.size(); ++i)
        _cardsLayout->addWidget(buildCard(i));
    _cardsLayout->addStretch(1);
    _body->setState(view.cards.isEmpty() ? AsyncValueView::Phase::Empty : AsyncValueView::Phase::Data);
    placeAdd();
    // The new tiles have no final width until the layout has run, so shortening waits for a later
    // event loop pass. With this as the receiver, the call is dropped if the screen is destroyed
    // first.
    QTimer::singleShot(0, this, &WebDavClientScreen::elideTiles);
}

void WebDavClientScreen::elideTiles()
{
    // A card keeps its title and its subtitle on one line each.
    for (const CardTexts& texts : std::as_const(_tiles)) {
        if (!texts.tile)
            continue;
        const ListTilePainter painter(ThemeScope::of(texts.tile));
        // A tile 400 wide leaves 312 for its text; one of 100 would leave 12 and is raised to 40.
        const int room = std::max(texts.tile->width() - kTileTextInset, 40);
        // An address reads left to right in a right-to-left card too.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // In a right-to-left layout, puts U+200E, the left-to-right mark, on both sides of an
        // address.
        const auto ltr = [rtl](const QString& text, bool address) {
            return rtl && address ? QChar(0x200E) + text + QChar(0x200E) : text;
        };
        // Works from the full title each time, so that text cut earlier comes back when the card
        // grows. The marks are added after cutting, or the closing one could be cut off.
        const QString title = QFontMetrics(painter.titleFont()).elidedText(texts.title, Qt::ElideRight, room);
        // A title counts as an address if it holds "://". The full title is tested, as the
        // shortened one may have lost that part.
        texts.tile->setTitle(ltr(title, texts.title.contains(QLatin1String("://"))));
        const QString subtitle = QFontMetrics(painter.subtitleFont()).elidedText(texts.subtitle, Qt::ElideRight, room);
        texts.tile->setSubtitle(ltr(subtitle, true));
    }
}

QStringList WebDavClientScreen::openNames() const
{
    return {QStringLiteral("form"), QStringLiteral("menu:NAME"), QStringLiteral("qr:NAME"),
            QStringLiteral("webdav-gallery"), QStringLiteral("webdav-gallery-text"),
            // The gallery of the remote browser shown over the page, on NAME.
            QStringLiteral("gallery:NAME"), QStringLiteral("size:NAME"), QStringLiteral("move:NAME")};
}

// Returns true once something was started, not once it has finished; false means an unknown name
// or a target that isn't there.
bool WebDavClientScreen::open(const QString& name)
{
    if (name == QLatin1String("form")) {
        ErrorReporter::runDetached(_model->add());
        return true;
    }
    // The gallery over sample files, on the photo or the text: shown until
    // it pops.
    if (name == QLatin1String("webdav-gallery") || name == QLatin1String("webdav-gallery-text")) {
        ErrorReporter::runDetached(context().pages.push(name.endsWith(QLatin1String("-text"))
                                                            ? MediaGalleryPreview::createOnText(context())
                                                            : MediaGalleryPreview::createOnPhoto(context())));
        return true;
    }
    // section() from field 1 keeps everything after the first colon: "gallery:a:b.jpg" gives
    // "a:b.jpg".
    if (name.startsWith(QLatin1String("gallery:")))
        return openGalleryOn(name.section(QLatin1Char(':'), 1));
    // The remote browser pushed over the list (--open-browse) opens its
    // size dialog and its folder picker.
    if (name.startsWith(QLatin1String("size:")) || name.startsWith(QLatin1String("move:"))) {
        auto* browser = qobject_cast<WebDavBrowseScreen*>(context().pages.top());
        return browser && browser->openOperation(name);
    }
    const QString id = name.section(QLatin1Char(':'), 1);
    // _menuButtons tells whether the card exists, for "qr:" too, and supplies the widget under
    // which the menu opens.
    if (name.startsWith(QLatin1String("menu:")) && _menuButtons.contains(id)) {
        showMenu(id, _menuButtons.value(id));
        return true;
    }
    if (name.startsWith(QLatin1String("qr:")) && _menuButtons.contains(id)) {
        ErrorReporter::runDetached(_model->showQr(id));
        return true;
    }
    return false;
}

bool WebDavClientScreen::openGalleryOn(const QString& name)
{
    auto* browser = qobject_cast<WebDavBrowseScreen*>(context().pages.top());
    if (!browser)
        return false;
    WebDavBrowseModel& model = browser->model();
    const std::optional<int> index = model.indexOf(name);
    if (!index)
        return false;
    // Only a file the gallery shows: a folder or a PDF opens elsewhere.
    const WebDavEntry& entry = model.entries().at(*index);
    const QList<RemoteGalleryItem> items = model.galleryItems(entry, nullptr);
    if (std::none_of(items.cbegin(), items.cend(), [&entry](const auto& item) { return item.url == entry.href; }))
        return false;
    ErrorReporter::runDetached(model.openFile(entry));
    return true;
}

void WebDavClientScreen::resizeEvent(QResizeEvent* event)
{
    Screen::resizeEvent(event);
    // The button is in no layout, so it has to be moved by hand on each resize.
    placeAdd();
    QTimer::singleShot(0, this, &WebDavClientScreen::elideTiles);
}

void WebDavClientScreen::placeAdd()
{
    // In a page of 800 by 600, a button of 160 by 48 goes to x = 800 - 160 - 16 = 624 and y = 600
    // - 48 - 16 = 536; in a right-to-left layout x is 16.
    const QSize size = _add->sizeHint();
    const int x = layoutDirection() == Qt::RightToLeft ? kAddMargin : width() - size.width() - kAddMargin;
    _add->setGeometry(x, height() - size.height() - kAddMargin, size.width(), size.height());
    // The scroll page was created after the button and would otherwise lie on top of it.
    _add->raise();
}

} // namespace orbvane
