#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace orbvane {

// The address a link in a text or an Internet Shortcut opens: trimmed,
// "https://" put in front when it names no scheme. Only web and mail
// addresses (http, https, mailto) are opened outside the app; anything else
// (file:, javascript:, a custom handler) gives none.
std::optional<QUrl> externalUrlOf(const QString& text);

} // namespace orbvane
