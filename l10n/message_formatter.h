#pragma once

#include "l10n/catalogue_data.h"

#include <QString>
#include <QStringList>

namespace orbvane {

// Joins a message's pieces with its arguments, already written as text.
class MessageFormatter {
public:
    static QString format(const Message& message, const QStringList& arguments = {});
    // The form of a plural message that COUNT takes in LANGUAGE, joined with
    // the arguments.
    static QString plural(const PluralForms& forms, QStringView language, qint64 count, const QStringList& arguments);
};

} // namespace orbvane
