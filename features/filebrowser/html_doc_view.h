#pragma once

#include <QTextBrowser>

namespace orbvane {

// Shows an HTML document as rich text: no scripts run, nothing is fetched
// (images, style sheets and links to other documents stay unloaded), and
// following a link does nothing. A document that is empty shows the
// crossed-out globe instead.
class HtmlDocView : public QTextBrowser {
    Q_OBJECT
public:
    explicit HtmlDocView(QWidget* parent = nullptr);

    // Shows HTML, or the "cannot show" mark for none or an empty text.
    void showDocument(const std::optional<QString>& html);
    bool showsDocument() const { return _shows; }

    // Only the view's own marks; nothing from files or the network.
    QVariant loadResource(int type, const QUrl& name) override;

private:
    bool _shows = false;
};

} // namespace orbvane
