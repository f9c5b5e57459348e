#pragma once

#include "channel/channel_messenger.h"

#include <functional>

namespace orbvane::devtool {

// One end of a messenger that tells ON_SEND of each call before passing
// it on, and counts the calls not yet answered.
class PrintingMessenger : public ChannelMessenger {
public:
    using OnSend = std::function<void(const QString& channel, const MethodCall& call)>;

    PrintingMessenger(ChannelMessenger& inner, OnSend onSend);

    QCoro::Task<QVariant> send(QString channel, MethodCall call) override;
    void setMessageHandler(const QString& channel, MessageHandler handler) override;
    int waiting() const { return _waiting; }

private:
    ChannelMessenger& _inner;
    OnSend _onSend;
    int _waiting = 0;
};

} // namespace orbvane::devtool
