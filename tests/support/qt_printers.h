/*
 * GoogleTest finds these PrintTo overloads through the argument's namespace, so they stay global
 * beside the Qt types.
 */
#pragma once

// Readable Qt values in GoogleTest failure messages.
#include <QString>
#include <QStringList>
#include <QVariant>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '[';
    // A list of a and b prints as ["a", "b"].
    for (qsizetype i = 0; i < list.size(); ++i)
        *os << (i ? ", \"" : "\"") << list[i].toStdString() << '"';
    *os << ']';
}

// A value with no string form prints as nothing.
inline void PrintTo(const QVariant& value, std::ostream* os)
{
    *os << value.toString().toStdString();
}
