#pragma once

#include "core/i18n/locale_tag.h"
#include "core/util/app_error.h"

namespace orbvane {

// A catalogue was asked for a language that is not built into the app.
class UnsupportedLocaleError : public AppError {
public:
    explicit UnsupportedLocaleError(const LocaleTag& locale);
};

} // namespace orbvane
