#pragma once

#include "features/capture/text_note_editor_model.h"

#include <QWidget>

#include <QCoroTask>

namespace orbvane {

class AppBar;
class AppIconButton;
class AppTextField;
class Clock;
struct ScreenContext;

// The text-note editor page: the file-name field, the note's text and a
// save check mark that follows the typing. Pushed on the page stack; it
// pops with the note (a QVariant holding a TextNote) or with none.
class TextNoteEditorScreen : public QWidget {
    Q_OBJECT
public:
    TextNoteEditorScreen(const ScreenContext& context, const Clock& clock, QWidget* parent = nullptr);

    TextNoteEditorModel& model() { return _model; }
    AppBar* bar() const { return _bar; }
    AppTextField* nameField() const { return _name; }
    AppTextField* textField() const { return _text; }
    AppIconButton* saveButton() const { return _save; }

    // Saves when saving is enabled.
    void save();
    // Leaves at once for a blank note, else after the user confirms.
    QCoro::Task<void> requestLeave();

private:
    void showState();

    const ScreenContext& _context;
    TextNoteEditorModel _model;
    AppBar* _bar;
    AppTextField* _name;
    AppTextField* _text;
    AppIconButton* _save;
};

} // namespace orbvane

Q_DECLARE_METATYPE(orbvane::TextNote)
