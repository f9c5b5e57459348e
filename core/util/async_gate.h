#pragma once

#include <QCoroTask>
#include <QObject>

namespace orbvane {

// A one-shot gate: closed until open() is called, after which every wait()
// (earlier or later) completes. Lets many callers wait for one background
// job without holding its task.
class AsyncGate : public QObject {
    Q_OBJECT
public:
    bool isOpen() const { return _open; }
    void open();
    QCoro::Task<void> wait();

signals:
    void opened();

private:
    bool _open = false;
};

} // namespace orbvane
