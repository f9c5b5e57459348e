/*
 * Turns presses on a slot's photo, notes, text-note or voice button into calls to the app over one
 * channel. The kind given at construction selects the placement, the picture and the call. Presses
 * run from the button's callbacks into tap() or longPress(). Voice alone waits for an answer:
 * toggleVoice() stores the slot reported as recording, and afterApply() puts its mark back on.
 */
#include "runner/overlays/capture_overlay_controller.h"

#include "channel/method_channel.h"
#include "runner/call_for_answer.h"
#include "runner/call_without_answer.h"
#include "runner/overlays/overlay_environment.h"
#include "runner/overlays/overlay_target_reader.h"

#include <QPointer>

namespace orbvane {
namespace {

OverlayTargetHost::Placement capturePlacement(CaptureOverlayController::Kind kind)
{
    using Kind = CaptureOverlayController::Kind;
    switch (kind) {
    case Kind::photo:
        return {.prefix = QStringLiteral("photo_"), .rightMargin = 16, .offset = 220};
    case Kind::notes:
        return {.prefix = QStringLiteral("notes_"), .rightMargin = 16, .offset = 320};
    case Kind::textNote:
        return {.prefix = QStringLiteral("textnote_"), .rightMargin = 16, .offset = 420};
    case Kind::voice:
        break;
    }
    // The same height as the text note: they start on top of each other.
    return {.prefix = QStringLiteral("voice_"), .rightMargin = 16, .offset = 420};
}

QVariantMap clientArguments(const QString& clientId)
{
    return {{QStringLiteral("clientId"), clientId}};
}

} // namespace

CaptureOverlayController::CaptureOverlayController(Kind kind, MethodChannel& channel,
                                                   const OverlayEnvironment& environment, QObject* parent)
    : OverlayTargetHost(environment, capturePlacement(kind), parent), _kind(kind), _channel(channel)
{
}

CaptureOverlayController::~CaptureOverlayController() = default;

QString CaptureOverlayController::setterMethod(Kind kind)
{
    switch (kind) {
    case Kind::photo:
        return QStringLiteral("setPhotoOverlay");
    case Kind::notes:
        return QStringLiteral("setNotesOverlay");
    case Kind::textNote:
        return QStringLiteral("setTextNoteOverlay");
    case Kind::voice:
        break;
    }
    // Voice leaves the switch and ends here, so the function returns a value on every path while
    // the switch still names each kind.
    return QStringLiteral("setVoiceOverlay");
}

ScreenshotOverlayButton::Glyph CaptureOverlayController::glyph(Kind kind)
{
    using Glyph = ScreenshotOverlayButton::Glyph;
    switch (kind) {
    case Kind::photo:
        return Glyph::camera;
    case Kind::notes:
        return Glyph::clipboard;
    case Kind::textNote:
        return Glyph::note;
    case Kind::voice:
        break;
    }
    return Glyph::mic;
}

std::optional<OverlayTarget> CaptureOverlayController::readTarget(const QVariantMap& map) const
{
    // No folder path is read, unlike in the folder launcher: the calls of these buttons send just
    // the client id.
    return OverlayTargetReader::slot(map);
}

RoundOverlayButton* CaptureOverlayController::makeButton(const std::shared_ptr<OverlayTarget>& target)
{
    // The prefix keeps one slot's buttons of different kinds apart: client "a1" gives "photo_a1"
    // here and "notes_a1" in the notes overlay.
    auto* button = new ScreenshotOverlayButton(environment(), placement().prefix + target->clientId, glyph(_kind));
    button->setBadge(badgeFor(*target));
    // Becomes null when the controller is destroyed, so a late press does nothing. The target is
    // held by shared pointer and lives at least as long as the callbacks.
    QPointer<CaptureOverlayController> self(this);
    const auto onTap = [self, target] {
        if (self)
            self->tap(*target);
    };
    button->actions().onTap = onTap;
    button->actions().onDoubleTap = onTap;
    // Notes and text note have no held press; their callback stays unset, and longPress() has no
    // branch for them.
    if (_kind == Kind::photo || _kind == Kind::voice) {
        button->actions().onLongPress = [self, target] {
            if (self)
                self->longPress(*target);
        };
    }
    return button;
}

void CaptureOverlayController::tap(const OverlayTarget& target)
{
    switch (_kind) {
    case Kind::photo:
        sendPhotoAction(_channel, QStringLiteral("shoot"), target.clientId);
        return;
    case Kind::notes:
        callWithoutAnswer(_channel, QStringLiteral("notesFromClipboard"), clientArguments(target.clientId));
        return;
    case Kind::textNote:
        // The hook is optional. It runs before the call, so the application is asked to come
        // forward before it is told to open the note.
        if (environment().activateApplication)
            environment().activateApplication();
        callWithoutAnswer(_channel, QStringLiteral("textNote"), clientArguments(target.clientId));
        return;
    case Kind::voice:
        toggleVoice(target.clientId);
        return;
    }
}

// Photo sends "scan" where a tap sends "shoot". Voice does the same as a tap, so holding the
// button toggles the recording too.
void CaptureOverlayController::longPress(const OverlayTarget& target)
{
    if (_kind == Kind::photo)
        sendPhotoAction(_channel, QStringLiteral("scan"), target.clientId);
    else if (_kind == Kind::voice)
        toggleVoice(target.clientId);
}

// Asks the app to toggle and lets the answer set the mark, rather than guessing the new state. If
// the answer for "a1" is true, "a1" is stored; false, or an answer that is not a bool, clears the
// stored slot.
void CaptureOverlayController::toggleVoice(const QString& clientId)
{
    QPointer<CaptureOverlayController> self(this);
    callForAnswer(_channel, QStringLiteral("voiceToggle"), clientArguments(clientId),
                  [self, clientId](const QVariant& answer) {
                      // The answer can arrive after the controller is gone.
                      if (!self)
                          return;
                      // The mark follows the reply, even when it names another
                      // slot than the one recording (the app keeps that one).
                      if (answer.typeId() == QMetaType::Bool && answer.toBool())
                          self->_recordingClientId = clientId;
                      else
                          self->_recordingClientId.reset();
                      // Runs for both outcomes, with an empty value when nothing is recording.
                      self->markRecording(self->_recordingClientId);
                  });
}

void CaptureOverlayController::afterApply()
{
    // makeButton() sets a badge but no recording mark, so a button built anew would lose it
    // without this.
    if (_kind == Kind::voice)
        markRecording(_recordingClientId);
}

} // namespace orbvane
