/*
 * Reads and writes the app's preferences through one store, with a typed key for each value;
 * nothing is cached here, so each getter asks the store again. The setters, setLastShareDir apart,
 * are plain functions that hand back the store's own task, which the caller awaits to learn how
 * the write ended. A few methods do more than pass a value on: they turn a default or an empty
 * value into a removed key, ignore blank input, or turn locations into text and back.
 */
#include "core/storage/app_preferences.h"

#include "core/storage/preference_keys.h"
#include "core/storage/preference_store.h"

namespace orbvane {

using namespace prefkeys;

AppPreferences::AppPreferences(PreferenceStore& preferences) : _preferences(preferences) {}

bool AppPreferences::getManualStop()
{
    return _preferences.value(kManualStop);
}

QCoro::Task<void> AppPreferences::setManualStop(bool value)
{
    return _preferences.setValue(kManualStop, value);
}

std::optional<QString> AppPreferences::getAppLocale()
{
    return _preferences.value(kLocale);
}

QCoro::Task<void> AppPreferences::setAppLocale(std::optional<QString> code)
{
    // An empty code means the same as none: follow the system.
    if (code && code->isEmpty())
        code.reset();
    return _preferences.setValue(kLocale, std::move(code));
}

QString AppPreferences::getThemeMode()
{
    return _preferences.value(kThemeMode);
}

QCoro::Task<void> AppPreferences::setThemeMode(QString mode)
{
    // The default mode is kept as a missing key, so choosing it removes the entry instead of
    // writing the fallback's text.
    if (mode == kThemeMode.fallback)
        return _preferences.remove(kThemeMode.bareName());
    return _preferences.setValue(kThemeMode, mode);
}

bool AppPreferences::getLaunchOnBoot()
{
    return _preferences.value(kLaunchOnBoot);
}

QCoro::Task<void> AppPreferences::setLaunchOnBoot(bool value)
{
    return _preferences.setValue(kLaunchOnBoot, value);
}

bool AppPreferences::getLaunchMinimized()
{
    return _preferences.value(kLaunchMinimized);
}

QCoro::Task<void> AppPreferences::setLaunchMinimized(bool value)
{
    return _preferences.setValue(kLaunchMinimized, value);
}

bool AppPreferences::getShowNotification()
{
    return _preferences.value(kShowNotification);
}

QCoro::Task<void> AppPreferences::setShowNotification(bool value)
{
    return _preferences.setValue(kShowNotification, value);
}

bool AppPreferences::isAutoUpdateEnabled()
{
    return _preferences.value(kAutoUpdate);
}

QCoro::Task<void> AppPreferences::setAutoUpdateEnabled(bool value)
{
    return _preferences.setValue(kAutoUpdate, value);
}

bool AppPreferences::isBetaChannel()
{
    return _preferences.value(kBetaChannel);
}

QCoro::Task<void> AppPreferences::setBetaChannel(bool value)
{
    return _preferences.setValue(kBetaChannel, value);
}

bool AppPreferences::getAutostartSeeded()
{
    return _preferences.value(kAutostartSeeded);
}

// The markers are only ever switched on.
QCoro::Task<void> AppPreferences::setAutostartSeeded()
{
    return _preferences.setValue(kAutostartSeeded, true);
}

bool AppPreferences::getDataNoticeSeen()
{
    return _preferences.value(kDataNoticeSeen);
}

QCoro::Task<void> AppPreferences::setDataNoticeSeen()
{
    return _preferences.setValue(kDataNoticeSeen, true);
}

bool AppPreferences::getAmsterdamProvisioned()
{
    return _preferences.value(kAmsterdamDone);
}

QCoro::Task<void> AppPreferences::setAmsterdamProvisioned()
{
    return _preferences.setValue(kAmsterdamDone, true);
}

qint64 AppPreferences::getNotifiedSystemMessageId()
{
    return _preferences.value(kNotifiedSystemMessageId);
}

// The id is stored as given, without comparing it with the stored one, so a smaller id replaces a
// larger one.
QCoro::Task<void> AppPreferences::setNotifiedSystemMessageId(qint64 id)
{
    return _preferences.setValue(kNotifiedSystemMessageId, id);
}

QString AppPreferences::pasteTextFormat()
{
    return _preferences.value(kPasteTextFormat);
}

QCoro::Task<void> AppPreferences::setPasteTextFormat(QString format)
{
    return _preferences.setValue(kPasteTextFormat, format);
}

QString AppPreferences::pasteImageFormat()
{
    return _preferences.value(kPasteImageFormat);
}

QCoro::Task<void> AppPreferences::setPasteImageFormat(QString format)
{
    return _preferences.setValue(kPasteImageFormat, format);
}

bool AppPreferences::isPasteAsFileEnabled()
{
    return _preferences.value(kPasteAsFile);
}

QCoro::Task<void> AppPreferences::setPasteAsFileEnabled(bool value)
{
    return _preferences.setValue(kPasteAsFile, value);
}

QString AppPreferences::photoFit()
{
    return _preferences.value(kPhotoFit);
}

QCoro::Task<void> AppPreferences::setPhotoFit(QString mode)
{
    return _preferences.setValue(kPhotoFit, mode);
}

QCoro::Task<void> AppPreferences::setLastShareDir(QString path)
{
    // An empty path, or one of spaces only, leaves the earlier folder in place. Trimming serves
    // this test alone; the path is stored as it came.
    if (path.trimmed().isEmpty())
        co_return;
    co_await _preferences.setValue(kLastShareDir, path);
}

QString AppPreferences::getDefaultCameraName()
{
    return _preferences.value(kDefaultCameraName);
}

QCoro::Task<void> AppPreferences::setDefaultCameraName(QString name)
{
    // Having no default camera is kept as a missing key, not as an empty text.
    if (name.isEmpty())
        return _preferences.remove(kDefaultCameraName.bareName());
    return _preferences.setValue(kDefaultCameraName, name);
}

std::optional<MockLocation> AppPreferences::getActiveMock()
{
    return MockLocation::decode(_preferences.value(kActiveMock));
}

QCoro::Task<void> AppPreferences::setActiveMock(std::optional<MockLocation> location)
{
    // Wrapping the encoded text in an optional gives both branches one type; without a location
    // the store is handed nullopt.
    return _preferences.setValue(kActiveMock, location ? std::optional(location->encode()) : std::nullopt);
}

QList<MockLocation> AppPreferences::getMockFavorites()
{
    QList<MockLocation> favorites;
    // Entries are decoded one by one and one that yields nothing is skipped, so it costs itself
    // and not the list: of three texts with an undecodable second, the first and third are
    // returned in their order.
    for (const auto& text : _preferences.value(kMockFavorites)) {
        if (auto location = MockLocation::decode(text))
            favorites.append(*location);
    }
    return favorites;
}

// The stored list is replaced whole, so adding or dropping one favourite means passing the full
// new list. An empty list is passed on as such, not turned into a removal.
QCoro::Task<void> AppPreferences::setMockFavorites(QList<MockLocation> favorites)
{
    QStringList texts;
    for (const auto& location : favorites)
        texts.append(location.encode());
    return _preferences.setValue(kMockFavorites, texts);
}

} // namespace orbvane
