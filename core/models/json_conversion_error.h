#pragma once

#include "core/util/app_error.h"

#include <QString>

namespace orbvane {

// A stored JSON object that cannot become a record: what() is the bare
// message (for example 'Invalid union type "x"!'); key() and typeName() say
// where it failed.
class JsonConversionError : public AppError {
public:
    JsonConversionError(QString key, QString typeName, const QString& message);
    const QString& key() const { return _key; }
    const QString& typeName() const { return _typeName; }

private:
    QString _key;
    QString _typeName;
};

// A required JSON value that is missing or of the wrong JSON type.
class JsonTypeError : public AppError {
public:
    explicit JsonTypeError(const QString& message);
};

// A value outside the accepted set (an enum name that is not one of ours).
class ArgumentError : public AppError {
public:
    explicit ArgumentError(const QString& message);
};

} // namespace orbvane
