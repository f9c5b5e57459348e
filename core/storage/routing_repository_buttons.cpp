// Quick buttons, their target lists, placement and the app preferences of
// RoutingRepository.
#include "core/storage/preference_keys.h"
#include "core/storage/preference_store.h"
#include "core/storage/routing_repository.h"

#include <QVariantMap>

namespace orbvane {

using namespace prefkeys;

namespace {

// fromLatin1 maps each byte to one character, so the constants passed in have to stay within
// Latin-1; a UTF-8 key would come out as a different string and miss its stored value.
QString key(const char* name)
{
    return QString::fromLatin1(name);
}

using QuickButton = RoutingRepository::QuickButton;

// Gives the base key of a button's switch, without a slot. getButtonForSlot and setButtonForSlot
// pass it through scopedKeyFor before they touch the store.
QString buttonKey(QuickButton button)
{
    // The switch has no default branch, so a compiler that warns about unhandled enumerators can
    // point out a new button that has no key here.
    switch (button) {
    case QuickButton::Vpn:
        return key(kFloatingButton);
    case QuickButton::RemoteAccess:
        return key(kRemoteFloatingButton);
    case QuickButton::FolderLauncher:
        return key(kFolderLauncher);
    case QuickButton::Screenshot:
        return key(kScreenshotButton);
    case QuickButton::Photo:
        return key(kPhotoButton);
    case QuickButton::Notes:
        return key(kNotesButton);
    case QuickButton::TextNote:
        return key(kTextNoteButton);
    case QuickButton::Voice:
        return key(kVoiceButton);
    }
    // Reached only when the value matches none of the cases above; the caller then scopes an empty
    // key name.
    return {};
}

// The buttons whose readers first copy the pre-slot switches to every slot.
bool readsMigratedFlags(QuickButton button)
{
    return button == QuickButton::Vpn || button == QuickButton::RemoteAccess || button == QuickButton::FolderLauncher ||
           button == QuickButton::Screenshot;
}

// The email stands in when a slot has no label, so the result is empty only when both are.
QString labelOf(const AccountSlot& slot)
{
    return slot.label.isEmpty() ? slot.email : slot.label;
}

// A stored choice among fixed words; anything else reads as the default.
QString choice(const std::optional<QString>& stored, const QStringList& allowed, const QString& fallback)
{
    // The comparison is exact and case-sensitive: with "tray" allowed, a stored "Tray" reads as
    // the fallback, just as a missing value does.
    return stored && allowed.contains(*stored) ? *stored : fallback;
}

} // namespace

// --- flags -------------------------------------------------------------------------

void RoutingRepository::ensureFloatingFlagsMigrated()
{
    // This in-memory flag spares later calls on the same object the store lookup. It is set before
    // any other work, so a call that came back here during the copy would return at once.
    if (_floatingFlagsMigrated)
        return;
    _floatingFlagsMigrated = true;
    // The stored marker carries the decision across restarts. Without it each start would copy the
    // old switches again and turn back on a slot button that had since been switched off.
    if (boolOr(key(kFloatingFlagsMigrated), false))
        return;
    // Not awaited, like every write of this one-time copy.
    _preferences.setBool(key(kFloatingFlagsMigrated), true);
    // Only switches that were on are collected. One that was off needs no copy, because a missing
    // slot key already reads as false in getButtonForSlot.
    QStringList switchedOn;
    for (const auto* name : {kScreenshotButton, kRemoteFloatingButton, kFloatingButton}) {
        if (boolOr(key(name), false))
            switchedOn.append(key(name));
    }
    if (switchedOn.isEmpty())
        return;
    // Each collected switch is written for each slot, so two switches and three slots make six
    // writes. Only slots that exist now are covered; this copy gives nothing to a slot created
    // later.
    for (const auto& slot : listAccountSlots()) {
        for (const auto& name : switchedOn)
            _preferences.setBool(scopedKeyFor(name, slot.clientId), true);
    }
}

// All button readers and both target lists end up here. The copy of the old switches has to be
// started before the lookup, or the first read of such a button could report off although it was
// on.
bool RoutingRepository::getButtonForSlot(QuickButton button, const QString& clientId)
{
    if (readsMigratedFlags(button))
        ensureFloatingFlagsMigrated();
    return boolOr(scopedKeyFor(buttonKey(button), clientId), false);
}

// Only the key scoped to this slot is written, so the same button keeps its state in the other
// slots and the unscoped switch stays as it was.
QCoro::Task<void> RoutingRepository::setButtonForSlot(QuickButton button, QString clientId, bool value)
{
    return _preferences.setBool(scopedKeyFor(buttonKey(button), clientId), value);
}

// Defines four accessors for one button. The short forms act on the slot from
// getOrCreateClientId(), the ForSlot forms on the id they are given. ScreenshotButton, for
// example, yields getScreenshotButton, getScreenshotButtonForSlot, setScreenshotButton and
// setScreenshotButtonForSlot. The names are pasted together, so a text search for one of them does
// not find its definition here, and each must be declared in the class to compile.
#define ORBVANE_BUTTON_ACCESSORS(Name, Button)                                                                         \
    bool RoutingRepository::get##Name()                                                                                \
    {                                                                                                                  \
        return getButtonForSlot(Button, getOrCreateClientId());                                                        \
    }                                                                                                                  \
    bool RoutingRepository::get##Name##ForSlot(const QString& clientId)                                                \
    {                                                                                                                  \
        return getButtonForSlot(Button, clientId);                                                                     \
    }                                                                                                                  \
    QCoro::Task<void> RoutingRepository::set##Name(bool value)                                                         \
    {                                                                                                                  \
        return setButtonForSlot(Button, getOrCreateClientId(), value);                                                 \
    }                                                                                                                  \
    QCoro::Task<void> RoutingRepository::set##Name##ForSlot(QString clientId, bool value)                              \
    {                                                                                                                  \
        return setButtonForSlot(Button, std::move(clientId), value);                                                   \
    }

// The accessor name is the enumerator plus "Button" except in the first two lines: FloatingButton
// is the Vpn switch and RemoteFloatingButton the RemoteAccess one.
ORBVANE_BUTTON_ACCESSORS(FloatingButton, QuickButton::Vpn)
ORBVANE_BUTTON_ACCESSORS(RemoteFloatingButton, QuickButton::RemoteAccess)
ORBVANE_BUTTON_ACCESSORS(ScreenshotButton, QuickButton::Screenshot)
ORBVANE_BUTTON_ACCESSORS(PhotoButton, QuickButton::Photo)
ORBVANE_BUTTON_ACCESSORS(NotesButton, QuickButton::Notes)
ORBVANE_BUTTON_ACCESSORS(TextNoteButton, QuickButton::TextNote)
ORBVANE_BUTTON_ACCESSORS(VoiceButton, QuickButton::Voice)
#undef ORBVANE_BUTTON_ACCESSORS

// The folder launcher's switch has readers only.
bool RoutingRepository::getFolderLauncher()
{
    return getButtonForSlot(QuickButton::FolderLauncher, getOrCreateClientId());
}

bool RoutingRepository::getFolderLauncherForSlot(const QString& clientId)
{
    return getButtonForSlot(QuickButton::FolderLauncher, clientId);
}

// --- target lists ----------------------------------------------------------------

QVariantList RoutingRepository::captureTargets(QuickButton button, bool activeSlotFallback)
{
    // Builds one map for each slot that can take a capture, in account order. The flag decides
    // whether the active slot may stand in when no slot qualifies.
    QVariantList targets;
    qint64 n = 0;
    for (const auto& slot : listAccountSlots()) {
        // Counted before the filter, so n is the slot's position in the account list and not in
        // the result. With three slots of which the second is off, the entries carry 1 and 3.
        ++n;
        const auto root = fsRoot(slot.clientId);
        // An entry has to carry a path, so a slot with the button on but no folder root is left
        // out just like one with the button off.
        if (!getButtonForSlot(button, slot.clientId) || root.isEmpty())
            continue;
        targets.append(QVariantMap{{"n", n}, {"path", root}, {"clientId", slot.clientId}, {"label", labelOf(slot)}});
    }
    // The fallback applies only to an empty result, so an entry from the bare key never stands
    // beside entries of slots with their own folders.
    if (targets.isEmpty() && activeSlotFallback) {
        // Before slots had folders of their own, the one served folder was
        // the bare key's.
        const auto active = getOrCreateClientId();
        const auto legacyRoot = textOr(key(kFsRoot), {});
        // The active slot's own switch still decides: a filled bare key alone adds nothing. The
        // entry is numbered 1 whatever the slot's real position, and its label is left empty.
        if (getButtonForSlot(button, active) && !legacyRoot.isEmpty())
            targets.append(
                QVariantMap{{"n", qint64(1)}, {"path", legacyRoot}, {"clientId", active}, {"label", QString()}});
    }
    return targets;
}

// Lists the slots whose button is on. Unlike captureTargets it does not require a folder root, so
// a slot without one is still listed, and it has no fallback for an empty result.
QVariantList RoutingRepository::slotTargets(QuickButton button)
{
    QVariantList targets;
    qint64 n = 0;
    // Read once before the loop, so all entries are compared with the same owner.
    const auto owner = getVpnOwnerSlot();
    for (const auto& slot : listAccountSlots()) {
        // Counted before the filter here too, which keeps n equal to the numbers in captureTargets
        // and tallowickTraySlots for the same slot.
        ++n;
        if (!getButtonForSlot(button, slot.clientId))
            continue;
        QVariantMap entry{{"n", n}, {"clientId", slot.clientId}};
        // The shape of an entry depends on the button: Vpn entries have "owner" and no "path", the
        // others have "path" and no "owner".
        if (button == QuickButton::Vpn)
            entry.insert("owner", owner == slot.clientId);
        else
            entry.insert("path", fsRoot(slot.clientId));
        targets.append(entry);
    }
    return targets;
}

// Entries hold n, clientId and owner. Slots that do not own the VPN are listed as well, with owner
// false, as long as their button is on.
QVariantList RoutingRepository::vpnFloatingSlots()
{
    return slotTargets(QuickButton::Vpn);
}

QVariantList RoutingRepository::remoteFloatingSlots()
{
    return slotTargets(QuickButton::RemoteAccess);
}

// Entries hold n, clientId and path, and the path may be empty, so a caller has to check it before
// opening the folder.
QVariantList RoutingRepository::folderLauncherSlots()
{
    return slotTargets(QuickButton::FolderLauncher);
}

// Passes true for the fallback: if no slot qualifies, the active slot can still be offered with
// the folder from the bare key.
QVariantList RoutingRepository::screenshotTargetsByAccount()
{
    return captureTargets(QuickButton::Screenshot, true);
}

QVariantList RoutingRepository::photoTargetsByAccount()
{
    return captureTargets(QuickButton::Photo, true);
}

// No fallback here: when no slot has both the button on and a root, the list is empty even if the
// bare folder key is set.
QVariantList RoutingRepository::notesTargetsByAccount()
{
    return captureTargets(QuickButton::Notes, false);
}

QVariantList RoutingRepository::textNoteTargetsByAccount()
{
    return captureTargets(QuickButton::TextNote, false);
}

QVariantList RoutingRepository::voiceTargetsByAccount()
{
    return captureTargets(QuickButton::Voice, false);
}

// Unlike the button lists this one filters nothing, so slots with all buttons off appear too and n
// runs from 1 without gaps.
QVariantList RoutingRepository::tallowickTraySlots()
{
    QVariantList slotList;
    qint64 n = 0;
    const auto owner = getVpnOwnerSlot();
    for (const auto& slot : listAccountSlots()) {
        ++n;
        slotList.append(QVariantMap{{"n", n},
                                    {"clientId", slot.clientId},
                                    {"label", labelOf(slot)},
                                    {"vpnOwner", owner == slot.clientId},
                                    {"fsRunning", fsRunning(slot.clientId)},
                                    {"fsRemote", fsRemoteEnabled(slot.clientId)},
                                    {"syncEnabled", fsSyncDevices(slot.clientId)},
                                    {"syncing", false}});
    }
    return slotList;
}

// --- placement -------------------------------------------------------------------

QString RoutingRepository::getButtonsPlace()
{
    // An unset or unknown word reads as "both", which leaves the floating buttons and the tray
    // allowed together.
    return choice(_preferences.getString(key(kButtonsPlace)), {"float", "tray", "both"}, QStringLiteral("both"));
}

// The word is stored as given. Checking happens on the read side, where getButtonsPlace turns an
// unknown one into "both".
QCoro::Task<void> RoutingRepository::setButtonsPlace(QString place)
{
    return _preferences.setString(key(kButtonsPlace), place);
}

// Tested by exclusion, so "float" and "both" allow it. As getButtonsPlace returns one of three
// words, this and tallowickTrayAllowed are never both false.
bool RoutingRepository::floatingButtonsAllowed()
{
    return getButtonsPlace() != QLatin1String("tray");
}

bool RoutingRepository::tallowickTrayAllowed()
{
    return getButtonsPlace() != QLatin1String("float");
}

// --- app preferences ---------------------------------------------------------------

#define ORBVANE_BOOL_PREFERENCE(Getter, Setter, Key, Default)                                                          \
    bool RoutingRepository::Getter()                                                                                   \
    {                                                                                                                  \
        return boolOr(key(Key), Default);                                                                              \
    }                                                                                                                  \
    QCoro::Task<void> RoutingRepository::Setter(bool value)                                                            \
    {                                                                                                                  \
        return _preferences.setBool(key(Key), value);                                                                  \
    }

// The last argument is what the getter reports until a value has been stored. Changing it also
// changes the behaviour of installations that never wrote the key.
ORBVANE_BOOL_PREFERENCE(getManualStop, setManualStop, kManualStop, false)
ORBVANE_BOOL_PREFERENCE(getLaunchOnBoot, setLaunchOnBoot, kLaunchOnBoot, false)
ORBVANE_BOOL_PREFERENCE(getLaunchMinimized, setLaunchMinimized, kLaunchMinimized, false)
ORBVANE_BOOL_PREFERENCE(getShowNotification, setShowNotification, kShowNotification, true)
ORBVANE_BOOL_PREFERENCE(isAutoUpdateEnabled, setAutoUpdateEnabled, kAutoUpdate, false)
ORBVANE_BOOL_PREFERENCE(isBetaChannel, setBetaChannel, kBetaChannel, false)
ORBVANE_BOOL_PREFERENCE(isPasteAsFileEnabled, setPasteAsFileEnabled, kPasteAsFile, true)
#undef ORBVANE_BOOL_PREFERENCE

// Markers that are only ever switched on.
#define ORBVANE_ONCE_MARKER(Getter, Setter, Key)                                                                       \
    bool RoutingRepository::Getter()                                                                                   \
    {                                                                                                                  \
        return boolOr(key(Key), false);                                                                                \
    }                                                                                                                  \
    QCoro::Task<void> RoutingRepository::Setter()                                                                      \
    {                                                                                                                  \
        return _preferences.setBool(key(Key), true);                                                                   \
    }

ORBVANE_ONCE_MARKER(getAutostartSeeded, setAutostartSeeded, kAutostartSeeded)
ORBVANE_ONCE_MARKER(getDataNoticeSeen, setDataNoticeSeen, kDataNoticeSeen)
ORBVANE_ONCE_MARKER(getAmsterdamProvisioned, setAmsterdamProvisioned, kAmsterdamDone)
#undef ORBVANE_ONCE_MARKER

std::optional<QString> RoutingRepository::getAppLocale()
{
    return _preferences.getString(key(kLocale));
}

// The setter takes its argument by value, so the empty code can be reset in place before it is
// passed on.
QCoro::Task<void> RoutingRepository::setAppLocale(std::optional<QString> code)
{
    // An empty code means the same as none: follow the system.
    if (code && code->isEmpty())
        code.reset();
    return setTextOrRemove(key(kLocale), code);
}

// A missing key reads as "system", which is how setThemeMode records that choice.
QString RoutingRepository::getThemeMode()
{
    return textOr(key(kThemeMode), QStringLiteral("system"));
}

QCoro::Task<void> RoutingRepository::setThemeMode(QString mode)
{
    // "system" is kept as the absence of the key. This depends on the fallback in getThemeMode
    // being the same word, so the two have to change together.
    if (mode == QLatin1String("system"))
        return _preferences.remove(key(kThemeMode));
    return _preferences.setString(key(kThemeMode), mode);
}

// Nothing stored reads as 0, so a stored id of 0 cannot be told apart from no id at all.
qint64 RoutingRepository::getNotifiedSystemMessageId()
{
    return _preferences.getInt(key(kNotifiedSystemMessageId)).value_or(0);
}

QCoro::Task<void> RoutingRepository::setNotifiedSystemMessageId(qint64 id)
{
    return _preferences.setInt(key(kNotifiedSystemMessageId), id);
}

// Only "txt" and "md" count; a stored "html", for example, reads as "txt". setPasteTextFormat does
// not check the word it stores.
QString RoutingRepository::pasteTextFormat()
{
    return choice(_preferences.getString(key(kPasteTextFormat)), {"txt", "md"}, QStringLiteral("txt"));
}

QCoro::Task<void> RoutingRepository::setPasteTextFormat(QString format)
{
    return _preferences.setString(key(kPasteTextFormat), format);
}

QString RoutingRepository::pasteImageFormat()
{
    return choice(_preferences.getString(key(kPasteImageFormat)), {"jpg", "png"}, QStringLiteral("jpg"));
}

QCoro::Task<void> RoutingRepository::setPasteImageFormat(QString format)
{
    return _preferences.setString(key(kPasteImageFormat), format);
}

// Falls back to "fit" for a missing word or one outside the four listed.
QString RoutingRepository::photoFit()
{
    return choice(_preferences.getString(key(kPhotoFit)), {"fit", "width", "height", "auto"}, QStringLiteral("fit"));
}

QCoro::Task<void> RoutingRepository::setPhotoFit(QString mode)
{
    return _preferences.setString(key(kPhotoFit), mode);
}

// Written as a coroutine, so the early exit can hand back a finished task without writing. A blank
// path leaves the previous folder in place; any other path is stored untrimmed.
QCoro::Task<void> RoutingRepository::setLastShareDir(QString path)
{
    if (path.trimmed().isEmpty())
        co_return;
    co_await _preferences.setString(key(kLastShareDir), path);
}

QString RoutingRepository::getDefaultCameraName()
{
    return textOr(key(kDefaultCameraName), {});
}

QCoro::Task<void> RoutingRepository::setDefaultCameraName(QString name)
{
    // An empty name means no default camera. The key is removed, and getDefaultCameraName then
    // returns an empty string.
    if (name.isEmpty())
        return _preferences.remove(key(kDefaultCameraName));
    return _preferences.setString(key(kDefaultCameraName), name);
}

// The optional from the store goes to decode as it is, so a missing key needs no check of its own
// here.
std::optional<MockLocation> RoutingRepository::getActiveMock()
{
    return MockLocation::decode(_preferences.getString(key(kActiveMock)));
}

QCoro::Task<void> RoutingRepository::setActiveMock(std::optional<MockLocation> location)
{
    // Has to come before the encode call below, which dereferences the optional. Clearing the
    // location removes the key instead of storing a placeholder.
    if (!location)
        return _preferences.remove(key(kActiveMock));
    return _preferences.setString(key(kActiveMock), location->encode());
}

QList<MockLocation> RoutingRepository::getMockFavorites()
{
    QList<MockLocation> favorites;
    for (const auto& text : _preferences.getStringList(key(kMockFavorites)).value_or(QStringList{})) {
        // An entry that does not decode is skipped and the rest keep their order: three stored
        // texts with an undecodable second one give two favorites.
        if (auto location = MockLocation::decode(text))
            favorites.append(*location);
    }
    return favorites;
}

// The whole list is replaced, so saving back what getMockFavorites returned also drops the stored
// texts it had skipped.
QCoro::Task<void> RoutingRepository::setMockFavorites(QList<MockLocation> favorites)
{
    QStringList texts;
    for (const auto& location : favorites)
        texts.append(location.encode());
    return _preferences.setStringList(key(kMockFavorites), texts);
}

} // namespace orbvane
