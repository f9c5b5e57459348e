/*
 * Builds the location override page and keeps its widgets equal to the model's published view.
 * User input goes one way, from a widget's signal to a call on _model; results come back through
 * the model's changed signal, on which showState() copies the whole view into the widgets. The
 * widgets are created once in the constructor, except the favourite cards, which showFavorites()
 * replaces when their contents change. An anonymous-namespace part also registers the
 * "mockLocation" fixture section, which fills the same notifiers the page reads.
 */
#include "features/mocklocation/mock_location_screen.h"

#include "core/diagnostics/error_reporter.h"
#include "core/util/format_error.h"
#include "features/container/app_container.h"
#include "features/mocklocation/active_mock_notifier.h"
#include "features/mocklocation/dev_setup_card.h"
#include "features/mocklocation/mock_favorites_notifier.h"
#include "features/mocklocation/mock_location_services.h"
#include "features/mocklocation/mock_place_card.h"
#include "features/router/route_match.h"
#include "features/screens/fixture_scope.h"
#include "features/screens/focus_on_open.h"
#include "features/screens/screen_context.h"
#include "features/screens/screen_fixture.h"
#include "features/widgets/app_bar.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_search_field.h"
#include "features/widgets/heading_label.h"
#include "features/widgets/kit_texts.h"
#include "features/widgets/list_tile.h"
#include "features/widgets/scroll_page.h"
#include "features/widgets/snack_bar_host.h"
#include "l10n/app_localizations.h"
#include "theme/theme_scope.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace orbvane {
namespace {

// Wide windows keep the page to a readable column.
constexpr int kMaxColumnWidth = 720;
constexpr int kPagePadding = 16;

// A block of the column that shows and hides with its spacing: ABOVE
// pixels over the content, BELOW under it.
QWidget* block(QWidget* content, int above, int below, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, above, 0, below);
    // Adding CONTENT to the layout makes the holder its parent, whatever parent it was created
    // with. Hiding the holder therefore hides the content and takes its margins out of the column
    // as well.
    layout->addWidget(content);
    return holder;
}

HeadingLabel* sectionHeading(const QString& text, QWidget* parent)
{
    auto* heading = new HeadingLabel(text, parent);
    heading->setFont(ThemeScope::of(parent).font(TextRole::TitleMedium));
    return heading;
}

// --- the fixture's "mockLocation" section --------------------------------
//   {"active": {"name", "lat", "lng"} or null, "favorites": [places]}

MockLocation fixturePlace(const nlohmann::ordered_json& value, const char* what)
{
    // The error is thrown again with the section and the entry's role in front, as in
    // "mockLocation favorite: ...", so a fixture's author can tell which part was bad. Only
    // AppError is translated; other exceptions pass unchanged.
    try {
        return MockLocation::fromJson(value);
    } catch (const AppError& error) {
        throw FormatError(QStringLiteral("mockLocation %1: %2").arg(QLatin1String(what), error.message()));
    }
}

// VALUE is taken by value on purpose: the coroutine frame then owns the JSON, and the references
// used in the loops stay valid across each co_await. SCOPE is only referenced, so it must outlive
// the task.
QCoro::Task<void> seedMockLocation(FixtureScope& scope, nlohmann::ordered_json value)
{
    if (!value.is_object())
        throw FormatError(QStringLiteral("mockLocation is not an object"));
    AppContainer& container = *scope.container;
    // Keys are handled one after another, and an absent key leaves its notifier as it was. An
    // unknown key is an error, so a misspelt name does not pass unnoticed.
    for (const auto& [key, item] : value.items()) {
        if (key == "active") {
            std::optional<MockLocation> active;
            // A null item leaves the optional empty, and setting that clears the running place.
            if (!item.is_null())
                active = fixturePlace(item, "active");
            auto setting = container.mockLocationServices().activeMock().set(active);
            co_await std::move(setting);
        } else if (key == "favorites") {
            // Checked first because iterating a JSON object would visit its values and a plain
            // number would be visited once, as if each were a list entry.
            if (!item.is_array())
                throw FormatError(QStringLiteral("mockLocation favorites is not a list"));
            for (const auto& favorite : item) {
                // Each add is awaited before the next, which keeps the fixture's order. Because
                // add() refuses a taken spot, a list of A, B and a second place at A's spot adds
                // only A and B. Places ahead of a bad entry have already been added when the error
                // is thrown.
                auto adding = container.mockLocationServices().mockFavorites().add(fixturePlace(favorite, "favorite"));
                co_await std::move(adding);
            }
        } else {
            throw FormatError(QStringLiteral("mockLocation has no \"%1\"").arg(QString::fromStdString(key)));
        }
    }
}
// Registered by hand rather than with ORBVANE_FIXTURE_SECTION: the devtool
// holds this file twice (its own copy of the features and the one inside
// the app library it links for the runner's code), each copy registers on
// loading, and the macro aborts on the second. The section is the same.
const bool kMockLocationSectionRegistered = [] {
    const QString name = QStringLiteral("mockLocation");
    if (!ScreenFixture::sectionNames().contains(name))
        ScreenFixture::registerSection({name, FixturePhase::container, seedMockLocation});
    return true;
}();

} // namespace

// Builds the column from top to bottom, then connects the model, shows its present state and
// starts the first check. showState() touches nearly every widget member, so all of them must
// exist before it is first called.
MockLocationScreen::MockLocationScreen(const ScreenContext& context, QWidget* parent)
    : Screen(context, parent), _model(context.container.mockLocationServices().mockLocation(),
                                      context.container.mockLocationServices().geocoding(),
                                      context.container.mockLocationServices().activeMock(),
                                      context.container.mockLocationServices().mockFavorites(), context.texts)
{
    const AppLocalizations& texts = context.texts;
    const AppTheme& theme = ThemeScope::of(this);
    setObjectName(QStringLiteral("page:/mock-location"));
    setWindowTitle(texts.miscMockLocationTitle());
    auto* page = new ScrollPage(
        texts.miscMockLocationTitle(),
        {.maxWidth = kMaxColumnWidth, .padding = QMargins(kPagePadding, kPagePadding, kPagePadding, kPagePadding)},
        this);
    page->bar()->setObjectName(QStringLiteral("pageAppBar"));
    _viewport = page->scrollArea()->viewport();
    // The viewport is watched rather than the page, since its width is what remains for the column
    // beside a scroll bar.
    _viewport->installEventFilter(this);
    QWidget* columnHolder = page->columnWidget();
    QVBoxLayout* column = page->column();

    // 1. The setup card, while no override provider is available.
    _setupCard = new DevSetupCard(
        texts, {.openSettings = [this] { _model.openDevSettings(); }, .checkAgain = [this] { _model.recheck(); }},
        columnHolder);
    // Hidden blocks take no room, so the gap above the search heading follows what is shown. The
    // margins and spacers set here add up to 12 + 8 = 20 pixels under a lone setup card, 8 + 8 =
    // 16 under the running place, and 8 when both are hidden.
    _setupBlock = block(_setupCard, 0, 12, columnHolder);
    column->addWidget(_setupBlock);

    // 2. The running place.
    _activeCard = new MockPlaceCardWidget(AppIcons::Name::LocationTarget, columnHolder);
    _activeCard->setObjectName(QStringLiteral("mockActiveCard"));
    _activeCard->setTone(AppCard::Tone::Primary);
    auto* stop = new AppButton(AppButton::Kind::Tonal, texts.miscStop(), _activeCard);
    stop->setObjectName(QStringLiteral("mockStop"));
    stop->setAccessibleName(texts.miscStop());
    connect(stop, &AppButton::clicked, this, [this] { ErrorReporter::runDetached(_model.stop()); });
    _activeCard->addAction(stop);
    _activeBlock = block(_activeCard, 0, 8, columnHolder);
    column->addWidget(_activeBlock);

    // 3. The search.
    column->addSpacing(8);
    column->addWidget(sectionHeading(texts.miscFindPlace(), columnHolder));
    column->addSpacing(8);
    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(8);
    _search = new AppSearchField(texts.miscPlaceSearchHint(), KitTexts::of(texts.localeName()).clear, columnHolder);
    _search->setObjectName(QStringLiteral("mockSearch"));
    // Typing comes back here as a model change: setSearchText() publishes, showState() runs, finds
    // the field's text equal to the view's and leaves it alone, which ends the round trip.
    connect(_search, &AppSearchField::textChanged, this, [this](const QString& text) { _model.setSearchText(text); });
    // Enter can still arrive while the find button is disabled; search() itself ignores a second
    // request while one runs.
    connect(_search, &AppSearchField::submitted, this, [this] { ErrorReporter::runDetached(_model.search()); });
    searchRow->addWidget(_search, 1);
    _find = new AppButton(AppButton::Kind::Filled, texts.miscFind(), columnHolder);
    _find->setObjectName(QStringLiteral("mockFind"));
    _find->setAccessibleName(texts.miscFind());
    connect(_find, &AppButton::clicked, this, [this] { ErrorReporter::runDetached(_model.search()); });
    searchRow->addWidget(_find);
    column->addLayout(searchRow);

    // 4. The place found.
    _foundCard = new MockPlaceCardWidget(AppIcons::Name::Place, columnHolder);
    _foundCard->setObjectName(QStringLiteral("mockFoundCard"));
    auto* star = new AppIconButton(AppIcons::icon(AppIcons::Name::StarOutline), texts.miscAddToFavorites(), _foundCard);
    star->setObjectName(QStringLiteral("mockAddFavorite"));
    // Both buttons of this card act on the place the model holds as found, not on the text shown,
    // so the full coordinates are used rather than the four decimals of the subtitle.
    connect(star, &AppIconButton::clicked, this, [this] { ErrorReporter::runDetached(_model.addFoundToFavorites()); });
    _foundCard->addAction(star);
    auto* start = new AppButton(AppButton::Kind::Filled, texts.miscStart(), _foundCard);
    start->setObjectName(QStringLiteral("mockStartFound"));
    start->setAccessibleName(texts.miscStart());
    connect(start, &AppButton::clicked, this, [this] { ErrorReporter::runDetached(_model.startFound()); });
    _foundCard->addAction(start);
    // The space goes above this block because it follows the search row directly; the 24 pixels
    // before the next heading are there whether or not a place was found.
    _foundBlock = block(_foundCard, 12, 0, columnHolder);
    column->addWidget(_foundBlock);

    // 5. The favourites' heading and their number.
    column->addSpacing(24);
    auto* favoritesHeading = new QHBoxLayout;
    favoritesHeading->addWidget(sectionHeading(texts.miscFavoritePlaces(), columnHolder));
    favoritesHeading->addStretch(1);
    _favoritesCount = new QLabel(columnHolder);
    _favoritesCount->setObjectName(QStringLiteral("mockFavoritesCount"));
    _favoritesCount->setFont(theme.font(TextRole::TitleMedium));
    favoritesHeading->addWidget(_favoritesCount);
    column->addLayout(favoritesHeading);

    // 6. The favourites, or a word that there are none yet.
    column->addSpacing(8);
    _favoritesEmpty = new QLabel(texts.miscFavoritesEmpty(), columnHolder);
    _favoritesEmpty->setObjectName(QStringLiteral("mockFavoritesEmpty"));
    _favoritesEmpty->setTextFormat(Qt::PlainText);
    _favoritesEmpty->setWordWrap(true);
    _favoritesEmpty->setAlignment(Qt::AlignCenter);
    _favoritesEmpty->setFont(theme.font(TextRole::BodyMedium));
    _favoritesEmpty->setContentsMargins(0, 16, 0, 16);
    column->addWidget(_favoritesEmpty);
    // Holds favourite cards and nothing else, which lets showFavorites() empty it completely
    // without touching the heading or the empty-list text.
    _favorites = new QVBoxLayout;
    _favorites->setSpacing(8);
    column->addLayout(_favorites);
    // Takes up the spare height, so a short page stays at the top instead of spreading out.
    column->addStretch(1);

    connect(&_model, &NotifierBase::changed, this, &MockLocationScreen::showState);
    // The this-> is needed: a bare context would name the constructor's parameter, which the
    // lambda does not capture.
    connect(&_model, &MockLocationScreenModel::snackRequested, this,
            [this](const QString& text) { this->context().snackBars.showMessage(text); });
    // The model published its first view in its own constructor, before the connection above
    // existed, so that view has to be shown by hand.
    showState();
    ErrorReporter::runDetached(_model.recheck());
}

void MockLocationScreen::showEvent(QShowEvent* event)
{
    // Show events come again whenever the page reappears; the flag limits the focus change to the
    // first, so a later return does not pull the focus back to the search field.
    Screen::showEvent(event);
    if (_focusPlaced)
        return;
    _focusPlaced = true;
    // The field takes the keyboard on open.
    focusOnOpen(*_search->lineEdit());
}

bool MockLocationScreen::eventFilter(QObject* watched, QEvent* event)
{
    // The viewport already has its new size when the resize event is delivered, so fitColumn() can
    // read its width at once. The event is only observed, and still goes on to the base class.
    if (watched == _viewport && event->type() == QEvent::Resize)
        fitColumn();
    return Screen::eventFilter(watched, event);
}

void MockLocationScreen::fitColumn()
{
    // The padding is taken off both sides before the limit applies: a viewport of 400 pixels gives
    // 400 - 32 = 368, and one of 1000 gives 968, cut to 720. The limit takes hold from 752
    // upwards.
    _setupCard->fitTo(std::min(_viewport->width() - 2 * kPagePadding, kMaxColumnWidth));
}

// Runs on every model change and sets everything from the view, so it needs no knowledge of what
// changed and may be called at any time after construction.
void MockLocationScreen::showState()
{
    const MockLocationView& view = _model.state();
    _setupBlock->setVisible(view.setupCard);
    _setupCard->setChecking(view.checking);
    // An absent place only hides the block. The card keeps its old text, which is replaced before
    // or as it is next shown.
    _activeBlock->setVisible(view.active.has_value());
    if (view.active)
        _activeCard->setPlace(view.active->title, view.active->subtitle);
    // Written only when different, because setting a line edit's text moves the cursor to the end,
    // which would disturb someone typing in the middle. When it is written, the resulting
    // textChanged reaches setSearchText() with the text it already has and stops there.
    if (_search->text() != view.searchText)
        _search->setText(view.searchText);
    _find->setEnabled(!view.searching);
    _find->setBusy(view.searching);
    _foundBlock->setVisible(view.foundCard.has_value());
    if (view.foundCard)
        _foundCard->setPlace(view.foundCard->title, view.foundCard->subtitle);
    _favoritesCount->setText(view.favoritesCount);
    _favoritesEmpty->setVisible(view.favorites.isEmpty());
    // Each key press publishes a new view, so the cards are compared first and kept if equal.
    // Starting a favourite does rebuild them, since its marked flag changes.
    if (view.favorites != _shownFavorites)
        showFavorites(view.favorites);
}

void MockLocationScreen::showFavorites(const QList<MockPlaceCard>& favorites)
{
    // A card's own button may have started this change: cards go once the
    // event that pressed it has ended.
    while (QLayoutItem* item = _favorites->takeAt(0)) {
        // Taking an item out of the layout leaves its widget visible where it stood, so it is
        // hidden now rather than when the delayed deletion happens.
        item->widget()->hide();
        item->widget()->deleteLater();
        // takeAt() passes ownership of the item to the caller; deleting the item does not delete
        // its widget.
        delete item;
    }
    // Every card is rebuilt because each holds its own position. After B is removed from A, B, C,
    // the card for C must act on index 1, while its old one would still ask for 2.
    for (qsizetype i = 0; i < favorites.size(); ++i)
        _favorites->addWidget(favoriteCard(favorites.at(i), i));
    // Remembered so that showState() can tell whether the next view needs new cards.
    _shownFavorites = favorites;
}

QWidget* MockLocationScreen::favoriteCard(const MockPlaceCard& favorite, qsizetype index)
{
    const AppLocalizations& texts = context().texts;
    // Created without a parent; adding it to _favorites, which is already part of the column,
    // gives it one.
    auto* card = new AppCard;
    card->setObjectName(QStringLiteral("mockFavorite%1").arg(index));
    card->setContentsMargins(0, 4, 0, 4);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* tile = new ListTile(favorite.title, leftToRight(favorite.subtitle), card);
    // The favourite at the running place's spot takes the same icon as the running place's card,
    // which links the two by sight.
    tile->setLeadingIcon(AppIcons::icon(favorite.marked ? AppIcons::Name::LocationTarget : AppIcons::Name::Star));
    tile->setLeadingAccent(favorite.marked);
    auto* remove = new AppIconButton(AppIcons::icon(AppIcons::Name::Delete), texts.miscRemoveFavorite(), tile);
    remove->setObjectName(QStringLiteral("mockRemoveFavorite%1").arg(index));
    // The lambda keeps only the index, and the model checks it against the current list before
    // use, so a late click past the end does nothing.
    connect(remove, &AppIconButton::clicked, this,
            [this, index] { ErrorReporter::runDetached(_model.removeFavorite(index)); });
    tile->setTrailing(remove);
    connect(tile, &ListTile::clicked, this, [this, index] { ErrorReporter::runDetached(_model.startFavorite(index)); });
    layout->addWidget(tile);
    return card;
}

// The route match is not read. The page is returned without a parent, so the caller has to take
// ownership of it.
Screen* createMockLocationScreen(const ScreenContext& context, const RouteMatch&)
{
    return new MockLocationScreen(context);
}

} // namespace orbvane
