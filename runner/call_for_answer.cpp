/*
 * Starts a channel call and leaves a detached coroutine to wait for it. A standard exception from
 * the call is logged and becomes an invalid answer, so the callback hears of failures too.
 */
#include "runner/call_for_answer.h"

#include "channel/method_channel.h"
#include "core/diagnostics/error_reporter.h"
#include "runner/runner_log_category.h"

namespace orbvane {
namespace {

// The parameters are values because the coroutine outlives the function that starts it.
QCoro::Task<void> awaitAnswer(QCoro::Task<QVariant> call, QString channel, QString method,
                              std::function<void(const QVariant&)> onAnswer)
{
    QVariant answer;
    try {
        answer = co_await std::move(call);
    } catch (const std::exception& e) {
        qCInfo(lcRunner, "[%s] %s not answered: %s", qPrintable(channel), qPrintable(method), e.what());
    }
    // Outside the try block, so an exception from the callback is not logged as a missing answer.
    if (onAnswer)
        onAnswer(answer);
}

} // namespace

void callForAnswer(MethodChannel& channel, const QString& method, const QVariant& arguments,
                   std::function<void(const QVariant&)> onAnswer)
{
    ErrorReporter::runDetached(
        awaitAnswer(channel.invokeMethod(method, arguments), channel.name(), method, std::move(onAnswer)));
}

} // namespace orbvane
