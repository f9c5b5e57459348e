/*
 * Builds the split tunnelling page once and then follows its model. The constructor makes the
 * switch card and a stack with an "off" and an "on" body; showState() copies the model's view into
 * these widgets and has showPackages() replace the app rows when the list differs. Presses store a
 * change through the model, and its changed signal leads back to showState(). The app picker
 * stores its result in the split tunnel notifier, the one the model is built on. A fixture section
 * fills that same notifier, and the routing rules, with test data.
 */
#include "features/routing/split_tunnel_screen.h"

#include "core/app/core_graph.h"
#include "core/diagnostics/error_reporter.h"
#include "core/models/app_route_rule.h"
#include "core/routing/routing_rules_notifier.h"
#include "core/routing/split_tunnel_notifier.h"
#include "core/util/format_error.h"
#include "features/container/app_container.h"
#include "features/routing/app_icon_binding.h"
#include "features/routing/app_picker_sheet.h"
#include "features/routing/icon_disc.h"
#include "features/routing/mode_card.h"
#include "features/screens/fixture_scope.h"
#include "features/screens/focus_on_open.h"
#include "features/screens/screen_context.h"
#include "features/screens/screen_fixture.h"
#include "features/widgets/app_bar.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_card.h"
#include "features/widgets/app_divider.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/app_switch.h"
#include "features/widgets/bottom_sheet.h"
#include "features/widgets/list_tile.h"
#include "features/widgets/scroll_page.h"
#include "features/widgets/themed_icon.h"
#include "l10n/app_localizations.h"
#include "theme/theme_scope.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace orbvane {
namespace {

constexpr int kSplitPagePadding = 16;
// Wide windows keep the page to a readable column.
constexpr int kSplitMaxColumnWidth = 720;
// The picker opens at this share of the window's height and is dragged
// within the range.
constexpr double kPickerHeight = 0.85;
constexpr double kPickerMinHeight = 0.5;
constexpr double kPickerMaxHeight = 0.95;

// Plain text is forced because a QLabel otherwise guesses the format and could render text that
// looks like markup. The font is read from the parent's theme once, when the label is made.
QLabel* splitPlainLabel(const QString& text, TextRole role, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(ThemeScope::of(parent).font(role));
    return label;
}

QLabel* splitCentredLabel(const QString& text, TextRole role, QWidget* parent)
{
    QLabel* label = splitPlainLabel(text, role, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// --- the fixture's "perAppRouting" section ----------------------------------
//   {"rules": [AppRouteRule as stored], "splitTunnel": SplitTunnelConfig as
//   stored}, both through the container's notifiers, so the pages show them.

using Json = nlohmann::ordered_json;

// Turns a parsing exception into a FormatError that names the part at fault, for example
// "perAppRouting rule: " followed by the original message.
template <typename Record>
Record perAppRecord(const Json& value, const char* what)
{
    try {
        return Record::fromJson(value);
    } catch (const std::exception& error) {
        throw FormatError(
            QStringLiteral("perAppRouting %1: %2").arg(QLatin1String(what), QString::fromUtf8(error.what())));
    }
}

// The JSON is taken by value so that it lives as long as the coroutine. The scope is a reference
// and must outlive the waits.
QCoro::Task<void> seedPerAppRouting(FixtureScope& scope, Json value)
{
    if (!value.is_object())
        throw FormatError(QStringLiteral("perAppRouting is not an object"));
    AppContainer& container = *scope.container;
    // Keys are handled in the order they are written, and nothing is rolled back: an error at a
    // later key leaves the earlier ones stored.
    for (const auto& [key, item] : value.items()) {
        if (key == "rules") {
            if (!item.is_array())
                throw FormatError(QStringLiteral("perAppRouting rules is not a list"));
            // Each rule is stored before the next one is parsed, so a bad third rule leaves the
            // first two in place.
            for (const Json& rule : item) {
                auto storing = container.graph().routingRules().upsert(perAppRecord<AppRouteRule>(rule, "rule"));
                co_await std::move(storing);
            }
        } else if (key == "splitTunnel") {
            const auto config = perAppRecord<SplitTunnelConfig>(item, "splitTunnel");
            // The record goes in through three setters, each awaited before the next so that the
            // writes do not overlap.
            SplitTunnelNotifier& split = container.graph().splitTunnel();
            auto enabling = split.setEnabled(config.enabled);
            co_await std::move(enabling);
            auto moding = split.setMode(config.mode);
            co_await std::move(moding);
            auto listing = split.setPackages(config.packages);
            co_await std::move(listing);
        } else {
            throw FormatError(QStringLiteral("perAppRouting has no \"%1\"").arg(QString::fromStdString(key)));
        }
    }
}

// Registered by hand rather than with ORBVANE_FIXTURE_SECTION: the devtool
// holds the features twice (its own and the app library's), and each copy
// registers on loading.
const bool kPerAppRoutingSectionRegistered = [] {
    const QString name = QStringLiteral("perAppRouting");
    // The copy that loads second finds the name already there and leaves the first registration in
    // place.
    if (!ScreenFixture::sectionNames().contains(name))
        ScreenFixture::registerSection({name, FixturePhase::container, seedPerAppRouting});
    // The value just gives the constant something to hold; what matters is that its initialiser
    // runs on loading.
    return true;
}();

} // namespace

SplitTunnelScreen::SplitTunnelScreen(const ScreenContext& context, QWidget* parent)
    : Screen(context, parent), _model(context.container.graph().splitTunnel(), context.texts)
{
    const AppLocalizations& texts = context.texts;
    setObjectName(QStringLiteral("page:/split-tunneling"));
    setWindowTitle(texts.miscSplitTunnelTitle());
    // The readable column, centred in wide windows; the list of apps
    // scrolls inside it.
    auto* page = new ScrollPage(texts.miscSplitTunnelTitle(),
                                {.body = ScrollPage::Body::filled,
                                 .maxWidth = kSplitMaxColumnWidth,
                                 .padding = QMargins(kSplitPagePadding, 0, kSplitPagePadding, kSplitPagePadding),
                                 .spacing = 12},
                                this);
    page->bar()->setObjectName(QStringLiteral("pageAppBar"));
    QWidget* inner = page->columnWidget();
    QVBoxLayout* innerLayout = page->column();
    innerLayout->addWidget(buildToggle());
    // The stack holds both bodies from the start, so switching keeps the widgets and what they
    // show.
    _body = new QStackedWidget(inner);
    _disabled = buildDisabledState();
    _enabled = buildEnabledBody();
    _body->addWidget(_disabled);
    _body->addWidget(_enabled);
    // The stretch gives the stack all the height that the switch card leaves.
    innerLayout->addWidget(_body, 1);

    connect(&_model, &NotifierBase::changed, this, &SplitTunnelScreen::showState);
    // The signal reports later changes only, so the first state is shown by hand. This must come
    // after both bodies are built, since showState() writes to widgets of the hidden one too.
    showState();
}

// The route match is not used. The screen is made without a parent, so the caller has to take
// ownership.
Screen* SplitTunnelScreen::create(const ScreenContext& context, const RouteMatch&)
{
    return new SplitTunnelScreen(context);
}

QWidget* SplitTunnelScreen::buildToggle()
{
    const AppLocalizations& texts = context().texts;
    _toggleBox = new AppCard(this);
    _toggleBox->setObjectName(QStringLiteral("splitTunnelToggle"));
    auto* row = new QHBoxLayout(_toggleBox);
    row->setSpacing(12);
    // Index 0 is the "on" icon and index 1 the "off" one; showState() picks by these numbers, so
    // the order of adding matters.
    auto* icons = new QStackedWidget(_toggleBox);
    icons->setFixedSize(28, 28);
    // This icon is kept as a member because showState() reaches the stack through its parent.
    _toggleIcon = new ThemedIcon(AppIcons::Name::SplitArrow, 28, &ColorScheme::primary, icons);
    icons->addWidget(_toggleIcon);
    icons->addWidget(new ThemedIcon(AppIcons::Name::Block, 28, &ColorScheme::onSurfaceVariant, icons));
    row->addWidget(icons);
    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    QLabel* title = splitPlainLabel(texts.miscSplitTunnelTitle(), TextRole::TitleSmall, _toggleBox);
    QFont bold = title->font();
    bold.setWeight(QFont::DemiBold);
    title->setFont(bold);
    words->addWidget(title);
    // The text is empty here and filled by showState(), like the apps header and the hint of the
    // empty list.
    _status = splitPlainLabel(QString(), TextRole::BodySmall, _toggleBox);
    _status->setObjectName(QStringLiteral("splitTunnelStatus"));
    words->addWidget(_status);
    row->addLayout(words, 1);
    _switch = new AppSwitch(_toggleBox);
    _switch->setObjectName(QStringLiteral("splitTunnelSwitch"));
    _switch->setAccessibleName(texts.miscSplitTunnelTitle());
    // The signal carries the position the user asked for. Storing it changes the model, and
    // showState() then brings the rest of the page in line.
    connect(_switch, &AppSwitch::clicked, this, [this](bool on) { ErrorReporter::runDetached(_model.setEnabled(on)); });
    row->addWidget(_switch);
    return _toggleBox;
}

QWidget* SplitTunnelScreen::buildDisabledState()
{
    const AppLocalizations& texts = context().texts;
    auto* state = new QWidget(this);
    state->setObjectName(QStringLiteral("splitTunnelOff"));
    auto* layout = new QVBoxLayout(state);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    // This stretch and the equal one at the end centre the content vertically.
    layout->addStretch(1);
    layout->addWidget(new IconDisc(AppIcons::Name::SplitArrow, 96, state), 0, Qt::AlignHCenter);
    layout->addWidget(splitCentredLabel(texts.miscSplitTunnelOffTitle(), TextRole::TitleLarge, state));
    layout->addWidget(splitCentredLabel(texts.miscSplitTunnelOffDesc(), TextRole::BodyMedium, state));
    auto* enable =
        new AppButton(AppButton::Kind::Filled, AppIcons::icon(AppIcons::Name::Power), texts.miscEnable(), state);
    enable->setObjectName(QStringLiteral("splitTunnelEnable"));
    enable->setAccessibleName(texts.miscEnable());
    // Stores the same setting as the switch in the card above, so either control opens the "on"
    // body.
    connect(enable, &AppButton::clicked, this, [this] { ErrorReporter::runDetached(_model.setEnabled(true)); });
    layout->addWidget(enable, 0, Qt::AlignHCenter);
    layout->addWidget(splitCentredLabel(texts.miscSplitTunnelSimpleNote(), TextRole::BodySmall, state));
    layout->addStretch(1);
    return state;
}

QWidget* SplitTunnelScreen::buildEnabledBody()
{
    const AppLocalizations& texts = context().texts;
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("splitTunnelOn"));
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    // Two cards of one height, side by side.
    auto* modes = new QHBoxLayout;
    modes->setSpacing(12);
    _exclude = new ModeCard(AppIcons::Name::Remove, texts.miscModeExcludeTitle(), texts.miscModeExcludeDesc(), body);
    _exclude->setObjectName(QStringLiteral("splitTunnelModeExclude"));
    // The card does not mark itself here: the press stores the mode, and showState() then selects
    // one card and deselects the other. The include card works the same way.
    connect(_exclude, &ModeCard::clicked, this,
            [this] { ErrorReporter::runDetached(_model.setMode(SplitTunnelMode::exclude)); });
    _include = new ModeCard(AppIcons::Name::Add, texts.miscModeIncludeTitle(), texts.miscModeIncludeDesc(), body);
    _include->setObjectName(QStringLiteral("splitTunnelModeInclude"));
    connect(_include, &ModeCard::clicked, this,
            [this] { ErrorReporter::runDetached(_model.setMode(SplitTunnelMode::include)); });
    // Equal stretch factors share the row's width evenly between the cards.
    modes->addWidget(_exclude, 1);
    modes->addWidget(_include, 1);
    layout->addLayout(modes);
    layout->addWidget(new AppDivider(Qt::Horizontal, body));

    auto* header = new QHBoxLayout;
    _header = splitPlainLabel(QString(), TextRole::TitleMedium, body);
    _header->setObjectName(QStringLiteral("splitTunnelAppsHeader"));
    header->addWidget(_header, 1);
    _clear = new AppButton(AppButton::Kind::Text, AppIcons::icon(AppIcons::Name::ClearAll), texts.miscClear(), body);
    _clear->setObjectName(QStringLiteral("splitTunnelClear"));
    _clear->setAccessibleName(texts.miscClear());
    connect(_clear, &AppButton::clicked, this, [this] { ErrorReporter::runDetached(_model.clear()); });
    header->addWidget(_clear);
    layout->addLayout(header);

    // Index 0 is the scrolled list and index 1 the empty state, the order that showState() counts
    // on.
    _appsArea = new QStackedWidget(body);
    auto* scroll = new QScrollArea(_appsArea);
    scroll->setObjectName(QStringLiteral("splitTunnelApps"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The list follows the viewport's width. Together with the hidden horizontal bar this makes
    // the area scroll vertically only.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    _packagesList = new QWidget;
    _packagesList->setAutoFillBackground(false);
    _packagesLayout = new QVBoxLayout(_packagesList);
    _packagesLayout->setContentsMargins(0, 0, 0, 0);
    _packagesLayout->setSpacing(0);
    // This stretch stays the last item and pushes the rows to the top. showPackages() depends on
    // it, clearing the layout down to one item and inserting rows before it.
    _packagesLayout->addStretch(1);
    // The list was made without a parent; the scroll area takes ownership here. Its layout has to
    // be set before this call for the content to be shown properly.
    scroll->setWidget(_packagesList);
    _appsArea->addWidget(scroll);

    _emptyApps = new QWidget(_appsArea);
    _emptyApps->setObjectName(QStringLiteral("splitTunnelEmpty"));
    auto* empty = new QVBoxLayout(_emptyApps);
    empty->addStretch(1);
    auto* appsIcon = new ThemedIcon(AppIcons::Name::Apps, 64, &ColorScheme::outline, _emptyApps);
    empty->addWidget(appsIcon, 0, Qt::AlignHCenter);
    empty->addWidget(splitCentredLabel(texts.miscEmptyListTitle(), TextRole::TitleMedium, _emptyApps));
    _emptyHint = splitCentredLabel(QString(), TextRole::BodyMedium, _emptyApps);
    empty->addWidget(_emptyHint);
    empty->addStretch(1);
    _appsArea->addWidget(_emptyApps);
    layout->addWidget(_appsArea, 1);

    auto* select =
        new AppButton(AppButton::Kind::Filled, AppIcons::icon(AppIcons::Name::Add), texts.miscSelectApps(), body);
    select->setObjectName(QStringLiteral("splitTunnelSelectApps"));
    select->setAccessibleName(texts.miscSelectApps());
    // The button spans the width of the page instead of keeping to its text.
    select->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(select, &AppButton::clicked, this, [this] { ErrorReporter::runDetached(showAppPicker()); });
    layout->addWidget(select);
    return body;
}

// A page can be shown more than once, for example after its window was minimised. The flag moves
// the focus to the switch the first time only, so later it stays where the user left it.
void SplitTunnelScreen::showEvent(QShowEvent* event)
{
    Screen::showEvent(event);
    if (_focusPlaced)
        return;
    _focusPlaced = true;
    focusOnOpen(*_switch);
}

void SplitTunnelScreen::showState()
{
    const SplitTunnelView& view = _model.state();
    _toggleBox->setTone(view.enabled ? AppCard::Tone::Primary : AppCard::Tone::Surface);
    // The icon's parent is the stack built in buildToggle(). The cast is not checked, so the icon
    // must stay a direct child of that stack.
    qobject_cast<QStackedWidget*>(_toggleIcon->parentWidget())->setCurrentIndex(view.enabled ? 0 : 1);
    _status->setText(view.status);
    // Only a press sends clicked(): following the record sends nothing.
    _switch->setChecked(view.enabled);
    _body->setCurrentWidget(view.enabled ? _enabled : _disabled);
    _exclude->setSelected(view.mode == SplitTunnelMode::exclude);
    _include->setSelected(view.mode == SplitTunnelMode::include);
    _header->setText(view.header);
    _clear->setVisible(view.clear);
    _emptyHint->setText(view.empty.value_or(QString()));
    // The page is chosen by the packages themselves, not by whether the view has an empty text.
    _appsArea->setCurrentIndex(view.packages.isEmpty() ? 1 : 0);
    // A change of mode or of the switch leaves the packages equal, so the rows stay and keep their
    // focus and scroll position.
    if (view.packages != _shownPackages)
        showPackages(view.packages);
}

void SplitTunnelScreen::showPackages(const QStringList& packages)
{
    // A row's own button may have started this change: rows go once the
    // event that pressed it has ended.
    while (_packagesLayout->count() > 1) {
        // takeAt() hands over the layout item but not its widget, so the item is deleted at once
        // and the widget separately.
        QLayoutItem* item = _packagesLayout->takeAt(0);
        // Out of the layout, the row would still be painted at its old place until it is deleted,
        // so it is hidden now.
        item->widget()->hide();
        item->widget()->deleteLater();
        delete item;
    }
    const AppLocalizations& texts = context().texts;
    VpnPlatformChannel& channel = context().container.graph().vpnChannel();
    for (qsizetype i = 0; i < packages.size(); ++i) {
        // The handler below needs its own copy of the name, because the list may be replaced while
        // the row exists.
        const QString package = packages.at(i);
        auto* tile = new ListTile(package, QString(), _packagesList);
        tile->setObjectName(QStringLiteral("splitTunnelApp:%1").arg(package));
        tile->setTappable(false);
        new AppIconBinding(channel, *tile, package);
        auto* remove = new AppIconButton(AppIcons::icon(AppIcons::Name::Delete), texts.fbDelete(), tile);
        remove->setObjectName(QStringLiteral("splitTunnelRemove:%1").arg(package));
        // The delete buttons share one label, so the description tells a screen reader which app
        // each belongs to.
        remove->setAccessibleDescription(package);
        connect(remove, &AppIconButton::clicked, this,
                [this, package] { ErrorReporter::runDetached(_model.removePackage(package)); });
        tile->setTrailing(remove);
        // Row i goes to index i, which keeps the list's order and the stretch last: three packages
        // take 0 to 2 and the stretch moves to 3.
        _packagesLayout->insertWidget(static_cast<int>(i), tile);
    }
    // Recorded once the rows are built, so that the next showState() compares against what is on
    // the page.
    _shownPackages = packages;
}

// The answer tells whether the name is known. The sheet runs detached, so true comes back without
// waiting for the user's choice.
bool SplitTunnelScreen::open(const QString& name)
{
    if (name != QLatin1String("app-picker"))
        return false;
    ErrorReporter::runDetached(showAppPicker());
    return true;
}

QCoro::Task<void> SplitTunnelScreen::showAppPicker()
{
    // The page can be closed while the sheet is open, so it is checked again after the wait before
    // anything is stored.
    QPointer<SplitTunnelScreen> self(this);
    // The notifier is looked up before the wait, so the code after it needs nothing more from the
    // page.
    SplitTunnelNotifier& notifier = context().container.graph().splitTunnel();
    // The sheet starts from the packages held at this moment; a change made elsewhere while it is
    // open is not passed to it.
    auto* content =
        new AppPickerSheet(context().container.graph().vpnChannel(), _model.state().packages, context().texts);
    auto* sheet = new BottomSheet(this, content);
    sheet->setHeightFraction(kPickerHeight);
    sheet->setDragRange(kPickerMinHeight, kPickerMaxHeight);
    // The list travels as a variant, because that is what the overlay's wait returns.
    connect(content, &AppPickerSheet::done, sheet,
            [sheet](const QStringList& packages) { sheet->finish(QVariant(packages)); });
    QPointer<ModalOverlay> overlay = sheet;
    auto closing = ModalOverlay::openAndWait(overlay);
    const QVariant chosen = co_await std::move(closing);
    // A dismissal keeps the stored packages.
    if (!self || !chosen.isValid())
        co_return;
    // The chosen list replaces the stored one as a whole. An empty list is still a valid variant,
    // so finishing with no app selected clears the packages, unlike a dismissal.
    auto storing = notifier.setPackages(chosen.toStringList());
    co_await std::move(storing);
}

} // namespace orbvane
