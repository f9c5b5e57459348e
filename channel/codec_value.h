#pragma once

#include <QVariant>

#include <stdexcept>

namespace orbvane {

// Thrown when a value that cannot travel over a channel is handed to one.
class CodecValueError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Channel values are limited to the standard codec's kinds: null, bool,
// 64-bit integer, double, string, list and string-keyed map of these.
// Returns the value in canonical form (every integer as qint64, a null
// QVariant for null) or throws CodecValueError naming the offending place.
QVariant toCodecValue(const QVariant& value);

} // namespace orbvane
