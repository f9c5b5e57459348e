/*
 * Puts the file name, and the language or key where there is one, in front of a fault and passes
 * the line to add(), which keeps the order of the reports.
 */
#include "l10n/generator/problems.h"

namespace orbvane::l10ngen {

void Problems::inText(const std::string& language, const std::string& key, const std::string& what)
{
    add(language + ".json: language " + language + ", key " + key + ": " + what);
}

void Problems::inLanguage(const std::string& language, const std::string& what)
{
    add(language + ".json: language " + language + ": " + what);
}

void Problems::inMetadata(const std::string& key, const std::string& what)
{
    add("metadata.json: key " + key + ": " + what);
}

} // namespace orbvane::l10ngen
