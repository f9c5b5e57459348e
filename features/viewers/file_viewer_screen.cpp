#include "features/viewers/file_viewer_screen.h"

#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "core/storage/routing_repository.h"
#include "features/providers/app_container.h"
#include "features/screens/page_stack.h"
#include "features/screens/screen_context.h"
#include "features/screens/screen_fixture.h"
#include "features/viewers/audio_player_sheet.h"
#include "features/viewers/viewer_fixture.h"
#include "features/viewers/viewer_image_cache.h"
#include "features/viewers/viewer_launcher.h"
#include "features/viewers/viewer_pages.h"
#include "features/viewers/viewer_palette.h"
#include "features/viewers/zoomable_canvas.h"
#include "features/widgets/app_bar.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/confirm_dialog.h"
#include "features/widgets/tone_label.h"
#include "l10n/app_localizations.h"
#include "theme/motion.h"
#include "theme/theme_scope.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace orbvane {
namespace {

constexpr int kArrowInset = 8;
// A drag this long across the page turns it.
constexpr int kSwipeDistance = 80;

QCoro::Task<void> answerQuestion(QPointer<FileViewerScreen> screen, FileViewerModel* model, QString question,
                                 QString cancel, QString confirm)
{
    auto asking = ConfirmDialog::ask(screen, {QString(), question, cancel, confirm}, ConfirmDialog::Kind::Destructive);
    const bool yes = co_await std::move(asking);
    if (!screen)
        co_return;
    auto answering = model->answerDelete(yes);
    co_await std::move(answering);
}

} // namespace

FileViewerScreen::FileViewerScreen(const ScreenContext& context, QStringList files, int index,
                                   FileViewerModel::DeleteFn onDelete, QWidget* parent)
    : Screen(context, parent),
      _model(std::make_unique<FileViewerModel>(
          std::move(files), index, std::move(onDelete), context.container.core().routing(), context.texts,
          [&images = context.container.viewers().images()](const QString& path) { images.precache(path); })),
      _bar(new AppBar(QString(), this)),
      _counter(new ToneLabel(QString(), TextRole::LabelMedium, ToneLabel::Tone::Hint, this)),
      _share(new AppIconButton(AppIcons::icon(AppIcons::Name::Share), context.texts.fbShare(), this)),
      _delete(new AppIconButton(AppIcons::icon(AppIcons::Name::Delete), context.texts.fbDelete(), this)),
      _body(new QWidget(this)),
      _left(new AppIconButton(AppIcons::icon(AppIcons::Name::ChevronLeft), context.texts.viewerPrevious(), _body)),
      _right(new AppIconButton(AppIcons::icon(AppIcons::Name::ChevronRight), context.texts.viewerNext(), _body))
{
    // Pictures show on black whatever the app's theme.
    const AppTheme dark = AppTheme::dark();
    new ThemeScope(*this, dark);
    // Links in text and web pages read on the black page.
    QPalette links = palette();
    links.setColor(QPalette::Link, dark.colors().primary);
    setPalette(links);
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_bar);
    column->addWidget(_body, 1);
    _bar->addAction(_counter);
    _bar->addAction(_share);
    _bar->addAction(_delete);
    // In right-to-left the next file lies to the left: the chevrons turn.
    _left->setMirroredInRightToLeft(true);
    _right->setMirroredInRightToLeft(true);

    connect(_share, &AppIconButton::clicked, this, [this] { this->context().shareFiles({_model->currentPath()}); });
    connect(_delete, &AppIconButton::clicked, this, [this] { _model->requestDelete(); });
    connect(_left, &AppIconButton::clicked, this, [this] { _model->go(-1); });
    connect(_right, &AppIconButton::clicked, this, [this] { _model->go(+1); });
    connect(_model.get(), &NotifierBase::changed, this, &FileViewerScreen::showState);
    _model->start();
    showState();
}

FileViewerScreen::~FileViewerScreen() = default;

void FileViewerScreen::showState()
{
    const FileViewerView& view = _model->state();
    if (view.closed) {
        context().pages.pop();
        return;
    }
    _bar->setTitle(view.title);
    setWindowTitle(view.title);
    _counter->setText(view.counter);
    _counter->setVisible(!view.counter.isEmpty());
    _share->setEnabled(!view.empty());
    _delete->setEnabled(!view.empty());
    _left->setVisible(view.left);
    _right->setVisible(view.right);
    const QString path = view.empty() ? QString() : view.files.at(view.index);
    if (path != _pagePath) {
        const int previous = _pageIndex;
        _pagePath = path;
        _pageIndex = view.index;
        showPage(previous);
    } else if (ZoomableCanvas* canvas = canvasOf(_page); canvas && canvas->fit() != view.fit) {
        canvas->setFit(view.fit);
    }
    if (view.deleteQuestion && !_asking)
        askDelete(*view.deleteQuestion);
    placeArrows();
}

void FileViewerScreen::showPage(int previousIndex)
{
    if (_page)
        _page->deleteLater();
    _page = nullptr;
    if (_pagePath.isEmpty())
        return;
    const FileViewerView& view = _model->state();
    ViewerPageHooks hooks;
    hooks.fit = view.fit;
    hooks.pinch = [this](bool active) { _model->setPageLock(active); };
    hooks.fitChosen = [this](PhotoFit fit) { ErrorReporter::runDetached(_model->setFit(fit)); };
    _page = makeViewerPage(context(), _pagePath, hooks, _body);
    if (auto* play = qobject_cast<ViewerPlayPage*>(_page)) {
        const bool video = view.page == ViewerPageKind::video;
        connect(play, &ViewerPlayPage::playRequested, this, [this, video, path = _pagePath, title = view.title] {
            if (video)
                openVideoPlayer(context(), path, title);
            else
                ErrorReporter::runDetached(showAudioPlayer(context(), this, path, title));
        });
    }
    _page->setGeometry(_body->rect());
    _page->show();
    _page->lower();
    // The new page slides in from the side it comes from.
    const int duration = Motion::duration(FileViewerModel::kPageAnimationMs);
    if (previousIndex >= 0 && duration > 0) {
        const int direction = (view.index > previousIndex) == (layoutDirection() == Qt::LeftToRight) ? 1 : -1;
        auto* slide = new QPropertyAnimation(_page, "pos", _page);
        slide->setDuration(duration);
        slide->setEasingCurve(QEasingCurve::InOutCubic);
        slide->setStartValue(QPoint(direction * _body->width(), 0));
        slide->setEndValue(QPoint(0, 0));
        slide->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void FileViewerScreen::placeArrows()
{
    const int y = (_body->height() - _left->height()) / 2;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QWidget* leading = rtl ? _right : _left;
    QWidget* trailing = rtl ? _left : _right;
    leading->move(kArrowInset, y);
    trailing->move(_body->width() - trailing->width() - kArrowInset, y);
    _left->raise();
    _right->raise();
}

void FileViewerScreen::resizeEvent(QResizeEvent* event)
{
    Screen::resizeEvent(event);
    if (_page)
        _page->setGeometry(_body->rect());
    placeArrows();
}

void FileViewerScreen::paintEvent(QPaintEvent*)
{
    // Black under the app bar too: the viewer does not show the app's
    // background.
    QPainter painter(this);
    painter.fillRect(rect(), viewerBackground(ThemeScope::of(this)));
}

void FileViewerScreen::askDelete(const QString& question)
{
    _asking = true;
    auto task =
        answerQuestion(this, _model.get(), question, context().texts.premiumCancel(), context().texts.fbDelete());
    ErrorReporter::runDetached([](QPointer<FileViewerScreen> self, QCoro::Task<void> asking) -> QCoro::Task<void> {
        co_await std::move(asking);
        if (self)
            self->_asking = false;
    }(this, std::move(task)));
}

void FileViewerScreen::keyPressEvent(QKeyEvent* event)
{
    if (!_model->key(event->key(), event->isAutoRepeat()))
        Screen::keyPressEvent(event);
}

void FileViewerScreen::mousePressEvent(QMouseEvent* event)
{
    _pressAt = event->position().toPoint();
    setFocus();
}

void FileViewerScreen::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint moved = event->position().toPoint() - _pressAt;
    if (moved.manhattanLength() < QApplication::startDragDistance()) {
        _model->tap();
        return;
    }
    if (_model->state().pageLock || std::abs(moved.x()) < kSwipeDistance || std::abs(moved.x()) < std::abs(moved.y()))
        return;
    const bool towardStart = moved.x() > 0;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    _model->go(towardStart != rtl ? -1 : +1);
}

// Registered here: the pager is what the fixture's files are shown in.
ORBVANE_FIXTURE_SECTION("viewerFiles", FixturePhase::services, seedViewerFiles);

} // namespace orbvane
