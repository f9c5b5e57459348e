/*
 * Splits a message text into literal runs and argument names in one left-to-right pass. Plain
 * characters and doubled braces gather in a buffer, which becomes one piece before each
 * placeholder and at the end of the text, so the pieces keep the text's order. An empty text gives
 * no pieces.
 */
#include "l10n/generator/message_template.h"

#include <cctype>

namespace orbvane::l10ngen {
namespace {

bool isIdentifier(const std::string& name)
{
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0])))
        return false;
    for (const char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

} // namespace

MessageTemplate MessageTemplate::parse(const std::string& text)
{
    MessageTemplate result;
    std::string literal;
    const auto flushLiteral = [&] {
        if (!literal.empty())
            result._pieces.push_back({literal, {}});
        literal.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Tested before the single braces: "{{a}}" thus reads as the literal "{a}", and the extra
        // step skips the second brace of a pair.
        if ((c == '{' || c == '}') && i + 1 < text.size() && text[i + 1] == c) {
            literal += c;
            ++i;
            continue;
        }
        if (c == '}')
            throw TemplateError("a \"}\" that closes no placeholder (write \"}}\" for a brace)");
        if (c != '{') {
            literal += c;
            continue;
        }
        // The name runs to the nearest "}", so "{a{b}" gives the name "a{b", which isIdentifier()
        // refuses.
        const auto close = text.find('}', i);
        if (close == std::string::npos)
            throw TemplateError("a \"{\" that opens no placeholder (write \"{{\" for a brace)");
        const std::string name = text.substr(i + 1, close - i - 1);
        if (!isIdentifier(name))
            throw TemplateError("\"{" + name + "}\" is no placeholder (write \"{{\" for a brace)");
        flushLiteral();
        result._pieces.push_back({{}, name});
        i = close;
    }
    flushLiteral();
    return result;
}

std::set<std::string> MessageTemplate::arguments() const
{
    std::set<std::string> names;
    for (const auto& piece : _pieces) {
        if (!piece.argument.empty())
            names.insert(piece.argument);
    }
    return names;
}

} // namespace orbvane::l10ngen
