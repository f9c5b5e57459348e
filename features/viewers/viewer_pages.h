#pragma once

#include "features/screens/page_work.h"
#include "features/viewers/photo_fit.h"
#include "features/viewers/viewer_page_kind.h"

#include <QImage>
#include <QWidget>

#include <functional>

namespace orbvane {

struct ScreenContext;
class ZoomableCanvas;

// Hands a file to the desktop's application for it; a program or a script
// only has its folder shown. Failures are silent.
void openInSystem(const ScreenContext& context, const QString& path);

// The card of a file no view shows: its icon, name and "Open".
class ViewerFallbackCard : public QWidget {
    Q_OBJECT
public:
    ViewerFallbackCard(const ScreenContext& context, const QString& path, QWidget* parent = nullptr);
};

// The page of a video or a sound: a large button over the name; a video's
// poster frame behind them once it is there.
class ViewerPlayPage : public QWidget, public PageWork {
    Q_OBJECT
public:
    ViewerPlayPage(const ScreenContext& context, const QString& path, bool video, QWidget* parent = nullptr);

    // Shows the poster (fitted, centred); empty or undecodable bytes show
    // none.
    void showPoster(const QByteArray& bytes);
    const QImage& poster() const { return _poster; }
    // While the poster is being taken.
    bool pageWorkPending() const override { return _posterPending; }

signals:
    void playRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage _poster;
    bool _posterPending = false;
};

// What the pager's page for PATH needs from it.
struct ViewerPageHooks {
    PhotoFit fit = PhotoFit::fit;
    std::function<void(bool)> pinch;
    std::function<void(PhotoFit)> fitChosen;
};

// The view of one file by its kind (ViewerPageKind).
QWidget* makeViewerPage(const ScreenContext& context, const QString& path, const ViewerPageHooks& hooks,
                        QWidget* parent = nullptr);

// The photo or vector page's canvas inside PAGE, none for other pages.
ZoomableCanvas* canvasOf(QWidget* page);

} // namespace orbvane
