#include "channel/method_channel.h"

#include "channel/codec_value.h"

namespace orbvane {

MethodChannel::MethodChannel(QString name, ChannelMessenger& messenger) : _name(std::move(name)), _messenger(messenger)
{
}

QCoro::Task<QVariant> MethodChannel::invokeMethod(const QString& method, const QVariant& arguments)
{
    // Validate before the coroutine starts so the caller sees the error at
    // the call itself, not only when it awaits.
    MethodCall call{.method = method, .arguments = toCodecValue(arguments)};
    return _messenger.send(_name, std::move(call));
}

void MethodChannel::setMethodCallHandler(Handler handler)
{
    _messenger.setMessageHandler(_name, std::move(handler));
}

} // namespace orbvane
