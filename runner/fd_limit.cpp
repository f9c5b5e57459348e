/*
 * Lifts the soft open-file limit by trying ever smaller targets, and leaves it alone once a target
 * would not exceed it.
 */
#include "runner/fd_limit.h"

#include "runner/runner_log_category.h"

#include <atomic>

namespace orbvane {
namespace {

std::atomic<bool> fdLimitRaised{false};

void systemLog(const std::string& line)
{
    qCInfo(lcRunner, "%s", line.c_str());
}

} // namespace

void raiseFileDescriptorLimitWith(const FdLimitSystem& system)
{
    const auto log = system.log ? system.log : systemLog;
    rlimit limit{};
    if (system.get(&limit) != 0) {
        log("[fd-limit] getrlimit не сработал, лимит остаётся системным");
        return;
    }
    const rlim_t oldSoft = limit.rlim_cur;
    // A hard limit of 4096 gives the target 4096.
    rlim_t target = limit.rlim_max < 10240 ? limit.rlim_max : 10240;
    if (oldSoft >= target)
        return;
    while (true) {
        const rlimit wanted{.rlim_cur = target, .rlim_max = limit.rlim_max};
        if (system.set(&wanted) == 0) {
            log("[fd-limit] лимит дескрипторов поднят: " + std::to_string(oldSoft) + " → " + std::to_string(target));
            return;
        }
        // From a soft limit of 1024, refusals lead through 10240, 5120, 2560 and 1280; 640 would
        // lower the limit, so the loop ends there.
        target >>= 1;
        if (oldSoft >= target) {
            log("[fd-limit] поднять лимит не удалось, остаётся " + std::to_string(oldSoft));
            return;
        }
    }
}

void raiseFileDescriptorLimit()
{
    // The flag stays set even when raising fails, so there is no second try.
    if (fdLimitRaised.exchange(true))
        return;
    raiseFileDescriptorLimitWith(FdLimitSystem{});
}

} // namespace orbvane
