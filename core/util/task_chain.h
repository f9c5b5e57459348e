#pragma once

#include <QCoroTask>

#include <functional>
#include <memory>

namespace orbvane {

class AsyncGate;

// Runs work one piece after another, in the order it was handed in: each
// piece starts once the one before it ended, well or not; its own failure
// reaches its own caller.
class TaskChain {
public:
    TaskChain();

    QCoro::Task<void> run(std::function<QCoro::Task<void>()> body);

private:
    // Opens when the last piece handed in has ended.
    std::shared_ptr<AsyncGate> _tail;
};

} // namespace orbvane
