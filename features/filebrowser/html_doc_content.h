#pragma once

#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>

#include <memory>
#include <utility>

class QTextDocument;

namespace orbvane {

// A web page as read, before its pictures are decoded: the HTML refers to
// each picture by its name in PICTURES (a web archive's parts), in the
// order they should be given room.
struct HtmlDocSource {
    QString html;
    QList<std::pair<QString, QByteArray>> pictures;
};

// A web page ready to show: the pictures the HTML names, decoded, and
// where it was built off the event loop, the document itself.
struct HtmlDocContent {
    QString html;
    QHash<QString, QImage> images;
    // Owned by whoever adopts it as a child; deleted later otherwise.
    std::shared_ptr<QTextDocument> document;
};

// What a page's pictures may cost once decoded: one picture, and all of
// them together (a few small files of one colour decode to gigabytes).
struct HtmlDocBudget {
    int pictureMb = 64;
    qint64 totalBytes = qint64(128) << 20;
};

// Decodes the page's pictures within BUDGET, the archive's first, then
// those inlined as "data:image/...;base64," addresses, each of which the
// HTML then names "inline-picture:N". A picture past the budget is left
// out (it shows as missing). Takes time: call it off the event loop.
HtmlDocContent prepareHtmlDoc(HtmlDocSource source, const HtmlDocBudget& budget = {});

// Builds CONTENT's document with STYLE_SHEET and FONT, its pictures among
// its resources, for the event loop's thread: turning HTML into a document
// takes a second for a page of thousands of pictures. Call it off the
// event loop.
void buildHtmlDocument(HtmlDocContent& content, const QString& styleSheet, const QFont& font);

// The decoded bytes of the pictures in CONTENT.
qint64 decodedBytesOf(const HtmlDocContent& content);

} // namespace orbvane
