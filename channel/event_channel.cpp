#include "channel/event_channel.h"

#include "channel/codec_value.h"

#include <QVariantMap>

namespace orbvane {

struct EventChannel::ListenerState {
    EventCallback onEvent;
    ErrorCallback onError;
    DoneCallback onDone;
    bool active = false;
};

EventChannel::EventChannel(QString name, ChannelMessenger& messenger) : _name(std::move(name)), _messenger(messenger) {}

EventChannel::~EventChannel()
{
    if (_producerActive)
        *_producerActive = false;
    if (_listener)
        _listener->active = false;
}

void EventChannel::setStreamHandler(StreamHandler handler)
{
    if (_producerActive)
        *_producerActive = false;
    if (!handler.onListen) {
        _producerActive.reset();
        _messenger.setMessageHandler(_name, {});
        return;
    }
    auto active = std::make_shared<bool>(true);
    _producerActive = active;
    auto shared = std::make_shared<StreamHandler>(std::move(handler));
    ChannelMessenger* messenger = &_messenger;
    const QString name = _name;
    // Each listen gets a fresh stream token: a sink of an older listen goes
    // quiet once the consumer cancels or listens again.
    auto currentStream = std::make_shared<std::shared_ptr<bool>>();
    _messenger.setMessageHandler(
        _name, [shared, active, messenger, name, currentStream](MethodCall call) -> QCoro::Task<QVariant> {
            // The stream handler belongs to the channel object; once that is
            // gone (or has a newer handler) nobody produces here.
            if (!*active)
                throw MissingPluginException(name, call.method);
            if (call.method == QLatin1String("listen")) {
                // One stream at a time: a listen while one is open ends it
                // first, so every onListen is paired with one onCancel.
                if (*currentStream) {
                    **currentStream = false;
                    currentStream->reset();
                    if (shared->onCancel)
                        shared->onCancel(QVariant());
                }
                auto open = std::make_shared<bool>(true);
                *currentStream = open;
                EventSink sink([messenger, name, open, active](const QString& kind, const QVariant& payload) {
                    if (!*open || !*active)
                        return;
                    // Fire and forget: the consumer's end answers nothing useful.
                    // The channel sits below the error reporter, so the task
                    // ends every failure itself.
                    // NOLINTNEXTLINE(orbvane-discarded-task)
                    [](ChannelMessenger* m, QString n, MethodCall c) -> QCoro::Task<void> {
                        try {
                            co_await m->send(n, std::move(c));
                        } catch (...) {
                            // Nobody listens any more; events are dropped.
                        }
                    }(messenger, name, MethodCall{.method = kind, .arguments = payload});
                });
                shared->onListen(call.arguments, sink);
                co_return QVariant();
            }
            if (call.method == QLatin1String("cancel")) {
                if (!*currentStream)
                    co_return QVariant();
                **currentStream = false;
                currentStream->reset();
                if (shared->onCancel)
                    shared->onCancel(call.arguments);
                co_return QVariant();
            }
            throw MissingPluginException(name, call.method);
        });
}

QCoro::Task<void> EventChannel::listen(EventCallback onEvent, ErrorCallback onError, DoneCallback onDone,
                                       QVariant arguments)
{
    if (_listener)
        _listener->active = false;
    auto state = std::make_shared<ListenerState>();
    state->onEvent = std::move(onEvent);
    state->onError = std::move(onError);
    state->onDone = std::move(onDone);
    state->active = true;
    _listener = state;
    _messenger.setMessageHandler(_name, [state](MethodCall call) -> QCoro::Task<QVariant> {
        if (!state->active)
            co_return QVariant();
        if (call.method == QLatin1String("event")) {
            if (state->onEvent)
                state->onEvent(call.arguments);
        } else if (call.method == QLatin1String("error")) {
            const auto m = call.arguments.toMap();
            if (state->onError)
                state->onError(PlatformException(m.value(QStringLiteral("code")).toString(),
                                                 m.value(QStringLiteral("message")).toString(),
                                                 m.value(QStringLiteral("details"))));
        } else if (call.method == QLatin1String("done")) {
            state->active = false;
            if (state->onDone)
                state->onDone();
        }
        co_return QVariant();
    });
    co_await _messenger.send(_name,
                             MethodCall{.method = QStringLiteral("listen"), .arguments = toCodecValue(arguments)});
}

QCoro::Task<void> EventChannel::cancel(QVariant arguments)
{
    if (_listener)
        _listener->active = false;
    _listener.reset();
    _messenger.setMessageHandler(_name, {});
    co_await _messenger.send(_name,
                             MethodCall{.method = QStringLiteral("cancel"), .arguments = toCodecValue(arguments)});
}

} // namespace orbvane
