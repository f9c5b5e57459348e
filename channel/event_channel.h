#pragma once

#include "channel/channel_messenger.h"
#include "channel/event_sink.h"
#include "channel/platform_exception.h"

#include <QString>

#include <functional>
#include <memory>

namespace orbvane {

// A named event stream. The producing side installs a stream handler; the
// consuming side listens and later cancels. Both travel as "listen" and
// "cancel" calls on the channel; events come back as calls on the same name
// to the listener's end.
class EventChannel {
public:
    struct StreamHandler {
        std::function<void(const QVariant& arguments, EventSink sink)> onListen;
        std::function<void(const QVariant& arguments)> onCancel;
    };
    using EventCallback = std::function<void(const QVariant& event)>;
    using ErrorCallback = std::function<void(const PlatformException& error)>;
    using DoneCallback = std::function<void()>;

    EventChannel(QString name, ChannelMessenger& messenger);
    ~EventChannel();

    const QString& name() const { return _name; }

    // Producer side. An empty handler removes it.
    void setStreamHandler(StreamHandler handler);

    // Consumer side: starts receiving events; the returned task completes
    // when the producer has taken the listen call (it throws the producer's
    // error, or MissingPluginException when nobody produces).
    QCoro::Task<void> listen(EventCallback onEvent, ErrorCallback onError = {}, DoneCallback onDone = {},
                             QVariant arguments = {});
    QCoro::Task<void> cancel(QVariant arguments = {});

private:
    struct ListenerState;
    QString _name;
    ChannelMessenger& _messenger;
    std::shared_ptr<ListenerState> _listener;
    std::shared_ptr<bool> _producerActive;
};

} // namespace orbvane
