/*
 * Turns plain text into HTML whose web addresses are anchors, and shows it in a browser that does
 * not navigate. Setting a text empties the link list, then toHtml cuts the text with linkifySpans
 * and fills the list again. The link colour is written into the HTML, so the raw text is kept to
 * build it anew when the palette changes.
 */
#include "features/filebrowser/linkified_text.h"

#include "core/util/external_url.h"
#include "features/screens/platform.h"

#include <QRegularExpression>

namespace orbvane {

void openExternalUrl(Platform& platform, const QString& text)
{
    if (const auto url = externalUrlOf(text))
        platform.openUrl(*url);
}

LinkifiedText::LinkifiedText(Platform& platform, QWidget* parent) : QTextBrowser(parent), _platform(platform)
{
    // Left on, a click would make the browser load the address in place of the text.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextBrowserInteraction);
    connect(this, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& url) { openExternalUrl(_platform, url.toString()); });
}

// The pieces joined in order give TEXT back unchanged. "see ADDRESS, then" yields "see ", the
// address as a link, "," and " then".
QList<LinkSpan> linkifySpans(const QString& text)
{
    static const QRegularExpression address(QStringLiteral("https?://[^\\s<>\"')\\]}]+"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression trailing(QStringLiteral("[.,;:!?)\\]]+$"));
    QList<LinkSpan> spans;
    const auto plain = [&spans](const QString& piece) {
        if (!piece.isEmpty())
            spans.append({piece, {}});
    };
    qsizetype from = 0;
    auto it = address.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        QString url = match.captured();
        const QRegularExpressionMatch tail = trailing.match(url);
        const QString after = tail.hasMatch() ? tail.captured() : QString();
        url.chop(after.size());
        plain(text.mid(from, match.capturedStart() - from));
        if (!url.isEmpty())
            spans.append({url, url});
        plain(after);
        // The punctuation cut off the address was just added as plain text, so the next piece
        // starts after the whole match.
        from = match.capturedEnd();
    }
    plain(text.mid(from));
    return spans;
}

// Addresses are appended to LINKS, which is not emptied here.
QString LinkifiedText::toHtml(const QString& text, QStringList* links, const QColor& linkColour)
{
    // Qt colours anchors with the application's link colour, whatever the
    // widget's palette: on the viewers' black page that would be the light
    // theme's. The anchors carry the widget's own.
    const QString style =
        linkColour.isValid() ? QStringLiteral(" style=\"color: %1\"").arg(linkColour.name(QColor::HexRgb)) : QString();
    QString html;
    for (const LinkSpan& span : linkifySpans(text)) {
        if (span.link.isEmpty()) {
            html += span.text.toHtmlEscaped();
            continue;
        }
        // One arg() call with three values fills the places in a single pass. Chained calls would
        // take a "%20" inside an address for a place of their own.
        html +=
            QStringLiteral("<a href=\"%1\"%2>%3</a>").arg(span.link.toHtmlEscaped(), style, span.text.toHtmlEscaped());
        if (links)
            links->append(span.link);
    }
    return QStringLiteral("<pre style=\"white-space: pre-wrap; line-height: 140%\">") + html + QStringLiteral("</pre>");
}

void LinkifiedText::setLinkifiedText(const QString& text)
{
    _text = text;
    _links.clear();
    setHtml(toHtml(text, &_links, palette().color(QPalette::Link)));
}

void LinkifiedText::changeEvent(QEvent* event)
{
    QTextBrowser::changeEvent(event);
    // A copy is passed because the setter assigns to _text while still reading its parameter.
    if (event->type() == QEvent::PaletteChange && !_text.isEmpty())
        setLinkifiedText(QString(_text));
}

QVariant LinkifiedText::loadResource(int type, const QUrl& name)
{
    // The base class would try to read a local file of that name.
    Q_UNUSED(type);
    Q_UNUSED(name);
    return {};
}

} // namespace orbvane
