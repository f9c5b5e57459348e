/*
 * Buffers output until a line feed completes a line, and passes a line on only when it is not
 * empty and is valid UTF-8. What still waits for its line feed after a chunk is cut down to
 * kMaxLine.
 */
#include "daemon/output_lines.h"

#include "daemon/framing.h"

namespace orbvane::daemon {

namespace {

bool isContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

OutputLines::OutputLines(Sink sink) : _sink(std::move(sink)) {}

void OutputLines::feed(std::string_view chunk)
{
    _pending.append(chunk);
    std::size_t from = 0;
    for (std::size_t end; (end = _pending.find('\n', from)) != std::string::npos; from = end + 1)
        emit(std::string_view(_pending).substr(from, end - from));
    _pending.erase(0, from);
    while (_pending.size() > kMaxLine) {
        std::size_t cut = kMaxLine;
        // With a two-byte character at offsets 65535 and 65536, cut steps back to 65535 and the
        // character opens the next piece.
        while (cut > 0 && isContinuationByte(_pending[cut]))
            --cut;
        // Only continuation bytes up to here: a cut of 0 would erase nothing and loop forever.
        if (cut == 0)
            cut = kMaxLine;
        emit(std::string_view(_pending).substr(0, cut));
        _pending.erase(0, cut);
    }
}

void OutputLines::finish()
{
    emit(_pending);
    _pending.clear();
}

void OutputLines::emit(std::string_view line) const
{
    if (!line.empty() && isValidUtf8(line))
        _sink(std::string(line));
}

} // namespace orbvane::daemon
