/*
 * Lays out the note editor and links its widgets to the model it owns. Typing flows from the
 * fields into the model, whose change signal updates the save button. The page ends by popping
 * itself from the page stack, with a TextNote from save() or without a value from requestLeave().
 */
#include "features/capture/text_note_editor_screen.h"

#include "features/screens/page_stack.h"
#include "features/screens/screen_context.h"
#include "features/widgets/app_bar.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/app_text_field.h"
#include "features/widgets/confirm_dialog.h"

#include <QBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>

namespace orbvane {
namespace {

constexpr int kEditorPadding = 16;

} // namespace

// The widgets take their words from _model.state(), so _model must stay declared before them in
// the class.
TextNoteEditorScreen::TextNoteEditorScreen(const ScreenContext& context, const Clock& clock, QWidget* parent)
    : QWidget(parent), _context(context), _model(clock, context.texts), _bar(new AppBar(_model.state().title)),
      _name(new AppTextField(_model.state().fileNameLabel)),
      _text(new AppTextField(QString(), AppTextField::Lines::Multi)),
      _save(new AppIconButton(AppIcons::icon(AppIcons::Name::Check), _model.state().saveTooltip))
{
    setObjectName(QStringLiteral("textNoteEditor"));
    _save->setObjectName(QStringLiteral("textNoteSave"));
    _bar->addAction(_save);
    // Set before the connections below, so filling in the name the model already holds is not sent
    // back to it as an edit.
    _name->setText(_model.state().fileName);
    _text->setHint(_model.state().textHint);
    _text->setAccessibleName(_model.state().textHint);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_bar);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(kEditorPadding, kEditorPadding, kEditorPadding, kEditorPadding);
    body->setSpacing(kEditorPadding / 2);
    body->addWidget(_name);
    body->addWidget(_text, 1);
    // Adding the body to the installed column layout is what makes the two fields children of this
    // page.
    column->addLayout(body, 1);

    connect(_name, &AppTextField::textChanged, &_model, &TextNoteEditorModel::setFileName);
    connect(_text, &AppTextField::textChanged, &_model, &TextNoteEditorModel::setText);
    connect(_save, &QAbstractButton::clicked, this, &TextNoteEditorScreen::save);
    connect(&_model, &NotifierBase::changed, this, &TextNoteEditorScreen::showState);
    setFocusProxy(_text);
    // The model published its first state before anything was connected, so the button needs this
    // first update by hand.
    showState();
}

void TextNoteEditorScreen::showState()
{
    // The fields are not written back from the model, since they are the source of those values
    // and a write could trigger textChanged again.
    _save->setEnabled(_model.state().saveEnabled);
}

void TextNoteEditorScreen::save()
{
    // Without a note the page stays open. The QVariant has to hold a TextNote, the type
    // composeTextNote() checks for.
    if (const std::optional<TextNote> note = _model.save())
        _context.pages.pop(QVariant::fromValue(*note));
}

QCoro::Task<void> TextNoteEditorScreen::requestLeave()
{
    // The page may be destroyed while the question is open, so members are touched after the wait
    // only if this pointer is still set.
    QPointer<TextNoteEditorScreen> self(this);
    if (_model.leaveNeedsConfirm()) {
        const AppLocalizations& texts = _context.texts;
        QCoro::Task<bool> asking = ConfirmDialog::ask(this, ConfirmDialog::Texts{.title = QString(),
                                                                                 .message = _model.discardQuestion(),
                                                                                 .cancel = texts.wcCancel(),
                                                                                 .confirm = texts.myServerOk()});
        if (!co_await asking || !self)
            co_return;
    }
    // pop() is not told which page to remove, so without this check a late answer could close
    // another page that has since come to the top.
    if (self && _context.pages.top() == self.data())
        _context.pages.pop();
}

} // namespace orbvane
