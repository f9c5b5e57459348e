#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>

#include <utility>

namespace orbvane {

// A web page as read, before its pictures are decoded: the HTML refers to
// each picture by its name in PICTURES (a web archive's parts), in the
// order they should be given room.
struct HtmlDocSource {
    QString html;
    QList<std::pair<QString, QByteArray>> pictures;
};

// A web page ready to show: the pictures the HTML names, decoded.
struct HtmlDocContent {
    QString html;
    QHash<QString, QImage> images;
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

// The decoded bytes of the pictures in CONTENT.
qint64 decodedBytesOf(const HtmlDocContent& content);

} // namespace orbvane
