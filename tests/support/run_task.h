#pragma once

#include "core/util/wait_for_task.h"

namespace orbvane::test {

// Drives a coroutine to completion on the running application's event loop
// and gives its result (or rethrows its exception).
template <typename T>
T runTask(QCoro::Task<T>&& task)
{
    return waitForTask(std::move(task));
}

} // namespace orbvane::test
