#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace orbvane {

// Handed to a stream handler when the other side listens: events sent
// through it reach the listener until it cancels. Copies share one stream.
class EventSink {
public:
    using Forward = std::function<void(const QString& kind, const QVariant& payload)>;

    EventSink() = default;
    explicit EventSink(Forward forward);

    void success(const QVariant& event) const;
    void error(const QString& code, const QString& message = {}, const QVariant& details = {}) const;
    void endOfStream() const;
    explicit operator bool() const { return static_cast<bool>(_forward); }

private:
    Forward _forward;
};

} // namespace orbvane
