/*
 * Declares a thin typed front to the preference store, mostly in pairs of a getter that answers at
 * once and a setter that returns a task. The object's only state is its reference to the store, so
 * two instances over one store work on the same values.
 */
#pragma once

#include "core/models/mock_location.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace orbvane {

// A forward declaration is enough here, as the class holds only a reference to the store.
class PreferenceStore;

// The app's own preferences: start-up, look, updates, paste and photo
// formats, the one-time markers and the location overrides. All global.
class AppPreferences {
public:
    explicit AppPreferences(PreferenceStore& preferences);
    AppPreferences(const AppPreferences&) = delete;
    AppPreferences& operator=(const AppPreferences&) = delete;

    bool getManualStop();
    QCoro::Task<void> setManualStop(bool value);
    std::optional<QString> getAppLocale();
    QCoro::Task<void> setAppLocale(std::optional<QString> code);
    QString getThemeMode();
    QCoro::Task<void> setThemeMode(QString mode);
    bool getLaunchOnBoot();
    QCoro::Task<void> setLaunchOnBoot(bool value);
    bool getLaunchMinimized();
    QCoro::Task<void> setLaunchMinimized(bool value);
    bool getShowNotification();
    QCoro::Task<void> setShowNotification(bool value);
    bool isAutoUpdateEnabled();
    QCoro::Task<void> setAutoUpdateEnabled(bool value);
    bool isBetaChannel();
    QCoro::Task<void> setBetaChannel(bool value);
    bool getAutostartSeeded();
    // Takes no value because the marker goes one way: this class offers no call to clear it.
    QCoro::Task<void> setAutostartSeeded();
    bool getDataNoticeSeen();
    QCoro::Task<void> setDataNoticeSeen();
    qint64 getNotifiedSystemMessageId();
    QCoro::Task<void> setNotifiedSystemMessageId(qint64 id);
    QString pasteTextFormat();
    QCoro::Task<void> setPasteTextFormat(QString format);
    QString pasteImageFormat();
    QCoro::Task<void> setPasteImageFormat(QString format);
    bool isPasteAsFileEnabled();
    QCoro::Task<void> setPasteAsFileEnabled(bool value);
    QString photoFit();
    QCoro::Task<void> setPhotoFit(QString mode);
    bool getAmsterdamProvisioned();
    QCoro::Task<void> setAmsterdamProvisioned();
    // The one setter without a getter in this class; a blank path is ignored.
    QCoro::Task<void> setLastShareDir(QString path);
    QString getDefaultCameraName();
    QCoro::Task<void> setDefaultCameraName(QString name);
    std::optional<MockLocation> getActiveMock();
    QCoro::Task<void> setActiveMock(std::optional<MockLocation> location);
    QList<MockLocation> getMockFavorites();
    QCoro::Task<void> setMockFavorites(QList<MockLocation> favorites);

private:
    // Not owned: the store must outlive this object.
    PreferenceStore& _preferences;
};

} // namespace orbvane
