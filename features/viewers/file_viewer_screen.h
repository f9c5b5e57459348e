#pragma once

#include "features/viewers/file_viewer_model.h"
#include "features/viewers/viewer_pager_screen.h"

#include <memory>

namespace orbvane {

class AppIconButton;

// The full-screen pager over a folder's files: the current file's view,
// the side arrows, the counter, share and delete. Binds FileViewerModel.
class FileViewerScreen : public ViewerPagerScreen {
    Q_OBJECT
public:
    FileViewerScreen(const ScreenContext& context, QStringList files, int index, FileViewerModel::DeleteFn onDelete,
                     QWidget* parent = nullptr);
    ~FileViewerScreen() override;

    FileViewerModel& model() { return *_model; }

protected:
    void goBy(int delta) override { _model->go(delta); }
    void tapped() override { _model->tap(); }
    bool keyPressed(int key, bool repeat) override { return _model->key(key, repeat); }
    bool pageLocked() const override { return _model->state().pageLock; }

private:
    void showState();
    void showPage(int previousIndex);

    std::unique_ptr<FileViewerModel> _model;
    AppIconButton* _share;
    AppIconButton* _delete;
    // What the shown page is of: its path and index.
    QString _pagePath;
    int _pageIndex = -1;
};

} // namespace orbvane
