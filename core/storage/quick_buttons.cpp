/*
 * Reads and writes on/off switches kept per account slot, and turns them into lists of the slots
 * that have a given button on. The named getters and the filtered lists go through
 * getButtonForSlot, which finds the key with buttonKey and, for four of the buttons, first runs a
 * one-time copy of the older slotless switches. Accessors without a client id work on whichever
 * slot getOrCreateClientId returns at the time of the call. Slot values, folders and the VPN owner
 * come from AccountSlots; the placement text and the bare keys are read from the preference store
 * directly.
 */
#include "core/storage/quick_buttons.h"

#include "core/diagnostics/error_reporter.h"
#include "core/storage/account_slots.h"

#include <QVariantMap>

#include <vector>

namespace orbvane {

using namespace prefkeys;

namespace {

using QuickButton = QuickButtons::QuickButton;

// In the order of QuickButton.
const SlotKey<bool>& buttonKey(QuickButton button)
{
    // The enumerator's number is the index: Photo is 4 and keys[4] is &kPhotoButton. Adding or
    // moving an enumerator needs the same change here, or a button would read and write another
    // one's switch.
    static const SlotKey<bool>* const keys[] = {&kFloatingButton,   &kRemoteFloatingButton, &kFolderLauncher,
                                                &kScreenshotButton, &kPhotoButton,          &kNotesButton,
                                                &kTextNoteButton,   &kVoiceButton};
    return *keys[int(button)];
}

// The buttons whose readers first copy the pre-slot switches to every slot.
bool readsMigratedFlags(QuickButton button)
{
    return button == QuickButton::Vpn || button == QuickButton::RemoteAccess || button == QuickButton::FolderLauncher ||
           button == QuickButton::Screenshot;
}

QString labelOf(const AccountSlot& slot)
{
    return slot.label.isEmpty() ? slot.email : slot.label;
}

} // namespace

QuickButtons::QuickButtons(PreferenceStore& preferences, AccountSlots& accountSlots)
    : _preferences(preferences), _slots(accountSlots)
{
}

// --- flags -------------------------------------------------------------------------

void QuickButtons::ensureFloatingFlagsMigrated()
{
    // The member answers repeat calls without a look at the store; the stored
    // kFloatingFlagsMigrated covers later runs. It is set before any work, so the body runs at
    // most once per object.
    if (_floatingFlagsMigrated)
        return;
    _floatingFlagsMigrated = true;
    if (_preferences.value(kFloatingFlagsMigrated))
        return;
    // Not awaited, like every write of this one-time copy.
    ErrorReporter::runDetached(_preferences.setValue(kFloatingFlagsMigrated, true));
    // The switches from before slots existed are the bare keys.
    std::vector<const SlotKey<bool>*> switchedOn;
    for (const auto* button : {&kScreenshotButton, &kRemoteFloatingButton, &kFloatingButton}) {
        // Only switches that are on are collected. One that is off writes nothing, so slots keep
        // whatever they hold for it.
        if (_preferences.value(*button, button->bareName()))
            switchedOn.push_back(button);
    }
    if (switchedOn.empty())
        return;
    // Every switch found on is turned on in every listed slot: two switches and three slots make
    // six writes. The caller reads right after this returns, without waiting for them, so it
    // relies on setSlotValue updating the in-memory value before it first waits.
    for (const auto& slot : _slots.listAccountSlots()) {
        for (const auto* button : switchedOn)
            ErrorReporter::runDetached(_slots.setSlotValue(*button, slot.clientId, true));
    }
}

bool QuickButtons::getButtonForSlot(QuickButton button, const QString& clientId)
{
    // The copy has to run before the read below, because it may turn on the very switch being
    // asked for.
    if (readsMigratedFlags(button))
        ensureFloatingFlagsMigrated();
    return _slots.slotValue(buttonKey(button), clientId);
}

QCoro::Task<void> QuickButtons::setButtonForSlot(QuickButton button, QString clientId, bool value)
{
    return _slots.setSlotValue(buttonKey(button), clientId, value);
}

// Generates four methods per button: a getter and a setter for the slot getOrCreateClientId
// returns, and the same pair for a slot named by the caller. All four end in getButtonForSlot or
// setButtonForSlot, so a rule added there holds for all of them. The matching declarations in the
// header are written by hand.
#define ORBVANE_BUTTON_ACCESSORS(Name, Button)                                                                         \
    bool QuickButtons::get##Name()                                                                                     \
    {                                                                                                                  \
        return getButtonForSlot(Button, _slots.getOrCreateClientId());                                                 \
    }                                                                                                                  \
    bool QuickButtons::get##Name##ForSlot(const QString& clientId)                                                     \
    {                                                                                                                  \
        return getButtonForSlot(Button, clientId);                                                                     \
    }                                                                                                                  \
    QCoro::Task<void> QuickButtons::set##Name(bool value)                                                              \
    {                                                                                                                  \
        return setButtonForSlot(Button, _slots.getOrCreateClientId(), value);                                          \
    }                                                                                                                  \
    QCoro::Task<void> QuickButtons::set##Name##ForSlot(QString clientId, bool value)                                   \
    {                                                                                                                  \
        return setButtonForSlot(Button, std::move(clientId), value);                                                   \
    }

ORBVANE_BUTTON_ACCESSORS(FloatingButton, QuickButton::Vpn)
ORBVANE_BUTTON_ACCESSORS(RemoteFloatingButton, QuickButton::RemoteAccess)
ORBVANE_BUTTON_ACCESSORS(ScreenshotButton, QuickButton::Screenshot)
ORBVANE_BUTTON_ACCESSORS(PhotoButton, QuickButton::Photo)
ORBVANE_BUTTON_ACCESSORS(NotesButton, QuickButton::Notes)
ORBVANE_BUTTON_ACCESSORS(TextNoteButton, QuickButton::TextNote)
ORBVANE_BUTTON_ACCESSORS(VoiceButton, QuickButton::Voice)
#undef ORBVANE_BUTTON_ACCESSORS

// The folder launcher's switch has readers only.
bool QuickButtons::getFolderLauncher()
{
    return getButtonForSlot(QuickButton::FolderLauncher, _slots.getOrCreateClientId());
}

bool QuickButtons::getFolderLauncherForSlot(const QString& clientId)
{
    return getButtonForSlot(QuickButton::FolderLauncher, clientId);
}

// --- target lists ----------------------------------------------------------------

QVariantList QuickButtons::captureTargets(QuickButton button, bool activeSlotFallback)
{
    QVariantList targets;
    qint64 n = 0;
    for (const auto& slot : _slots.listAccountSlots()) {
        // Counted before the filter, so n is the slot's position among all slots. With three slots
        // and the second switched off, the entries carry 1 and 3.
        ++n;
        const auto root = _slots.fsRoot(slot.clientId);
        // A slot with no folder is left out even when its switch is on, since path would be empty.
        if (!getButtonForSlot(button, slot.clientId) || root.isEmpty())
            continue;
        targets.append(QVariantMap{{"n", n}, {"path", root}, {"clientId", slot.clientId}, {"label", labelOf(slot)}});
    }
    // Reached only when the loop found no slot with both the switch on and a folder; a single
    // qualifying slot is enough to leave the old folder unused.
    if (targets.isEmpty() && activeSlotFallback) {
        // Before slots had folders of their own, the one served folder was
        // the bare key's.
        const auto active = _slots.getOrCreateClientId();
        const auto legacyRoot = _preferences.value(kFsRoot, kFsRoot.bareName());
        // The active slot's own switch still decides. The entry gets n 1 wherever that slot stands
        // in the list, and an empty label.
        if (getButtonForSlot(button, active) && !legacyRoot.isEmpty())
            targets.append(
                QVariantMap{{"n", qint64(1)}, {"path", legacyRoot}, {"clientId", active}, {"label", QString()}});
    }
    return targets;
}

QVariantList QuickButtons::slotTargets(QuickButton button)
{
    QVariantList targets;
    qint64 n = 0;
    const auto owner = _slots.getVpnOwnerSlot();
    for (const auto& slot : _slots.listAccountSlots()) {
        ++n;
        // Unlike in captureTargets, a slot without a folder stays in the list; its path is then
        // empty.
        if (!getButtonForSlot(button, slot.clientId))
            continue;
        QVariantMap entry{{"n", n}, {"clientId", slot.clientId}};
        if (button == QuickButton::Vpn)
            entry.insert("owner", owner == slot.clientId);
        else
            entry.insert("path", _slots.fsRoot(slot.clientId));
        targets.append(entry);
    }
    return targets;
}

QVariantList QuickButtons::vpnFloatingSlots()
{
    return slotTargets(QuickButton::Vpn);
}

QVariantList QuickButtons::remoteFloatingSlots()
{
    return slotTargets(QuickButton::RemoteAccess);
}

QVariantList QuickButtons::folderLauncherSlots()
{
    return slotTargets(QuickButton::FolderLauncher);
}

QVariantList QuickButtons::screenshotTargetsByAccount()
{
    return captureTargets(QuickButton::Screenshot, true);
}

QVariantList QuickButtons::photoTargetsByAccount()
{
    return captureTargets(QuickButton::Photo, true);
}

QVariantList QuickButtons::notesTargetsByAccount()
{
    return captureTargets(QuickButton::Notes, false);
}

QVariantList QuickButtons::textNoteTargetsByAccount()
{
    return captureTargets(QuickButton::TextNote, false);
}

QVariantList QuickButtons::voiceTargetsByAccount()
{
    return captureTargets(QuickButton::Voice, false);
}

QVariantList QuickButtons::tallowickTraySlots()
{
    QVariantList slotList;
    qint64 n = 0;
    const auto owner = _slots.getVpnOwnerSlot();
    // No switch is checked, so every slot is listed and n runs without gaps.
    for (const auto& slot : _slots.listAccountSlots()) {
        ++n;
        slotList.append(QVariantMap{{"n", n},
                                    {"clientId", slot.clientId},
                                    {"label", labelOf(slot)},
                                    {"vpnOwner", owner == slot.clientId},
                                    {"fsRunning", _slots.fsRunning(slot.clientId)},
                                    {"fsRemote", _slots.fsRemoteEnabled(slot.clientId)},
                                    {"syncEnabled", _slots.fsSyncDevices(slot.clientId)},
                                    {"syncing", false}});
    }
    return slotList;
}

// --- placement -------------------------------------------------------------------

QString QuickButtons::getButtonsPlace()
{
    return _preferences.value(kButtonsPlace);
}

QCoro::Task<void> QuickButtons::setButtonsPlace(QString place)
{
    return _preferences.setValue(kButtonsPlace, place);
}

bool QuickButtons::floatingButtonsAllowed()
{
    // Any text other than "tray" allows the floating buttons, and any text other than "float"
    // allows the tray, so an unrecognised value allows both. The comparison is exact, including
    // case.
    return getButtonsPlace() != QLatin1String("tray");
}

bool QuickButtons::tallowickTrayAllowed()
{
    return getButtonsPlace() != QLatin1String("float");
}

} // namespace orbvane
