#pragma once

#include "channel/channel_messenger.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <memory>

namespace orbvane {

// The in-process link between the app library and the runner: two ends,
// each delivering its sends to the other end's handlers on the main loop,
// never synchronously inside the sender's call.
class InProcessMessenger {
public:
    InProcessMessenger();
    ~InProcessMessenger();
    InProcessMessenger(const InProcessMessenger&) = delete;
    InProcessMessenger& operator=(const InProcessMessenger&) = delete;

    ChannelMessenger& appEnd();
    ChannelMessenger& platformEnd();

private:
    class End;
    std::unique_ptr<End> _app;
    std::unique_ptr<End> _platform;
};

} // namespace orbvane
