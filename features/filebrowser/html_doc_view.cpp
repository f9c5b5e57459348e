#include "features/filebrowser/html_doc_view.h"

#include "features/widgets/app_icons.h"
#include "theme/theme_scope.h"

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
    _shows = html && !html->isEmpty();
    if (_shows) {
        setHtml(*html);
        return;
    }
    const AppTheme& theme = ThemeScope::of(this);
    document()->clear();
    document()->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("orbvane:no-document")),
                            AppIcons::pixmap(AppIcons::Name::Globe, kHtmlNoDocumentIcon,
                                             withAlpha(theme.colors().onSurface, 0.54), devicePixelRatioF()));
    setHtml(QStringLiteral("<p align=\"center\"><img src=\"orbvane:no-document\"/></p>"));
}

QVariant HtmlDocView::loadResource(int type, const QUrl& name)
{
    // Only what this view put into the document itself; never a file, never
    // the network.
    if (name.scheme() == QLatin1String("orbvane"))
        return QTextBrowser::loadResource(type, name);
    return {};
}

} // namespace orbvane
