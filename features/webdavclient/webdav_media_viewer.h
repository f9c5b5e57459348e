#pragma once

#include "features/screens/page_work.h"
#include "features/viewers/viewer_pager_screen.h"
#include "features/webdavclient/media_gallery_model.h"

#include <memory>

namespace orbvane {

class AppIconButton;
class RemoteImageCache;

// The full-screen gallery over a remote folder's viewable files: the
// current item's page on black, the counter, delete, side arrows, keys and
// swipes. Binds MediaGalleryModel; until the model is ready only a spinner
// shows (page work pending, so a picture of the screen waits for it).
class WebDavMediaViewer : public ViewerPagerScreen, public PageWork {
    Q_OBJECT
public:
    // `encrypted`: the connection's bodies are end-to-end encrypted.
    WebDavMediaViewer(const ScreenContext& context, QList<WebDavMediaItem> items, int initialIndex,
                      QMap<QString, QString> headers, bool encrypted, MediaGalleryModel::DeleteFn onDelete,
                      QWidget* parent = nullptr);
    ~WebDavMediaViewer() override;

    MediaGalleryModel& model() { return *_model; }
    bool pageWorkPending() const override { return !_model->state().ready && !_model->state().closed; }

protected:
    void goBy(int delta) override { _model->go(delta); }
    void tapped() override { _model->tap(); }
    bool keyPressed(int key, bool repeat) override { return _model->key(key, repeat); }
    bool pageLocked() const override { return _model->state().pageLock; }

private:
    void showState();
    void showPage(int previousIndex);

    std::unique_ptr<RemoteImageCache> _images;
    std::unique_ptr<MediaGalleryModel> _model;
    AppIconButton* _delete;
    // What the shown page is of: the item's address, whether the model was
    // ready, and its index.
    QString _pageAddress;
    bool _pageReady = false;
    int _pageIndex = -1;
    bool _popped = false;
};

} // namespace orbvane
