#include "features/filebrowser/html_doc_view.h"

#include "features/widgets/app_icons.h"
#include "theme/theme_scope.h"

#include <QBuffer>
#include <QImageReader>

namespace orbvane {
namespace {

constexpr int kHtmlNoDocumentIcon = 64;
// An inlined picture is decoded with this much memory at most.
constexpr int kInlineImageAllocationMb = 64;

// The image of a "data:image/...;base64," address; none for anything else.
QVariant inlineImage(const QUrl& url)
{
    const QString text = url.toString(QUrl::FullyEncoded);
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    const QString head = text.left(comma).toLower();
    if (comma < 0 || !head.startsWith(QLatin1String("data:image/")) || !head.endsWith(QLatin1String(";base64")))
        return {};
    const auto bytes = QByteArray::fromBase64Encoding(QByteArray::fromPercentEncoding(text.mid(comma + 1).toLatin1()));
    if (!bytes)
        return {};
    QBuffer buffer;
    buffer.setData(*bytes);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kInlineImageAllocationMb);
    const QImage image = reader.read();
    return image.isNull() ? QVariant() : QVariant(image);
}

} // namespace

HtmlDocView::HtmlDocView(QWidget* parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setReadOnly(true);
    setAccessibleName(QStringLiteral("document"));
}

void HtmlDocView::showDocument(const std::optional<QString>& html)
{
    _loading = false;
    _shows = html && !html->isEmpty();
    if (_shows) {
        setHtml(*html);
        return;
    }
    document()->clear();
    // The page's own text colour (the theme's, or the viewer's page's).
    document()->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("orbvane:no-document")),
                            AppIcons::pixmap(AppIcons::Name::Globe, kHtmlNoDocumentIcon,
                                             withAlpha(palette().color(QPalette::Text), 0.54), devicePixelRatioF()));
    setHtml(QStringLiteral("<p align=\"center\"><img src=\"orbvane:no-document\"/></p>"));
}

QVariant HtmlDocView::loadResource(int type, const QUrl& name)
{
    // Only what this view put into the document itself; never a file, never
    // the network.
    if (name.scheme() == QLatin1String("orbvane"))
        return QTextBrowser::loadResource(type, name);
    // Pictures carried inside the page itself (a web archive's, inlined).
    if (type == QTextDocument::ImageResource && name.scheme() == QLatin1String("data"))
        return inlineImage(name);
    return {};
}

} // namespace orbvane
