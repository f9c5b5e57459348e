/*
 * Turns the text of a range header and a file size into inclusive byte offsets. A suffix form such
 * as "-500" is handled first, and all other forms share one path that clamps the end and then
 * judges the result.
 */
#include "core/webdav/byte_range.h"

namespace orbvane {
namespace {

// Gives nothing for empty text, stray characters or a value that overflows 64 bits.
std::optional<qint64> number(const QByteArray& text)
{
    bool ok = false;
    const auto value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

std::optional<ByteRange> ByteRange::parse(const QByteArray& header, qint64 fileSize)
{
    if (!header.startsWith("bytes="))
        return std::nullopt;
    auto spec = header.mid(6);
    // Only the first of several ranges is served.
    const auto comma = spec.indexOf(',');
    if (comma >= 0)
        spec.truncate(comma);
    // Without a dash the text counts as a start alone, so "bytes=5" reads like "bytes=5-".
    const auto dash = spec.indexOf('-');
    const auto first = dash < 0 ? spec : spec.left(dash);
    const auto second = dash < 0 ? QByteArray() : spec.mid(dash + 1);
    const qint64 last = fileSize - 1;
    ByteRange range;
    if (first.trimmed().isEmpty() && !second.trimmed().isEmpty()) {
        // A suffix range: the last N bytes.
        const auto suffix = number(second);
        if (!suffix || *suffix <= 0 || fileSize == 0) {
            range.satisfiable = false;
            return range;
        }
        // A suffix longer than the file covers all of it: 500 asked of 200 bytes gives 0 to 199.
        range.start = std::max<qint64>(0, fileSize - *suffix);
        range.end = last;
        return range;
    }
    range.start = number(first).value_or(0);
    range.end = second.trimmed().isEmpty() ? last : number(second).value_or(last);
    if (range.end > last)
        range.end = last;
    // Checked after clamping, so a start past the end fails here: "bytes=50-" of 50 bytes gives
    // start 50, end 49. An empty file fails likewise, as its last offset is -1.
    range.satisfiable = range.start >= 0 && range.end >= range.start;
    return range;
}

} // namespace orbvane
