/*
 * Shows a folder button per slot that opens a row of five smaller buttons and closes it again. A
 * tap runs expand() or collapse() by the target's expanded flag, and the row's buttons live in the
 * target's children. A press in the row goes through runSubButton(), then closes the row. Four of
 * the actions are calls on the channel; the frame button hands the slot's folder to the callback
 * set by setOnScreenshot().
 */
#include "runner/overlays/folder_launcher_overlay_controller.h"

#include "channel/method_channel.h"
#include "runner/call_without_answer.h"
#include "runner/overlays/overlay_environment.h"
#include "runner/overlays/overlay_target_reader.h"

#include <QPointer>

namespace orbvane {

const std::vector<FolderLauncherOverlayController::SubButton>& FolderLauncherOverlayController::row()
{
    using Glyph = ScreenshotOverlayButton::Glyph;
    // The order is a contract with runSubButton(), which gets just the index: clipboard is 0,
    // frame 1, mic 2, camera 3 and record 4. Moving an entry here means moving its case there.
    static const std::vector<SubButton> buttons{
        {Glyph::clipboard, QStringLiteral("clipboard")},
        {Glyph::frame, QStringLiteral("frame")},
        {Glyph::mic, QStringLiteral("mic")},
        {Glyph::camera, QStringLiteral("camera")},
        {Glyph::record, QStringLiteral("record")},
    };
    return buttons;
}

FolderLauncherOverlayController::FolderLauncherOverlayController(MethodChannel& channel,
                                                                 const OverlayEnvironment& environment, QObject* parent)
    : OverlayTargetHost(environment, {.prefix = QStringLiteral("launcher_"), .rightMargin = 16, .offset = 380}, parent),
      _channel(channel)
{
}

FolderLauncherOverlayController::~FolderLauncherOverlayController() = default;

void FolderLauncherOverlayController::setOnScreenshot(std::function<void(const QString& path)> onScreenshot)
{
    _onScreenshot = std::move(onScreenshot);
}

std::optional<OverlayTarget> FolderLauncherOverlayController::readTarget(const QVariantMap& map) const
{
    auto target = OverlayTargetReader::slot(map);
    // Without a valid slot the empty result is returned as it is. The path read here is used by
    // the frame button.
    if (target)
        target->path = OverlayTargetReader::folder(map, QStringLiteral("path"));
    return target;
}

RoundOverlayButton* FolderLauncherOverlayController::makeButton(const std::shared_ptr<OverlayTarget>& target)
{
    auto* button = new ScreenshotOverlayButton(environment(), placement().prefix + target->clientId,
                                               ScreenshotOverlayButton::Glyph::folderPerson);
    button->setBadge(badgeFor(*target));
    // Neither is kept alive by the launcher: a replaced target's button
    // does nothing.
    QPointer<FolderLauncherOverlayController> self(this);
    const std::weak_ptr<OverlayTarget> weakTarget = target;
    // One callback serves both directions, reading the flag at the time of the press rather than
    // when the button was made.
    const auto toggle = [self, weakTarget] {
        const auto strong = weakTarget.lock();
        if (!self || !strong)
            return;
        if (strong->expanded)
            self->collapse(*strong);
        else
            self->expand(strong);
    };
    button->actions().onTap = toggle;
    button->actions().onDoubleTap = toggle;
    return button;
}

void FolderLauncherOverlayController::hide()
{
    // Rows are closed first, as their buttons are separate panels kept in each target's children.
    for (const auto& target : targets())
        collapse(*target);
    OverlayTargetHost::hide();
}

// Also works on a closed target: the loop finds no children and the flag stays false, so callers
// need no test.
void FolderLauncherOverlayController::collapse(OverlayTarget& target)
{
    for (auto& child : target.children)
        dropPanel(child);
    target.children.clear();
    target.expanded = false;
}

void FolderLauncherOverlayController::expand(const std::shared_ptr<OverlayTarget>& target)
{
    // Starts from a closed row, so a second expand cannot leave two sets of buttons.
    collapse(*target);
    // With no launcher panel there is no position to start from; the flag stays false and the next
    // tap tries again.
    if (!target->panel)
        return;
    const QPoint origin = target->panel->pos();
    const QRect area = environment().primaryArea();
    // Upward while the launcher's bottom edge is at least 290 px below the
    // top of the screen (and without a screen); the row is not kept on it.
    const bool upward =
        area.isNull() || origin.y() + RoundOverlayButton::kSide - area.y() >= kRowSpan + RoundOverlayButton::kSide;
    QPointer<FolderLauncherOverlayController> self(this);
    for (int i = 0; i < static_cast<int>(row().size()); ++i) {
        const SubButton& entry = row()[static_cast<size_t>(i)];
        auto* button = new ScreenshotOverlayButton(environment(), QString(), entry.glyph);
        // Names the button after its slot and action, for example "launcher_a1_mic" for client
        // "a1".
        button->setWindowTitle(placement().prefix + target->clientId + u'_' + entry.name);
        const auto act = [self, target, i] {
            if (!self)
                return;
            // The action comes before collapse(), which drops the pressed button along with the
            // rest of the row.
            self->runSubButton(i, *target);
            self->collapse(*target);
        };
        button->actions().onTap = act;
        button->actions().onDoubleTap = act;
        // The first button sits one kSpacing from the launcher and the fifth five, so none covers
        // it at distance 0. Screen y grows downward, hence the minus sign for an upward row.
        const int step = kSpacing * (i + 1);
        button->showAt(origin + QPoint(0, upward ? -step : step));
        target->children.emplace_back(button);
    }
    target->expanded = true;
}

void FolderLauncherOverlayController::runSubButton(int index, const OverlayTarget& target)
{
    const QVariantMap client{{QStringLiteral("clientId"), target.clientId}};
    switch (index) {
    case 0:
        callWithoutAnswer(_channel, QStringLiteral("notesFromClipboard"), client);
        return;
    case 1:
        // Does nothing when the slot has no folder or no callback is set; no call goes to the app
        // from here.
        if (!target.path.isEmpty() && _onScreenshot)
            _onScreenshot(target.path);
        return;
    case 2:
        // The answer is not read here, unlike in the voice overlay's own toggle.
        callWithoutAnswer(_channel, QStringLiteral("voiceToggle"), client);
        return;
    case 3:
        sendPhotoAction(_channel, QStringLiteral("shoot"), target.clientId);
        return;
    // Index 4, the record button, and whatever index has no case of its own.
    default:
        callWithoutAnswer(_channel, QStringLiteral("recordToggle"), client);
        return;
    }
}

} // namespace orbvane
