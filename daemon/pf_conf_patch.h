#pragma once

#include <string>
#include <string_view>

namespace orbvane::daemon {

// What the one-time patch of the system's pf configuration makes of it.
struct PfConfPatch {
    enum class Outcome {
        // The anchor's name is in the text already (a comment counts).
        AlreadyPatched,
        // No line begins with "nat-anchor" or none with "anchor": left as
        // it is.
        NoHookLines,
        Patched,
    };
    Outcome outcome = Outcome::NoHookLines;
    // The new text when Patched.
    std::string text;
};

// Puts `nat-anchor "NAME"` after the last line that begins (blanks and tabs
// aside) with "nat-anchor", `anchor "NAME"` after the last one that begins
// with "anchor", ends the text with a line feed and appends
// `load anchor "NAME" from "PATH"`.
PfConfPatch patchPfConf(std::string_view text, const std::string& anchorName, const std::string& anchorPath);

// The rules of the pf anchor, each line ended by "\n": translation of wgnet
// on iface to everything but lan, and unless allowLan a block of wgnet to
// lan; with lan empty translation to any destination alone.
std::string pfRules(const std::string& wgnet, const std::string& lan, bool allowLan, const std::string& iface);

} // namespace orbvane::daemon
