#pragma once

#include <string>
#include <vector>

namespace orbvane::l10ngen {

// The faults found in the catalogue, one line each, naming the file, and the
// language and key where the fault has them.
class Problems {
public:
    void add(std::string line) { _lines.push_back(std::move(line)); }
    // "<code>.json: language <code>, key <key>: <what>"
    void inText(const std::string& language, const std::string& key, const std::string& what);
    // "<code>.json: language <code>: <what>"
    void inLanguage(const std::string& language, const std::string& what);
    // "metadata.json: key <key>: <what>"
    void inMetadata(const std::string& key, const std::string& what);

    bool empty() const { return _lines.empty(); }
    const std::vector<std::string>& lines() const { return _lines; }

private:
    std::vector<std::string> _lines;
};

} // namespace orbvane::l10ngen
