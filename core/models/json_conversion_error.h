#pragma once

#include <QString>

#include <stdexcept>

namespace orbvane {

// A stored JSON object that cannot become a record: what() is the bare
// message (for example 'Invalid union type "x"!'); key() and typeName() say
// where it failed.
class JsonConversionError : public std::runtime_error {
public:
    JsonConversionError(QString key, QString typeName, const QString& message);
    const QString& key() const { return _key; }
    const QString& typeName() const { return _typeName; }
    QString message() const;

private:
    QString _key;
    QString _typeName;
};

// A required JSON value that is missing or of the wrong JSON type.
class JsonTypeError : public std::runtime_error {
public:
    explicit JsonTypeError(const QString& message);
};

// A value outside the accepted set (an enum name that is not one of ours).
class ArgumentError : public std::invalid_argument {
public:
    explicit ArgumentError(const QString& message);
    QString message() const;
};

} // namespace orbvane
