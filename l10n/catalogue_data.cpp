/*
 * Finds a language's entry by scanning the span in order, so the first exact match wins.
 */
#include "l10n/catalogue_data.h"

namespace orbvane {

const LanguageCatalogue* findLanguageCatalogue(QStringView language, std::span<const LanguageCatalogue> catalogues)
{
    for (const auto& catalogue : catalogues) {
        if (catalogue.code == language)
            return &catalogue;
    }
    return nullptr;
}

} // namespace orbvane
