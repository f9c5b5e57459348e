#pragma once

#include "channel/method_call.h"

#include <QCoroTask>

#include <functional>

namespace orbvane {

// Handles calls that arrive on one channel name. It returns the reply value,
// or throws PlatformException (an error reply) or MissingPluginException
// (the method is not handled).
using MessageHandler = std::function<QCoro::Task<QVariant>(MethodCall)>;

// One end of the link that carries channel traffic between the app library
// and the runner. A message sent on one end is delivered to the handler that
// the other end registered for that channel name.
class ChannelMessenger {
public:
    virtual ~ChannelMessenger() = default;

    // Delivers the call asynchronously on the event loop and completes with
    // the reply. Throws MissingPluginException when the other end has no
    // handler for the channel, and passes on what the handler throws. The
    // channel name is held by value: the call may outlive the object that
    // made it.
    virtual QCoro::Task<QVariant> send(QString channel, MethodCall call) = 0;

    // Installs (or, with an empty handler, removes) this end's handler.
    virtual void setMessageHandler(const QString& channel, MessageHandler handler) = 0;
};

} // namespace orbvane
