/*
 * Stacks four pages in one layout and shows the one that matches the current phase. The
 * constructor builds them all up front; after that setState alone switches pages, fills the error
 * texts and shows or hides the bar and the error line above the content. setValue boils a loaded
 * value down to one setState call, with messageOf choosing the error text. Both Retry buttons only
 * emit retryRequested, so the owner starts the reload and reports back with a new state.
 */
#include "features/widgets/async_value_view.h"

#include "core/util/app_error.h"
#include "features/widgets/app_button.h"
#include "features/widgets/circular_progress.h"
#include "features/widgets/linear_progress.h"
#include "features/widgets/themed_icon.h"
#include "l10n/app_localizations.h"
#include "theme/theme_scope.h"

#include <QBoxLayout>
#include <QLabel>
#include <QStackedLayout>

namespace orbvane {
namespace {

constexpr int kStateIconSize = 48;

QLabel* centredLabel(const QString& text, TextRole role, QPalette::ColorRole colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Plain text keeps markup characters in a message or title as typed: "<b>" shows as three
    // characters.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(ThemeScope::of(parent).font(role));
    label->setForegroundRole(colour);
    return label;
}

// Starts with a stretch, so the caller must add an equal one after its last widget: the two share
// the spare height and centre what lies between.
QVBoxLayout* centredColumn(QWidget* page)
{
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    column->addStretch(1);
    return column;
}

} // namespace

AsyncValueView::AsyncValueView(QWidget* content, const AppLocalizations& l10n, QWidget* parent)
    : QWidget(parent), _content(content), _pages(new QStackedLayout(this))
{
    const QString retry = l10n.premiumRetry();
    _pages->setContentsMargins(0, 0, 0, 0);
    _loadingPage = buildLoadingPage();
    _errorPage = buildErrorPage(retry);
    _emptyPage = buildEmptyPage();
    _dataPage = buildDataPage(content, retry);
    for (QWidget* page : {_dataPage, _loadingPage, _errorPage, _emptyPage})
        _pages->addWidget(page);
    // Must come last: setState writes to labels and bars that the build functions create. The
    // stacked layout made the first page added, the data page, current, and this switches to
    // loading.
    setState(Phase::Loading);
}

QWidget* AsyncValueView::buildLoadingPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("asyncLoading"));
    auto* column = centredColumn(page);
    column->addWidget(new CircularProgress(40, 4, page), 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

QWidget* AsyncValueView::buildErrorPage(const QString& retryText)
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("asyncError"));
    auto* column = centredColumn(page);
    column->addWidget(new ThemedIcon(AppIcons::Name::Error, kStateIconSize, &ColorScheme::error, page), 0,
                      Qt::AlignHCenter);
    // Blank until setState writes the error.
    _errorMessage = centredLabel(QString(), TextRole::BodyLarge, QPalette::WindowText, page);
    _errorMessage->setObjectName(QStringLiteral("asyncErrorMessage"));
    column->addWidget(_errorMessage);
    auto* retry = new AppButton(AppButton::Kind::Tonal, AppIcons::icon(AppIcons::Name::Refresh), retryText, page);
    retry->setObjectName(QStringLiteral("asyncRetry"));
    retry->setAccessibleName(retryText);
    connect(retry, &AppButton::clicked, this, &AsyncValueView::retryRequested);
    column->addWidget(retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

QWidget* AsyncValueView::buildEmptyPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("asyncEmpty"));
    auto* column = centredColumn(page);
    _emptyIcon = new ThemedIcon(AppIcons::Name::Folder, kStateIconSize, &ColorScheme::onSurfaceVariant, page);
    column->addWidget(_emptyIcon, 0, Qt::AlignHCenter);
    _emptyTitle = centredLabel(QString(), TextRole::TitleMedium, QPalette::WindowText, page);
    _emptyTitle->setObjectName(QStringLiteral("asyncEmptyTitle"));
    column->addWidget(_emptyTitle);
    _emptySubtitle = centredLabel(QString(), TextRole::BodyMedium, QPalette::PlaceholderText, page);
    _emptySubtitle->setObjectName(QStringLiteral("asyncEmptySubtitle"));
    column->addWidget(_emptySubtitle);
    column->addStretch(1);
    return page;
}

QWidget* AsyncValueView::buildDataPage(QWidget* content, const QString& retryText)
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("asyncData"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _refreshing = new LinearProgress(page);
    _refreshing->setObjectName(QStringLiteral("asyncRefreshing"));
    column->addWidget(_refreshing);
    // The message and its button share one holder, so a single setVisible shows or hides both.
    _staleError = new QWidget(page);
    _staleError->setObjectName(QStringLiteral("asyncStaleError"));
    auto* line = new QHBoxLayout(_staleError);
    line->setContentsMargins(16, 4, 8, 4);
    _staleMessage = new QLabel(_staleError);
    _staleMessage->setTextFormat(Qt::PlainText);
    _staleMessage->setWordWrap(true);
    _staleMessage->setFont(ThemeScope::of(this).font(TextRole::BodyMedium));
    _staleMessage->setForegroundRole(QPalette::BrightText);
    line->addWidget(_staleMessage, 1);
    auto* retry = new AppButton(AppButton::Kind::Text, retryText, _staleError);
    retry->setObjectName(QStringLiteral("asyncStaleRetry"));
    retry->setAccessibleName(retryText);
    connect(retry, &AppButton::clicked, this, &AsyncValueView::retryRequested);
    line->addWidget(retry);
    column->addWidget(_staleError);
    // The layout gives the content to this page as its child, and the stretch leaves it all the
    // height the bar and error line do not use. Without content the page holds just those two.
    if (content != nullptr)
        column->addWidget(content, 1);
    return page;
}

void AsyncValueView::setEmptyState(AppIcons::Name icon, const QString& title, const QString& subtitle)
{
    // The cast holds only because buildEmptyPage makes this widget a ThemedIcon; change both
    // together.
    static_cast<ThemedIcon*>(_emptyIcon)->setName(icon);
    _emptyTitle->setText(title);
    _emptySubtitle->setText(subtitle);
    // A hidden label takes no room in the column, so the icon and title stay centred without a gap
    // below them.
    _emptySubtitle->setVisible(!subtitle.isEmpty());
}

// The bar and the line above the content need the Data phase. With Data, "Offline" and refreshing
// true, the content shows under both; with Error and the same arguments, both hide and "Offline"
// stands on the error page.
void AsyncValueView::setState(Phase phase, const QString& error, bool refreshing)
{
    _phase = phase;
    const bool withData = phase == Phase::Data;
    _refreshing->setVisible(withData && refreshing);
    _staleMessage->setText(error);
    _staleError->setVisible(withData && !error.isEmpty());
    // Written in every phase, so errorText() also answers while data is shown, and an empty error
    // clears the previous text.
    _errorMessage->setText(error);
    switch (phase) {
    case Phase::Loading:
        _pages->setCurrentWidget(_loadingPage);
        break;
    case Phase::Error:
        _pages->setCurrentWidget(_errorPage);
        break;
    case Phase::Data:
        _pages->setCurrentWidget(_dataPage);
        break;
    case Phase::Empty:
        _pages->setCurrentWidget(_emptyPage);
        break;
    }
}

bool AsyncValueView::isRefreshing() const
{
    // isHidden() reads the bar's own flag. isVisible() would also be false while the view or its
    // window is not shown yet.
    return !_refreshing->isHidden();
}

QString AsyncValueView::errorText() const
{
    return _errorMessage->text();
}

QWidget* AsyncValueView::currentPage() const
{
    return _pages->currentWidget();
}

QString AsyncValueView::messageOf(const std::exception_ptr& error, const QString& fallback)
{
    // Rethrowing a null pointer is undefined, so it is caught here first.
    if (!error)
        return fallback;
    try {
        // An exception_ptr cannot be inspected directly; rethrowing lets the catch clauses sort it
        // by type, and nothing leaves this function.
        std::rethrow_exception(error);
    } catch (const AppError& failure) {
        return failure.message().isEmpty() ? fallback : failure.message();
    } catch (...) {
        // Other failures carry no text meant for the user.
        return fallback;
    }
}

} // namespace orbvane
