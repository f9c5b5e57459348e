#pragma once

#include <QString>

#include <optional>

namespace orbvane {

// Clipboard HTML in the CF_HTML form begins with a "Version:" header block
// (offsets, "SourceURL:") before the markup. These two read that block;
// text without the header passes through untouched.

// The markup without the header: from the first "<!doctype", else "<html"
// (either letter case), else the first "<". Text that does not start with
// "Version:" is returned as it is.
QString stripCfHtmlHeader(const QString& text);

// The page the HTML was copied from: the header's "SourceURL:" value when it
// is an http or https address; nothing for anything else.
std::optional<QString> sourceUrlFromCfHtml(const QString& text);

} // namespace orbvane
