#pragma once

#include "channel/method_channel.h"

#include <optional>

namespace orbvane {

class ChannelMessenger;

// Keeps the runner's window appearance in step with the theme: sync() sends
// "setBrightness" {dark} on "orbvane/window" when the value differs from the
// last one sent, without waiting. A failure is ignored and the value stays
// remembered, so it is not sent again.
class WindowAppearanceSync {
public:
    explicit WindowAppearanceSync(ChannelMessenger& messenger);

    void sync(bool dark);

private:
    MethodChannel _channel;
    std::optional<bool> _lastSent;
};

} // namespace orbvane
