#pragma once

#include "l10n/generator/catalogue.h"
#include "l10n/generator/problems.h"

#include <filesystem>
#include <optional>

namespace orbvane::l10ngen {

// Reads a catalogue folder: metadata.json (the languages and every message
// with its arguments), languages.txt (the languages to build), one
// <language>.json per language and, when present, absent_keys.json. What
// cannot be read goes to PROBLEMS; the result is empty when too little could
// be read to check the rest.
class CatalogueSource {
public:
    static std::optional<Catalogue> read(const std::filesystem::path& folder, Problems& problems);
};

} // namespace orbvane::l10ngen
