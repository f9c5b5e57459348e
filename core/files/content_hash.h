#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace orbvane {

// SHA-256 as 64 lower-case hex digits.
QString sha256Hex(const QByteArray& data);

// SHA-256 of a file's content, streamed; none when it cannot be opened or
// read. Blocks: call it off the event loop for large files.
std::optional<QString> sha256HexOfFile(const QString& path);

} // namespace orbvane
