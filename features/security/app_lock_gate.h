#pragma once

#include "features/security/app_lock_controller.h"
#include "l10n/app_localizations.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QStackedLayout;
class QStackedWidget;

namespace orbvane {

class AppLockActivityWatch;
class AppLockController;
class AppLockScreen;
class GreenBackground;
class TimerSource;

// Stands between the app and its views: a progress page until the lock's
// state is loaded (it starts the first load), the load error with "Retry"
// when loading failed (saying whether the keychain cannot be reached or the
// stored PIN could not be read), the lock screen while the app is locked, else its
// content. Presses, wheel turns and keys in the unlocked window count as
// activity and go on unchanged; the window's and the application's states
// lock it (AppLockActivityWatch). When it locks, dialogs open over the
// window close, so nothing of the app shows above the lock screen.
class AppLockGate : public QWidget {
    Q_OBJECT
public:
    enum class Page { loading, loadFailed, locked, content };

    AppLockGate(AppLockController& controller, TimerSource& timers, const AppLocalizations& texts,
                QWidget* parent = nullptr);
    ~AppLockGate() override;

    void setContent(QWidget* content);
    QWidget* content() const { return _content; }
    Page page() const { return _page; }
    AppLockScreen* lockScreen() const { return _lockScreen; }
    AppLockActivityWatch& activity() { return *_activity; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showState();
    void showPage(Page page);
    void showLoadFailure(AppLockLoadFailure failure);
    void fitLoadFailedText();
    QWidget* buildLoadingPage();
    QWidget* buildLoadFailedPage();
    void closeOverlays();
    void watchWindow();

    AppLockController& _controller;
    AppLocalizations _texts;
    TimerSource& _timers;
    std::unique_ptr<AppLockActivityWatch> _activity;
    // The content, or the background with the page that stands in for it.
    QStackedLayout* _stack;
    GreenBackground* _blocked;
    QStackedWidget* _blockedPages;
    // Set while the load-failed page is built.
    QLabel* _loadFailedText = nullptr;
    QWidget* _loadFailedColumn = nullptr;
    QWidget* _loading;
    QWidget* _loadFailed;
    AppLockScreen* _lockScreen = nullptr;
    QWidget* _content = nullptr;
    Page _page = Page::loading;
    // Where the focus was when the app locked; it goes back on unlock.
    QPointer<QWidget> _focusBeforeLock;
    QPointer<QWindow> _watchedWindow;
};

} // namespace orbvane
