/*
 * Builds text for the packet filter pf: patchPfConf() hooks an anchor into an existing
 * configuration, and pfRules() writes translation and blocking rules. Both turn text into text and
 * leave saving and loading to the caller. The new hooks go right after the last existing one of
 * their kind, because pf expects translation rules before filter rules.
 */
#include "daemon/pf_conf_patch.h"

#include <optional>
#include <vector>

namespace orbvane::daemon {

namespace {

std::vector<std::string> splitLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (;;) {
        const std::size_t feed = text.find('\n', from);
        if (feed == std::string_view::npos) {
            // Text ending in a line feed gives an empty last element, so joining the lines with
            // "\n" restores it exactly.
            lines.emplace_back(text.substr(from));
            return lines;
        }
        lines.emplace_back(text.substr(from, feed - from));
        from = feed + 1;
    }
}

bool beginsWith(std::string_view line, std::string_view word)
{
    const std::size_t from = line.find_first_not_of(" \t");
    return from != std::string_view::npos && line.substr(from, word.size()) == word;
}

} // namespace

PfConfPatch patchPfConf(std::string_view text, const std::string& anchorName, const std::string& anchorPath)
{
    // A second pass finds the name that the first one wrote and adds nothing.
    if (text.find(anchorName) != std::string_view::npos)
        return {PfConfPatch::Outcome::AlreadyPatched, {}};
    std::vector<std::string> lines = splitLines(text);
    std::optional<std::size_t> natHook;
    std::optional<std::size_t> filterHook;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // A later match overwrites an earlier one, so the last hook counts. A "nat-anchor" line
        // does not begin with "anchor", so no line matches both tests.
        if (beginsWith(lines[i], "nat-anchor"))
            natHook = i;
        if (beginsWith(lines[i], "anchor"))
            filterHook = i;
    }
    if (!natHook || !filterHook)
        return {PfConfPatch::Outcome::NoHookLines, {}};
    const std::string natLine = "nat-anchor \"" + anchorName + "\"";
    const std::string filterLine = "anchor \"" + anchorName + "\"";
    // The later insertion first, so the earlier one does not move it.
    if (*natHook > *filterHook) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*natHook) + 1, natLine);
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*filterHook) + 1, filterLine);
    } else {
        // With the nat hook at index 2 and the filter hook at 5, the filter line goes in at 6 and
        // then the nat line at 3.
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*filterHook) + 1, filterLine);
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*natHook) + 1, natLine);
    }
    std::string patched;
    for (std::size_t i = 0; i < lines.size(); ++i)
        patched += (i ? "\n" : "") + lines[i];
    // The load line needs a line of its own, also when the text had no final line feed.
    if (patched.empty() || patched.back() != '\n')
        patched += '\n';
    patched += "load anchor \"" + anchorName + "\" from \"" + anchorPath + "\"\n";
    return {PfConfPatch::Outcome::Patched, patched};
}

std::string pfRules(const std::string& wgnet, const std::string& lan, bool allowLan, const std::string& iface)
{
    // The parentheses around the interface make pf follow its address when that changes.
    if (lan.empty())
        return "nat on " + iface + " inet from " + wgnet + " to any -> (" + iface + ")\n";
    std::string rules = "nat on " + iface + " inet from " + wgnet + " to ! " + lan + " -> (" + iface + ")\n";
    // "quick" makes the block final, so no later pass rule can let this traffic through.
    if (!allowLan)
        rules += "block drop quick inet from " + wgnet + " to " + lan + "\n";
    return rules;
}

} // namespace orbvane::daemon
