/*
 * Compares a loaded catalogue with its own metadata and writes what does not fit to the shared
 * Problems; the catalogue itself is left unchanged. check() goes from the metadata to the language
 * files, then to the texts that must agree with one another, and last to the absent keys. Plain
 * and plural texts both pass through checkText, which gives back the placeholders found so that
 * its caller can hold them against the message's arguments. A fault does not end the run: the
 * check concerned is left and the next one starts, so one run can report many faults.
 */
#include "l10n/generator/catalogue_checker.h"

#include "l10n/generator/message_template.h"

#include <algorithm>
#include <array>
#include <set>

namespace orbvane::l10ngen {
namespace {

using Json = nlohmann::ordered_json;

// The set is sorted, so the wording does not depend on the order in a text: count and name give
// "{count}, {name}", and an empty set gives "none".
std::string joined(const std::set<std::string>& names)
{
    std::string text;
    for (const auto& name : names)
        text += (text.empty() ? "" : ", ") + std::string("{") + name + "}";
    return text.empty() ? "none" : text;
}

// A set drops order and repetition, so a translation may move a placeholder or use it twice and
// still match. Its sorted order is also what std::includes needs in checkPlural.
std::set<std::string> argumentNames(const MessageSpec& spec)
{
    std::set<std::string> names;
    for (const auto& argument : spec.arguments)
        names.insert(argument.name);
    return names;
}

bool hasControlCharacter(const std::string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Plain char may be signed. Without the cast a UTF-8 lead byte such as 0xc3 could be
        // negative, count as below 0x20 and get an ordinary accented letter refused.
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\n') || c == 0x7f)
            return true;
        // C1 controls, U+0080 to U+009F, are C2 80 to C2 9F in UTF-8.
        if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9f)
            return true;
    }
    return false;
}

bool sameArguments(const MessageSpec& a, const MessageSpec& b)
{
    // Equal sizes must be settled first, because the loop below uses one index for both lists.
    if (a.arguments.size() != b.arguments.size() || a.isPlural() != b.isPlural())
        return false;
    // Arguments are compared by position, so (name, count) and (count, name) count as different
    // even though they hold the same names.
    for (std::size_t i = 0; i < a.arguments.size(); ++i) {
        if (a.arguments[i].name != b.arguments[i].name || a.arguments[i].integer != b.arguments[i].integer)
            return false;
    }
    return true;
}

} // namespace

CatalogueChecker::CatalogueChecker(const Catalogue& catalogue, Problems& problems)
    : _catalogue(catalogue), _problems(problems)
{
}

void CatalogueChecker::check()
{
    checkMetadata();
    // A language whose file was missing or unreadable has no entry in texts. It is passed over
    // here because checkLanguage fetches the entry with at(), which throws when there is none.
    for (const auto& language : _catalogue.languages) {
        if (_catalogue.texts.contains(language))
            checkLanguage(language);
    }
    checkSameTexts();
    checkAbsentKeys();
}

void CatalogueChecker::checkMetadata()
{
    for (const auto& spec : _catalogue.messages) {
        if (spec.sameTextAs.empty())
            continue;
        // find() returns a pointer into the same vector that spec refers into, so equal addresses
        // mean that the message names itself.
        const auto* twin = _catalogue.find(spec.sameTextAs);
        if (!twin || twin == &spec)
            _problems.inMetadata(spec.key, "\"sameTextAs\" names no other key: " + spec.sameTextAs);
        else if (!sameArguments(spec, *twin))
            _problems.inMetadata(spec.key, "\"sameTextAs\" names " + twin->key + ", whose arguments differ");
    }
}

// Goes over the file first and the metadata second. The first pass finds unknown keys and bad
// values; the second finds keys the file lacks, which the first cannot notice.
void CatalogueChecker::checkLanguage(const std::string& language)
{
    const Json& texts = _catalogue.texts.at(language);
    const bool built = _catalogue.isBuilt(language);
    // Plural forms do not count here: they are required of unbuilt languages too, so their
    // presence does not show that a language was meant to be built.
    bool holdsPlainTexts = false;
    for (const auto& [key, value] : texts.items()) {
        if (isNoteKey(key))
            continue;
        const auto* spec = _catalogue.find(key);
        if (!spec) {
            _problems.inText(language, key, "not a key of metadata.json");
        } else if (spec->isPlural()) {
            checkPlural(language, *spec, value);
        } else {
            holdsPlainTexts = true;
            checkPlain(language, *spec, value);
        }
    }
    // Texts of a language left off the list would never reach the app; a
    // merge that drops its line is caught here.
    if (!built && holdsPlainTexts)
        _problems.inLanguage(language, "holds message texts but is not built: list it in languages.txt");
    // A built language needs all the messages, an unbuilt one just the plural ones. An unbuilt
    // file holding nothing but its plural forms therefore passes.
    for (const auto& spec : _catalogue.messages) {
        if (texts.contains(spec.key))
            continue;
        if (built)
            _problems.inText(language, spec.key, "missing");
        else if (spec.isPlural())
            _problems.inText(language, spec.key, "missing: a plural message has its forms in every language");
    }
}

void CatalogueChecker::checkPlain(const std::string& language, const MessageSpec& spec, const Json& value)
{
    if (!value.is_string()) {
        _problems.inText(language, spec.key, "must be a text");
        return;
    }
    // No value means that checkText has already reported the text, so a second problem is not
    // added. An empty set is a different result: a sound text without placeholders, which is right
    // for a message without arguments. A plain text must use exactly its arguments; with name and
    // count, a text holding just {name} is refused.
    const auto placeholders = checkText(language, spec.key, value, "the text");
    if (placeholders && *placeholders != argumentNames(spec)) {
        _problems.inText(language, spec.key,
                         "the placeholders " + joined(*placeholders) + " differ from the arguments " +
                             joined(argumentNames(spec)) + " of metadata.json");
    }
}

void CatalogueChecker::checkPlural(const std::string& language, const MessageSpec& spec, const Json& value)
{
    if (!value.is_object()) {
        _problems.inText(language, spec.key, "a plural message gives its forms by category (zero ... other)");
        return;
    }
    // A misspelt category is reported and its form skipped, while the remaining forms are still
    // checked.
    for (const auto& [category, form] : value.items()) {
        if (std::find(kPluralCategories.begin(), kPluralCategories.end(), category) == kPluralCategories.end()) {
            _problems.inText(language, spec.key, "\"" + category + "\" is no plural category");
            continue;
        }
        // Unlike a plain text, a plural form may leave arguments out: with the argument count, a
        // "one" form may read "One file" without {count}. It may not add any, so {total} would be
        // refused. Both ranges come from std::set and are thus sorted, as std::includes requires.
        const auto placeholders = checkText(language, spec.key, form, "the " + category + " form");
        const auto allowed = argumentNames(spec);
        if (placeholders &&
            !std::includes(allowed.begin(), allowed.end(), placeholders->begin(), placeholders->end())) {
            _problems.inText(language, spec.key,
                             "the " + category + " form has the placeholders " + joined(*placeholders) +
                                 ", beyond the arguments " + joined(allowed) + " of metadata.json");
        }
    }
    // The one form that is required; the other categories may be left out, since languages differ
    // in which they use.
    if (!value.contains("other"))
        _problems.inText(language, spec.key, "the other form is missing");
}

std::optional<std::set<std::string>> CatalogueChecker::checkText(const std::string& language, const std::string& key,
                                                                 const Json& value, const std::string& what)
{
    if (!value.is_string()) {
        _problems.inText(language, key, what + " must be a text");
        return std::nullopt;
    }
    const auto text = value.get<std::string>();
    // Blank means nothing but spaces and line breaks. A text of one tab gets past this test but is
    // refused by the control character test below.
    if (text.find_first_not_of(" \n") == std::string::npos) {
        _problems.inText(language, key, what + " is empty");
        return std::nullopt;
    }
    if (hasControlCharacter(text)) {
        _problems.inText(language, key, what + " holds a control character other than a line break");
        return std::nullopt;
    }
    // A malformed placeholder arrives as an exception. It is turned into a problem here so that
    // the remaining texts still get checked.
    try {
        return MessageTemplate::parse(text).arguments();
    } catch (const TemplateError& e) {
        _problems.inText(language, key, what + ": " + e.what());
        return std::nullopt;
    }
}

void CatalogueChecker::checkSameTexts()
{
    // English is the reference for sameInEveryLanguage. When its file could not be read, that
    // comparison is skipped and the sameTextAs one still runs.
    const auto english = _catalogue.texts.find("en");
    for (const auto& [language, texts] : _catalogue.texts) {
        for (const auto& spec : _catalogue.messages) {
            // Absence is no fault here: checkLanguage reports the keys a language must have, and
            // an unbuilt language may lack plain texts.
            if (!texts.contains(spec.key))
                continue;
            // Whole JSON values are compared, not just strings, so for a plural message the forms
            // of both keys have to agree. The contains() tests come first because at() throws on a
            // key that is not there.
            if (!spec.sameTextAs.empty() && texts.contains(spec.sameTextAs) &&
                texts.at(spec.key) != texts.at(spec.sameTextAs)) {
                _problems.inText(language, spec.key, "must read as " + spec.sameTextAs + " does, in every language");
            }
            if (spec.sameInEveryLanguage && english != _catalogue.texts.end() && english->second.contains(spec.key) &&
                texts.at(spec.key) != english->second.at(spec.key)) {
                _problems.inText(language, spec.key, "must read as in English, in every language");
            }
        }
    }
}

void CatalogueChecker::checkAbsentKeys()
{
    if (!_catalogue.absentKeys)
        return;
    const auto refuse = [&](const std::string& name, const std::string& what) {
        _problems.add("absent_keys.json: key " + name + ": " + what);
    };
    for (const auto& [name, entry] : _catalogue.absentKeys->items()) {
        if (!entry.is_object()) {
            refuse(name, "must be an object");
            continue;
        }
        // contains() has to come first, since operator[] on a const object must not be given a key
        // it lacks. Anything but the boolean true, such as the text "true", leaves the entry not
        // added.
        const bool added = entry.contains("added") && entry["added"] == true;
        // The mark and the metadata must agree. An entry marked added needs its key in
        // metadata.json and an unmarked one must not have it, so a key that gets a message later
        // is reported until its entry is marked.
        if (added != (_catalogue.find(name) != nullptr))
            refuse(name, added ? "marked added but not in metadata.json" : "is a key of metadata.json");
        for (const auto& [field, value] : entry.items()) {
            if (field == "added")
                continue;
            if (field != "use" && field != "where") {
                refuse(name, "unknown field \"" + field + "\"");
                continue;
            }
            // "use" holds one key and "where" an object of keys by place. Both are gathered into
            // one list so that the same test serves them; a "where" of another shape leaves the
            // list empty.
            std::vector<Json> targets;
            if (field == "use") {
                targets.push_back(value);
            } else if (value.is_object()) {
                for (const auto& [place, key] : value.items())
                    targets.push_back(key);
            } else {
                refuse(name, "\"where\" must map places to keys");
            }
            // The type is tested before get(), which throws on a value that is not a string.
            // dump() can print a value of any type, so a number in place of a key still shows up
            // in the message.
            for (const auto& target : targets) {
                if (!target.is_string() || !_catalogue.find(target.get<std::string>()))
                    refuse(name, "\"" + field + "\" names no key of metadata.json: " + target.dump());
            }
        }
        // "where" alone is not enough: an entry that is not added needs "use" even if it names a
        // key for several places.
        if (!added && !entry.contains("use"))
            refuse(name, "\"use\" must name the key that stands for it");
    }
}

} // namespace orbvane::l10ngen
