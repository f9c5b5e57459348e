/*
 * Reads clipboard HTML that carries a "Version:" header: one function cuts the header off, the
 * other takes the page's address from it. Both test for the header first, and the test is exact
 * about case and leading blanks.
 */
#include "core/capture/cf_html.h"

#include <QRegularExpression>
#include <QUrl>

namespace orbvane {

namespace {

bool hasCfHtmlHeader(const QString& text)
{
    return text.startsWith(QLatin1String("Version:"));
}

} // namespace

QString stripCfHtmlHeader(const QString& text)
{
    if (!hasCfHtmlHeader(text))
        return text;
    const QString lower = text.toLower();
    qsizetype at = lower.indexOf(QLatin1String("<!doctype"));
    if (at < 0)
        at = lower.indexOf(QLatin1String("<html"));
    // Copied fragments may have neither a doctype nor an html tag, so the first tag of any kind
    // will do.
    if (at < 0)
        at = text.indexOf(QLatin1Char('<'));
    return at < 0 ? text : text.mid(at);
}

std::optional<QString> sourceUrlFromCfHtml(const QString& text)
{
    if (!hasCfHtmlHeader(text))
        return std::nullopt;
    static const QRegularExpression kSource(QStringLiteral("SourceURL:\\s*(\\S+)"));
    const QRegularExpressionMatch match = kSource.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QString found = match.captured(1);
    const QUrl url(found, QUrl::StrictMode);
    const QString scheme = url.scheme();
    // The address is returned as written, not as QUrl would print it.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return found;
}

} // namespace orbvane
