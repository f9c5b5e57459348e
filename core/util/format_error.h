#pragma once

#include <QString>

#include <stdexcept>

namespace orbvane {

// Input text of a known format (a share link, a configuration file, a stored
// JSON value) that cannot be read. The message is shown to the user as is.
class FormatError : public std::runtime_error {
public:
    explicit FormatError(const QString& message);
    QString message() const;
};

} // namespace orbvane
