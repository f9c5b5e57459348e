/*
 * Sets up a temporary folder in which each tool name links to one recording script, and points the
 * script at a log through an environment variable that child processes inherit. Tests steer a tool
 * through files named after it and read the log afterwards.
 */
#include "tests/daemon/support/recording_tools.h"

#include "tests/daemon/support/daemon_test_support.h"
#include "tests/support/test_paths.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <stdlib.h>

namespace orbvane::daemon::test {

RecordingTools::RecordingTools(const std::vector<std::string>& names)
{
    // This must be a writable array, since mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/orbvane-tools-XXXXXX";
    if (!::mkdtemp(pattern))
        throw std::runtime_error("mkdtemp failed");
    _folder = pattern;
    const std::string tool = orbvane::test::testsDir() + "/support/recording_tool.sh";
    for (const auto& name : names)
        std::filesystem::create_symlink(tool, _folder + "/" + name);
    // Creates an empty log, so the file exists before the first tool call.
    std::ofstream(_folder + "/tool.log");
    ::setenv("ORBVANE_TOOL_LOG", (_folder + "/tool.log").c_str(), 1);
}

RecordingTools::~RecordingTools()
{
    ::unsetenv("ORBVANE_TOOL_LOG");
    // With an error code, remove_all reports failure without throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(_folder, ec);
}

void RecordingTools::setOutput(const std::string& name, const std::string& text) const
{
    std::ofstream(_folder + "/" + name + ".out", std::ios::binary) << text;
}

void RecordingTools::setExitStatus(const std::string& name, int status) const
{
    std::ofstream(_folder + "/" + name + ".status") << status << "\n";
}

std::string RecordingTools::log() const
{
    return readFile(_folder + "/tool.log");
}

void RecordingTools::clearLog() const
{
    std::ofstream(_folder + "/tool.log", std::ios::trunc);
}

} // namespace orbvane::daemon::test
