/*
 * Starts a channel call and lets a detached coroutine wait for its end, dropping the value and
 * logging a standard exception.
 */
#include "runner/call_without_answer.h"

#include "channel/method_channel.h"
#include "core/diagnostics/error_reporter.h"
#include "runner/runner_log_category.h"

namespace orbvane {
namespace {

// Takes its parameters by value, since the caller's strings may be gone when the call ends.
QCoro::Task<void> awaitAndLog(QCoro::Task<QVariant> call, QString channel, QString method)
{
    try {
        co_await std::move(call);
    } catch (const std::exception& e) {
        qCInfo(lcRunner, "[%s] %s not taken: %s", qPrintable(channel), qPrintable(method), e.what());
    }
}

} // namespace

void callWithoutAnswer(MethodChannel& channel, const QString& method, const QVariant& arguments)
{
    ErrorReporter::runDetached(awaitAndLog(channel.invokeMethod(method, arguments), channel.name(), method));
}

} // namespace orbvane
