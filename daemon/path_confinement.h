#pragma once

#include <string>

namespace orbvane::daemon {

// Keeps paths inside a folder by their text: "." and ".." applied, repeated
// separators folded, no disk access. The daemon's folders are root's alone
// and checked when it starts (SupportFolder), so below them only root could
// lay a link and the text tells where a path leads. A path holding a NUL is
// never inside anything.
class PathConfinement {
public:
    // path made absolute against base when it is relative, then normalised
    // as above (".." never climbs above "/"), without a trailing separator.
    static std::string lexicallyNormal(const std::string& base, const std::string& path);
    // Whether path is root or lies below it; both absolute.
    static bool isLexicallyInside(const std::string& root, const std::string& path);
    // Whether path lies below root, root itself not counted.
    static bool isStrictlyBelow(const std::string& root, const std::string& path);
};

} // namespace orbvane::daemon
