/*
 * Wraps another messenger: send() reports a call, counts it as waiting and forwards it, while
 * handlers go straight through.
 */
#include "tools/devtool/printing_messenger.h"

#include <QScopeGuard>

namespace orbvane::devtool {

PrintingMessenger::PrintingMessenger(ChannelMessenger& inner, OnSend onSend) : _inner(inner), _onSend(std::move(onSend))
{
}

QCoro::Task<QVariant> PrintingMessenger::send(QString channel, MethodCall call)
{
    if (_onSend)
        _onSend(channel, call);
    ++_waiting;
    // Lowers the count when the coroutine ends, by an exception too, so a failed call does not
    // stay counted.
    const auto answered = qScopeGuard([this] { --_waiting; });
    auto sending = _inner.send(std::move(channel), std::move(call));
    co_return co_await std::move(sending);
}

void PrintingMessenger::setMessageHandler(const QString& channel, MessageHandler handler)
{
    _inner.setMessageHandler(channel, std::move(handler));
}

} // namespace orbvane::devtool
