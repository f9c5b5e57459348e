#pragma once

#include "daemon/network_path_watch.h"

#include <mutex>
#include <thread>

namespace orbvane::daemon {

// Linux: listens on a rtnetlink socket for link, IPv4 address and IPv4 route
// changes; a burst of messages gives one call.
class NetlinkPathWatch : public NetworkPathWatch {
public:
    ~NetlinkPathWatch() override;
    void start(std::function<void()> onChange) override;
    void stop() override;

private:
    void loop(int netlinkFd, int wakeFd, std::function<void()> onChange);

    std::mutex _mutex;
    std::thread _thread;
    int _wakePipe[2] = {-1, -1};
};

} // namespace orbvane::daemon
