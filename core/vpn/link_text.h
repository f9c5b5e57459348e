#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace orbvane {

// Small text helpers shared by the share-link and WireGuard parsers.

// Base64 as links carry it: URL-safe letters allowed, surrounding blanks and
// missing "=" padding tolerated; the bytes must be UTF-8. Throws FormatError.
QString decodeLinkBase64(const QString& text);
// Comma list: absent or empty text gives `absent`; else the trimmed,
// non-empty items (only commas gives an empty list).
QStringList splitCsv(const std::optional<QString>& text, const QStringList& absent);
// The trimmed text, or no value for an absent or blank one.
std::optional<QString> nonEmpty(const std::optional<QString>& text);
// Whether the text, blanks around it aside, is an optional sign and digits,
// however many.
bool isDecimalInteger(const QString& text);
// A decimal integer with an optional sign and surrounding blanks that fits
// an int; anything else is no value.
std::optional<int> parseDecimalInt(const QString& text);
// Whether a connection can be made to the port: 1 to 65535.
bool isUsablePort(int port);
// Plain percent-decoding as UTF-8; "+" stays "+".
QString percentDecode(const QString& text);
// A random version 4 UUID, lower case, without braces.
QString newServerId();

} // namespace orbvane
