#pragma once

#include <sys/resource.h>

#include <functional>
#include <string>

namespace orbvane {

// The open-file limit calls, replaceable in tests.
struct FdLimitSystem {
    std::function<int(rlimit*)> get = [](rlimit* l) { return getrlimit(RLIMIT_NOFILE, l); };
    std::function<int(const rlimit*)> set = [](const rlimit* l) { return setrlimit(RLIMIT_NOFILE, l); };
    std::function<void(const std::string&)> log;
};

// Raises the soft open-file limit towards min(hard limit, 10240), halving
// the target while the system refuses it. Runs once per process; later calls
// do nothing.
void raiseFileDescriptorLimit();

// The same procedure over the given calls, without the once-per-process flag.
void raiseFileDescriptorLimitWith(const FdLimitSystem& system);

} // namespace orbvane
