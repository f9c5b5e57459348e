#pragma once

#include "core/util/app_error.h"

#include <QString>
#include <QStringList>

namespace orbvane {

// A message asked for by key that does not exist or does not fit its
// arguments.
class MessageCallError : public AppError {
public:
    using AppError::AppError;
};

// A message named by its key with arguments given as text, as tools and tests
// ask for one: checks the key and the arguments against the catalogue's list
// of messages. Throws MessageCallError.
class MessageCall {
public:
    MessageCall(QStringView key, QStringList arguments);

    // The message's place in the catalogue.
    int index() const { return _index; }
    const QString& text(int argument) const { return _arguments.at(argument); }
    qint64 integer(int argument) const;

private:
    int _index = -1;
    QStringList _arguments;
};

} // namespace orbvane
