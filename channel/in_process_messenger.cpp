#include "channel/in_process_messenger.h"

#include "channel/codec_value.h"
#include "channel/platform_exception.h"

#include <QCoroTimer>
#include <QTimer>

#include <memory>

namespace orbvane {

class InProcessMessenger::End : public ChannelMessenger {
public:
    End* peer = nullptr;
    // Shared with every delivery in flight, so a reply that arrives after
    // the messenger is gone finds the flag and drops itself.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    QHash<QString, MessageHandler> handlers;

    QCoro::Task<QVariant> send(QString channel, MethodCall call) override
    {
        // Refuse foreign values at the call, before anything is queued.
        call.arguments = toCodecValue(call.arguments);
        auto alive = peer->alive;
        End* target = peer;
        co_await yieldToLoop();
        if (!*alive)
            throw MissingPluginException(channel, call.method);
        const auto handler = target->handlers.value(channel);
        if (!handler)
            throw MissingPluginException(channel, call.method);
        QVariant reply;
        try {
            // A reply the codec cannot carry is the handler's failure, not
            // the caller's: it comes back as an error answer.
            reply = toCodecValue(co_await handler(call));
        } catch (const PlatformException&) {
            throw;
        } catch (const MissingPluginException&) {
            throw MissingPluginException(channel, call.method);
        } catch (const std::exception& e) {
            throw PlatformException(QStringLiteral("error"), QString::fromUtf8(e.what()));
        }
        co_return reply;
    }

    void setMessageHandler(const QString& channel, MessageHandler handler) override
    {
        if (handler)
            handlers.insert(channel, std::move(handler));
        else
            handlers.remove(channel);
    }

private:
    static QCoro::Task<void> yieldToLoop()
    {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(0);
        co_await timer;
    }
};

InProcessMessenger::InProcessMessenger() : _app(std::make_unique<End>()), _platform(std::make_unique<End>())
{
    _app->peer = _platform.get();
    _platform->peer = _app.get();
}

InProcessMessenger::~InProcessMessenger()
{
    *_app->alive = false;
    *_platform->alive = false;
}

ChannelMessenger& InProcessMessenger::appEnd()
{
    return *_app;
}

ChannelMessenger& InProcessMessenger::platformEnd()
{
    return *_platform;
}

} // namespace orbvane
