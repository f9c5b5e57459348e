/*
 * Offers the per-slot button switches and the lists built from them. A switch can be reached by
 * enumerator through getButtonForSlot and setButtonForSlot, or by named accessors that forward to
 * these. Getters answer at once, while setters return a task for the stored write. The list
 * methods read the switches anew at each call and nothing here caches them; the only state of its
 * own is whether the one-time copy of older switches has been checked.
 */
#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariantList>

namespace orbvane {

class AccountSlots;
class PreferenceStore;

// The quick buttons each slot switches on (overlay buttons, tray entries,
// capture shortcuts), the target lists the runner shows for them, and where
// they are placed.
class QuickButtons {
public:
    // Keeps references to both arguments, so they must outlive this object.
    QuickButtons(PreferenceStore& preferences, AccountSlots& accountSlots);
    QuickButtons(const QuickButtons&) = delete;
    QuickButtons& operator=(const QuickButtons&) = delete;

    // The order is tied to the key table in buttonKey, which is indexed with the enumerator's
    // number.
    enum class QuickButton { Vpn, RemoteAccess, FolderLauncher, Screenshot, Photo, Notes, TextNote, Voice };
    // Can start detached writes for Vpn, RemoteAccess, FolderLauncher and Screenshot: the first
    // such read runs the one-time copy.
    bool getButtonForSlot(QuickButton button, const QString& clientId);
    QCoro::Task<void> setButtonForSlot(QuickButton button, QString clientId, bool value);

    bool getFloatingButton();
    bool getFloatingButtonForSlot(const QString& clientId);
    QCoro::Task<void> setFloatingButton(bool value);
    QCoro::Task<void> setFloatingButtonForSlot(QString clientId, bool value);
    bool getRemoteFloatingButton();
    bool getRemoteFloatingButtonForSlot(const QString& clientId);
    QCoro::Task<void> setRemoteFloatingButton(bool value);
    QCoro::Task<void> setRemoteFloatingButtonForSlot(QString clientId, bool value);
    bool getFolderLauncher();
    bool getFolderLauncherForSlot(const QString& clientId);
    bool getScreenshotButton();
    bool getScreenshotButtonForSlot(const QString& clientId);
    QCoro::Task<void> setScreenshotButton(bool value);
    QCoro::Task<void> setScreenshotButtonForSlot(QString clientId, bool value);
    bool getPhotoButton();
    bool getPhotoButtonForSlot(const QString& clientId);
    QCoro::Task<void> setPhotoButton(bool value);
    QCoro::Task<void> setPhotoButtonForSlot(QString clientId, bool value);
    bool getNotesButton();
    bool getNotesButtonForSlot(const QString& clientId);
    QCoro::Task<void> setNotesButton(bool value);
    QCoro::Task<void> setNotesButtonForSlot(QString clientId, bool value);
    bool getTextNoteButton();
    bool getTextNoteButtonForSlot(const QString& clientId);
    QCoro::Task<void> setTextNoteButton(bool value);
    QCoro::Task<void> setTextNoteButtonForSlot(QString clientId, bool value);
    bool getVoiceButton();
    bool getVoiceButtonForSlot(const QString& clientId);
    QCoro::Task<void> setVoiceButton(bool value);
    QCoro::Task<void> setVoiceButtonForSlot(QString clientId, bool value);

    // Target lists for the overlay buttons and the tray app: each entry a
    // QVariantMap with the keys the runner expects ("n" counts every slot
    // from 1).
    QVariantList vpnFloatingSlots();
    QVariantList remoteFloatingSlots();
    QVariantList folderLauncherSlots();
    QVariantList screenshotTargetsByAccount();
    QVariantList photoTargetsByAccount();
    QVariantList notesTargetsByAccount();
    QVariantList textNoteTargetsByAccount();
    QVariantList voiceTargetsByAccount();
    QVariantList tallowickTraySlots();

    QString getButtonsPlace();
    QCoro::Task<void> setButtonsPlace(QString place);
    bool floatingButtonsAllowed();
    bool tallowickTrayAllowed();

private:
    void ensureFloatingFlagsMigrated();
    // Takes slots with the switch on and a non-empty folder; activeSlotFallback permits one entry
    // from the bare kFsRoot key when there are none.
    QVariantList captureTargets(QuickButton button, bool activeSlotFallback);
    QVariantList slotTargets(QuickButton button);

    PreferenceStore& _preferences;
    AccountSlots& _slots;
    // Set on the first check in this object, whether or not anything had to be copied.
    bool _floatingFlagsMigrated = false;
};

} // namespace orbvane
