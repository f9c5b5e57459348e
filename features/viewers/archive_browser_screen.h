#pragma once

#include "features/screens/page_work.h"
#include "features/screens/screen.h"

#include <memory>

class QStackedWidget;
class QVBoxLayout;

namespace orbvane {

class AppBar;
class ArchiveBrowserModel;
class ToneLabel;

// The archive browser: the current folder of the archive, its folders
// first; a folder opens inside, a file opens in the desktop's application.
// Back goes up a folder, and closes the page at the top.
class ArchiveBrowserScreen : public Screen, public PageWork {
    Q_OBJECT
public:
    ArchiveBrowserScreen(const ScreenContext& context, const QString& path, const QString& name,
                         QWidget* parent = nullptr);
    ~ArchiveBrowserScreen() override;

    ArchiveBrowserModel& model() { return *_model; }
    // Called once pushed: the app bar's back arrow goes up a folder first.
    void takeOverBack();
    // While the listing is read.
    bool pageWorkPending() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showState();
    void openEntry(const QString& entry);

    std::unique_ptr<ArchiveBrowserModel> _model;
    AppBar* _bar = nullptr;
    QStackedWidget* _pages;
    ToneLabel* _message;
    QWidget* _list;
    QVBoxLayout* _rows;
};

} // namespace orbvane
