/*
 * Answers method calls from per-method scripts and lets a test push events on the status channel.
 * The test's calls and both channel handlers meet in one shared FakeRunnerState. An incoming call
 * is recorded, waits if its method is held, takes its answer, and then sleeps for that answer's
 * delay. The state has no lock, so the runner and its messenger must be used on one thread.
 */
#include "tests/support/fake_runner.h"

#include "channel/platform_exception.h"
#include "core/util/async_gate.h"
#include "core/util/format_error.h"
#include "core/util/json_variant.h"

#include <QCoroTimer>
#include <QHash>

namespace orbvane::test {

// Shared with the calls still being answered, which may outlive the runner.
struct FakeRunnerState {
    struct Script {
        QList<FakeRunnerAnswer> answers;
        // Calls answered so far, which is also the index of the next answer until the list runs
        // out.
        int served = 0;
    };
    QHash<QString, Script> scripts;
    // A method is held while it has an entry here. Waiting calls share ownership of the gate,
    // since release() removes the entry.
    QHash<QString, std::shared_ptr<AsyncGate>> held;
    QList<MethodCall> calls;
    EventSink sink;
    bool listening = false;
    int cancels = 0;
};

namespace {

const char* const kChannel = "orbvane/vpn";
const char* const kStatusChannel = "orbvane/vpn_status";

// Parameters are taken by value: the coroutine outlives the handler call that started it, and
// references could dangle once it suspends.
QCoro::Task<QVariant> answerCall(std::shared_ptr<FakeRunnerState> state, MethodCall call)
{
    // Recorded before any waiting, so a test can see a held call in calls() and then release it.
    state->calls.append(call);
    if (const auto gate = state->held.value(call.method)) {
        auto released = gate->wait();
        co_await std::move(released);
    }
    // Looked up after the gate, so a script set while the call was held is the one that answers
    // it.
    const auto found = state->scripts.find(call.method);
    if (found == state->scripts.end())
        throw MissingPluginException(QString::fromLatin1(kChannel), call.method);
    FakeRunnerState::Script& script = *found;
    // With two answers, successive calls take index 0, 1, 1 and so on. The answer is copied
    // because script() may replace the list during the sleep below.
    const FakeRunnerAnswer answer = script.answers[std::min<qsizetype>(script.served, script.answers.size() - 1)];
    // Counted before the delay, so a second call arriving during the sleep gets the next answer,
    // not the same one.
    ++script.served;
    if (answer.delay.count() > 0) {
        auto slept = QCoro::sleepFor(answer.delay);
        co_await std::move(slept);
    }
    switch (answer.kind) {
    case FakeRunnerAnswer::Kind::platformError:
        throw PlatformException(answer.code, answer.message, answer.details);
    case FakeRunnerAnswer::Kind::missingMethod:
        throw MissingPluginException(QString::fromLatin1(kChannel), call.method);
    case FakeRunnerAnswer::Kind::value:
        break;
    }
    co_return answer.value;
}

[[noreturn]] void malformed(const nlohmann::ordered_json& json)
{
    throw FormatError(QStringLiteral("a runner answer must be {\"value\": ...}, {\"error\": {\"code\": ...}} or "
                                     "{\"missing\": true}, with an optional \"delayMs\": %1")
                          .arg(QString::fromStdString(json.dump())));
}

} // namespace

FakeRunnerAnswer FakeRunnerAnswer::reply(QVariant value)
{
    return {.kind = Kind::value, .value = std::move(value)};
}

FakeRunnerAnswer FakeRunnerAnswer::error(QString code, QString message, QVariant details)
{
    return {.kind = Kind::platformError, .code = std::move(code), .message = std::move(message), .details = details};
}

FakeRunnerAnswer FakeRunnerAnswer::missing()
{
    return {.kind = Kind::missingMethod};
}

FakeRunnerAnswer FakeRunnerAnswer::fromJson(const nlohmann::ordered_json& json)
{
    // Checked first because value() of the JSON library throws its own error type on anything but
    // an object.
    if (!json.is_object())
        malformed(json);
    FakeRunnerAnswer answer;
    // Presence decides, so {"value": null} is a valid reply of null. When several keys are given,
    // "value" wins over "error", and "error" over "missing".
    if (json.contains("value")) {
        answer = reply(jsonToVariant(json["value"]));
    } else if (json.contains("error") && json["error"].is_object() && json["error"].contains("code") &&
               json["error"]["code"].is_string()) {
        const auto& error = json["error"];
        answer = FakeRunnerAnswer::error(QString::fromStdString(error["code"].get<std::string>()),
                                         QString::fromStdString(error.value("message", std::string())),
                                         jsonToVariant(error.value("details", nlohmann::ordered_json())));
    } else if (json.value("missing", false) == true) {
        answer = missing();
    } else {
        malformed(json);
    }
    // A missing delay counts as 0; a negative or fractional one, such as -1 or 1.5, is refused.
    const auto& delay = json.value("delayMs", nlohmann::ordered_json(0));
    if (!delay.is_number_integer() || delay.get<qint64>() < 0)
        malformed(json);
    answer.delay = std::chrono::milliseconds(delay.get<qint64>());
    return answer;
}

FakeRunner::FakeRunner(ChannelMessenger& platformEnd) : FakeRunner(platformEnd, QString::fromLatin1(kChannel)) {}

FakeRunner::FakeRunner(ChannelMessenger& platformEnd, const QString& methodChannel)
    : _state(std::make_shared<FakeRunnerState>()), _methods(methodChannel, platformEnd),
      _status(QString::fromLatin1(kStatusChannel), platformEnd)
{
    // The handlers capture the state and not the runner, so a call still sleeping when the runner
    // is destroyed has valid data to finish with.
    const std::shared_ptr<FakeRunnerState> state = _state;
    _methods.setMethodCallHandler([state](MethodCall call) { return answerCall(state, std::move(call)); });
    _status.setStreamHandler({
        .onListen =
            [state](const QVariant&, EventSink sink) {
                state->sink = std::move(sink);
                state->listening = true;
            },
        .onCancel =
            [state](const QVariant&) {
                // Dropping the sink lets go of the cancelled listener; a later onListen brings a
                // fresh one.
                state->sink = EventSink();
                state->listening = false;
                ++state->cancels;
            },
    });
}

// Handlers go first so that no new call comes in; then the gates open, so that held calls run to
// their answer and are not left suspended for good.
FakeRunner::~FakeRunner()
{
    _methods.setMethodCallHandler({});
    _status.setStreamHandler({});
    for (const auto& gate : std::as_const(_state->held))
        gate->open();
}

void FakeRunner::script(const QString& method, QList<FakeRunnerAnswer> answers)
{
    // An empty list would make the index in answerCall -1.
    if (answers.isEmpty())
        throw FormatError(QStringLiteral("%1: a script needs at least one answer").arg(method));
    // Replaces an earlier script of the method and starts again at its first answer.
    _state->scripts.insert(method, FakeRunnerState::Script{std::move(answers), 0});
}

void FakeRunner::script(const QString& method, FakeRunnerAnswer answer)
{
    script(method, QList<FakeRunnerAnswer>{std::move(answer)});
}

void FakeRunner::load(const nlohmann::ordered_json& script)
{
    if (!script.is_object())
        throw FormatError(QStringLiteral("a runner script is a JSON object of method names"));
    // Entries take effect one by one: if the third is malformed, the first two are already
    // scripted when the error is thrown. Methods the object does not name keep their scripts.
    for (const auto& [method, entry] : script.items()) {
        QList<FakeRunnerAnswer> answers;
        if (entry.is_array()) {
            for (const auto& answer : entry)
                answers.append(FakeRunnerAnswer::fromJson(answer));
        } else {
            answers.append(FakeRunnerAnswer::fromJson(entry));
        }
        // The parameter hides the method of the same name, hence this->.
        this->script(QString::fromStdString(method), std::move(answers));
    }
}

// Affects calls that arrive from now on; one that has already passed the gate check goes on.
void FakeRunner::hold(const QString& method)
{
    _state->held.insert(method, std::make_shared<AsyncGate>());
}

void FakeRunner::release(const QString& method)
{
    // The entry is taken out before the gate opens, so later calls pass straight through.
    // Releasing a method that is not held does nothing.
    if (const auto gate = _state->held.take(method))
        gate->open();
}

QList<MethodCall> FakeRunner::calls() const
{
    return _state->calls;
}

QList<MethodCall> FakeRunner::callsOf(const QString& method) const
{
    QList<MethodCall> matching;
    for (const MethodCall& call : _state->calls) {
        if (call.method == method)
            matching.append(call);
    }
    return matching;
}

bool FakeRunner::statusListening() const
{
    return _state->listening;
}

int FakeRunner::statusCancels() const
{
    return _state->cancels;
}

void FakeRunner::pushStatus(const QVariant& word)
{
    _state->sink.success(word);
}

void FakeRunner::pushStatusError(const QString& code, const QString& message)
{
    _state->sink.error(code, message);
}

} // namespace orbvane::test
