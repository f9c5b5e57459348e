/*
 * Shows a spinner, a no-folder notice or the rules editor, as the model's view says. An edit goes
 * from the field to the model, which may drop characters, and the field is then set to what the
 * model kept. Each model change runs showState(), which writes the view back into the widgets with
 * the field's signals blocked, so that this does not count as another edit. Loading starts from a
 * zero-delay timer once the constructor has returned.
 */
#include "features/fileserver/ignore_rules_screen.h"

#include "core/diagnostics/error_reporter.h"
#include "features/account/account_menu_button.h"
#include "features/router/route_match.h"
#include "features/screens/screen_context.h"
#include "features/widgets/app_bar.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/app_text_field.h"
#include "features/widgets/circular_progress.h"
#include "features/widgets/snack_bar_host.h"
#include "features/widgets/tone_label.h"
#include "theme/theme_scope.h"

#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace orbvane {
namespace {

// Room below the editor so the floating button never covers its last lines.
constexpr int kEditorBottom = 88;
// Gap between the save button and the page's side and bottom edges.
constexpr int kSaveMargin = 16;

} // namespace

// The notice, the editor page and the fields start without a parent and get one when they are
// added to the stack or a layout. The save button belongs to the screen itself and to no layout,
// which lets it float over the pages.
IgnoreRulesScreen::IgnoreRulesScreen(const ScreenContext& context, const RouteMatch& match, QWidget* parent)
    : Screen(context, parent), _model(fileServerPanelDeps(context.container), context.texts),
      _pages(new QStackedWidget(this)),
      _noFolder(new ToneLabel(context.texts.fsIgnoreRulesNoFolder(), TextRole::BodyLarge, ToneLabel::Tone::Hint)),
      _editorPage(new QWidget),
      _unreadable(new ToneLabel(context.texts.fsIgnoreRulesUnreadable(), TextRole::BodyMedium, ToneLabel::Tone::Error)),
      _editor(new AppTextField(context.texts.fsIgnoreRules(), AppTextField::Lines::Multi)),
      _save(new AppButton(AppButton::Kind::Filled, AppIcons::icon(AppIcons::Name::Save),
                          context.texts.fsIgnoreRulesSave(), this))
{
    setObjectName(QStringLiteral("page:") + match.route->pattern);
    const AppLocalizations& texts = context.texts;
    setWindowTitle(texts.fsIgnoreRules());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new AppBar(texts.fsIgnoreRules(), this);
    bar->setObjectName(QStringLiteral("pageAppBar"));
    bar->addAction(new AccountMenuButton(context, bar));
    column->addWidget(bar);
    column->addWidget(_pages, 1);

    // The spinner must be the first page added, because showState() selects it by index 0.
    auto* loading = new QWidget;
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new CircularProgress(40, 4, loading), 0, Qt::AlignCenter);
    _pages->addWidget(loading);
    _noFolder->setObjectName(QStringLiteral("ignoreRulesNoFolder"));
    _noFolder->setAlignment(Qt::AlignCenter);
    _noFolder->setWordWrap(true);
    _noFolder->setMargin(32);
    _pages->addWidget(_noFolder);

    auto* editorColumn = new QVBoxLayout(_editorPage);
    editorColumn->setContentsMargins(16, 12, 16, kEditorBottom);
    editorColumn->setSpacing(4);
    auto* hint = new ToneLabel(texts.fsIgnoreRulesHint(), TextRole::BodySmall, ToneLabel::Tone::Hint, _editorPage);
    hint->setObjectName(QStringLiteral("ignoreRulesHint"));
    hint->setWordWrap(true);
    editorColumn->addWidget(hint);
    _unreadable->setObjectName(QStringLiteral("ignoreRulesUnreadable"));
    _unreadable->setWordWrap(true);
    editorColumn->addWidget(_unreadable);
    _editor->setObjectName(QStringLiteral("ignoreRulesEditor"));
    _editor->setHint(texts.fsIgnoreRulesPlaceholder());
    _editor->textEdit()->setFont(ThemeScope::of(this).monoFont(TextRole::BodyMedium));
    // The Tab key moves the focus on, so keyboard users can leave the editor. Tabs can still
    // arrive by pasting, and the model filters those.
    _editor->textEdit()->setTabChangesFocus(true);
    _editor->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    editorColumn->addWidget(_editor, 1);
    _pages->addWidget(_editorPage);

    _save->setObjectName(QStringLiteral("ignoreRulesSave"));
    _save->setAccessibleName(texts.fsIgnoreRulesSave());
    _save->raise();
    connect(_save, &QAbstractButton::clicked, this, [this] { ErrorReporter::runDetached(_model.save()); });
    connect(_editor, &AppTextField::textChanged, this, [this](const QString& text) {
        // Read before the model call, because the model's change signal can run showState(), which
        // may already rewrite the field and lose the cursor.
        const int cursor = _editor->textEdit()->textCursor().position();
        _model.setText(text);
        const QString& kept = _model.state().text;
        if (kept == text)
            return;
        // Dropped tabs stood before the cursor (they were just typed).
        const QSignalBlocker quiet(_editor);
        _editor->setText(kept);
        QTextCursor moved = _editor->textEdit()->textCursor();
        // Example: "ab<tab>c" with the cursor at 3 becomes "abc"; one character was dropped, so
        // the cursor goes to 2, still before the "c". The clamp keeps the position inside the new
        // text.
        moved.setPosition(std::clamp(cursor - int(text.size() - kept.size()), 0, int(kept.size())));
        _editor->textEdit()->setTextCursor(moved);
    });
    connect(&_model, &IgnoreRulesModel::snack, this, [this](const QString& text) {
        this->context().snackBars.hideMessage();
        this->context().snackBars.showMessage(text);
    });
    connect(&_model, &NotifierBase::changed, this, &IgnoreRulesScreen::showState);
    // The signal reports only later changes, so the first state is shown by hand.
    showState();
    // The timer is bound to the screen, so load() is not called if the screen is destroyed first.
    QTimer::singleShot(0, this, [this] { _model.load(); });
}

Screen* IgnoreRulesScreen::create(const ScreenContext& context, const RouteMatch& match)
{
    // Made without a parent, so the caller has to take ownership.
    return new IgnoreRulesScreen(context, match);
}

void IgnoreRulesScreen::showState()
{
    const IgnoreRulesView& view = _model.state();
    if (!view.loaded)
        _pages->setCurrentIndex(0);
    else if (view.noFolder)
        _pages->setCurrentWidget(_noFolder);
    else
        _pages->setCurrentWidget(_editorPage);
    // Written only when it differs; after a normal keystroke the field already holds the model's
    // text, and setting it again could disturb the cursor.
    if (_editor->text() != view.text) {
        const QSignalBlocker quiet(_editor);
        _editor->setText(view.text);
    }
    _editor->setReadOnly(view.unreadable);
    _unreadable->setVisible(view.unreadable);
    // An unreadable file leaves the button visible but disabled, since saveEnabled is off then;
    // while loading or without a folder it is hidden.
    _save->setVisible(view.loaded && !view.noFolder);
    _save->setEnabled(view.saveEnabled);
    _save->setBusy(view.saving);
    placeSave();
}

void IgnoreRulesScreen::resizeEvent(QResizeEvent* event)
{
    // No layout manages the button, so it must be placed again at each new size.
    Screen::resizeEvent(event);
    placeSave();
}

void IgnoreRulesScreen::placeSave()
{
    const QSize size = _save->sizeHint();
    // The button sits at the trailing side: with a page 400 wide and a button 120 wide, x is 400 -
    // 120 - 16 = 264, and in a right-to-left layout it is 16.
    const int x = layoutDirection() == Qt::RightToLeft ? kSaveMargin : width() - size.width() - kSaveMargin;
    _save->setGeometry(x, height() - size.height() - kSaveMargin, size.width(), size.height());
    // Keeps the button above the page stack, which is its sibling and fills the same area.
    _save->raise();
}

} // namespace orbvane
