#pragma once

#include "channel/event_channel.h"
#include "core/vpn/vpn_state.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <memory>

namespace orbvane {

class ChannelMessenger;
class VpnPlatformChannel;

// One listener's stream of the tunnel's state: the runner's status events,
// plus one answer of getStatus() asked when listening starts, so a new
// listener learns the state without waiting for a change. An event that
// arrives before that answer wins and the answer is dropped; a failed read
// and the event channel's errors are not delivered.
//
// Made by VpnPlatformChannel::statusStream(); nothing happens until listen().
class VpnStatusStream : public QObject {
    Q_OBJECT
public:
    VpnStatusStream(ChannelMessenger& messenger, VpnPlatformChannel& channel, QObject* parent = nullptr);
    // Cancels when still listening.
    ~VpnStatusStream() override;

    // Subscribes to the events and asks for the status once. A second call,
    // or one after cancel(), does nothing.
    void listen();
    // Delivers nothing more and ends the subscription.
    void cancel();

signals:
    void state(orbvane::VpnState state);

private:
    struct Flags;

    static QCoro::Task<void> deliverFirstStatus(QCoro::Task<VpnState> asked, std::shared_ptr<Flags> flags,
                                                QPointer<VpnStatusStream> stream);

    VpnPlatformChannel& _channel;
    EventChannel _events;
    std::shared_ptr<Flags> _flags;
    bool _listening = false;
};

} // namespace orbvane
