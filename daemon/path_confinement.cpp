/*
 * Resolves paths as text and compares them by whole components. The two checks do not normalise,
 * so a path with ".." has to go through lexicallyNormal() first: as it stands, "/a/../b" counts as
 * inside "/a".
 */
#include "daemon/path_confinement.h"

#include <vector>

namespace orbvane::daemon {

std::string PathConfinement::lexicallyNormal(const std::string& base, const std::string& path)
{
    const std::string whole = !path.empty() && path.front() == '/' ? path : base + "/" + path;
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (from <= whole.size()) {
        std::size_t slash = whole.find('/', from);
        if (slash == std::string::npos)
            slash = whole.size();
        const std::string part = whole.substr(from, slash - from);
        if (part == "..") {
            // With nothing left to remove, ".." is dropped: "/../a" becomes "/a".
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        // After the last part slash equals whole.size(), so from passes the end and the loop
        // stops.
        from = slash + 1;
    }
    std::string normal;
    for (const auto& part : parts)
        normal += "/" + part;
    return normal.empty() ? "/" : normal;
}

bool PathConfinement::isLexicallyInside(const std::string& root, const std::string& path)
{
    if (path.find('\0') != std::string::npos)
        return false;
    return path == root || isStrictlyBelow(root, path);
}

bool PathConfinement::isStrictlyBelow(const std::string& root, const std::string& path)
{
    if (root.find('\0') != std::string::npos || path.find('\0') != std::string::npos)
        return false;
    // The added slash keeps "/run/ab" from counting as below "/run/a"; "/" already ends in one.
    const std::string prefix = root == "/" ? root : root + "/";
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}

} // namespace orbvane::daemon
