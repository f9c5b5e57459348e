#pragma once

#include "runner/helper_layout.h"

#include <QString>

#include <sys/types.h>

namespace orbvane::test {

// A layout with everything below `root`: the install root, the support
// folder at its usual place under it, and a source folder "helper-bundle"
// that the test fills or leaves missing.
HelperLayout layoutUnder(const QString& root);

// Programs the build puts beside the test programs.
QString helperProgram();
QString standInEngine();

// Writes an executable shell script.
void writeScript(const QString& path, const QByteArray& text);

// Ends a process the test started and collects it.
void killAndReap(pid_t pid);

} // namespace orbvane::test
