#pragma once

#include <QString>

#include <optional>

namespace orbvane {

// Names that clipboard saves take from pages and links.

// A title made fit for a file name: line breaks and tabs as one space, other
// control characters and direction overrides dropped, the
// characters / \ : * ? < > | and '"' as spaces, runs of white space as one,
// trailing dots dropped, at most 120 characters; none when nothing is left.
std::optional<QString> sanitizeCaptureName(const QString& text);
// The page's title: the first <title>, else the first <h1>, with tags and
// the common entities resolved, cleaned as above.
std::optional<QString> titleFromHtml(const QString& html);
// One line, no white space, control characters or direction overrides, an
// http or https address with a host.
bool looksLikeWebUrl(const QString& text);

} // namespace orbvane
