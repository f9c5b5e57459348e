#pragma once

#include <string>

namespace orbvane::test {

// Where this build's tree and build folder are. They are compiled into one
// small generated file only (test_paths.cpp in the build folder), so that
// every other test file compiles the same in any clone and ccache serves it
// from a clone in another folder.
std::string sourceDir();
std::string buildDir();
// sourceDir() + "/tests".
std::string testsDir();

} // namespace orbvane::test
