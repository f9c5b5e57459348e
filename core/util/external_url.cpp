/*
 * Completes a link text to a full address, then lets through web addresses with a host and mail
 * addresses with a recipient part.
 */
#include "core/util/external_url.h"

namespace orbvane {

std::optional<QUrl> externalUrlOf(const QString& text)
{
    QString address = text.trimmed();
    if (address.isEmpty())
        return std::nullopt;
    if (!address.contains(QStringLiteral("://")) && !address.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive))
        address.prepend(QStringLiteral("https://"));
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return url.path().isEmpty() ? std::nullopt : std::optional<QUrl>(url);
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
        return url;
    return std::nullopt;
}

} // namespace orbvane
