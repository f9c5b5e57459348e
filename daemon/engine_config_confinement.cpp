#include "daemon/engine_config_confinement.h"

#include "daemon/path_confinement.h"

#include <nlohmann/json.hpp>

#include <iterator>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace orbvane::daemon {

namespace {

using Json = nlohmann::ordered_json;

// Deeper configurations are refused rather than walked.
constexpr int kMaxDepth = 128;

enum class FileUse {
    // Moved to the daemon's own log file in run/.
    Log,
    // Read only: anywhere in the support folder.
    Reads,
    // Written: below run/, outside run/boot/.
    Writes,
    // A Unix socket, listened on or connected to: as Writes. A value with
    // no "/", or one starting with "@" (an abstract name), is an address.
    Socket,
    // Executed: below bin/.
    Runs,
    // A folder served to whoever connects, as a "file://" address; other
    // addresses name no file.
    FileUrl,
    // Holds free text that may name files anywhere: not taken when set.
    Never,
    // Xray's API services: the handler service takes inbounds and
    // outbounds while Xray runs, past this check, so it is not taken.
    ApiServices,
};

struct FileField {
    EngineFamily family;
    // Keys in lower case joined by "."; "[]" stands for every element of
    // an array, "**" for any number of levels.
    const char* pattern;
    FileUse use;
    // Log: the log file's suffix.
    const char* logSuffix = "";
    // The key names a file only in an object of this "type".
    const char* onlyForType = nullptr;
};

// The fields of either engine that name files, folders or sockets.
const FileField kFileFields[] = {
    {EngineFamily::SingBox, "log.output", FileUse::Log},
    {EngineFamily::SingBox, "experimental.cache_file.path", FileUse::Writes},
    {EngineFamily::SingBox, "experimental.clash_api.cache_file", FileUse::Writes},
    {EngineFamily::SingBox, "experimental.clash_api.external_ui", FileUse::Writes},
    {EngineFamily::SingBox, "route.geoip.path", FileUse::Writes},
    {EngineFamily::SingBox, "route.geosite.path", FileUse::Writes},
    {EngineFamily::SingBox, "route.rule_set.[].path", FileUse::Reads},
    {EngineFamily::SingBox, "dns.servers.[].path", FileUse::Reads, "", "hosts"},
    {EngineFamily::SingBox, "certificate.certificate_path", FileUse::Reads},
    {EngineFamily::SingBox, "certificate.certificate_directory_path", FileUse::Reads},
    {EngineFamily::SingBox, "**.tls.certificate_path", FileUse::Reads},
    {EngineFamily::SingBox, "**.tls.key_path", FileUse::Reads},
    {EngineFamily::SingBox, "**.tls.client_certificate_path", FileUse::Reads},
    {EngineFamily::SingBox, "**.tls.client_key_path", FileUse::Reads},
    {EngineFamily::SingBox, "**.tls.ech.key_path", FileUse::Reads},
    {EngineFamily::SingBox, "**.tls.ech.config_path", FileUse::Reads},
    {EngineFamily::SingBox, "**.tls.acme.data_directory", FileUse::Writes},
    {EngineFamily::SingBox, "inbounds.[].masquerade", FileUse::FileUrl},
    {EngineFamily::SingBox, "inbounds.[].masquerade.directory", FileUse::Reads},
    {EngineFamily::SingBox, "outbounds.[].private_key_path", FileUse::Reads},
    {EngineFamily::SingBox, "outbounds.[].executable_path", FileUse::Runs},
    {EngineFamily::SingBox, "outbounds.[].data_directory", FileUse::Writes},
    {EngineFamily::SingBox, "outbounds.[].torrc", FileUse::Never},
    {EngineFamily::SingBox, "endpoints.[].state_directory", FileUse::Writes},
    {EngineFamily::SingBox, "services.[].cache_path", FileUse::Writes},
    {EngineFamily::SingBox, "services.[].config_path", FileUse::Writes},
    {EngineFamily::SingBox, "services.[].mesh_psk_file", FileUse::Reads},
    {EngineFamily::Xray, "log.access", FileUse::Log, "-access"},
    {EngineFamily::Xray, "log.error", FileUse::Log, "-error"},
    {EngineFamily::Xray, "**.tlssettings.certificates.[].certificatefile", FileUse::Reads},
    {EngineFamily::Xray, "**.tlssettings.certificates.[].keyfile", FileUse::Reads},
    {EngineFamily::Xray, "**.xtlssettings.certificates.[].certificatefile", FileUse::Reads},
    {EngineFamily::Xray, "**.xtlssettings.certificates.[].keyfile", FileUse::Reads},
    {EngineFamily::Xray, "**.tlssettings.masterkeylog", FileUse::Writes},
    {EngineFamily::Xray, "**.realitysettings.masterkeylog", FileUse::Writes},
    {EngineFamily::Xray, "inbounds.[].listen", FileUse::Socket},
    {EngineFamily::Xray, "inbounds.[].settings.fallbacks.[].dest", FileUse::Socket},
    {EngineFamily::Xray, "**.dssettings.path", FileUse::Socket},
    {EngineFamily::Xray, "api.services", FileUse::ApiServices},
};

// Log outputs that name no file: the engine's standard output or error, or
// no log at all.
bool isStandardLog(const std::string& value)
{
    return value.empty() || value == "none" || value == "stdout" || value == "stderr";
}

// A key as the engines match it: without regard to case, and with the two
// letters outside ASCII that fold to ASCII ones ("ſ" to "s", the Kelvin
// sign to "k") folded too, so no spelling of a key slips past.
std::string foldedKey(const std::string& key)
{
    std::string folded;
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (key.compare(i, 2, "\xC5\xBF") == 0) {
            folded += 's';
            ++i;
        } else if (key.compare(i, 3, "\xE2\x84\xAA") == 0) {
            folded += 'k';
            i += 2;
        } else {
            const char c = key[i];
            folded += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
    }
    return folded;
}

std::vector<std::string> patternParts(std::string_view pattern)
{
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t dot = pattern.find('.', from);
        parts.emplace_back(pattern.substr(from, dot == std::string_view::npos ? std::string_view::npos : dot - from));
        if (dot == std::string_view::npos)
            return parts;
        from = dot + 1;
    }
}

// One level of the walk: a key of an object, or an element of an array.
struct Step {
    // Null for an element of an array.
    const std::string* key;
    std::string folded;
    std::size_t index;
};

bool stepMatches(const std::string& part, const Step& step)
{
    return part == "[]" ? step.key == nullptr : step.key && step.folded == part;
}

bool matches(const std::vector<std::string>& pattern, std::size_t p, const std::vector<Step>& steps, std::size_t k)
{
    if (p == pattern.size())
        return k == steps.size();
    if (pattern[p] == "**") {
        for (std::size_t skip = k; skip <= steps.size(); ++skip)
            if (matches(pattern, p + 1, steps, skip))
                return true;
        return false;
    }
    return k < steps.size() && stepMatches(pattern[p], steps[k]) && matches(pattern, p + 1, steps, k + 1);
}

// The field as the configuration writes it: "inbounds[0].tls.key_path".
std::string shownPath(const std::vector<Step>& steps)
{
    std::string shown;
    for (const Step& step : steps) {
        if (step.key)
            shown += (shown.empty() ? "" : ".") + *step.key;
        else
            shown += "[" + std::to_string(step.index) + "]";
    }
    return shown;
}

// Reads the configuration once without keeping it, for what a parse into
// a tree loses: a key given twice in one object (the tree keeps one of
// them, the engine may take the other), and a depth the walk would not
// bear. Returning false ends the parse.
class KeyWatch {
public:
    std::string repeated;
    bool tooDeep = false;
    std::string parseError;

    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(Json::number_integer_t) { return true; }
    bool number_unsigned(Json::number_unsigned_t) { return true; }
    bool number_float(Json::number_float_t, const Json::string_t&) { return true; }
    bool string(Json::string_t&) { return true; }
    bool binary(Json::binary_t&) { return true; }

    bool start_object(std::size_t)
    {
        _objects.emplace_back();
        _levels.push_back(true);
        return deepEnough();
    }
    bool start_array(std::size_t)
    {
        _levels.push_back(false);
        return deepEnough();
    }
    bool end_object()
    {
        _objects.pop_back();
        _levels.pop_back();
        return true;
    }
    bool end_array()
    {
        _levels.pop_back();
        return true;
    }
    bool key(Json::string_t& name)
    {
        if (_objects.back().insert(foldedKey(name)).second)
            return true;
        repeated = name;
        return false;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error)
    {
        parseError = error.what();
        return false;
    }

private:
    bool deepEnough()
    {
        tooDeep = _levels.size() > static_cast<std::size_t>(kMaxDepth);
        return !tooDeep;
    }

    std::vector<std::unordered_set<std::string>> _objects;
    std::vector<bool> _levels;
};

std::string lowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Whether the object holding a field is of the type given.
bool ownerHasType(const Json* owner, const char* type)
{
    if (!owner || !owner->is_object())
        return false;
    for (const auto& [key, value] : owner->items())
        if (foldedKey(key) == "type" && value.is_string() && lowerAscii(value.get<std::string>()) == type)
            return true;
    return false;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The path of a "file://" address, its escapes decoded; none for any
// other address.
std::optional<std::string> fileUrlPath(const std::string& url)
{
    if (lowerAscii(url.substr(0, 7)) != "file://")
        return std::nullopt;
    std::string rest = url.substr(7);
    rest = rest.substr(0, rest.find_first_of("?#"));
    const std::size_t slash = rest.find('/');
    rest = slash == std::string::npos ? std::string() : rest.substr(slash);
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%' && i + 2 < rest.size() && hexValue(rest[i + 1]) >= 0 && hexValue(rest[i + 2]) >= 0) {
            path += static_cast<char>(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2]));
            i += 2;
        } else {
            path += rest[i];
        }
    }
    return path.empty() ? std::string("/") : path;
}

// Xray reads "ext:FILE:TAG" from its asset folder (bin/): FILE must be a
// plain name there.
bool isAssetOutsideBin(const std::string& value)
{
    const std::size_t colon = value.find(':');
    if (colon == std::string::npos || value.compare(0, 3, "ext") != 0 || (colon != 3 && value[3] != '-'))
        return false;
    const std::size_t end = value.find(':', colon + 1);
    const std::string file = value.substr(colon + 1, end == std::string::npos ? std::string::npos : end - colon - 1);
    return file.find_first_of("/\\") != std::string::npos || file == "." || file == ".." ||
           file.find('\0') != std::string::npos;
}

} // namespace

// One walk over a parsed configuration.
struct EngineConfigConfinement::Check {
    const EngineConfigConfinement& rules;
    std::string refusal;
    bool changed = false;
    std::vector<Step> steps;

    void visit(Json& node, const Json* owner)
    {
        for (const auto& [index, pattern] : rules._fields) {
            if (!refusal.empty())
                return;
            // The last key decides most rows at once.
            if (steps.empty() || !stepMatches(pattern.back(), steps.back()) || !matches(pattern, 0, steps, 0))
                continue;
            const FileField& field = kFileFields[index];
            if (field.onlyForType && !ownerHasType(owner, field.onlyForType))
                continue;
            apply(field, node);
        }
        if (rules._family == EngineFamily::Xray && node.is_string() && isAssetOutsideBin(node.get<std::string>()))
            refuse(shownPath(steps) + " reads \"" + node.get<std::string>() + "\", which is no file of " +
                   rules._binDir);
        if (!refusal.empty())
            return;
        if (node.is_object()) {
            for (auto& [key, value] : node.items()) {
                steps.push_back({&key, foldedKey(key), 0});
                visit(value, &node);
                steps.pop_back();
            }
        } else if (node.is_array()) {
            std::size_t index = 0;
            for (auto& value : node) {
                steps.push_back({nullptr, {}, index++});
                visit(value, &node);
                steps.pop_back();
            }
        }
    }

    void apply(const FileField& field, Json& node)
    {
        switch (field.use) {
        case FileUse::Log:
            if (node.is_string() && !isStandardLog(node.get<std::string>())) {
                const std::string own = rules.logPath(field.logSuffix);
                if (node.get<std::string>() != own) {
                    node = own;
                    changed = true;
                }
            }
            return;
        case FileUse::Never:
            if (!node.is_null() && !node.empty() && !(node.is_string() && node.get<std::string>().empty()))
                refuse(shownPath(steps) + " is not taken: it may name files anywhere");
            return;
        case FileUse::ApiServices:
            if (node.is_array())
                for (const auto& service : node)
                    if (service.is_string() && lowerAscii(service.get<std::string>()) == "handlerservice")
                        refuse(shownPath(steps) + " names \"" + service.get<std::string>() +
                               "\", which takes configuration past this check");
            return;
        case FileUse::FileUrl:
            if (node.is_string())
                if (const auto path = fileUrlPath(node.get<std::string>()))
                    checkPath(FileUse::Reads, *path, node.get<std::string>());
            return;
        default:
            if (node.is_string()) {
                checkPath(field.use, node.get<std::string>(), node.get<std::string>());
            } else if (node.is_array()) {
                for (const auto& item : node)
                    if (item.is_string())
                        checkPath(field.use, item.get<std::string>(), item.get<std::string>());
            }
        }
    }

    // value: the path; written: the text it came as.
    void checkPath(FileUse use, const std::string& value, const std::string& written)
    {
        if (value.empty())
            return;
        if (use == FileUse::Socket && (value.front() == '@' || value.find('/') == std::string::npos))
            return;
        // Xray takes "PATH,MODE" for a socket it listens on.
        const std::string path = use == FileUse::Socket ? value.substr(0, value.find(',')) : value;
        if (path.find('\0') != std::string::npos) {
            refuse(shownPath(steps) + " holds a NUL character");
            return;
        }
        const std::string normal = PathConfinement::lexicallyNormal(rules._runDir, path);
        const std::string named = shownPath(steps) + " names \"" + written + "\"";
        switch (use) {
        case FileUse::Reads:
            if (!PathConfinement::isLexicallyInside(rules._supportDir, normal))
                refuse(named + ", outside " + rules._supportDir);
            return;
        case FileUse::Runs:
            if (!PathConfinement::isStrictlyBelow(rules._binDir, normal))
                refuse(named + " to run, outside " + rules._binDir);
            return;
        default:
            if (!PathConfinement::isStrictlyBelow(rules._runDir, normal) ||
                PathConfinement::isLexicallyInside(rules._bootDir, normal))
                refuse(named + " to write, outside " + rules._runDir);
        }
    }

    void refuse(const std::string& why)
    {
        if (refusal.empty())
            refusal = why;
    }
};

EngineConfigConfinement::EngineConfigConfinement(const DaemonPaths& paths, EngineFamily family, std::string logStem)
    : _family(family), _logStem(std::move(logStem)),
      _supportDir(PathConfinement::lexicallyNormal("/", paths.supportDir)),
      _binDir(PathConfinement::lexicallyNormal("/", paths.binDir())),
      _runDir(PathConfinement::lexicallyNormal("/", paths.dataDir())),
      _bootDir(PathConfinement::lexicallyNormal("/", paths.bootDir()))
{
    for (std::size_t i = 0; i < std::size(kFileFields); ++i)
        if (kFileFields[i].family == family)
            _fields.emplace_back(i, patternParts(kFileFields[i].pattern));
}

std::string EngineConfigConfinement::logPath(const std::string& suffix) const
{
    return _runDir + "/" + _logStem + suffix + ".log";
}

ConfinedConfig EngineConfigConfinement::confine(const std::string& config) const
{
    KeyWatch watch;
    if (!Json::sax_parse(config, &watch, nlohmann::detail::input_format_t::json, true, true)) {
        if (watch.tooDeep)
            return {{}, "the configuration nests deeper than " + std::to_string(kMaxDepth) + " levels"};
        if (!watch.repeated.empty())
            return {{}, "the configuration gives the key \"" + watch.repeated + "\" twice in one object"};
        return {{}, "the configuration is no JSON the daemon can read: " + watch.parseError};
    }
    Json parsed = Json::parse(config, nullptr, false, true);
    if (!parsed.is_object())
        return {{}, "the configuration is no JSON object"};
    Check check{*this, {}, false, {}};
    check.visit(parsed, nullptr);
    if (!check.refusal.empty())
        return {{}, check.refusal};
    if (!check.changed)
        return {config, {}};
    return {parsed.dump(2, ' ', false, Json::error_handler_t::replace), {}};
}

} // namespace orbvane::daemon
