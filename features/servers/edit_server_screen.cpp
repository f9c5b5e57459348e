/*
 * Shows one of three bodies in a stack, chosen by the model's view, and turns the form's submit
 * and the delete button into detached tasks. The not-found notice exists from the start; the
 * preset notice and the form are made when first needed and then kept. Each change of the model
 * runs showState, which updates the title, the delete button and the visible body. After a
 * successful save or delete the page closes towards the servers list.
 */
#include "features/servers/edit_server_screen.h"

#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "features/container/app_container.h"
#include "features/router/route_match.h"
#include "features/screens/route_page.h"
#include "features/screens/screen_context.h"
#include "features/servers/server_form_model.h"
#include "features/servers/server_form_widget.h"
#include "features/widgets/app_bar.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/confirm_dialog.h"
#include "features/widgets/file_name_text.h"
#include "features/widgets/scroll_page.h"
#include "features/widgets/snack_bar_host.h"
#include "l10n/app_localizations.h"
#include "theme/theme_scope.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace orbvane {
namespace {

const QString kEditServerReturn = QStringLiteral("/servers");
constexpr int kLockSize = 48;

QLabel* centredNotice(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

EditServerModelDeps editServerModelDeps(AppContainer& container)
{
    return {.servers = container.core().serverList(), .managedServerIds = container.graph().managedServerIds()};
}

EditServerScreen::EditServerScreen(const ScreenContext& context, const RouteMatch& match, QWidget* parent)
    : Screen(context, parent),
      _model(editServerModelDeps(context.container), match.pathParameters.value(QStringLiteral("id")), context.texts)
{
    setObjectName(QStringLiteral("editServer"));
    // The form fills a readable column, centred in a wide window, and
    // scrolls inside it.
    auto* page = new ScrollPage(_model.state().title, {.body = ScrollPage::Body::filled}, this);
    _bar = page->bar();
    _delete = new AppIconButton(AppIcons::icon(AppIcons::Name::Delete), context.texts.serversDelete(), _bar);
    _delete->setObjectName(QStringLiteral("serverDelete"));
    _bar->addAction(_delete);
    _body = new QStackedWidget(this);
    // notice parents its widget to _body, so the stack has to exist first.
    _notFound = notice(context.texts.serversNotFound(), false);
    _body->addWidget(_notFound);
    page->column()->addWidget(_body, 1);
    connect(_delete, &AppIconButton::clicked, this, &EditServerScreen::confirmDelete);
    connect(&_model, &NotifierBase::changed, this, &EditServerScreen::showState);
    showState();
}

// Defined here because the header only forward-declares ServerFormModel, and destroying the
// unique_ptr needs the complete type.
EditServerScreen::~EditServerScreen() = default;

Screen* EditServerScreen::create(const ScreenContext& context, const RouteMatch& match)
{
    return new EditServerScreen(context, match);
}

// Builds a centred message page. PRESET adds the lock and the preset title above TEXT; otherwise
// TEXT stands alone.
QWidget* EditServerScreen::notice(const QString& text, bool preset)
{
    const AppTheme& theme = ThemeScope::of(this);
    auto* page = new QWidget(_body);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch(1);
    if (preset) {
        auto* lock = new QLabel(page);
        lock->setPixmap(
            AppIcons::pixmap(AppIcons::Name::Lock, kLockSize, theme.colors().onSurfaceVariant, devicePixelRatioF()));
        lock->setAlignment(Qt::AlignCenter);
        lock->setAccessibleName(AppIcons::description(AppIcons::Name::Lock));
        column->addWidget(lock);
        column->addSpacing(16);
        column->addWidget(centredNotice(context().texts.serversPresetTitle(), theme.font(TextRole::TitleMedium), page));
        column->addSpacing(8);
    }
    column->addWidget(centredNotice(text, theme.font(TextRole::BodyLarge), page));
    // With the stretch of 1 above, this puts the text over the middle: of 300 spare pixels, 100 go
    // above and 200 below.
    column->addStretch(2);
    return page;
}

void EditServerScreen::showState()
{
    const EditServerView& view = _model.state();
    _bar->setTitle(view.title);
    setWindowTitle(view.title);
    // Only the form body offers deletion, which keeps the button away from managed servers and
    // from an id with no server.
    _delete->setVisible(view.body == EditServerView::Body::form);
    _delete->setEnabled(!view.busy);
    switch (view.body) {
    case EditServerView::Body::notFound:
        _body->setCurrentWidget(_notFound);
        break;
    case EditServerView::Body::preset:
        // Built on the first preset view and reused, so repeated changes do not pile up pages in
        // the stack.
        if (!_preset) {
            _preset = notice(context().texts.serversPresetDesc(), true);
            _body->addWidget(_preset);
        }
        _body->setCurrentWidget(_preset);
        break;
    case EditServerView::Body::form:
        // Later changes of the stored server do not recreate the form, so what the user has typed
        // survives them. The view holds a server whenever its body is form.
        if (!_formWidget) {
            _form = std::make_unique<ServerFormModel>(context().texts, view.server);
            _formWidget = new ServerFormWidget(*_form, context().texts, context().texts.serversSave());
            connect(_formWidget, &ServerFormWidget::submitRequested, this, &EditServerScreen::save);
            auto* area = new QScrollArea(_body);
            area->setWidgetResizable(true);
            area->setFrameShape(QFrame::NoFrame);
            area->setWidget(_formWidget);
            area->viewport()->setAutoFillBackground(false);
            _body->addWidget(area);
        }
        _formWidget->setBusy(view.busy);
        // setWidget moved the form into the scroll area's viewport, so the first parent is the
        // viewport and the second is the area, which is the page the stack knows. Another wrapper
        // around the form would break this walk.
        _body->setCurrentWidget(_formWidget->parentWidget()->parentWidget());
        break;
    }
}

void EditServerScreen::save()
{
    // The form model is null until the form body has been shown once.
    if (!_form)
        return;
    ErrorReporter::runDetached([](QPointer<EditServerScreen> self) -> QCoro::Task<void> {
        auto saving = self->_model.save(*self->_form);
        const std::optional<QString> snack = co_await std::move(saving);
        // The page may have gone during the save; then there is nothing to close and no message to
        // show.
        if (!self)
            co_return;
        // A text means the form refused, so the page stays open with the input intact; none means
        // the server was stored.
        if (snack)
            self->context().snackBars.showMessage(*snack);
        else
            closeRoutePage(self->context(), kEditServerReturn);
    }(this));
}

void EditServerScreen::confirmDelete()
{
    const ScreenContext& screen = context();
    QPointer<EditServerScreen> self(this);
    // The context travels as a pointer because coroutine parameters are copied into the frame. It
    // is dereferenced only after self proved alive.
    ErrorReporter::runDetached([](QPointer<EditServerScreen> self, const ScreenContext* screen) -> QCoro::Task<void> {
        // This lambda is a coroutine with captures, so it must outlive its own wait. It does:
        // deleteServer takes it by value and keeps that copy in its frame while the dialog is
        // open.
        auto confirm = [self, screen](QString title) -> QCoro::Task<bool> {
            if (!self)
                co_return false;
            auto asking = ConfirmDialog::ask(
                self, {title, QString(), screen->texts.serversCancel(), screen->texts.serversDelete()},
                ConfirmDialog::Kind::Destructive);
            co_return co_await std::move(asking);
        };
        auto deleting = self->_model.deleteServer(confirm);
        const bool deleted = co_await std::move(deleting);
        // A refused question also ends here with false and leaves the page open.
        if (self && deleted)
            closeRoutePage(*screen, kEditServerReturn);
    }(self, &screen));
}

QStringList EditServerScreen::openNames() const
{
    return {QStringLiteral("delete")};
}

bool EditServerScreen::open(const QString& name)
{
    // Refused outside the form body, where the delete button is hidden too. The check also
    // guarantees that the server dereferenced for the title exists.
    if (name != QLatin1String("delete") || _model.state().body != EditServerView::Body::form)
        return false;
    const QString title =
        context().texts.serversDeleteConfirm(FileNameText::isolated(serverName(*_model.state().server)));
    auto* dialog =
        new ConfirmDialog(this, {title, QString(), context().texts.serversCancel(), context().texts.serversDelete()},
                          ConfirmDialog::Kind::Destructive);
    dialog->open();
    return true;
}

} // namespace orbvane
