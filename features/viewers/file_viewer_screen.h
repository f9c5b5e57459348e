#pragma once

#include "features/screens/screen.h"
#include "features/viewers/file_viewer_model.h"

#include <QPointer>

#include <memory>

class QLabel;

namespace orbvane {

class AppBar;
class AppIconButton;

// The full-screen pager over a folder's files: the current file's view,
// the side arrows, the counter, share and delete. Binds FileViewerModel.
class FileViewerScreen : public Screen {
    Q_OBJECT
public:
    FileViewerScreen(const ScreenContext& context, QStringList files, int index, FileViewerModel::DeleteFn onDelete,
                     QWidget* parent = nullptr);
    ~FileViewerScreen() override;

    FileViewerModel& model() { return *_model; }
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

    std::unique_ptr<FileViewerModel> _model;
    AppBar* _bar;
    QLabel* _counter;
    AppIconButton* _share;
    AppIconButton* _delete;
    QWidget* _body;
    QPointer<QWidget> _page;
    AppIconButton* _left;
    AppIconButton* _right;
    // What the shown page is of: its path, and the fit it was made with.
    QString _pagePath;
    int _pageIndex = -1;
    bool _asking = false;
    QPoint _pressAt;
};

} // namespace orbvane
