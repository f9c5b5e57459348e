/*
 * Makes file names out of page titles and decides which texts count as web links. titleFromHtml
 * picks a candidate from the markup and passes it through sanitizeCaptureName, whose empty result
 * means that the next candidate is tried. The patterns are built once and shared by later calls.
 */
#include "core/capture/clipboard_names.h"

#include "core/util/hidden_characters.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace orbvane {
namespace {

constexpr int kMaxTitle = 120;

} // namespace

std::optional<QString> sanitizeCaptureName(const QString& text)
{
    QString name = text.trimmed();
    if (name.isEmpty())
        return std::nullopt;
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n\\t]+"));
    static const QRegularExpression reserved(QStringLiteral("[/\\\\:*?<>|\"]"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    static const QRegularExpression trailingDots(QStringLiteral("\\.+$"));
    // The order matters. Breaks become spaces before hidden characters are dropped, so that words
    // on two lines do not run together. Reserved characters become spaces before runs are joined:
    // "Q1: a/b..." turns into "Q1  a b...", then "Q1 a b...", then "Q1 a b".
    name.replace(breaks, QStringLiteral(" "));
    name = withoutHiddenCharacters(name);
    name.replace(reserved, QStringLiteral(" "));
    name = name.replace(spaces, QStringLiteral(" ")).trimmed();
    name = name.remove(trailingDots).trimmed();
    if (name.isEmpty())
        return std::nullopt;
    // The cut may fall just after a space, hence the second trim.
    if (name.size() > kMaxTitle)
        name = name.left(kMaxTitle).trimmed();
    return name;
}

std::optional<QString> titleFromHtml(const QString& html)
{
    static const QRegularExpression title(QStringLiteral("<title[^>]*>(.*?)</title>"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression heading(QStringLiteral("<h1[^>]*>(.*?)</h1>"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    // The heading is used not only when there is no title element but also when the title cleans
    // to nothing, as with "<title> </title>". Only the first match of each pattern is looked at.
    for (const QRegularExpression* pattern : {&title, &heading}) {
        const QRegularExpressionMatch match = pattern->match(html);
        if (!match.hasMatch())
            continue;
        QString text = match.captured(1);
        // Tags go before entities are resolved; otherwise the text "&lt;b&gt;" would become "<b>"
        // and be removed as a tag.
        text.replace(tag, QStringLiteral(" "));
        text.replace(QLatin1String("&amp;"), QLatin1String("&"))
            .replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&quot;"), QLatin1String("\""))
            .replace(QLatin1String("&#39;"), QLatin1String("'"))
            .replace(QLatin1String("&nbsp;"), QLatin1String(" "));
        if (std::optional<QString> clean = sanitizeCaptureName(text))
            return clean;
    }
    return std::nullopt;
}

bool looksLikeWebUrl(const QString& text)
{
    const bool oneWord = std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
    // Text that would change when hidden characters are dropped is refused rather than repaired,
    // so an accepted link is exactly the text that was given.
    if (!oneWord || withoutHiddenCharacters(text) != text)
        return false;
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

} // namespace orbvane
