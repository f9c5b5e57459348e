#pragma once

#include <string>

namespace orbvane::l10ngen {

// A lower-camel-case name that C++ can take as a member or parameter name:
// a letter, then letters and digits, and no keyword.
bool isUsableIdentifier(const std::string& name);

// Names that AppLocalizations has besides its messages.
bool isReservedMember(const std::string& name);

} // namespace orbvane::l10ngen
