#include "features/settings/logs_screen.h"

#include "core/app/core_graph.h"
#include "core/diagnostics/error_reporter.h"
#include "features/container/app_container.h"
#include "features/screens/screen_context.h"
#include "features/settings/log_lines_model.h"
#include "features/widgets/app_bar.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/circular_progress.h"
#include "features/widgets/snack_bar_host.h"
#include "features/widgets/tone_label.h"
#include "l10n/app_localizations.h"

#include <QListView>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace orbvane {
namespace {

constexpr int kListPadding = 8;
constexpr int kEmptyPadding = 24;

// `child` in the middle of the page. A wrapping label takes the whole width
// (its text centred by its own alignment): placed with an alignment, the
// layout would give it its one-line size hint and cut the other lines off.
QWidget* centred(QWidget* child, int padding, Qt::Alignment alignment = Qt::AlignHCenter)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->addStretch(1);
    layout->addWidget(child, 0, alignment);
    layout->addStretch(1);
    return box;
}

} // namespace

LogsScreen::LogsScreen(const ScreenContext& context, const RouteMatch& match, QWidget* parent)
    : Screen(context, parent), _model(context.container.graph().vpnChannel()),
      _refresh(new AppIconButton(AppIcons::icon(AppIcons::Name::Refresh), context.texts.miscRefresh())),
      _copy(new AppIconButton(AppIcons::icon(AppIcons::Name::Copy), context.texts.miscCopy())),
      _clear(new AppIconButton(AppIcons::icon(AppIcons::Name::Delete), context.texts.miscClear())),
      _stack(new QStackedLayout), _list(new QListView), _lines(nullptr)
{
    Q_UNUSED(match);
    setObjectName(QStringLiteral("logs"));
    setWindowTitle(context.texts.logs());
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto* bar = new AppBar(context.texts.logs(), this);
    _refresh->setObjectName(QStringLiteral("logsRefresh"));
    _copy->setObjectName(QStringLiteral("logsCopy"));
    _clear->setObjectName(QStringLiteral("logsClear"));
    bar->addAction(_refresh);
    bar->addAction(_copy);
    bar->addAction(_clear);
    page->addWidget(bar);
    // The stack sits in its page before it takes the states: a stacked
    // layout shows its first widget as it is added, and a widget without a
    // parent would show as a window of its own and take the window's focus.
    auto* body = new QWidget(this);
    body->setLayout(_stack);
    body->setContentsMargins(kListPadding, 0, kListPadding, 0);

    auto* progress = new CircularProgress;
    progress->setAccessibleName(context.texts.logs());
    _stack->addWidget(centred(progress, 0));
    auto* empty = new ToneLabel(context.texts.miscLogsEmpty(), TextRole::BodyMedium, ToneLabel::Tone::Hint);
    empty->setObjectName(QStringLiteral("logsEmpty"));
    empty->setAlignment(Qt::AlignCenter);
    _stack->addWidget(centred(empty, kEmptyPadding, {}));
    _lines = new LogLinesModel(_list);
    _list->setObjectName(QStringLiteral("logLines"));
    _list->setAccessibleName(context.texts.logs());
    _list->setModel(_lines);
    _list->setUniformItemSizes(true);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->setWordWrap(false);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _list->viewport()->setAutoFillBackground(false);
    _list->setSpacing(1);
    // Whenever the lines or the list's height change the scroll range, the
    // newest line stays in view at the bottom.
    QScrollBar* scroll = _list->verticalScrollBar();
    connect(scroll, &QScrollBar::rangeChanged, scroll, [scroll](int, int maximum) { scroll->setValue(maximum); });
    // Lines read left to right in any language.
    _list->setLayoutDirection(Qt::LeftToRight);
    auto* listBox = new QWidget;
    auto* listLayout = new QVBoxLayout(listBox);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addStretch(1);
    listLayout->addWidget(_list, 0);
    _stack->addWidget(listBox);
    page->addWidget(body, 1);

    connect(_refresh, &AppIconButton::clicked, this, [this] { ErrorReporter::runDetached(_model.refresh()); });
    connect(_copy, &AppIconButton::clicked, this, &LogsScreen::copy);
    connect(_clear, &AppIconButton::clicked, this, [this] { ErrorReporter::runDetached(_model.clear()); });
    connect(&_model, &NotifierBase::changed, this, &LogsScreen::showState);
    showState();
    ErrorReporter::runDetached(_model.refresh());
}

Screen* LogsScreen::create(const ScreenContext& context, const RouteMatch& match)
{
    return new LogsScreen(context, match);
}

void LogsScreen::showState()
{
    const LogsView& view = _model.state();
    _copy->setEnabled(view.canCopy());
    _clear->setEnabled(view.canClear());
    if (view.loading) {
        _stack->setCurrentIndex(0);
        return;
    }
    if (view.lines.isEmpty()) {
        _stack->setCurrentIndex(1);
        return;
    }
    _lines->setLines(view.lines);
    _stack->setCurrentIndex(2);
    keepAtBottom();
}

void LogsScreen::keepAtBottom()
{
    // Laid out from the bottom: a short log sits at the bottom edge, a long
    // one opens scrolled to its newest line.
    const int rows = _lines->rowCount();
    const int rowHeight = rows > 0 ? _list->sizeHintForRow(0) + 2 * _list->spacing() : 0;
    const qint64 needed = qint64(rows) * rowHeight + 2 * _list->frameWidth();
    _list->setFixedHeight(int(std::min<qint64>(needed, _list->parentWidget()->height())));
    _list->scrollToBottom();
}

void LogsScreen::resizeEvent(QResizeEvent* event)
{
    Screen::resizeEvent(event);
    if (_stack->currentIndex() == 2)
        keepAtBottom();
}

void LogsScreen::copy()
{
    context().platform.setClipboardText(_model.copyText());
    context().snackBars.hideMessage();
    context().snackBars.showMessage(context().texts.miscLogsCopied());
}

} // namespace orbvane
