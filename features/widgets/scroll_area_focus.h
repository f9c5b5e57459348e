#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace orbvane {

// A page's scroll area holding controls takes no focus stop of its own:
// Tab goes straight to its controls (the scroll area brings the focused one
// into view), and a reader never lands on an unnamed pane. A scroll area
// with nothing to focus inside keeps its stop, so the keyboard still
// scrolls it. Applies to every QScrollArea in the window of `host` as it
// shows, for as long as `host` lives.
class ScrollAreaFocus : public QObject {
    Q_OBJECT
public:
    explicit ScrollAreaFocus(QWidget& host);
    ~ScrollAreaFocus() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> _host;
};

} // namespace orbvane
