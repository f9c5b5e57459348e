/*
 * Turns the runner's "openLink" calls into router navigation, from construction until the
 * destructor takes the handler off the channel.
 */
#include "features/router/deep_link_receiver.h"

#include "channel/platform_exception.h"
#include "features/router/app_router.h"
#include "features/router/deep_link.h"

#include <QPointer>

namespace orbvane {

DeepLinkReceiver::DeepLinkReceiver(ChannelMessenger& messenger, AppRouter& router) : _channel(kChannel, messenger)
{
    // If the router is destroyed first, this turns null and the link is dropped.
    QPointer<AppRouter> weak(&router);
    _channel.setMethodCallHandler([weak](MethodCall call) -> QCoro::Task<QVariant> {
        if (call.method != QLatin1String("openLink"))
            throw MissingPluginException(kChannel, call.method);
        // An empty or invalid url gives no location and still gets the empty answer.
        const auto location = deepLinkLocation(QUrl(call.argument(QStringLiteral("url")).toString()));
        if (location && weak)
            weak->go(*location);
        co_return QVariant();
    });
}

DeepLinkReceiver::~DeepLinkReceiver()
{
    _channel.setMethodCallHandler({});
}

} // namespace orbvane
