#pragma once

#include "features/filebrowser/folder_browser_dialogs.h"
#include "features/filebrowser/folder_browser_model.h"
#include "features/screens/screen.h"

#include <QBasicTimer>
#include <QPointer>

#include <memory>

class QLabel;
class QStackedWidget;

namespace orbvane {

class AppBar;
class AppButton;
class AppIconButton;
class AppListView;
class CircularProgress;
class PdfThumbnailer;
class RemoteFolderAccessBlock;
class ShareLinksPanel;
class TrashTile;
class ThumbnailCache;
struct RouteMatch;
template <typename Row>
class RowListModel;

// The page of "/folder-browser": the file manager over the active slot's
// shared folder. It binds a FolderBrowserModel to the kit: the normal or the
// selection app bar, the listing as tiles or rows, the entry menus at the
// pointer, the rubber band and long-press painting on the list, the keys,
// and the add button. Dialogs and snack bars answer the model's questions.
class FolderBrowserScreen : public Screen, private FolderBrowserDialogs {
    Q_OBJECT
public:
    FolderBrowserScreen(const ScreenContext& context, const RouteMatch& match, QWidget* parent = nullptr);
    ~FolderBrowserScreen() override;

    static Screen* create(const ScreenContext& context, const RouteMatch& match);

    FolderBrowserModel& model() { return _model; }
    AppListView* list() const { return _list; }
    // The tiles or rows on screen: listing index → global rectangle.
    QMap<int, QRect> tileRects() const;

    // "entry-menu": the first entry's menu; "selection-menu"; "empty-menu".
    QStringList openNames() const override;
    bool open(const QString& name) override;

    // Where the next dialogs' answers come from instead of the kit's
    // dialogs (the devtool's script); none shows the dialogs.
    void setDialogs(FolderBrowserDialogs* dialogs) { _scripted = dialogs; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    class BandOverlay;

    QCoro::Task<bool> confirm(QString text, QString confirmLabel) override;
    QCoro::Task<std::optional<QString>> promptName(QString title, QString label, QString initial) override;
    QCoro::Task<std::optional<QString>> pickFolder(QString root, int count, QString confirmLabel) override;
    void showInfo(const QString& title, const QString& text) override;
    void updateInfo(const QString& text) override;
    void snack(const QString& text) override;
    void openShareSheet(const QString& path) override;
    void pasteInto(const QString& folder) override;

    void buildBars();
    void showState();
    void applyGrid();
    void showEntryMenu(int index, const QPoint& globalPos);
    void showSelectionMenu(const QPoint& globalPos);
    void showEmptyMenu(const QPoint& globalPos);
    void showCaptureMenu();
    void openRequest(const FolderOpenRequest& request);
    void showTextPage(const QString& path);
    bool handlePointer(QEvent* event);
    bool handleKey(QKeyEvent* event);
    int indexAt(const QPoint& viewportPos) const;

    FolderBrowserModel _model;
    FolderBrowserDialogs* _scripted = nullptr;
    std::unique_ptr<ThumbnailCache> _thumbnails;
    PdfThumbnailer* _pdfThumbnails;
    AppBar* _bar;
    AppBar* _selectionBar;
    AppIconButton* _viewSwitch;
    QList<QWidget*> _rootActions;
    AppIconButton* _restore;
    AppIconButton* _deleteForever;
    AppButton* _actions;
    QStackedWidget* _body;
    CircularProgress* _progress;
    QLabel* _hint;
    QWidget* _sections;
    RemoteFolderAccessBlock* _remoteAccess;
    ShareLinksPanel* _shareLinks;
    TrashTile* _trash;
    AppListView* _list;
    RowListModel<FolderBrowserRow>* _rows;
    BandOverlay* _band;
    AppButton* _add;
    QPointer<QWidget> _info;

    // The pointer on the list: a left press waits for a long press on a
    // tile or starts the band on empty space.
    QBasicTimer _longPressTimer;
    QPoint _pressGlobal;
    bool _pressing = false;
    bool _longPressing = false;
    bool _banding = false;
};

} // namespace orbvane
