/*
 * Copies a text one UTF-16 unit at a time, putting the replacement in place of each hidden
 * character.
 */
#include "core/util/hidden_characters.h"

namespace orbvane {
namespace {

bool isHidden(QChar c)
{
    const char16_t code = c.unicode();
    // Other_Control includes tab and newline, so a multi-line text loses its line breaks too.
    return c.category() == QChar::Other_Control || (code >= 0x202A && code <= 0x202E) ||
           (code >= 0x2066 && code <= 0x2069);
}

} // namespace

QString withoutHiddenCharacters(const QString& text, QStringView replacement)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (isHidden(c))
            out += replacement;
        else
            out += c;
    }
    return out;
}

} // namespace orbvane
