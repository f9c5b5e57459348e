#pragma once

#include "l10n/generator/catalogue.h"

#include <string>

namespace orbvane::l10ngen {

// Writes a checked catalogue as C++: the AppLocalizations class (one member
// per message, typed arguments), its members, and the tables of every
// language, each message a run of literal pieces and argument slots.
class CatalogueWriter {
public:
    explicit CatalogueWriter(const Catalogue& catalogue);

    std::string header() const;  // l10n/app_localizations.h
    std::string members() const; // l10n/app_localizations.cpp
    std::string tables() const;  // l10n/catalogue_tables.cpp

private:
    std::string languageTables(const std::string& language) const;

    const Catalogue& _catalogue;
};

} // namespace orbvane::l10ngen
