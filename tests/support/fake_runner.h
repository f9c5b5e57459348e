#pragma once

#include "channel/event_channel.h"
#include "channel/method_call.h"
#include "channel/method_channel.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>

namespace orbvane {
class ChannelMessenger;
}

namespace orbvane::test {

struct FakeRunnerState;

// One scripted answer of the fake runner to a method call.
struct FakeRunnerAnswer {
    enum class Kind { value, platformError, missingMethod };

    Kind kind = Kind::value;
    QVariant value{}; // the reply, for Kind::value
    QString code{};   // the runner's error, for Kind::platformError
    QString message{};
    QVariant details{};
    // Waits this long before answering.
    std::chrono::milliseconds delay{0};

    static FakeRunnerAnswer reply(QVariant value);
    static FakeRunnerAnswer error(QString code, QString message = {}, QVariant details = {});
    static FakeRunnerAnswer missing();
    // {"value": V}, {"error": {"code": C, "message": M, "details": D}} or
    // {"missing": true}, each with an optional "delayMs". Throws FormatError
    // for anything else.
    static FakeRunnerAnswer fromJson(const nlohmann::ordered_json& json);
};

// The runner's side of "orbvane/vpn" and "orbvane/vpn_status", played from
// a script: each method answers a value, a platform error or the
// missing-method answer, as scripted; a method without a script gets the
// missing-method answer, as from a runner that does not handle it. Every
// call is recorded, and status events are pushed by hand.
//
// Runs on the platform end of a messenger; the app's VpnPlatformChannel on
// the other end talks to it.
class FakeRunner {
public:
    explicit FakeRunner(ChannelMessenger& platformEnd);
    // Plays METHOD_CHANNEL in place of "orbvane/vpn" (a host of the
    // headless entries).
    FakeRunner(ChannelMessenger& platformEnd, const QString& methodChannel);
    ~FakeRunner();
    FakeRunner(const FakeRunner&) = delete;
    FakeRunner& operator=(const FakeRunner&) = delete;

    // Answers used in turn, the last one repeating.
    void script(const QString& method, QList<FakeRunnerAnswer> answers);
    void script(const QString& method, FakeRunnerAnswer answer);
    // A script object: method name to an answer or a list of answers (see
    // FakeRunnerAnswer::fromJson). Throws FormatError when malformed.
    void load(const nlohmann::ordered_json& script);

    // Calls of `method` wait for release() before they are answered.
    void hold(const QString& method);
    void release(const QString& method);

    // Every call received, in order.
    QList<MethodCall> calls() const;
    QList<MethodCall> callsOf(const QString& method) const;

    // --- "orbvane/vpn_status" ----------------------------------------------
    bool statusListening() const;
    int statusCancels() const;
    // Sends an event (a status word) to the listener, if one listens.
    void pushStatus(const QVariant& word);
    void pushStatusError(const QString& code, const QString& message = {});

private:
    std::shared_ptr<FakeRunnerState> _state;
    MethodChannel _methods;
    EventChannel _status;
};

} // namespace orbvane::test
