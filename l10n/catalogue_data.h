#pragma once

#include <QStringView>

#include <array>
#include <span>

namespace orbvane {

// The layout of the generated catalogue. A message is a run of pieces, each
// a literal text or the slot of an argument, so that nothing in a text or in
// an argument can be read as a format directive.
struct MessagePiece {
    QStringView literal;
    int slot = -1; // the argument's index; -1 for a literal
};

struct Message {
    const MessagePiece* pieces = nullptr;
    int size = 0;
};

// A plural message's forms, indexed by PluralCategory; a form that the
// language does not define has no pieces.
struct PluralForms {
    std::array<Message, 6> forms;
};

struct MessageArgumentInfo {
    QStringView name;
    bool integer = false;
};

struct MessageInfo {
    QStringView key;
    std::span<const MessageArgumentInfo> arguments;
};

struct LanguageCatalogue {
    QStringView code;
    // Every message in the order of messageInfos(); null for a language that
    // is not built yet.
    const Message* messages = nullptr;
    // The forms of every plural message, in every language.
    const PluralForms* plurals = nullptr;
};

// Generated: every language of the catalogue, in the order of its language
// table, and every message with its arguments.
std::span<const LanguageCatalogue> languageCatalogues();
std::span<const MessageInfo> messageInfos();

// The catalogue of LANGUAGE (compared exactly) among CATALOGUES, or null.
const LanguageCatalogue* findLanguageCatalogue(QStringView language,
                                               std::span<const LanguageCatalogue> catalogues = languageCatalogues());

} // namespace orbvane
