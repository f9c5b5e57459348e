#pragma once

#include <QByteArray>

#include <optional>

namespace orbvane {

// A byte range of a file of known size, as asked by a "range" header.
struct ByteRange {
    qint64 start = 0;
    qint64 end = 0; // inclusive
    bool satisfiable = true;
    qint64 length() const { return end - start + 1; }
    friend bool operator==(const ByteRange&, const ByteRange&) = default;

    // None when there is no header or it does not begin with "bytes=" (the
    // whole file is sent). "bytes=A-B" is clamped to the file; "bytes=-N" is
    // the last N bytes. A range that ends before it starts, or starts at or
    // past the end of the file, is not satisfiable.
    static std::optional<ByteRange> parse(const QByteArray& header, qint64 fileSize);
};

} // namespace orbvane
