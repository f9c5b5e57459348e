#pragma once

#include <QColor>
#include <QTextBrowser>

namespace orbvane {

class Platform;

// A piece of linkified text: plain text (no link), or an address shown as
// a link.
struct LinkSpan {
    QString text;
    QString link;
    friend bool operator==(const LinkSpan&, const LinkSpan&) = default;
};

// TEXT cut into plain pieces and web addresses ("http" or "https"); the
// punctuation that ends a sentence after an address is plain text.
QList<LinkSpan> linkifySpans(const QString& text);

// Selectable text in which every web address (http or https) is a link
// that opens outside the app; punctuation that ends a sentence after an
// address stays text. Nothing is loaded from the network.
class LinkifiedText : public QTextBrowser {
    Q_OBJECT
public:
    LinkifiedText(Platform& platform, QWidget* parent = nullptr);

    void setLinkifiedText(const QString& text);
    // The addresses shown as links, in order.
    const QStringList& links() const { return _links; }

    // TEXT as HTML: escaped, line breaks kept, addresses as anchors (in
    // LINK_COLOUR when it is valid).
    static QString toHtml(const QString& text, QStringList* links = nullptr, const QColor& linkColour = {});

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    void changeEvent(QEvent* event) override;

private:
    Platform& _platform;
    QString _text;
    QStringList _links;
};

// Opens TEXT (a link, a shortcut's address) in the desktop's handler: only
// web and mail addresses, "https://" put in front of a bare host; anything
// else does nothing, and failures are not reported.
void openExternalUrl(Platform& platform, const QString& text);

} // namespace orbvane
