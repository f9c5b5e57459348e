#pragma once

#include "core/util/value_notifier.h"
#include "features/capture/capture_pages.h"
#include "l10n/app_localizations.h"

namespace orbvane {

class Clock;

// What the text-note editor shows, in the catalogue's words.
struct TextNoteEditorView {
    QString title{};
    QString fileNameLabel{};
    QString textHint{};
    QString saveTooltip{};
    QString fileName{};
    QString text{};
    // Only while the text, trimmed, is not empty.
    bool saveEnabled = false;
    friend bool operator==(const TextNoteEditorView&, const TextNoteEditorView&) = default;
};

// The text-note editor's logic: the name field starts with the capture name
// of the moment it opened (".txt"), save follows the typing, and the stored
// name is made safe when saving.
class TextNoteEditorModel : public ValueNotifier<TextNoteEditorView> {
    Q_OBJECT
public:
    TextNoteEditorModel(const Clock& clock, AppLocalizations texts, QObject* parent = nullptr);

    void setFileName(const QString& name);
    void setText(const QString& text);
    // The note to store; none while saving is disabled.
    std::optional<TextNote> save() const;
    // Leaving asks first unless the text is blank.
    bool leaveNeedsConfirm() const;
    QString discardQuestion() const { return _texts.fbTextNoteDiscard(); }

private:
    const Clock& _clock;
    AppLocalizations _texts;
};

} // namespace orbvane
