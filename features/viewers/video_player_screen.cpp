/*
 * Stacks an app bar over a video view and paints the viewer's background behind both. Opening and
 * playback belong to the view, which is told to play at once.
 */
#include "features/viewers/video_player_screen.h"

#include "features/screens/screen_context.h"
#include "features/viewers/video_player_view.h"
#include "features/viewers/viewer_palette.h"
#include "features/widgets/app_bar.h"
#include "l10n/app_localizations.h"
#include "theme/theme_scope.h"

#include <QPainter>
#include <QVBoxLayout>

namespace orbvane {

VideoPlayerScreen::VideoPlayerScreen(const ScreenContext& context, const QString& source, const QString& title,
                                     QWidget* parent)
    : Screen(context, parent)
{
    // Video plays on black whatever the app's theme.
    new ThemeScope(*this, AppTheme::dark());
    setWindowTitle(title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new AppBar(title, this));
    _view = new VideoPlayerView(source, true, context.texts, this);
    // The stretch gives the view all the height that the bar does not take.
    column->addWidget(_view, 1);
}

void VideoPlayerScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The colour is looked up at each paint through the theme scope, so it follows the dark scope
    // set in the constructor.
    painter.fillRect(rect(), viewerBackground(ThemeScope::of(this)));
}

} // namespace orbvane
