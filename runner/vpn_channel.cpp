#include "runner/vpn_channel.h"

#include "channel/method_channel.h"
#include "channel/platform_exception.h"
#include "runner/app_window.h"
#include "runner/login_item.h"
#include "runner/runner_defaults.h"
#include "runner/runner_log_category.h"

#include <QPointer>

namespace orbvane {
namespace {

// A missing argument map or key, or a value of another type, reads as false.
bool boolArgument(const MethodCall& call, const QString& key)
{
    const QVariant value = call.argument(key);
    return value.metaType().id() == QMetaType::Bool && value.toBool();
}

} // namespace

VpnChannel::VpnChannel(ChannelMessenger& messenger, RunnerDefaults& defaults, const LoginItem& loginItem,
                       QObject* parent)
    : QObject(parent), _defaults(defaults), _loginItem(loginItem),
      _channel(std::make_shared<MethodChannel>(QStringLiteral("orbvane/vpn"), messenger))
{
    AppWindow::channel = _channel;
    QPointer<VpnChannel> self(this);
    _channel->setMethodCallHandler([self](MethodCall call) -> QCoro::Task<QVariant> {
        if (!self)
            throw MissingPluginException(QStringLiteral("orbvane/vpn"), call.method);
        co_return self->handle(call);
    });
}

VpnChannel::~VpnChannel() = default;

QVariant VpnChannel::handle(const MethodCall& call)
{
    if (call.method == QLatin1String("setLaunchOnBoot")) {
        setLaunchOnBoot(boolArgument(call, QStringLiteral("value")));
        return {};
    }
    if (call.method == QLatin1String("setLaunchMinimized")) {
        setLaunchMinimized(boolArgument(call, QStringLiteral("value")));
        return {};
    }
    throw MissingPluginException(_channel->name(), call.method);
}

void VpnChannel::setLaunchOnBoot(bool value)
{
    // The answer is the same either way: a failed registration is only logged.
    const QString error = value ? _loginItem.registerItem() : _loginItem.unregisterItem();
    if (!error.isEmpty())
        qCWarning(lcRunner, "[login-item] %s", qPrintable(error));
}

void VpnChannel::setLaunchMinimized(bool value)
{
    _defaults.setBool(QString::fromLatin1(RunnerDefaults::kLaunchMinimized), value);
}

} // namespace orbvane
