/*
 * Lays out the quick-settings page by walking the model's rows once in the constructor and adding
 * a widget for each. Later changes of the model reach showState(), which updates the checked flags
 * of the existing switches and adds or removes no rows. A toggle travels the other way, through
 * setButton() to the model and its notifier, and returns as a published view. Deep-link style
 * names given to open() lead to the same pickers, sheets and actions as the widgets do.
 */
#include "features/routing/quick_settings_screen.h"

#include "core/diagnostics/error_reporter.h"
#include "features/account/account_menu_button.h"
#include "features/container/app_container.h"
#include "features/fileserver/account_sync_actions.h"
#include "features/fileserver/file_server_content.h"
#include "features/routing/routing_quick_controls.h"
#include "features/screens/route_page.h"
#include "features/screens/screen_context.h"
#include "features/tray/quick_button_notifier.h"
#include "features/tray/quick_button_notifiers.h"
#include "features/widgets/app_bar.h"
#include "features/widgets/app_divider.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/list_tile.h"
#include "features/widgets/scroll_page.h"
#include "features/widgets/switch_tile.h"
#include "l10n/app_localizations.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orbvane {
namespace {

using Kind = QuickButtonNotifier::Kind;
using Row = QuickSettingsRow;
using Picker = RoutingQuickControlsModel::Picker;

constexpr int kQuickPagePadding = 16;
constexpr int kQuickDividerGap = 12;

// The default branch serves the text note and would also catch a kind added later, which would
// then show the text note icon until it gets its own case.
AppIcons::Name iconOf(Kind kind)
{
    switch (kind) {
    case Kind::screenshot:
        return AppIcons::Name::Screenshot;
    case Kind::photo:
        return AppIcons::Name::Camera;
    case Kind::notes:
        return AppIcons::Name::Paste;
    case Kind::voice:
        return AppIcons::Name::Microphone;
    default:
        return AppIcons::Name::TextNote;
    }
}

// The gap belongs to the holder's margins, 12 above and 12 below the line, so hiding the holder or
// its parent removes the space together with the line.
QWidget* divider(QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, kQuickDividerGap, 0, kQuickDividerGap);
    layout->addWidget(new AppDivider(Qt::Horizontal, holder));
    return holder;
}

} // namespace

// The result holds references, so the container's notifiers must outlive the model that is built
// from it.
QuickSettingsModelDeps quickSettingsModelDeps(AppContainer& container)
{
    return {
        .screenshotButton = container.quickButtons().quickButton(Kind::screenshot),
        .photoButton = container.quickButtons().quickButton(Kind::photo),
        .notesButton = container.quickButtons().quickButton(Kind::notes),
        .voiceButton = container.quickButtons().quickButton(Kind::voice),
        .textNoteButton = container.quickButtons().quickButton(Kind::textNote),
    };
}

QuickSettingsScreen::QuickSettingsScreen(const ScreenContext& context, const RouteMatch& match, QWidget* parent)
    : Screen(context, parent), _model(quickSettingsModelDeps(context.container), context.texts)
{
    Q_UNUSED(match);
    setObjectName(QStringLiteral("quickSettings"));
    auto* page = new ScrollPage(
        _model.state().title,
        {.maxWidth = maxColumnWidth,
         .padding = QMargins(kQuickPagePadding, kQuickPagePadding, kQuickPagePadding, kQuickPagePadding)},
        this);
    page->bar()->addAction(new AccountMenuButton(context, page->bar()));
    QWidget* holder = page->columnWidget();
    QVBoxLayout* column = page->column();

    const QList<Row>& rows = _model.state().rows;
    // Counts by index because the file-server row may also use up the row after it.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        switch (row.kind) {
        case Row::Kind::routing:
            _routing = new RoutingQuickControls(context, holder);
            column->addWidget(_routing);
            break;
        case Row::Kind::divider:
            column->addWidget(divider(holder));
            break;
        case Row::Kind::fileServer: {
            // The card and the divider after it, hidden until the card is
            // put in: an empty slot would draw two lines in a row.
            _fileServerSlot = new QWidget(holder);
            _fileServerSlot->setObjectName(QStringLiteral("fileServerSlot"));
            auto* slot = new QVBoxLayout(_fileServerSlot);
            slot->setContentsMargins(0, 0, 0, 0);
            slot->setSpacing(0);
            _fileServerCard = new FileServerContent(context, _fileServerSlot);
            slot->addWidget(_fileServerCard);
            // In the model's order the card is row 2 and a divider row 3. The divider goes into
            // the slot and the extra step makes the loop go on with row 4, the first switch, so
            // the divider is not drawn a second time.
            if (i + 1 < rows.size() && rows[i + 1].kind == Row::Kind::divider) {
                slot->addWidget(divider(_fileServerSlot));
                ++i;
            }
            column->addWidget(_fileServerSlot);
            break;
        }
        case Row::Kind::buttonSwitch: {
            auto* tile = new SwitchTile(row.title, row.subtitle, holder);
            // A switch row carries its button, since the model builds these rows with a kind set.
            // Another row kind would leave the optional empty.
            const Kind kind = *row.button;
            tile->setLeadingIcon(AppIcons::icon(iconOf(kind)));
            // The kind is captured by value because row refers into the model's list, which is
            // replaced at the next publish.
            connect(tile, &SwitchTile::toggled, this, [this, kind](bool on) { setButton(kind, on); });
            // Keyed by the enum's number, the same key showState() and buttonSwitch() look up.
            _switches.insert(int(kind), tile);
            column->addWidget(tile);
            break;
        }
        case Row::Kind::ignoreRules: {
            auto* tile = new ListTile(row.title, row.subtitle, holder);
            tile->setObjectName(QStringLiteral("ignoreRules"));
            tile->setLeadingIcon(AppIcons::icon(AppIcons::Name::RuleFolder));
            connect(tile, &ListTile::clicked, this, [this] {
                ErrorReporter::runDetached(pushRoute(this->context(), QStringLiteral("/ignore-rules")));
            });
            column->addWidget(tile);
            break;
        }
        case Row::Kind::resetSync: {
            auto* tile = new ListTile(row.title, row.subtitle, holder);
            tile->setObjectName(QStringLiteral("resetSync"));
            tile->setLeadingIcon(AppIcons::icon(AppIcons::Name::Restart));
            // Names a role of the colour scheme instead of passing a fixed colour.
            tile->setLeadingRole(&ColorScheme::error);
            connect(tile, &ListTile::clicked, this, &QuickSettingsScreen::resetSync);
            column->addWidget(tile);
            break;
        }
        }
    }
    // Takes up the height left over, so short content stays at the top of the page.
    column->addStretch(1);
    connect(&_model, &NotifierBase::changed, this, &QuickSettingsScreen::showState);
    // The model published its first view in its own constructor, before this connection existed,
    // so the initial values have to be shown by hand.
    showState();
}

Screen* QuickSettingsScreen::create(const ScreenContext& context, const RouteMatch& match)
{
    return new QuickSettingsScreen(context, match);
}

// These names and the comparisons in open() are kept by hand and must be changed together.
QStringList QuickSettingsScreen::openNames() const
{
    return {QStringLiteral("picker-main"), QStringLiteral("picker-ru"),  QStringLiteral("ru-apps"),
            QStringLiteral("ru-sites"),    QStringLiteral("reset-sync"), QStringLiteral("relays")};
}

// Returns false for an unknown name and does nothing then. The routing block and the card are used
// without a null check, which relies on the model listing a row for both.
bool QuickSettingsScreen::open(const QString& name)
{
    if (name == QLatin1String("picker-main"))
        _routing->openPicker(Picker::main);
    else if (name == QLatin1String("picker-ru"))
        _routing->openPicker(Picker::ru);
    else if (name == QLatin1String("ru-apps"))
        _routing->openRuApps();
    else if (name == QLatin1String("ru-sites"))
        _routing->openRuSites();
    else if (name == QLatin1String("reset-sync"))
        resetSync();
    else if (name == QLatin1String("relays"))
        _fileServerCard->openRelays();
    else
        return false;
    return true;
}

// The lookup expects a tile for every switch row. This holds as long as the model keeps the same
// set of switch rows that the constructor saw.
void QuickSettingsScreen::showState()
{
    for (const Row& row : _model.state().rows) {
        if (row.kind == Row::Kind::buttonSwitch)
            _switches.value(int(*row.button))->setChecked(row.checked);
    }
}

void QuickSettingsScreen::setButton(Kind kind, bool on)
{
    // The switch moves only once its notifier publishes the stored value.
    showState();
    // The coroutine takes what it needs as parameters and captures nothing: parameters are copied
    // into its frame, while captures would be gone with the temporary lambda at the first
    // suspension. After the await it uses the reporter, which belongs to the container and not to
    // this screen.
    ErrorReporter::runDetached(
        [](QPointer<QuickSettingsScreen> self, ErrorReporter& reporter, Kind kind, bool on) -> QCoro::Task<void> {
            // A failed store ends up in the error report, and the switch still shows the last
            // published value because showState() ran beforehand.
            try {
                auto storing = self->_model.setButton(kind, on);
                co_await std::move(storing);
            } catch (const std::exception& error) {
                reporter.record(QStringLiteral("Exception"), QString::fromUtf8(error.what()), std::nullopt,
                                QStringLiteral("QuickSettingsScreen.setButton"));
            }
        }(this, context().container.errorReporter(), kind, on));
}

// Shared by the tile's click and the "reset-sync" name of open().
void QuickSettingsScreen::resetSync()
{
    ErrorReporter::runDetached(confirmResetSync(this, context().container, context().texts, &context().snackBars));
}

} // namespace orbvane
