#pragma once

#include <QObject>

#include <QCoroTask>

#include <functional>

namespace orbvane {

// The app's one queue of clipboard pastes (the floating button, the tray,
// the screens): each runs only once every earlier one has finished, in call
// order, and a paste that fails does not stop the ones behind it.
class ClipboardPasteQueue : public QObject {
    Q_OBJECT
public:
    using Action = std::function<QCoro::Task<int>()>;

    // Waits for its turn, runs ACTION and answers its result (or throws its
    // error).
    QCoro::Task<int> run(Action action);

signals:
    void advanced();

private:
    void finish();

    quint64 _next = 0;
    quint64 _serving = 0;
};

} // namespace orbvane
