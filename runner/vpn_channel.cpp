#include "runner/vpn_channel.h"

#include "channel/method_channel.h"
#include "channel/platform_exception.h"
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

const RouteTable<QString, VpnChannel::Method>& VpnChannel::methods()
{
    static const RouteTable<QString, Method> table{
        {.name = QStringLiteral("setLaunchOnBoot"), .handler = &VpnChannel::setLaunchOnBoot},
        {.name = QStringLiteral("setLaunchMinimized"), .handler = &VpnChannel::setLaunchMinimized},
    };
    return table;
}

VpnChannel::VpnChannel(ChannelMessenger& messenger, RunnerDefaults& defaults, const LoginItem& loginItem,
                       QObject* parent)
    : QObject(parent), _defaults(defaults), _loginItem(loginItem),
      _channel(std::make_unique<MethodChannel>(QStringLiteral("orbvane/vpn"), messenger))
{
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
    const Method method = methods().handlerFor(call.method);
    if (!method)
        throw MissingPluginException(_channel->name(), call.method);
    return (this->*method)(call);
}

QVariant VpnChannel::setLaunchOnBoot(const MethodCall& call)
{
    // The answer is the same either way: a failed registration is only logged.
    const bool value = boolArgument(call, QStringLiteral("value"));
    const QString error = value ? _loginItem.registerItem() : _loginItem.unregisterItem();
    if (!error.isEmpty())
        qCWarning(lcRunner, "[login-item] %s", qPrintable(error));
    return {};
}

QVariant VpnChannel::setLaunchMinimized(const MethodCall& call)
{
    _defaults.setBool(QString::fromLatin1(RunnerDefaults::kLaunchMinimized),
                      boolArgument(call, QStringLiteral("value")));
    return {};
}

} // namespace orbvane
