#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbvane::l10ngen {

// The plural categories a message may give forms for.
inline const std::array<std::string, 6> kPluralCategories{"zero", "one", "two", "few", "many", "other"};

struct Argument {
    std::string name;
    bool integer = false;
};

// What metadata.json says of one message.
struct MessageSpec {
    std::string key;
    std::vector<Argument> arguments;
    // The integer argument that picks a plural form; empty for a plain message.
    std::string pluralArgument;
    // A key whose text this message shares in every language; empty for none.
    std::string sameTextAs;
    // The text is the English one in every language.
    bool sameInEveryLanguage = false;

    bool isPlural() const { return !pluralArgument.empty(); }
};

// A key of a language file that begins with this is a note for the file's
// readers (who wrote the texts, what a reviewer should check), not a message.
inline constexpr std::string_view kNoteKeyPrefix = "@@";

inline bool isNoteKey(const std::string& key)
{
    return key.starts_with(kNoteKeyPrefix);
}

// The catalogue as read from its folder.
class Catalogue {
public:
    // Every language of the catalogue, in the order of its language table.
    std::vector<std::string> languages;
    // The languages built into the app (languages.txt, else all of them), in
    // the same order.
    std::vector<std::string> built;
    std::vector<MessageSpec> messages;
    // Each language's file: key to text, or to plural forms by category.
    std::map<std::string, nlohmann::ordered_json> texts;
    // absent_keys.json when the folder has one.
    std::optional<nlohmann::ordered_json> absentKeys;

    const MessageSpec* find(const std::string& key) const;
    bool isBuilt(const std::string& language) const;
    std::vector<const MessageSpec*> pluralMessages() const;
};

} // namespace orbvane::l10ngen
