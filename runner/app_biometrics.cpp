/*
 * Answers the app lock's channel calls by passing them to the Authenticator, with at most one
 * authentication counted as running. _started numbers the attempts and _running holds the current
 * number, or 0 for none. A new attempt first cancels the old one, and each attempt clears _running
 * only if the number is still its own.
 */
#include "runner/app_biometrics.h"

#include "channel/method_channel.h"
#include "channel/platform_exception.h"
#include "runner/authenticator.h"
#include "runner/call_arguments.h"

#include <QPointer>

namespace orbvane {

AppBiometrics::AppBiometrics(Authenticator& authenticator, QObject* parent)
    : QObject(parent), _authenticator(authenticator)
{
}

AppBiometrics::~AppBiometrics()
{
    // Ends an authentication still running, so that it does not outlast the object that asked for
    // it.
    cancel();
}

void AppBiometrics::registerWith(ChannelMessenger& messenger)
{
    _channel = std::make_unique<MethodChannel>(QString::fromLatin1(kChannelName), messenger);
    QPointer<AppBiometrics> self(this);
    _channel->setMethodCallHandler([self](MethodCall call) -> QCoro::Task<QVariant> {
        if (!self)
            co_return false;
        auto answer = self->handle(std::move(call));
        co_return co_await std::move(answer);
    });
}

QCoro::Task<QVariant> AppBiometrics::handle(MethodCall call)
{
    if (call.method == QLatin1String("available"))
        co_return _authenticator.available();
    if (call.method == QLatin1String("authenticate")) {
        auto answer = authenticate(std::move(call));
        co_return co_await std::move(answer);
    }
    if (call.method == QLatin1String("cancel")) {
        cancel();
        co_return true;
    }
    throw MissingPluginException(QString::fromLatin1(kChannelName), call.method);
}

QCoro::Task<QVariant> AppBiometrics::authenticate(MethodCall call)
{
    const QString reason =
        CallArguments(call).text(QStringLiteral("reason"), QStringLiteral("Разблокировка Halvora Connect"));
    cancel();
    // Numbers start at 1, which leaves 0 free for "none". If attempt 2 replaces attempt 1, the
    // late end of 1 finds 2 in _running and does not clear it.
    const quint64 id = ++_started;
    _running = id;
    QPointer<AppBiometrics> self(this);
    auto result = _authenticator.authenticate({.reason = reason,
                                               .fallbackTitle = QStringLiteral("Ввести пароль"),
                                               .cancelTitle = QStringLiteral("Отменить")});
    const bool authenticated = co_await std::move(result);
    // A newer authentication is left alone.
    if (self && self->_running == id)
        self->_running = 0;
    co_return authenticated;
}

void AppBiometrics::cancel()
{
    if (_running == 0)
        return;
    // Cleared before the call, so an attempt that resumes inside cancel() already finds itself
    // replaced.
    _running = 0;
    _authenticator.cancel();
}

} // namespace orbvane
