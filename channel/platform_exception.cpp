/*
 * Builds each exception's text once, in the constructor, and stores it as a std::string, so the
 * pointer from what() stays valid while the exception object lives unchanged.
 */
#include "channel/platform_exception.h"

namespace orbvane {

PlatformException::PlatformException(QString code, QString message, QVariant details)
    : _code(std::move(code)), _message(std::move(message)), _details(std::move(details))
{
    _what = QStringLiteral("PlatformException(%1, %2)").arg(_code, _message).toStdString();
}

MissingPluginException::MissingPluginException(const QString& channel, const QString& method)
    : _channel(channel), _method(method)
{
    _what = QStringLiteral("No implementation found for method %1 on channel %2").arg(method, channel).toStdString();
}

} // namespace orbvane
