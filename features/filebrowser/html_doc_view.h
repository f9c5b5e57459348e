#pragma once

#include "features/filebrowser/html_doc_content.h"
#include "features/screens/page_work.h"

#include <QTextBrowser>

namespace orbvane {

// Shows an HTML document as rich text: no scripts run, nothing is fetched
// (images, style sheets and links to other documents stay unloaded), and
// following a link does nothing. Its pictures are the ones decoded with it
// (prepareHtmlDoc); nothing is decoded while it is laid out. A document
// that is empty shows the crossed-out globe instead.
class HtmlDocView : public QTextBrowser, public PageWork {
    Q_OBJECT
public:
    explicit HtmlDocView(QWidget* parent = nullptr);

    // Shows the page, or the "cannot show" mark for none or an empty text.
    void showContent(std::optional<HtmlDocContent> content);
    // A page without pictures.
    void showDocument(const std::optional<QString>& html);
    bool showsDocument() const { return _shows; }
    // Called when the document is being read elsewhere: pending until it
    // is shown.
    void setLoading() { _loading = true; }
    bool pageWorkPending() const override { return _loading; }

    // Only the view's own marks and the page's decoded pictures; nothing
    // from files or the network.
    QVariant loadResource(int type, const QUrl& name) override;

private:
    // Shows a document built off the event loop, as this view's child.
    void adopt(QTextDocument* built);

    QHash<QString, QImage> _images;
    bool _shows = false;
    bool _loading = false;
};

} // namespace orbvane
