#pragma once

#include "features/screens/page_work.h"

#include <QTextBrowser>

namespace orbvane {

// Shows an HTML document as rich text: no scripts run, nothing is fetched
// (images, style sheets and links to other documents stay unloaded), and
// following a link does nothing. A document that is empty shows the
// crossed-out globe instead.
class HtmlDocView : public QTextBrowser, public PageWork {
    Q_OBJECT
public:
    explicit HtmlDocView(QWidget* parent = nullptr);

    // Shows HTML, or the "cannot show" mark for none or an empty text.
    void showDocument(const std::optional<QString>& html);
    bool showsDocument() const { return _shows; }
    // Called when the document is being read elsewhere: pending until it
    // is shown.
    void setLoading() { _loading = true; }
    bool pageWorkPending() const override { return _loading; }

    // Only the view's own marks; nothing from files or the network.
    QVariant loadResource(int type, const QUrl& name) override;

private:
    bool _shows = false;
    bool _loading = false;
};

} // namespace orbvane
