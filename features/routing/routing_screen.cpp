/*
 * Shows the applications and their routes as a searchable list whose row widgets are made only as
 * scrolling needs them. The model publishes a view; showState() sets the eye and chooses between
 * the message page and the list, then showRows() either updates the made rows in place or starts
 * over. growRows() adds one batch per call and is called again by the scroll bar and by viewport
 * resizes until enough is made. Input goes the other way, as calls on the model, and its results
 * come back as a new view. The rows made match the first entries of the stored row data, index by
 * index.
 */
#include "features/routing/routing_screen.h"

#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "features/account/account_menu_button.h"
#include "features/container/app_container.h"
#include "features/routing/app_list_state_view.h"
#include "features/routing/routing_app_row.h"
#include "features/screens/focus_on_open.h"
#include "features/screens/route_page.h"
#include "features/screens/screen_context.h"
#include "features/widgets/app_bar.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/app_search_field.h"
#include "features/widgets/kit_texts.h"
#include "features/widgets/scroll_page.h"
#include "l10n/app_localizations.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace orbvane {
namespace {

constexpr int kRoutingPagePadding = 16;
// Rows are made in batches of this many as the list scrolls.
constexpr int kRoutingRowBatch = 24;
constexpr int kRoutingMaxColumnWidth = 840;

} // namespace

RoutingScreenModelDeps routingScreenModelDeps(AppContainer& container)
{
    return {.vpnChannel = container.graph().vpnChannel(),
            .routingRules = container.graph().routingRules(),
            .serverList = container.core().serverList(),
            .vpn = container.graph().vpnController(),
            .memory = container.routingScreenMemory()};
}

// The model is constructed first, so it has a state before a widget exists. The order at the end
// matters: listen for changes, show the present state, and only then start loading, so that no
// state published by the load is missed.
RoutingScreen::RoutingScreen(const ScreenContext& context, QWidget* parent)
    : Screen(context, parent), _model(routingScreenModelDeps(context.container), context.texts)
{
    const AppLocalizations& texts = context.texts;
    setObjectName(QStringLiteral("page:/routing"));
    setWindowTitle(texts.routingTitle());
    // The field and the list keep to a readable column, centred in wide
    // windows; the list scrolls under the field.
    auto* page = new ScrollPage(texts.routingTitle(),
                                {.body = ScrollPage::Body::filled, .maxWidth = kRoutingMaxColumnWidth}, this);
    AppBar* bar = page->bar();
    bar->setObjectName(QStringLiteral("pageAppBar"));
    auto* split = new AppIconButton(AppIcons::icon(AppIcons::Name::SplitArrow), texts.routingSimpleSplitTunnel(), bar);
    split->setObjectName(QStringLiteral("routingSplitTunnel"));
    connect(split, &AppIconButton::clicked, this,
            [this] { ErrorReporter::runDetached(pushRoute(this->context(), QStringLiteral("/split-tunneling"))); });
    bar->addAction(split);
    _eye = new AppIconButton(AppIcons::icon(AppIcons::Name::Hidden), texts.routingSystemApps(), bar);
    _eye->setObjectName(QStringLiteral("routingSystemApps"));
    _eye->setCheckable(true);
    connect(_eye, &AppIconButton::clicked, this, [this] { ErrorReporter::runDetached(_model.toggleIncludeSystem()); });
    bar->addAction(_eye);
    bar->addAction(new AccountMenuButton(context, bar));

    _search = new AppSearchField(texts.routingSearchHint(), KitTexts::of(texts.localeName()).clear, this);
    _search->setObjectName(QStringLiteral("routingSearch"));
    QWidget* column = page->columnWidget();
    QVBoxLayout* columnLayout = page->column();
    // The field gets its own holder for the padding, because the column also carries the list,
    // which has smaller side margins.
    auto* searchHolder = new QWidget(column);
    auto* searchLayout = new QVBoxLayout(searchHolder);
    searchLayout->setContentsMargins(kRoutingPagePadding, 0, kRoutingPagePadding, 8);
    searchLayout->addWidget(_search);
    columnLayout->addWidget(searchHolder);
    // The field starts empty on each visit; the kept query filters until
    // the user types.
    connect(_search, &AppSearchField::textChanged, this, [this](const QString& text) { _model.setQuery(text); });

    _body = new QStackedWidget(column);
    _state = new AppListStateView(_body);
    _state->setObjectName(QStringLiteral("routingState"));
    _body->addWidget(_state);
    _scroll = new QScrollArea(_body);
    _scroll->setObjectName(QStringLiteral("routingList"));
    _scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width, so long rows have to fit and the horizontal bar can
    // stay off.
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    // A taller window uncovers more rows without moving the scroll bar, so resizes are watched as
    // well.
    _scroll->viewport()->installEventFilter(this);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    _rowLayout = new QVBoxLayout(content);
    _rowLayout->setContentsMargins(8, 0, 8, kRoutingPagePadding);
    _rowLayout->setSpacing(0);
    // Takes up the space left under a short list, which keeps the rows at the top. It has to stay
    // the last item, as growRows() inserts just before it.
    _rowLayout->addStretch(1);
    _scroll->setWidget(content);
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &RoutingScreen::growRows);
    // Laying out a new batch changes the range, which calls growRows() again. That is how the list
    // fills a tall viewport when one batch is not enough.
    connect(_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, &RoutingScreen::growRows);
    _body->addWidget(_scroll);
    columnLayout->addWidget(_body, 1);

    connect(&_model, &NotifierBase::changed, this, &RoutingScreen::showState);
    showState();
    ErrorReporter::runDetached(_model.open());
}

Screen* RoutingScreen::create(const ScreenContext& context, const RouteMatch&)
{
    return new RoutingScreen(context);
}

void RoutingScreen::showEvent(QShowEvent* event)
{
    Screen::showEvent(event);
    // Show events come again whenever the page is hidden and shown; the flag keeps later ones from
    // taking the focus away from where the user left it.
    if (_focusPlaced)
        return;
    _focusPlaced = true;
    focusOnOpen(*_search->lineEdit());
}

bool RoutingScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _scroll->viewport() && event->type() == QEvent::Resize)
        growRows();
    // The event is only observed; passing it on lets the viewport handle its resize as usual.
    return Screen::eventFilter(watched, event);
}

void RoutingScreen::showState()
{
    const RoutingScreenView& view = _model.state();
    const AppIcons::Name eye = view.includeSystem ? AppIcons::Name::Visible : AppIcons::Name::Hidden;
    _eye->setIcon(AppIcons::icon(eye));
    // A click has already flipped the checkable button by itself; this sets it to the model's
    // flag, which decides.
    _eye->setChecked(view.includeSystem);
    switch (view.body) {
    case RoutingScreenView::Body::loading:
        _state->showLoading(view.text);
        _body->setCurrentWidget(_state);
        break;
    case RoutingScreenView::Body::error:
    case RoutingScreenView::Body::empty:
        _state->showMessage(view.text);
        _body->setCurrentWidget(_state);
        break;
    case RoutingScreenView::Body::list:
        _body->setCurrentWidget(_scroll);
        break;
    }
    // Done for the other bodies too: their views carry no rows, so the old row widgets are dropped
    // while a message shows.
    showRows(view.rows);
}

void RoutingScreen::showRows(const QList<RoutingAppRow>& rows)
{
    bool samePackages = rows.size() == _rows.size();
    for (qsizetype i = 0; samePackages && i < rows.size(); ++i)
        samePackages = rows[i].packageName == _rows[i].packageName;
    // Stored before the early return, since rows made later by growRows() are built from this list
    // and must carry the new rules too.
    _rows = rows;
    if (samePackages) {
        // A rule or a server changed: the made rows follow in place.
        for (qsizetype i = 0; i < _rowWidgets.size(); ++i)
            _rowWidgets[i]->setRow(rows[i]);
        return;
    }
    // A drop-down's own pick may have started this change: rows go once
    // the event that made it has ended.
    for (RoutingAppRowWidget* row : std::as_const(_rowWidgets)) {
        row->hide();
        row->deleteLater();
    }
    // Cleared before the scroll bar moves, because setValue() can call growRows() at once, and
    // that counts these widgets to find the next index.
    _rowWidgets.clear();
    _scroll->verticalScrollBar()->setValue(0);
    // Needed even after the reset above: a bar already at 0 emits nothing, and the new list would
    // stay empty.
    growRows();
}

void RoutingScreen::growRows()
{
    if (_rowWidgets.size() >= _rows.size())
        return;
    const QScrollBar* bar = _scroll->verticalScrollBar();
    // Looks one viewport beyond the visible part. Scrolled to 300 with a height of 600 this is
    // 1500: if the last made row ends at 1600 nothing is added, if it ends at 1400 a batch
    // follows.
    const int shownBottom = bar->value() + 2 * _scroll->viewport()->height();
    const int madeBottom = _rowWidgets.isEmpty() ? 0 : _rowWidgets.last()->geometry().bottom();
    if (!_rowWidgets.isEmpty() && madeBottom > shownBottom)
        return;
    VpnPlatformChannel& channel = context().container.graph().vpnChannel();
    // Capped at the number of rows: a list of 60 grows to 24, then 48, then 60.
    const qsizetype end = std::min(_rows.size(), _rowWidgets.size() + kRoutingRowBatch);
    for (qsizetype i = _rowWidgets.size(); i < end; ++i) {
        auto* row = new RoutingAppRowWidget(channel, _rows[i]);
        row->setObjectName(QStringLiteral("routingRow:%1").arg(_rows[i].packageName));
        connect(row, &RoutingAppRowWidget::chosen, this, [this, row](const QString& value) {
            // Package and uid are read from the row when the user chooses, not when it was made,
            // because setRow() may have replaced its data since.
            ErrorReporter::runDetached(_model.choose(row->row().packageName, row->row().uid, value));
        });
        // Before the closing stretch.
        _rowLayout->insertWidget(_rowLayout->count() - 1, row);
        _rowWidgets.append(row);
    }
}

} // namespace orbvane
