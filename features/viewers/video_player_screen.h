#pragma once

#include "features/screens/screen.h"

namespace orbvane {

class VideoPlayerView;

// The full-screen video player: the title in its app bar, the video below,
// playing as soon as it opens.
class VideoPlayerScreen : public Screen {
    Q_OBJECT
public:
    VideoPlayerScreen(const ScreenContext& context, const QString& source, const QString& title,
                      QWidget* parent = nullptr);

    VideoPlayerView& view() { return *_view; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VideoPlayerView* _view;
};

} // namespace orbvane
