/*
 * Holds the note editor's state and decides when a note can be saved and when leaving needs a
 * question. Each edit copies the current view, changes it and publishes it whole, so listeners see
 * text and save flag change together.
 */
#include "features/capture/text_note_editor_model.h"

#include "core/capture/capture_names.h"

namespace orbvane {

TextNoteEditorModel::TextNoteEditorModel(const Clock& clock, AppLocalizations texts, QObject* parent)
    : ValueNotifier<TextNoteEditorView>({}, parent), _clock(clock), _texts(std::move(texts))
{
    // The words come from _texts because the parameter has already been moved from.
    publish(TextNoteEditorView{.title = _texts.fbTextNote(),
                               .fileNameLabel = _texts.fbTextNoteFileName(),
                               .textHint = _texts.fbTextNoteHint(),
                               .saveTooltip = _texts.fsIgnoreRulesSave(),
                               .fileName = captureFileName(_clock, QStringLiteral("txt"))});
}

void TextNoteEditorModel::setFileName(const QString& name)
{
    TextNoteEditorView view = state();
    // The name is kept as typed, even empty; textNoteFileName() deals with it in save().
    view.fileName = name;
    publish(view);
}

void TextNoteEditorModel::setText(const QString& text)
{
    TextNoteEditorView view = state();
    view.text = text;
    // Trimming serves only this test: " a " enables saving and is stored with its spaces, while
    // spaces and line breaks alone keep it disabled.
    view.saveEnabled = !text.trimmed().isEmpty();
    publish(view);
}

std::optional<TextNote> TextNoteEditorModel::save() const
{
    if (!state().saveEnabled)
        return std::nullopt;
    return TextNote{.fileName = textNoteFileName(state().fileName, _clock), .text = state().text};
}

bool TextNoteEditorModel::leaveNeedsConfirm() const
{
    // Only the text counts, so a changed file name alone is dropped without a question.
    return !state().text.trimmed().isEmpty();
}

} // namespace orbvane
