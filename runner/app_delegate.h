#pragma once

#include <QObject>

class QApplication;

namespace orbvane {

class AppWindow;

// The application-wide behaviour of the runner: the process keeps running
// with no window open, and a reopen request brings the main window back.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    // Raises the open-file limit and keeps the application running after
    // its last window is closed. `window` must outlive the delegate.
    AppDelegate(QApplication& app, AppWindow& window, QObject* parent = nullptr);

    // Raises the main window (and asks the app to repaint) only when no
    // normal window is visible. Always answers true.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);

    // Whether a normal (non-panel) window of the application is on screen.
    static bool hasVisibleWindows();

public slots:
    // Another start of the application asked for this one: like a click on
    // the application's icon, it activates what is visible, else reopens.
    void reopen();

private:
    AppWindow& _window;
};

} // namespace orbvane
