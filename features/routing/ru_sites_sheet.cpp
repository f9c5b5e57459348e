/*
 * Lets the user edit the list of Russian sites: a switch for whole zones, a field to add a domain,
 * a search and one row per domain. Typed text and clicks go to the model, and showState writes the
 * model's view back into the widgets, so the view decides what is shown, including the text in the
 * field. Adding, removing and switching zones run as detached coroutines whose exceptions end in
 * the error log. Rows are rebuilt only when they or the empty text differ from what was last
 * drawn.
 */
#include "features/routing/ru_sites_sheet.h"

#include "core/app/core_graph.h"
#include "core/diagnostics/error_reporter.h"
#include "features/container/app_container.h"
#include "features/routing/arrow_focus_filter.h"
#include "features/routing/ru_sheet_parts.h"
#include "features/screens/screen_context.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/app_search_field.h"
#include "features/widgets/app_text_field.h"
#include "features/widgets/list_tile.h"
#include "features/widgets/snack_bar_host.h"
#include "features/widgets/switch_tile.h"
#include "l10n/app_localizations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace orbvane {
namespace {

constexpr int kSitesMargin = 16;
constexpr int kSitesGap = 12;

} // namespace

RuSitesSheetModelDeps ruSitesSheetModelDeps(AppContainer& container)
{
    return {.ruDomains = container.graph().ruDomains(), .ruWideDomains = container.graph().ruWideDomains()};
}

// CONTEXT is kept by reference and read again on later redraws and clicks, so it must outlive the
// sheet.
RuSitesSheet::RuSitesSheet(const ScreenContext& context, QWidget* parent)
    : QWidget(parent), _context(context), _model(ruSitesSheetModelDeps(context.container), context.texts)
{
    const AppLocalizations& texts = context.texts;
    setObjectName(QStringLiteral("ruSitesSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kSitesMargin, kSitesMargin / 2, kSitesMargin, kSitesMargin);
    column->setSpacing(kSitesGap);
    column->addWidget(ruSheetTitle(texts.routingRussianSites(), this));
    column->addWidget(ruSheetNote(texts.routingRuSitesDesc(), this));
    _wholeZones = new SwitchTile(texts.routingAllRuZones(), texts.routingAllRuZonesSubtitle(), this);
    column->addWidget(_wholeZones);

    auto* addRow = new QHBoxLayout;
    addRow->setSpacing(kSitesGap / 2);
    _field = new AppTextField(QString(), AppTextField::Lines::Single, this);
    _field->setHint(texts.routingAddDomainHint());
    // The name is set on the field and on its inner line edit, so a screen reader finds it on
    // whichever of the two it reaches.
    _field->setAccessibleName(texts.routingAddDomainHint());
    _field->lineEdit()->setAccessibleName(texts.routingAddDomainHint());
    // Domains are neither dictionary words nor capitalised, so prediction and automatic capitals
    // would get in the way. These are hints for input methods and do not check pasted text.
    _field->lineEdit()->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase |
                                            Qt::ImhUrlCharactersOnly);
    addRow->addWidget(_field, 1);
    _add = new AppButton(AppButton::Kind::Filled, AppIcons::icon(AppIcons::Name::Add), texts.routingAddButton(), this);
    _add->setAccessibleName(texts.routingAddButton());
    // Keeps the button on the row's lower edge when the field is taller than it.
    addRow->addWidget(_add, 0, Qt::AlignBottom);
    column->addLayout(addRow);

    _search = new AppSearchField(texts.routingSearchHint(), texts.routingSearchHint(), this);
    ArrowFocusFilter::install(*_search->lineEdit());
    column->addWidget(_search);
    _list = new QWidget(this);
    _rows = new QVBoxLayout(_list);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(0);
    column->addWidget(_list);
    column->addStretch(1);

    connect(_wholeZones, &SwitchTile::toggled, this, &RuSitesSheet::setWholeZones);
    connect(_field, &AppTextField::textChanged, this, [this](const QString& text) { _model.setField(text); });
    // Enter goes straight to add() and not through the button, so a disabled button does not hold
    // it back.
    connect(_field, &AppTextField::submitted, this, &RuSitesSheet::add);
    connect(_add, &AppButton::clicked, this, &RuSitesSheet::add);
    connect(_search, &AppSearchField::textChanged, this, [this](const QString& text) { _model.setSearch(text); });
    connect(&_model, &NotifierBase::changed, this, &RuSitesSheet::showState);
    // Draws the model's initial view, which no signal announces to this sheet.
    showState();
}

void RuSitesSheet::showState()
{
    const RuSitesSheetView& view = _model.state();
    _wholeZones->setChecked(view.wholeZones);
    // Typing goes to the model and can come back here. Writing the same text again would move the
    // cursor to the end, so the field is set only when the model holds something else.
    if (_field->text() != view.field)
        _field->setText(view.field);
    _add->setEnabled(view.addEnabled);
    // A publish that changes only the switch, the field or the add button leaves the rows alone,
    // and with them the keyboard focus on a remove button.
    if (_shownOnce && view.rows == _shownRows && view.emptyText == _shownEmpty)
        return;
    _shownOnce = true;
    // Remembered before drawing, because the branch for the empty text returns early and the next
    // comparison needs both values.
    _shownRows = view.rows;
    _shownEmpty = view.emptyText;
    clearRuSheetRows(_rows);
    if (!view.emptyText.isEmpty()) {
        _rows->addWidget(ruSheetMessage(view.emptyText, _list));
        return;
    }
    const QString deleteLabel = _context.texts.routingDeleteTooltip();
    for (const QString& domain : view.rows) {
        auto* tile = new ListTile(domain, QString(), _list);
        tile->setLeadingIcon(AppIcons::icon(AppIcons::Name::Globe));
        // Only the remove button acts on a row, so the tile itself takes no clicks.
        tile->setTappable(false);
        // The button is a child of the tile and is destroyed with it when the rows are cleared.
        auto* remove = new AppIconButton(AppIcons::icon(AppIcons::Name::Remove), deleteLabel, tile);
        // The tooltip is the same on each row; the domain in the accessible name tells the buttons
        // apart for a screen reader.
        remove->setAccessibleName(deleteLabel + QStringLiteral(" ") + domain);
        // The domain is captured by value because the rows it comes from are replaced by later
        // publishes. The explicit this-> is required: the local variable remove hides the method
        // of that name.
        connect(remove, &AppIconButton::clicked, this, [this, domain] { this->remove(domain); });
        tile->setTrailing(remove);
        _rows->addWidget(tile);
    }
}

// The model may return a text for the snack bar, which is shown only if the sheet is still open.
// An exception is only recorded, with no message to the user.
void RuSitesSheet::add()
{
    ErrorReporter::runDetached(
        [](QPointer<RuSitesSheet> self, SnackBarHost& snacks, ErrorReporter& reporter) -> QCoro::Task<void> {
            try {
                // The task starts at once, so self is still set here; it may be null after the
                // co_await.
                auto adding = self->_model.add();
                const std::optional<QString> snack = co_await std::move(adding);
                if (self && snack)
                    snacks.showMessage(*snack);
            } catch (const std::exception& error) {
                reporter.record(QStringLiteral("Exception"), QString::fromUtf8(error.what()), std::nullopt,
                                QStringLiteral("RuSitesSheet.add"));
            }
        }(this, _context.snackBars, _context.container.errorReporter()));
}

// DOMAIN refers to the copy held by the button's click handler. That button outlives the call even
// if the rows are rebuilt meanwhile, because their widgets are deleted later.
void RuSitesSheet::remove(const QString& domain)
{
    ErrorReporter::runDetached(recordingFailure(_model.remove(domain), _context.container.errorReporter(),
                                                QStringLiteral("RuSitesSheet.remove")));
}

// ON is the value just chosen, and the switch is turned back first so that it does not show a
// value that is not stored yet. Going from off to on, it returns to off and turns on when
// showState receives the new view; if storing fails, it stays off.
void RuSitesSheet::setWholeZones(bool on)
{
    // The switch shows the stored value again once the notifier publishes.
    _wholeZones->setChecked(!on);
    ErrorReporter::runDetached(recordingFailure(_model.setWholeZones(on), _context.container.errorReporter(),
                                                QStringLiteral("RuSitesSheet.setWholeZones")));
}

} // namespace orbvane
