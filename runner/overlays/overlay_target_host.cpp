/*
 * Turns target lists from the app into floating panels. Setter calls are type-checked and queued
 * on the event loop; apply() compares the list's signature with the last one and, on a change,
 * drops the panels, reads the targets afresh and lets show() create the buttons through the
 * subclass. Panels are held by QPointer, which does not own them, so a panel must be dropped
 * before its target is discarded. Hiding keeps the targets, which lets a later show() bring the
 * panels back.
 */
#include "runner/overlays/overlay_target_host.h"

#include "runner/call_without_answer.h"
#include "runner/overlays/floating_overlays.h"
#include "runner/overlays/overlay_environment.h"
#include "runner/overlays/overlay_pos.h"

#include <QPointer>

#include <algorithm>

namespace orbvane {

OverlayTargetHost::OverlayTargetHost(const OverlayEnvironment& environment, Placement placement, QObject* parent)
    : FloatingOverlayHost(parent), _environment(environment), _placement(std::move(placement))
{
    FloatingOverlays::shared().registerHost(this);
}

OverlayTargetHost::~OverlayTargetHost()
{
    // The panels are widgets without a parent and QPointer owns nothing, so they are deleted here.
    // One that is already gone reads as null, and deleting null does nothing.
    for (const auto& target : _targets) {
        delete target->panel.data();
        for (const auto& child : target->children)
            delete child.data();
    }
}

void OverlayTargetHost::applySetterCall(const QVariantMap& arguments)
{
    // A value that is not a real bool, such as 1 or the text "true", counts as off, although
    // QVariant could convert it.
    const bool enabled = arguments.value(QStringLiteral("enabled")).typeId() == QMetaType::Bool &&
                         arguments.value(QStringLiteral("enabled")).toBool();
    QVariantList targets;
    if (arguments.value(QStringLiteral("targets")).typeId() == QMetaType::QVariantList)
        targets = arguments.value(QStringLiteral("targets")).toList();
    const QVariant accounts = arguments.value(QStringLiteral("accounts"));
    const bool integral = accounts.typeId() == QMetaType::Int || accounts.typeId() == QMetaType::LongLong;
    if (enabled && !targets.isEmpty()) {
        const QVariant hint = arguments.value(QStringLiteral("hint"));
        // Queued before the targets, so the hint is stored by the time apply() puts it on new
        // panels. It also reaches existing panels when apply() returns early on an unchanged list.
        setHint(hint.typeId() == QMetaType::QString ? hint.toString() : QString());
        setTargets(targets, integral ? accounts.toLongLong() : 1);
    } else {
        setVisible(enabled && reshowsOnEmptyList());
    }
}

void OverlayTargetHost::setTargets(const QVariantList& targets, qint64 accounts)
{
    QPointer<OverlayTargetHost> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, targets, accounts] {
            if (self)
                self->apply(targets, accounts);
        },
        Qt::QueuedConnection);
}

void OverlayTargetHost::setHint(const QString& hint)
{
    QMetaObject::invokeMethod(
        this,
        [this, hint] {
            _hint = hint;
            for (RoundOverlayButton* panel : panels())
                panel->setToolTip(_hint);
        },
        Qt::QueuedConnection);
}

void OverlayTargetHost::setVisible(bool visible)
{
    QMetaObject::invokeMethod(
        this,
        [this, visible] {
            if (!visible)
                hide();
            else if (showsOnVisible())
                show();
        },
        Qt::QueuedConnection);
}

// Unlike hide(), this keeps the widgets and works at once. apply() tests whether a panel exists,
// not whether it is visible, so an unchanged list leaves these panels hidden.
void OverlayTargetHost::setOverlayPanelsVisible(bool visible)
{
    for (const auto& target : _targets) {
        std::vector<RoundOverlayButton*> windows;
        if (target->panel)
            windows.push_back(target->panel);
        for (const auto& child : target->children) {
            if (child)
                windows.push_back(child);
        }
        // The panel comes before its children, so the children are raised last and end up above
        // it.
        for (RoundOverlayButton* window : windows) {
            if (visible) {
                window->show();
                window->raise();
            } else {
                window->hide();
            }
        }
    }
}

std::vector<RoundOverlayButton*> OverlayTargetHost::panels() const
{
    std::vector<RoundOverlayButton*> result;
    for (const auto& target : _targets) {
        if (target->panel)
            result.push_back(target->panel);
    }
    return result;
}

QPoint OverlayTargetHost::defaultOrigin(const QRect& available, const Placement& placement, int index)
{
    // On an area of 1920 x 1040 at the origin, with side 40, margin 24 and offset 60, index 0
    // gives x = 1920 - 40 - 24 = 1856 and y = 1040 - 346 - 60 - 40 = 594; index 1 gives y = 544.
    const int side = RoundOverlayButton::kSide;
    const int right = available.x() + available.width();
    const int bottom = available.y() + available.height();
    return {right - side - placement.rightMargin,
            bottom - available.height() / 3 - placement.offset - side - kSpacing * index};
}

std::optional<QString> OverlayTargetHost::badgeFor(const OverlayTarget& target) const
{
    return _accounts >= 2 ? std::optional<QString>(QString::number(target.n)) : std::nullopt;
}

void OverlayTargetHost::sendPhotoAction(MethodChannel& channel, const QString& action, const QString& clientId) const
{
    // Asked before the activation below, which could change the answer. Without a callback the
    // application counts as inactive, so openedApp is sent as true.
    const bool wasActive = _environment.applicationActive && _environment.applicationActive();
    if (_environment.activateApplication)
        _environment.activateApplication();
    callWithoutAnswer(channel, QStringLiteral("photoAction"),
                      QVariantMap{{QStringLiteral("action"), action},
                                  {QStringLiteral("clientId"), clientId},
                                  {QStringLiteral("openedApp"), !wasActive}});
}

void OverlayTargetHost::markRecording(const std::optional<QString>& clientId) const
{
    for (const auto& target : _targets) {
        if (target->panel)
            target->panel->setRecording(clientId && *clientId == target->clientId);
    }
}

void OverlayTargetHost::dropPanel(QPointer<RoundOverlayButton>& panel)
{
    if (!panel)
        return;
    panel->hide();
    // Later: the panel may be the one whose press led here.
    panel->deleteLater();
    // Cleared at once, while the widget lives on until the event loop deletes it, so panels(),
    // show() and apply() already treat it as gone.
    panel.clear();
}

void OverlayTargetHost::popUpMenu(std::unique_ptr<QMenu> menu, RoundOverlayButton& button)
{
    // Taking the new menu deletes the previous one. popup() does not wait, so a menu owned by this
    // function would vanish on return.
    _menu = std::move(menu);
    _menu->popup(button.mapToGlobal(QPoint(0, -4)));
}

void OverlayTargetHost::apply(const QVariantList& targets, qint64 accounts)
{
    const QString sig = OverlayPos::signature(targets, accounts);
    // True for an empty list as well, hence the separate test for targets below. After hide() the
    // panels are null, so even the same list builds them again.
    const bool allShown = std::ranges::all_of(_targets, [](const auto& target) { return !target->panel.isNull(); });
    if (sig == _sig && !_targets.empty() && allShown)
        return;
    _sig = sig;
    _accounts = accounts;
    // Must come before the clear, since hide() finds the panels through _targets.
    hide();
    _targets.clear();
    for (const QVariant& item : targets) {
        if (item.typeId() != QMetaType::QVariantMap)
            continue;
        if (auto target = readTarget(item.toMap()))
            _targets.push_back(std::make_shared<OverlayTarget>(std::move(*target)));
    }
    if (_targets.empty())
        return;
    show();
    for (RoundOverlayButton* panel : panels())
        panel->setToolTip(_hint);
    afterApply();
}

void OverlayTargetHost::hide()
{
    for (const auto& target : _targets)
        dropPanel(target->panel);
}

void OverlayTargetHost::show()
{
    const QList<QRect> screens = _environment.screens ? _environment.screens() : QList<QRect>{};
    // Without a screen no panel is made; apply() then finds panels missing and tries again when
    // the same list comes.
    if (screens.isEmpty() || _targets.empty())
        return;
    // Counts only the panels made in this pass; a target that still has one takes no step in the
    // column.
    int index = 0;
    for (const auto& target : _targets) {
        if (target->panel)
            continue;
        RoundOverlayButton* button = makeButton(target);
        const QString id = button->identifier();
        QPoint origin = defaultOrigin(screens.front(), _placement, index);
        if (const auto stored = OverlayPos::saved(id, *_environment.defaults))
            origin = *stored;
        button->showAt(OverlayPos::clamp(origin, button->size(), screens));
        target->panel = button;
        ++index;
    }
}

} // namespace orbvane
