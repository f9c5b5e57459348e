/*
 * Decides whether a name from the catalogue can stand in C++ code as it is. A message key has to
 * pass both tests, since it becomes a member of AppLocalizations, whereas an argument name needs
 * just the first.
 */
#include "l10n/generator/identifiers.h"

#include <regex>
#include <set>

namespace orbvane::l10ngen {

bool isUsableIdentifier(const std::string& name)
{
    // ASCII letters and digits only, with a lower-case letter first: itemCount2 fits, while
    // ItemCount, item_count and 2items do not.
    static const std::regex form("[a-z][A-Za-z0-9]*");
    // The last five are not C++ keywords but macros that Qt's headers can define; the preprocessor
    // would replace a member of that name.
    static const std::set<std::string> keywords{
        "alignas",     "alignof",   "and",        "and_eq",    "asm",      "auto",         "bitand",
        "bitor",       "bool",      "break",      "case",      "catch",    "char",         "char8_t",
        "char16_t",    "char32_t",  "class",      "compl",     "concept",  "const",        "consteval",
        "constexpr",   "constinit", "const_cast", "continue",  "co_await", "co_return",    "co_yield",
        "decltype",    "default",   "delete",     "do",        "double",   "dynamic_cast", "else",
        "enum",        "explicit",  "export",     "extern",    "false",    "float",        "for",
        "friend",      "goto",      "if",         "inline",    "int",      "long",         "mutable",
        "namespace",   "new",       "noexcept",   "not",       "not_eq",   "nullptr",      "operator",
        "or",          "or_eq",     "private",    "protected", "public",   "register",     "reinterpret_cast",
        "requires",    "return",    "short",      "signed",    "sizeof",   "static",       "static_assert",
        "static_cast", "struct",    "switch",     "template",  "this",     "thread_local", "throw",
        "true",        "try",       "typedef",    "typeid",    "typename", "union",        "unsigned",
        "using",       "virtual",   "void",       "volatile",  "wchar_t",  "while",        "xor",
        "xor_eq",      "emit",      "signals",    "slots",     "foreach",  "forever"};
    // Both tests are needed, as a word such as "class" has the right form.
    return std::regex_match(name, form) && !keywords.contains(name);
}

bool isReservedMember(const std::string& name)
{
    return name == "localeName" || name == "message";
}

} // namespace orbvane::l10ngen
