/*
 * Loads a catalogue folder into a Catalogue and checks the shape of the JSON on the way, so that
 * later code can rely on the types of the fields it holds. The metadata is read first, because its
 * language table decides which lines of languages.txt are valid and which language files are
 * opened. Faults go to the shared Problems and reading goes on where it can. A returned catalogue
 * may therefore be incomplete, and the caller has to look at Problems before using it for output.
 * Relations between messages are not judged here, as they need the whole list.
 */
#include "l10n/generator/catalogue_source.h"

#include "l10n/generator/identifiers.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace orbvane::l10ngen {
namespace {

using Json = nlohmann::ordered_json;

struct ParsedFile {
    Json json;
    // Keys that an object holds twice; the parser would keep only the last.
    std::vector<std::string> duplicateKeys;
};

std::optional<ParsedFile> readJson(const std::filesystem::path& file, Problems& problems)
{
    const std::string name = file.filename().string();
    // Binary mode hands the parser the bytes as they are stored, without line end translation.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        problems.add(name + ": cannot be read");
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    ParsedFile parsed;
    // One set of seen keys for each object still open, the innermost last. The same key in two
    // sibling objects is thus no duplicate: {"a": {"x": 1}, "b": {"x": 2}} notes nothing, while
    // {"a": 1, "a": 2} notes a. Objects at any depth are covered, not just the outermost.
    std::vector<std::set<std::string>> openObjects;
    const Json::parser_callback_t noteDuplicates = [&](int, Json::parse_event_t event, Json& value) {
        if (event == Json::parse_event_t::object_start) {
            openObjects.emplace_back();
        } else if (event == Json::parse_event_t::object_end) {
            openObjects.pop_back();
        } else if (event == Json::parse_event_t::key) {
            const auto key = value.get<std::string>();
            if (!openObjects.back().insert(key).second)
                parsed.duplicateKeys.push_back(key);
        }
        // The callback just watches. Returning false would make the parser drop the value from the
        // result.
        return true;
    };
    try {
        parsed.json = Json::parse(text.str(), noteDuplicates);
    } catch (const Json::parse_error& e) {
        problems.add(name + ": not valid JSON: " + e.what());
        return std::nullopt;
    }
    // Valid JSON may also be a list or a bare number. The callers look fields up by name and walk
    // keys, so anything but an object stops here.
    if (!parsed.json.is_object()) {
        problems.add(name + ": must hold one JSON object");
        return std::nullopt;
    }
    return parsed;
}

// Fills spec.arguments in the order of the list. False means that the list or an entry has the
// wrong shape; a bad name, an unknown type or a repeated name is reported but still gives true.
bool readArguments(const std::string& key, const Json& list, MessageSpec& spec, Problems& problems)
{
    if (!list.is_array()) {
        problems.inMetadata(key, "\"args\" must be a list");
        return false;
    }
    for (const auto& entry : list) {
        // The order of the tests matters: contains() guards the lookups after it. Two fields of
        // which one is "name" and one is "type" also rule out any further field.
        if (!entry.is_object() || entry.size() != 2 || !entry.contains("name") || !entry.contains("type") ||
            !entry["name"].is_string() || !entry["type"].is_string()) {
            problems.inMetadata(key, "each argument is {\"name\": ..., \"type\": \"text\" or \"integer\"}");
            return false;
        }
        const auto name = entry["name"].get<std::string>();
        const auto type = entry["type"].get<std::string>();
        if (!isUsableIdentifier(name))
            problems.inMetadata(key, "the argument name \"" + name + "\" is no usable C++ identifier");
        if (type != "text" && type != "integer")
            problems.inMetadata(key, "the argument " + name + " has the type \"" + type + "\", not text or integer");
        const bool repeated = std::any_of(spec.arguments.begin(), spec.arguments.end(),
                                          [&](const Argument& a) { return a.name == name; });
        if (repeated)
            problems.inMetadata(key, "the argument " + name + " is named twice");
        // The argument is kept even when its name or type was reported, so that the checker does
        // not also call its placeholder unknown in the texts. A type other than "integer" is
        // stored as text.
        spec.arguments.push_back({name, type == "integer"});
    }
    return true;
}

// Gives no value when the entry is not an object or its arguments cannot be read. The message is
// then left out of the catalogue, and the checker will also report its texts as unknown keys.
// Other faults are reported and leave the field concerned at its default.
std::optional<MessageSpec> readMessage(const std::string& key, const Json& entry, Problems& problems)
{
    static const std::set<std::string> fields{"area", "note", "args", "plural", "sameTextAs", "sameInEveryLanguage"};
    MessageSpec spec;
    spec.key = key;
    if (!isUsableIdentifier(key) || isReservedMember(key))
        problems.inMetadata(key, "the key is no usable name for a member of AppLocalizations");
    if (!entry.is_object()) {
        problems.inMetadata(key, "must be an object");
        return std::nullopt;
    }
    for (const auto& [field, value] : entry.items()) {
        if (!fields.contains(field))
            problems.inMetadata(key, "unknown field \"" + field + "\"");
    }
    if (!entry.contains("area") || !entry["area"].is_string())
        problems.inMetadata(key, "\"area\" (the screen or area that shows it) must be a text");
    if (!entry.contains("note") || !entry["note"].is_string() || entry["note"].get<std::string>().empty())
        problems.inMetadata(key, "\"note\" (where the text is shown, for translators) must be a text");
    // This has to come before "plural", which is looked up among the arguments read here. The
    // field is required, so a message without arguments gives an empty list.
    if (!entry.contains("args") || !readArguments(key, entry["args"], spec, problems))
        return std::nullopt;
    if (entry.contains("plural")) {
        const auto& plural = entry["plural"];
        // The string test goes first because get() throws on another type. With an integer count
        // and a text name, "count" is accepted and "name" is refused, since a text cannot pick a
        // plural form.
        const bool integerArgument =
            plural.is_string() && std::any_of(spec.arguments.begin(), spec.arguments.end(), [&](const Argument& a) {
                return a.integer && a.name == plural.get<std::string>();
            });
        if (!integerArgument)
            problems.inMetadata(key, "\"plural\" must name one of its integer arguments");
        else
            spec.pluralArgument = plural.get<std::string>();
    }
    // Only the type is tested here. The key named may belong to a message further down that has
    // not been read yet, so the checker looks it up afterwards.
    if (entry.contains("sameTextAs")) {
        if (entry["sameTextAs"].is_string())
            spec.sameTextAs = entry["sameTextAs"].get<std::string>();
        else
            problems.inMetadata(key, "\"sameTextAs\" must name a key");
    }
    if (entry.contains("sameInEveryLanguage")) {
        if (entry["sameInEveryLanguage"].is_boolean())
            spec.sameInEveryLanguage = entry["sameInEveryLanguage"].get<bool>();
        else
            problems.inMetadata(key, "\"sameInEveryLanguage\" must be true or false");
    }
    return spec;
}

// False means that the language table or the messages are missing, empty or of the wrong type,
// which leaves nothing to check against. Smaller faults are reported and still give true.
bool readMetadata(const std::filesystem::path& folder, Catalogue& catalogue, Problems& problems)
{
    const auto file = readJson(folder / "metadata.json", problems);
    if (!file)
        return false;
    for (const auto& key : file->duplicateKeys)
        problems.inMetadata(key, "given twice");
    const Json& json = file->json;
    // regex_match must cover the whole text, so "en" passes while "EN" and "en-GB" do not. The
    // code also becomes part of a file name in readLanguageFiles, and this form keeps path
    // separators and dots out of it.
    static const std::regex code("[a-z]{2,3}");
    if (!json.contains("languages") || !json["languages"].is_array() || json["languages"].empty()) {
        problems.add("metadata.json: \"languages\" must list the catalogue's language codes");
        return false;
    }
    for (const auto& language : json["languages"]) {
        // dump() gives a printable form of an entry that is not a string, so the message can still
        // show it.
        const auto text = language.is_string() ? language.get<std::string>() : language.dump();
        if (!language.is_string() || !std::regex_match(text, code))
            problems.add("metadata.json: \"" + text + "\" is no language code");
        else if (std::find(catalogue.languages.begin(), catalogue.languages.end(), text) != catalogue.languages.end())
            problems.add("metadata.json: the language " + text + " is listed twice");
        else
            catalogue.languages.push_back(text);
    }
    if (!json.contains("messages") || !json["messages"].is_object() || json["messages"].empty()) {
        problems.add("metadata.json: \"messages\" must hold the catalogue's messages");
        return false;
    }
    for (const auto& [field, value] : json.items()) {
        if (field != "languages" && field != "messages")
            problems.add("metadata.json: unknown field \"" + field + "\"");
    }
    for (const auto& [key, entry] : json["messages"].items()) {
        if (auto spec = readMessage(key, entry, problems))
            catalogue.messages.push_back(std::move(*spec));
    }
    return true;
}

void readBuiltLanguages(const std::filesystem::path& folder, Catalogue& catalogue, Problems& problems)
{
    std::ifstream in(folder / "languages.txt");
    if (!in) {
        problems.add("languages.txt: cannot be read");
        return;
    }
    std::string line;
    while (std::getline(in, line)) {
        // Trims both ends, including the carriage return that a file with CRLF line ends may
        // leave. On a blank line the first erase gets npos and removes everything; the second
        // search then finds npos, and npos + 1 wraps to 0, which is a valid position in the empty
        // string.
        line.erase(0, line.find_first_not_of(" \t\r"));
        line.erase(line.find_last_not_of(" \t\r") + 1);
        if (line.empty() || line[0] == '#')
            continue;
        // The table is consulted before the list, so an unknown code is reported as unknown each
        // time it occurs and never enters built.
        if (std::find(catalogue.languages.begin(), catalogue.languages.end(), line) == catalogue.languages.end())
            problems.add("languages.txt: language " + line + ": not a language of metadata.json");
        else if (catalogue.isBuilt(line))
            problems.add("languages.txt: language " + line + ": listed twice");
        else
            catalogue.built.push_back(line);
    }
    // Keep the order of the language table, whatever the order of the list.
    std::vector<std::string> ordered;
    // isBuilt() searches catalogue.built, so the sorted list is gathered separately and replaces
    // it afterwards. With the table en, de, fr, the lines fr and en give en, fr.
    for (const auto& language : catalogue.languages) {
        if (catalogue.isBuilt(language))
            ordered.push_back(language);
    }
    catalogue.built = ordered;
    if (!catalogue.isBuilt("en"))
        problems.add("languages.txt: language en: must be built, it is the catalogue used when a language has none");
}

// Opens the file of each language in the table, built or not, because the checker wants plural
// forms from unbuilt languages too.
void readLanguageFiles(const std::filesystem::path& folder, Catalogue& catalogue, Problems& problems)
{
    for (const auto& language : catalogue.languages) {
        const auto path = folder / (language + ".json");
        if (!std::filesystem::exists(path)) {
            problems.inLanguage(language, "the file is missing");
            continue;
        }
        auto file = readJson(path, problems);
        if (!file)
            continue;
        for (const auto& key : file->duplicateKeys)
            problems.inText(language, key, "given twice");
        // Reached only by a file that parsed to an object. A language without an entry in texts is
        // one whose file has already been reported, and the checker passes over it.
        catalogue.texts[language] = std::move(file->json);
    }
}

} // namespace

std::optional<Catalogue> CatalogueSource::read(const std::filesystem::path& folder, Problems& problems)
{
    Catalogue catalogue;
    if (!readMetadata(folder, catalogue, problems))
        return std::nullopt;
    readBuiltLanguages(folder, catalogue, problems);
    readLanguageFiles(folder, catalogue, problems);
    // The file is optional, so its absence is no problem. If it exists but cannot be parsed, the
    // problem is recorded and absentKeys stays empty, which makes the checker skip it.
    if (std::filesystem::exists(folder / "absent_keys.json")) {
        if (auto file = readJson(folder / "absent_keys.json", problems))
            catalogue.absentKeys = std::move(file->json);
    }
    // Returned even when problems were found, so that the checker can add its own to the same
    // report.
    return catalogue;
}

} // namespace orbvane::l10ngen
