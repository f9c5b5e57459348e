/*
 * The constructor does the checking: it searches the list for the key, compares the number of
 * arguments, then parses those declared as integers. The first mismatch throws, so a finished
 * object has a valid index and as many arguments as its message declares.
 */
#include "l10n/message_call.h"

#include "l10n/catalogue_data.h"

#include <utility>

namespace orbvane {

MessageCall::MessageCall(QStringView key, QStringList arguments) : _arguments(std::move(arguments))
{
    const auto infos = messageInfos();
    for (std::size_t i = 0; i < infos.size(); ++i) {
        if (infos[i].key == key) {
            _index = static_cast<int>(i);
            break;
        }
    }
    if (_index < 0)
        throw MessageCallError(QStringLiteral("no message %1 in the catalogue").arg(key));
    const auto& expected = infos[_index].arguments;
    if (qsizetype(expected.size()) != _arguments.size()) {
        throw MessageCallError(
            QStringLiteral("%1 takes %2 argument(s), not %3").arg(key).arg(expected.size()).arg(_arguments.size()));
    }
    for (qsizetype i = 0; i < qsizetype(expected.size()); ++i) {
        bool ok = true;
        // Parsed only for the ok flag; the argument stays text, and integer() parses it again.
        if (expected[i].integer)
            _arguments[i].toLongLong(&ok);
        if (!ok) {
            throw MessageCallError(QStringLiteral("%1: the argument %2 is an integer, not \"%3\"")
                                       .arg(key, expected[i].name, _arguments[i]));
        }
    }
}

qint64 MessageCall::integer(int argument) const
{
    return _arguments.at(argument).toLongLong();
}

} // namespace orbvane
