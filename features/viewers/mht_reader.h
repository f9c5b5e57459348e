#pragma once

#include <QByteArray>
#include <QString>

namespace orbvane {

// Unpacks a web archive (MIME "multipart/related", ".mht"/".mhtml") into
// one HTML text whose quoted references to the archive's images are data
// URIs. Anything it does not recognise (no boundary parameter, a boundary
// that never occurs, no HTML part) comes back unchanged. The last HTML
// part wins; images are found by Content-Location and by "cid:" Content-ID.
QString extractHtmlFromMht(const QString& text);

// One part's body by its transfer encoding ("base64", "quoted-printable",
// anything else as is). A base64 body becomes UTF-8 text only AS_TEXT;
// otherwise, and when the base64 is malformed, the body comes back as is.
QString decodeMhtBody(const QString& body, const QString& encoding, bool asText);

// Quoted-printable to UTF-8: soft line breaks removed, "=XX" as a byte,
// any other "=" (too close to the end, not hex) kept.
QString decodeQuotedPrintable(const QString& text);

} // namespace orbvane
