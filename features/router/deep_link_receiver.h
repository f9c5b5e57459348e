#pragma once

#include "channel/method_channel.h"

namespace orbvane {

class AppRouter;
class ChannelMessenger;

// The app's end of "orbvane/links": the runner sends "openLink" {"url"} for
// the link the app was started with and for each link a later start hands
// over. A known link navigates the router (deepLinkLocation); any other is
// ignored. The answer is always empty: a link never fails the runner.
class DeepLinkReceiver {
public:
    static inline const QString kChannel = QStringLiteral("orbvane/links");

    DeepLinkReceiver(ChannelMessenger& messenger, AppRouter& router);
    ~DeepLinkReceiver();
    DeepLinkReceiver(const DeepLinkReceiver&) = delete;
    DeepLinkReceiver& operator=(const DeepLinkReceiver&) = delete;

private:
    MethodChannel _channel;
};

} // namespace orbvane
