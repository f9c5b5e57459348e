#pragma once

#include <QStringView>

#include <array>

namespace orbvane {

// The CLDR plural categories, in the order of PluralForms.
enum class PluralCategory { zero, one, two, few, many, other };

// Which form of a plural message a count takes.
class PluralRules {
public:
    // The CLDR cardinal category of an integer in LANGUAGE (a language of
    // the catalogue; any other language gives other).
    static PluralCategory categoryOf(QStringView language, qint64 n);

    // The form for COUNT among the forms the message DEFINES in LANGUAGE: an
    // exact 0, 1 or 2 takes the zero, one or two form when there is one; else
    // the count's category decides, and a category without a form falls back:
    // zero, one, few and many to other; two to few, then to other.
    static PluralCategory formFor(QStringView language, qint64 count, const std::array<bool, 6>& defines);
};

} // namespace orbvane
