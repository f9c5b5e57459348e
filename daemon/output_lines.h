#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace orbvane::daemon {

// Cuts a program's output into log lines whatever chunks it arrives in: a
// line (or a multi-byte character) cut between two chunks is joined again
// before it is looked at. Each non-empty line that is valid UTF-8 goes to
// the sink; a line that is not is dropped alone. A line longer than
// kMaxLine is handed on in pieces of at most that many bytes, cut between
// characters, so an output without line feeds cannot grow without bound.
class OutputLines {
public:
    using Sink = std::function<void(const std::string& line)>;

    static constexpr std::size_t kMaxLine = 65'536;

    explicit OutputLines(Sink sink);

    void feed(std::string_view chunk);
    // The output has ended: a last line without a line feed is handed on.
    void finish();

private:
    void emit(std::string_view line) const;

    Sink _sink;
    std::string _pending;
};

} // namespace orbvane::daemon
