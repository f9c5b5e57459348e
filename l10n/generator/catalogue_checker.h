#pragma once

#include "l10n/generator/catalogue.h"
#include "l10n/generator/problems.h"

#include <optional>
#include <set>
#include <string>

namespace orbvane::l10ngen {

// Checks a catalogue against its metadata: every message exists in every
// built language (and a plural message in every language), no file holds a
// key the metadata does not know, no text is blank, each text's placeholders
// are its message's arguments, and the texts that must read alike do.
class CatalogueChecker {
public:
    CatalogueChecker(const Catalogue& catalogue, Problems& problems);
    void check();

private:
    void checkMetadata();
    void checkLanguage(const std::string& language);
    void checkPlain(const std::string& language, const MessageSpec& spec, const nlohmann::ordered_json& value);
    void checkPlural(const std::string& language, const MessageSpec& spec, const nlohmann::ordered_json& value);
    // Refuses a blank text, a control character other than a line break and
    // a malformed placeholder; gives the placeholders it holds.
    std::optional<std::set<std::string>> checkText(const std::string& language, const std::string& key,
                                                   const nlohmann::ordered_json& value, const std::string& what);
    void checkSameTexts();
    void checkAbsentKeys();

    const Catalogue& _catalogue;
    Problems& _problems;
};

} // namespace orbvane::l10ngen
