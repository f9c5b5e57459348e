/*
 * Builds the shown text by joining pieces in order, a negative slot meaning a literal and any
 * other an index into the arguments. A plural message first has its form chosen by PluralRules.
 */
#include "l10n/message_formatter.h"

#include "l10n/plural_rules.h"

namespace orbvane {

QString MessageFormatter::format(const Message& message, const QStringList& arguments)
{
    QString text;
    for (int i = 0; i < message.size; ++i) {
        const MessagePiece& piece = message.pieces[i];
        if (piece.slot < 0)
            text += piece.literal;
        else
            text += arguments.at(piece.slot);
    }
    return text;
}

QString MessageFormatter::plural(const PluralForms& forms, QStringView language, qint64 count,
                                 const QStringList& arguments)
{
    // A form without pieces counts as not defined, so the rules fall back; if "other" is empty
    // too, the result is empty.
    std::array<bool, 6> defines{};
    for (std::size_t i = 0; i < defines.size(); ++i)
        defines[i] = forms.forms[i].size > 0;
    const auto category = PluralRules::formFor(language, count, defines);
    return format(forms.forms[static_cast<std::size_t>(category)], arguments);
}

} // namespace orbvane
