/*
 * Turns events, errors and the end of a stream into a kind and a payload for the forward function;
 * a sink without one drops them.
 */
#include "channel/event_sink.h"

#include "channel/codec_value.h"

#include <QVariantMap>

namespace orbvane {

EventSink::EventSink(Forward forward) : _forward(std::move(forward)) {}

void EventSink::success(const QVariant& event) const
{
    // Converted before the sink is checked, so an unsupported value throws even on an empty sink.
    const auto value = toCodecValue(event);
    if (_forward)
        _forward(QStringLiteral("event"), value);
}

void EventSink::error(const QString& code, const QString& message, const QVariant& details) const
{
    const QVariantMap payload{{QStringLiteral("code"), code},
                              {QStringLiteral("message"), message},
                              {QStringLiteral("details"), toCodecValue(details)}};
    if (_forward)
        _forward(QStringLiteral("error"), payload);
}

void EventSink::endOfStream() const
{
    if (_forward)
        _forward(QStringLiteral("done"), {});
}

} // namespace orbvane
