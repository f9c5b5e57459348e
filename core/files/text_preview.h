#pragma once

#include <QString>

#include <optional>

namespace orbvane {

// How text views read a file: at most the first MiB, decoded as UTF-8 with
// malformed sequences (a character cut at the limit) replaced by U+FFFD.
inline constexpr qint64 kTextPreviewBytes = 1048576;

// The text of PATH for a file known as text; the failure text
// "Не удалось прочитать файл: …" in its place when it cannot be read.
QString readTextPreview(const QString& path);

// The text of PATH when it looks like text (no zero byte in its first
// 8,192 bytes); none for binary content or a failure.
std::optional<QString> readAutoTextPreview(const QString& path);

} // namespace orbvane
