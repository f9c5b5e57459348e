#pragma once

#include "channel/method_channel.h"

#include <QUrl>

namespace orbvane {

class ChannelMessenger;

// The runner's end of "orbvane/links": hands the app each link the app is
// opened with ("openLink" {"url"}), without waiting for it.
class LinkOpener {
public:
    explicit LinkOpener(ChannelMessenger& messenger);

    void open(const QUrl& link);

private:
    MethodChannel _channel;
};

} // namespace orbvane
