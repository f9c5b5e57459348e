/*
 * Answers lookups over a loaded catalogue by scanning its vectors from front to back. The
 * MessageSpec pointers it gives out point into the messages vector, so they dangle once that
 * vector grows or the catalogue is destroyed.
 */
#include "l10n/generator/catalogue.h"

#include <algorithm>

namespace orbvane::l10ngen {

const MessageSpec* Catalogue::find(const std::string& key) const
{
    const auto it = std::find_if(messages.begin(), messages.end(), [&](const auto& m) { return m.key == key; });
    return it == messages.end() ? nullptr : &*it;
}

bool Catalogue::isBuilt(const std::string& language) const
{
    return std::find(built.begin(), built.end(), language) != built.end();
}

std::vector<const MessageSpec*> Catalogue::pluralMessages() const
{
    std::vector<const MessageSpec*> plurals;
    for (const auto& message : messages) {
        if (message.isPlural())
            plurals.push_back(&message);
    }
    return plurals;
}

} // namespace orbvane::l10ngen
