#pragma once

#include "features/screens/screen.h"
#include "features/webdavclient/media_gallery_model.h"

#include <QPointer>

#include <memory>

class QLabel;

namespace orbvane {

class AppBar;
class AppIconButton;
class RemoteImageCache;

// The full-screen gallery over a remote folder's viewable files: the
// current item's page on black, the counter, delete, side arrows, keys and
// swipes. Binds MediaGalleryModel; until the model is ready only a spinner
// shows.
class WebDavMediaViewer : public Screen {
    Q_OBJECT
public:
    // `encrypted`: the connection's bodies are end-to-end encrypted.
    WebDavMediaViewer(const ScreenContext& context, QList<WebDavMediaItem> items, int initialIndex,
                      QMap<QString, QString> headers, bool encrypted, MediaGalleryModel::DeleteFn onDelete,
                      QWidget* parent = nullptr);
    ~WebDavMediaViewer() override;

    MediaGalleryModel& model() { return *_model; }
    QWidget* currentPage() const { return _page; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showState();
    void showPage(int previousIndex);
    void placeArrows();
    void askDelete(const QString& question);

    std::unique_ptr<RemoteImageCache> _images;
    std::unique_ptr<MediaGalleryModel> _model;
    AppBar* _bar;
    QLabel* _counter;
    AppIconButton* _delete;
    QWidget* _body;
    QPointer<QWidget> _page;
    AppIconButton* _left;
    AppIconButton* _right;
    // What the shown page is of: the item's address, whether the model was
    // ready, and its index.
    QString _pageAddress;
    bool _pageReady = false;
    int _pageIndex = -1;
    bool _asking = false;
    bool _popped = false;
    QPoint _pressAt;
};

} // namespace orbvane
