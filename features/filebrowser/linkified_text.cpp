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
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextBrowserInteraction);
    connect(this, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& url) { openExternalUrl(_platform, url.toString()); });
}

QString LinkifiedText::toHtml(const QString& text, QStringList* links)
{
    static const QRegularExpression address(QStringLiteral("https?://[^\\s<>\"')\\]}]+"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression trailing(QStringLiteral("[.,;:!?)\\]]+$"));
    QString html;
    qsizetype from = 0;
    auto it = address.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        QString url = match.captured();
        const QRegularExpressionMatch tail = trailing.match(url);
        const QString after = tail.hasMatch() ? tail.captured() : QString();
        url.chop(after.size());
        html += text.mid(from, match.capturedStart() - from).toHtmlEscaped();
        if (!url.isEmpty()) {
            html += QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toHtmlEscaped(), url.toHtmlEscaped());
            if (links)
                links->append(url);
        }
        html += after.toHtmlEscaped();
        from = match.capturedEnd();
    }
    html += text.mid(from).toHtmlEscaped();
    return QStringLiteral("<pre style=\"white-space: pre-wrap; line-height: 140%\">") + html + QStringLiteral("</pre>");
}

void LinkifiedText::setLinkifiedText(const QString& text)
{
    _links.clear();
    setHtml(toHtml(text, &_links));
}

QVariant LinkifiedText::loadResource(int type, const QUrl& name)
{
    Q_UNUSED(type);
    Q_UNUSED(name);
    return {};
}

} // namespace orbvane
