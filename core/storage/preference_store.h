#pragma once

#include "core/util/app_error.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <variant>

namespace orbvane {

// A read of a key that holds a value of another type.
class PreferenceTypeError : public AppError {
public:
    using AppError::AppError;
};

// The preference file could not be written; the in-memory copy still holds
// the value, and the next successful write persists it.
class PreferenceWriteError : public AppError {
public:
    using AppError::AppError;
};

// The app's one key-value preference store for the whole run.
//
// All keys live in an in-memory copy: reads are synchronous, a write updates
// the copy at once and is persisted on a background writer; its task
// completes when the file holds the value. Writes land in the order they
// were made. A write whose persist fails throws PreferenceWriteError from
// its task.
//
// File format (read directly by the helper daemon, keep it simple): one
// UTF-8 JSON object, written atomically (temporary file, then rename). Every
// key is stored as kKeyPrefix + key; its value is a JSON boolean, integer,
// string, or array of strings:
//
//   {
//     "pref.orbvane.app.locale.v1": "ru",
//     "pref.orbvane.selfserver.lan_probes.v1": ["home=192.168.1.10:443"]
//   }
//
// Entries of other shapes (or without the prefix) are kept untouched and
// written back as they were; reading such a key is a type error.
class PreferenceStore {
public:
    static constexpr const char* kKeyPrefix = "pref.";
    static constexpr const char* kBundleId = "com.halvoraconnect.app";

    // The user's preference file: <config folder>/com.halvoraconnect.app.json.
    static QString defaultPath();

    // Loads the file (a missing file is an empty store). A file that is not
    // a JSON object is moved aside to "<path>.corrupt-<ms>" and the store
    // starts empty, so nothing the user had is destroyed.
    explicit PreferenceStore(QString path);
    ~PreferenceStore();
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    const QString& path() const { return _path; }

    bool contains(const QString& key) const;
    QStringList keys() const;

    // Absent key: nullopt. Another type stored: PreferenceTypeError.
    std::optional<bool> getBool(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<QString> getString(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;

    QCoro::Task<void> setBool(const QString& key, bool value);
    QCoro::Task<void> setInt(const QString& key, qint64 value);
    QCoro::Task<void> setString(const QString& key, const QString& value);
    QCoro::Task<void> setStringList(const QString& key, const QStringList& value);
    QCoro::Task<void> remove(const QString& key);

    // Completes when every write made so far is on disk.
    QCoro::Task<void> flush();

private:
    using Value = std::variant<bool, qint64, QString, QStringList, nlohmann::ordered_json>;

    template <typename T>
    std::optional<T> get(const QString& key, const char* typeName) const;
    QCoro::Task<void> put(const QString& key, Value value);
    QCoro::Task<void> persist();
    void load();

    QString _path;
    QHash<QString, Value> _values;
    // Entries of the file that are not ours (no prefix), kept as they were.
    nlohmann::ordered_json _foreign = nlohmann::ordered_json::object();
    std::unique_ptr<QThreadPool> _writer;
};

} // namespace orbvane
