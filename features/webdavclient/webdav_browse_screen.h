#pragma once

#include "core/webdavclient/webdav_connection.h"
#include "features/screens/screen.h"
#include "features/webdavclient/remote_file_opener.h"

#include <QBasicTimer>
#include <QPoint>

#include <memory>

class QLabel;
class QStackedWidget;

namespace orbvane {

class AppBar;
class AppButton;
class AppIconButton;
class AppListView;
class BandOverlay;
class BrowserItemModel;
class LinearProgress;
class PlatformClipboardAccess;
class ScreenCapturePages;
class WebDavBrowseQuestions;
class WebDavBrowseModel;
class WebDavBrowseTransfers;
class WebDavTransferDialogs;

// The remote folder browser of one connection, pushed over the connection
// list: the rows of the folder shown, the normal or the selection app bar,
// the upload button, the band, the keys and the two context menus. Its
// body takes the files dropped on it (WebDavBrowseModel::onDropFiles).
class WebDavBrowseScreen : public Screen {
    Q_OBJECT
public:
    // OPENER shows files in the app's viewers; none: the screen's own,
    // which opens every file with the system's application until the
    // app's remote viewers take its place.
    WebDavBrowseScreen(const ScreenContext& context, WebDavConnection connection,
                       std::unique_ptr<RemoteFileOpener> opener = {}, QWidget* parent = nullptr);
    ~WebDavBrowseScreen() override;

    WebDavBrowseModel& model() { return *_model; }
    WebDavBrowseTransfers& transfers() { return *_transfers; }
    // "capture-sheet": the capture sheet of the "+" button; "save-sheet":
    // the destination sheet of a save. Shown without waiting for them.
    QStringList openNames() const override;
    bool open(const QString& name) override;
    // Selects the listed NAMES: how a screenshot shows a selection.
    void selectNames(const QStringList& names);
    // "size:NAME" or "move:NAME": the size dialog or the folder picker of
    // the listed entry NAME, as its menu opens them; false when not listed.
    bool openOperation(const QString& name);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void buildBars();
    void showState();
    void placeUpload();
    void back();
    QMap<int, QRect> rowRects() const;
    int indexAt(const QPoint& viewportPos) const;
    bool handleKey(QKeyEvent* event);
    bool handlePointer(QEvent* event);
    void showEntryMenu(int index, const QPoint& global);
    void showEmptyMenu(const QPoint& global);
    QCoro::Task<void> dragOut(int index);

    std::unique_ptr<RemoteFileOpener> _opener;
    std::unique_ptr<WebDavBrowseQuestions> _dialogs;
    std::unique_ptr<WebDavBrowseModel> _model;
    std::unique_ptr<PlatformClipboardAccess> _clipboard;
    std::unique_ptr<ScreenCapturePages> _capturePages;
    std::unique_ptr<WebDavTransferDialogs> _transferDialogs;
    // Made after the model and gone before it.
    std::unique_ptr<WebDavBrowseTransfers> _transfers;
    QWidget* _barHost;
    AppBar* _normalBar = nullptr;
    AppBar* _selectionBar = nullptr;
    AppIconButton* _refresh = nullptr;
    AppIconButton* _save = nullptr;
    AppIconButton* _share = nullptr;
    AppIconButton* _delete = nullptr;
    LinearProgress* _progress;
    QStackedWidget* _body;
    QWidget* _loading;
    QWidget* _errorPage;
    QLabel* _errorText;
    QLabel* _emptyText;
    AppListView* _list;
    BrowserItemModel* _items;
    BandOverlay* _band;
    AppButton* _upload;
    QBasicTimer _longPress;
    QPoint _pressGlobal;
    int _pressIndex = -1;
    bool _pressing = false;
    bool _banding = false;
    bool _longPressed = false;
    bool _dragging = false;
};

} // namespace orbvane
