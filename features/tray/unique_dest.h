#pragma once

#include <QString>

#include <optional>

namespace orbvane {

// Where a file named NAME goes in DIR without replacing one: DIR/NAME, else
// DIR/"base (n)ext" for n = 2, 3, … ("plan.txt" → "plan (3).txt" after
// "plan (2).txt"; a name whose only dot leads, ".env", has no extension:
// ".env (2)"). Anything of that name counts as taken: a file, a folder, a
// symlink (even a dangling one), so nothing is written through a link.
//
// NAME comes from the user (the note editor), so it must be one plain file
// name: none for an empty name, ".", "..", a name with "/" or "\", or one
// whose path would leave DIR.
std::optional<QString> uniqueDest(const QString& dir, const QString& name);

} // namespace orbvane
