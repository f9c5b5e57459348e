#pragma once

#include "features/filebrowser/folder_browser_model.h"
#include "features/filebrowser/folder_browser_questions.h"
#include "features/screens/screen.h"

#include <QBasicTimer>
#include <QPointer>

#include <memory>

class QLabel;
class QStackedWidget;
class QWheelEvent;

namespace orbvane {

class AppBar;
class AppContainer;
class BandOverlay;
class BrowserItemModel;
class AppButton;
class AppIconButton;
class AppListView;
class CircularProgress;
class FileDropTarget;
class FolderCaptureActions;
class ScreenCapturePages;
class FolderTileDelegate;
class KitFolderBrowserQuestions;
class PdfThumbnailer;
class RemoteFolderAccessBlock;
class ScrollingHeaderFrame;
class ShareLinksPanel;
class TrashTile;
class ThumbnailCache;
struct RouteMatch;

// The file manager model's services, from the container.
FolderBrowserModelDeps folderBrowserModelDeps(AppContainer& container);

// The page of "/folder-browser": the file manager over the active slot's
// shared folder. It binds a FolderBrowserModel to the kit: the normal or the
// selection app bar, the listing as tiles or rows, the entry menus at the
// pointer, the rubber band and long-press painting on the list, the keys,
// and the add button. KitFolderBrowserQuestions answers the model's
// questions.
class FolderBrowserScreen : public Screen {
    Q_OBJECT
public:
    FolderBrowserScreen(const ScreenContext& context, const RouteMatch& match, QWidget* parent = nullptr);
    ~FolderBrowserScreen() override;

    static Screen* create(const ScreenContext& context, const RouteMatch& match);

    FolderBrowserModel& model() { return _model; }
    AppListView* list() const { return _list; }
    // The tiles or rows on screen: listing index → global rectangle.
    QMap<int, QRect> tileRects() const;
    // The listing index of the tile or row at GLOBAL, or none.
    std::optional<int> entryAt(const QPoint& global) const;
    // Whether pictures of the shown tiles are still being read or rendered.
    bool picturesPending() const;

    // "entry-menu": the first entry's menu; "selection-menu"; "empty-menu";
    // the capture sheet and its pages: "capture-sheet", "text-note",
    // "voice", "camera", "web-link"; "panels".
    QStringList openNames() const override;
    bool open(const QString& name) override;

    // What "picker:SUB" shows: the item count and the confirming label
    // (none: "Save here").
    struct PickerPreview {
        int count = 1;
        std::optional<QString> confirmText;
    };
    void setPickerPreview(PickerPreview preview) { _pickerPreview = std::move(preview); }
    FileDropTarget* dropTarget() const { return _drop; }

    // Who answers the model's questions from now on in place of the kit's
    // dialogs (the devtool's script).
    void setQuestions(FolderBrowserQuestions& questions) { _model.setQuestions(questions); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void buildBars();
    void showState();
    void applyGrid();
    void showPanels();
    bool panelsFit() const;
    void showEntryMenu(int index, const QPoint& globalPos);
    void showSelectionMenu(const QPoint& globalPos);
    void showEmptyMenu(const QPoint& globalPos);
    void showCaptureMenu();
    QCoro::Task<void> runCaptureSheet();
    void openRequest(const FolderOpenRequest& request);
    void openPickerPreview(const QString& sub);
    void dragEntryOut(int index);
    bool handlePointer(QEvent* event);
    bool handleKey(QKeyEvent* event);
    bool pullWheel(QWheelEvent* event);
    int indexAt(const QPoint& viewportPos) const;

    std::unique_ptr<KitFolderBrowserQuestions> _kitQuestions;
    FolderBrowserModel _model;
    std::unique_ptr<ThumbnailCache> _thumbnails;
    PdfThumbnailer* _pdfThumbnails;
    AppBar* _bar;
    AppBar* _selectionBar;
    AppIconButton* _viewSwitch;
    AppIconButton* _floatingSwitch = nullptr;
    AppButton* _panelsSwitch = nullptr;
    // Whether the user showed or folded the panels; none: as they fit.
    std::optional<bool> _panelsChosen;
    QString _shownPath;
    QList<QWidget*> _rootActions;
    AppIconButton* _restore;
    AppIconButton* _deleteForever;
    AppButton* _actions;
    QStackedWidget* _body;
    FileDropTarget* _drop;
    PickerPreview _pickerPreview;
    CircularProgress* _progress;
    QLabel* _hint;
    QWidget* _sections;
    ScrollingHeaderFrame* _page;
    RemoteFolderAccessBlock* _remoteAccess;
    ShareLinksPanel* _shareLinks;
    TrashTile* _trash;
    AppListView* _list;
    BrowserItemModel* _items;
    FolderTileDelegate* _tiles;
    BandOverlay* _band;
    AppButton* _add;
    QWidget* _strip;
    std::unique_ptr<ScreenCapturePages> _capturePages;
    std::unique_ptr<FolderCaptureActions> _capture;

    // The pointer on the list: a left press waits for a long press on a
    // tile or starts the band on empty space.
    QBasicTimer _longPressTimer;
    QPoint _pressGlobal;
    bool _pressing = false;
    int _pressIndex = -1;
    bool _longPressing = false;
    bool _banding = false;
    // How far the wheel has pulled the list past its top.
    int _pulled = 0;
};

} // namespace orbvane
