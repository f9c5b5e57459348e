#include "features/filebrowser/html_doc_view.h"

#include "features/widgets/app_icons.h"
#include "theme/theme_scope.h"

#include <QPixmap>
#include <QPointer>

namespace orbvane {
namespace {

constexpr int kHtmlNoDocumentIcon = 64;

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
    showContent(html ? std::optional<HtmlDocContent>(HtmlDocContent{*html, {}, {}}) : std::nullopt);
}

void HtmlDocView::showContent(std::optional<HtmlDocContent> content)
{
    _loading = false;
    _shows = content && !content->html.isEmpty();
    if (_shows) {
        _images = std::move(content->images);
        if (content->document) {
            adopt(content->document.get());
            return;
        }
        setHtml(content->html);
        return;
    }
    _images.clear();
    document()->clear();
    // The page's own text colour (the theme's, or the viewer's page's).
    document()->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("orbvane:no-document")),
                            AppIcons::pixmap(AppIcons::Name::Globe, kHtmlNoDocumentIcon,
                                             withAlpha(palette().color(QPalette::Text), 0.54), devicePixelRatioF()));
    setHtml(QStringLiteral("<p align=\"center\"><img src=\"orbvane:no-document\"/></p>"));
}

void HtmlDocView::adopt(QTextDocument* built)
{
    // The document the view made goes with the view's control when it is
    // replaced; one adopted before is this view's own child.
    const QPointer<QTextDocument> previous = document();
    built->setParent(this);
    setDocument(built);
    if (previous && previous != built && previous->parent() == this)
        previous->deleteLater();
}

QVariant HtmlDocView::loadResource(int type, const QUrl& name)
{
    // Only what this view put into the document itself; never a file, never
    // the network.
    if (name.scheme() == QLatin1String("orbvane"))
        return QTextBrowser::loadResource(type, name);
    // Pictures carried inside the page itself (a web archive's, inlined),
    // decoded before the page was shown.
    // As a pixmap: the document keeps what this returns and draws pixmaps,
    // so a picture named thousands of times is converted once, not at each
    // layout and paint of each reference.
    if (type == QTextDocument::ImageResource) {
        if (const auto found = _images.constFind(name.toString()); found != _images.constEnd())
            return QPixmap::fromImage(found.value());
    }
    return {};
}

} // namespace orbvane
