#pragma once

#include "features/filebrowser/html_doc_content.h"

#include <QByteArray>
#include <QString>

namespace orbvane {

// A web archive holds at most this many parts that are read; the rest are
// left out.
inline constexpr int kMhtMaxParts = 10'000;

// Unpacks a web archive (MIME "multipart/related", ".mht"/".mhtml") by its
// structure: the boundary from the archive's own headers, parts between
// delimiter lines, a part's headers up to its first blank line. The page
// is the part the archive's "start" parameter names by Content-ID, else its
// first HTML part. Each image part is decoded once, and every quoted
// reference to it (by Content-Location or "cid:" Content-ID) becomes its
// name among the pictures ("mht-part:N"), so the page grows by a few
// characters a reference however large the picture. Anything it does not
// recognise (no boundary parameter, a boundary that never occurs, no HTML
// part) comes back unchanged, without pictures.
HtmlDocSource readMhtArchive(const QString& text);

// The page's HTML of readMhtArchive.
QString extractHtmlFromMht(const QString& text);

// One part's body by its transfer encoding ("base64", "quoted-printable",
// anything else as is). A base64 body becomes UTF-8 text only AS_TEXT;
// otherwise, and when the base64 is malformed, the body comes back as is.
QString decodeMhtBody(const QString& body, const QString& encoding, bool asText);

// Quoted-printable to UTF-8: soft line breaks removed, "=XX" as a byte,
// any other "=" (too close to the end, not hex) kept.
QString decodeQuotedPrintable(const QString& text);

} // namespace orbvane
