#pragma once

#include "daemon/system/system_tools.h"

#include <string>
#include <vector>

namespace orbvane::daemon::test {

// A folder of system tools that are all the recording tool
// (tests/support/recording_tool.sh): each call lands in one log, which
// ORBVANE_TOOL_LOG names for as long as this lives.
class RecordingTools {
public:
    // Links the recording tool into a fresh folder under each name.
    explicit RecordingTools(const std::vector<std::string>& names = {"sysctl", "pfctl", "route", "nft", "ip"});
    ~RecordingTools();
    RecordingTools(const RecordingTools&) = delete;
    RecordingTools& operator=(const RecordingTools&) = delete;

    std::string folder() const { return _folder; }
    SystemTools tools() const { return SystemTools::fromDir(_folder); }
    // What the tool name prints from now on.
    void setOutput(const std::string& name, const std::string& text) const;
    // The exit status of the tool name from now on.
    void setExitStatus(const std::string& name, int status) const;
    // The log: per call "name args..." and its input lines with "< " in
    // front.
    std::string log() const;
    void clearLog() const;

private:
    std::string _folder;
};

} // namespace orbvane::daemon::test
