/*
 * Builds two scrolling tabs over one model and one form, and runs the model's coroutines from the
 * buttons. A click starts a detached task, the model publishes its progress, and showState copies
 * that state into the widgets of both tabs. The task's Outcome then goes to finish, which shows a
 * message, closes the page, or does neither. The page may be deleted while a task waits, so the
 * tasks hold it through a QPointer and check it after resuming.
 */
#include "features/servers/add_server_screen.h"

#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "features/container/app_container.h"
#include "features/screens/route_page.h"
#include "features/screens/screen_context.h"
#include "features/servers/server_form_widget.h"
#include "features/widgets/app_bar.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_divider.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/app_text_field.h"
#include "features/widgets/heading_label.h"
#include "features/widgets/scroll_page.h"
#include "features/widgets/segmented_selector.h"
#include "features/widgets/snack_bar_host.h"
#include "l10n/app_localizations.h"
#include "theme/theme_scope.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace orbvane {
namespace {

const QString kAddServerReturn = QStringLiteral("/servers");

// Wraps CONTENT in a frameless scroll area that takes ownership of it and stretches it to the
// viewport's width.
QScrollArea* scrollingTab(QWidget* content, QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(content);
    area->viewport()->setAutoFillBackground(false);
    // Must follow setWidget, which turns the content's background filling on; set earlier, this
    // would be undone and the tab would paint over the page's background.
    content->setAutoFillBackground(false);
    return area;
}

} // namespace

// The form starts with no server, since this page creates one instead of editing a stored one.
AddServerScreen::AddServerScreen(const ScreenContext& context, const RouteMatch& match, QWidget* parent)
    : Screen(context, parent), _model(context.container.core().serverList(), context.platform, context.texts),
      _form(context.texts, std::nullopt)
{
    Q_UNUSED(match);
    setObjectName(QStringLiteral("addServer"));
    const AppLocalizations& texts = context.texts;
    // The tabs fill a readable column, centred in a wide window; each tab
    // scrolls inside it.
    auto* page = new ScrollPage(texts.serversAddTitle(), {.body = ScrollPage::Body::filled}, this);
    _tabs = new SegmentedSelector({texts.serversTabManual(), texts.serversTabImport()}, this);
    _tabs->setObjectName(QStringLiteral("addServerTabs"));
    QWidget* content = page->columnWidget();
    QVBoxLayout* contentColumn = page->column();
    auto* tabRow = new QVBoxLayout;
    tabRow->setContentsMargins(16, 0, 16, 8);
    tabRow->addWidget(_tabs);
    contentColumn->addLayout(tabRow);
    _pages = new QStackedWidget(content);
    // The order of the pages must match the selector's labels, because its index is used directly
    // as the page index: 0 is the manual tab, 1 the import tab.
    _pages->addWidget(scrollingTab(manualTab(), _pages));
    _pages->addWidget(scrollingTab(importTab(), _pages));
    contentColumn->addWidget(_pages, 1);
    connect(_tabs, &SegmentedSelector::selectionChanged, _pages, &QStackedWidget::setCurrentIndex);
    connect(&_model, &NotifierBase::changed, this, &AddServerScreen::showState);
    // Runs last, because showState dereferences widgets that manualTab and importTab create;
    // before them those pointers are null.
    showState();
}

Screen* AddServerScreen::create(const ScreenContext& context, const RouteMatch& match)
{
    return new AddServerScreen(context, match);
}

QWidget* AddServerScreen::manualTab()
{
    // Created without a parent: the scroll area around it adopts it in setWidget.
    _formWidget = new ServerFormWidget(_form, context().texts, context().texts.serversSave());
    connect(_formWidget, &ServerFormWidget::submitRequested, this, &AddServerScreen::saveManual);
    return _formWidget;
}

QWidget* AddServerScreen::importTab()
{
    const AppLocalizations& texts = context().texts;
    const AppTheme& theme = ThemeScope::of(this);
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("importTab"));
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(0);
    _importText = new AppTextField(texts.serversImportLabel(), AppTextField::Lines::Multi, tab);
    _importText->setObjectName(QStringLiteral("importText"));
    _importText->setHint(texts.serversImportHint());
    // Three to ten lines of the editor's font show at once.
    const int line = _importText->textEdit()->fontMetrics().lineSpacing();
    // With a line spacing of 20 the editor is at least 3 * 20 + 16 = 76 and at most 10 * 20 + 16 =
    // 216 pixels high. Following the font metrics keeps the line counts right for larger fonts.
    _importText->textEdit()->setMinimumHeight(3 * line + 16);
    _importText->textEdit()->setMaximumHeight(10 * line + 16);
    column->addWidget(_importText);
    column->addSpacing(12);
    _importButton =
        new AppButton(AppButton::Kind::Filled, AppIcons::icon(AppIcons::Name::Add), texts.serversImportButton(), tab);
    _importButton->setObjectName(QStringLiteral("importButton"));
    column->addWidget(_importButton);
    column->addSpacing(16);
    column->addWidget(new AppDivider(Qt::Horizontal, tab));
    column->addSpacing(16);
    auto* fileHeading = new HeadingLabel(texts.serversConfFileLabel(), tab);
    fileHeading->setFont(theme.font(TextRole::TitleSmall));
    column->addWidget(fileHeading);
    column->addSpacing(8);
    _pickButton =
        new AppButton(AppButton::Kind::Tonal, AppIcons::icon(AppIcons::Name::File), texts.serversPickConf(), tab);
    _pickButton->setObjectName(QStringLiteral("pickConf"));
    // The alignment keeps the button at its own width; without it the column would stretch it
    // across the tab.
    column->addWidget(_pickButton, 0, Qt::AlignLeading);
    // Takes the spare height, so the controls stay at the top of a tall window.
    column->addStretch(1);
    connect(_importButton, &AppButton::clicked, this, &AddServerScreen::importText);
    connect(_pickButton, &AppButton::clicked, this, &AddServerScreen::pickConfFile);
    return tab;
}

// One busy flag drives both tabs: while a file import runs, the manual form is marked busy too,
// and a manual save disables both import buttons.
void AddServerScreen::showState()
{
    const AddServerView& view = _model.state();
    _importText->setErrorText(view.importError);
    _importButton->setEnabled(!view.busy);
    _importButton->setBusy(view.busy);
    _pickButton->setEnabled(!view.busy);
    _formWidget->setBusy(view.busy);
}

QStringList AddServerScreen::openNames() const
{
    return {QStringLiteral("import")};
}

bool AddServerScreen::open(const QString& name)
{
    if (name != QLatin1String("import"))
        return false;
    // The page is also set directly, so the import tab shows whether or not choose emits
    // selectionChanged. Setting the same index twice changes nothing.
    _tabs->choose(1);
    _pages->setCurrentIndex(1);
    return true;
}

// A cancelled pick has neither a snack nor a stored server and leaves the page as it was. Closing
// comes last, with no use of this page after it.
void AddServerScreen::finish(const AddServerModel::Outcome& outcome)
{
    if (!outcome.snack.isEmpty())
        context().snackBars.showMessage(outcome.snack);
    if (outcome.stored)
        closeRoutePage(context(), kAddServerReturn);
}

void AddServerScreen::saveManual()
{
    // The page is passed as a parameter, not captured: a coroutine keeps its parameters in its own
    // frame, while captures would die with the temporary lambda at the end of this statement.
    ErrorReporter::runDetached([](QPointer<AddServerScreen> self) -> QCoro::Task<void> {
        auto saving = self->_model.saveManual(self->_form);
        const AddServerModel::Outcome outcome = co_await std::move(saving);
        if (self)
            self->finish(outcome);
    }(this));
}

void AddServerScreen::importText()
{
    // The text is taken at the click and kept in the coroutine's frame, so later typing in the
    // field does not alter what is imported.
    ErrorReporter::runDetached([](QPointer<AddServerScreen> self, QString text) -> QCoro::Task<void> {
        auto importing = self->_model.importText(text);
        const AddServerModel::Outcome outcome = co_await std::move(importing);
        if (self)
            self->finish(outcome);
    }(this, _importText->text()));
}

void AddServerScreen::pickConfFile()
{
    ErrorReporter::runDetached([](QPointer<AddServerScreen> self) -> QCoro::Task<void> {
        // The snack bars outlive the page: a failure shows after it went.
        SnackBarHost& snacks = self->context().snackBars;
        auto importing = self->_model.pickConfFile();
        const AddServerModel::Outcome outcome = co_await std::move(importing);
        if (self)
            self->finish(outcome);
        else if (!outcome.snack.isEmpty())
            snacks.showMessage(outcome.snack);
    }(this));
}

} // namespace orbvane
