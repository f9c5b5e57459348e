#pragma once

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace orbvane::l10ngen {

// A text that does not read as a template; what() says why.
class TemplateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One run of a message text: a literal, or the place of a named argument.
struct TemplatePiece {
    std::string literal;
    std::string argument; // empty for a literal
};

// A catalogue text split at its placeholders: "{name}" marks where the
// argument of that name goes; "{{" and "}}" stand for a brace of the text.
class MessageTemplate {
public:
    // Throws TemplateError on a brace that neither opens a placeholder nor
    // doubles a brace, and on a placeholder that is no identifier.
    static MessageTemplate parse(const std::string& text);

    const std::vector<TemplatePiece>& pieces() const { return _pieces; }
    std::set<std::string> arguments() const;

private:
    std::vector<TemplatePiece> _pieces;
};

} // namespace orbvane::l10ngen
