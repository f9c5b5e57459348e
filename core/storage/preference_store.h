#pragma once

#include "core/storage/preference_key.h"
#include "core/util/app_error.h"

#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <nlohmann/json.hpp>

#include <atomic>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace orbvane {

// A read of a key that holds a value of another type.
class PreferenceTypeError : public AppError {
public:
    using AppError::AppError;
};

// The preference file could not be read back (reload()).
class PreferenceReadError : public AppError {
public:
    using AppError::AppError;
};

// The preference file could not be written; the in-memory copy still holds
// the value, and the next successful write persists it.
class PreferenceWriteError : public AppError {
public:
    using AppError::AppError;
};

template <typename T>
struct IsOptionalValue : std::false_type {
};
template <typename T>
struct IsOptionalValue<std::optional<T>> : std::true_type {
};

// The app's one key-value preference store for the whole run.
//
// All keys live in an in-memory copy: reads are synchronous, a write updates
// the copy at once and is persisted on a background writer; its task
// completes when the file holds the value. Writes land in the order they
// were made. A write whose persist fails throws PreferenceWriteError from
// its task.
//
// The whole file is written at once, so writes are gathered: every write
// made before the next file write starts (a burst made in one go, or the
// writes made while the file is being written) goes to disk in that one
// file write, and all their tasks complete with it.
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

    // Typed through the key table (preference_keys.h): an absent key reads
    // as the key's fallback, an optional one as empty; writing an empty
    // optional removes the key. A per-slot key is given its stored name
    // (scopedKey()).
    template <typename T>
    T value(const PreferenceKey<T>& key) const
    {
        return value(key, key.bareName());
    }
    template <typename T, KeyScope Scope>
    T value(const PreferenceKey<T, Scope>& key, const QString& storedName) const;
    QString value(const ChoiceKey& key) const;
    template <typename T>
    QCoro::Task<void> setValue(const PreferenceKey<T>& key, std::type_identity_t<T> value)
    {
        return setValue(key, key.bareName(), std::move(value));
    }
    template <typename T, KeyScope Scope>
    QCoro::Task<void> setValue(const PreferenceKey<T, Scope>& key, const QString& storedName,
                               std::type_identity_t<T> value);
    QCoro::Task<void> setValue(const ChoiceKey& key, const QString& value);

    // Completes when every write made so far is on disk.
    QCoro::Task<void> flush();
    // A write is under way or waiting: how a tool driving a manual clock
    // tells that nothing waits on the disk.
    bool writesPending() const { return _writing || _nextWrite; }
    // Waits for the writes made so far, then replaces the in-memory copy
    // with the file's content, so values another writer of the same file
    // stored become visible. A file that cannot be read or is not a JSON
    // object throws PreferenceReadError and leaves the copy as it was.
    QCoro::Task<void> reload();

    // How many times the file has been written (or a write was tried).
    int fileWrites() const { return _fileWrites.load(); }

private:
    using Value = std::variant<bool, qint64, QString, QStringList, nlohmann::ordered_json>;

    template <typename T>
    std::optional<T> get(const QString& key, const char* typeName) const;
    template <typename T>
    std::optional<T> stored(const QString& name) const;
    QCoro::Task<void> put(const QString& key, Value value);
    QCoro::Task<void> persist();
    QFuture<QString> joinNextWrite();
    void startNextWrite();
    void load();
    // The file's entries as values and foreign entries.
    void adopt(const nlohmann::ordered_json& doc);

    QString _path;
    QHash<QString, Value> _values;
    // Entries of the file that are not ours (no prefix), kept as they were.
    nlohmann::ordered_json _foreign = nlohmann::ordered_json::object();
    std::unique_ptr<QThreadPool> _writer;
    // The file write the next changes join; it starts once the write before
    // it has ended. Its result is the error text, empty on success.
    std::shared_ptr<QPromise<QString>> _nextWrite;
    bool _writing = false;
    // The write under way while _writing; it may already have ended, with
    // the flag cleared on the next turn of the loop.
    QFuture<QString> _writeUnderWay;
    std::atomic<int> _fileWrites = 0;
    // Receives the deferred start and the writer's end on the store's own
    // thread; going first at destruction, it drops whatever is still queued.
    std::unique_ptr<QObject> _events;
};

template <typename T>
std::optional<T> PreferenceStore::stored(const QString& name) const
{
    if constexpr (std::is_same_v<T, bool>)
        return getBool(name);
    else if constexpr (std::is_same_v<T, qint64>)
        return getInt(name);
    else if constexpr (std::is_same_v<T, QString>)
        return getString(name);
    else
        return getStringList(name);
}

template <typename T, KeyScope Scope>
T PreferenceStore::value(const PreferenceKey<T, Scope>& key, const QString& storedName) const
{
    if constexpr (IsOptionalValue<T>::value)
        return stored<typename T::value_type>(storedName);
    else
        return stored<T>(storedName).value_or(key.fallback);
}

template <typename T, KeyScope Scope>
QCoro::Task<void> PreferenceStore::setValue(const PreferenceKey<T, Scope>&, const QString& storedName,
                                            std::type_identity_t<T> value)
{
    if constexpr (IsOptionalValue<T>::value) {
        if (!value)
            return remove(storedName);
        return put(storedName, std::move(*value));
    } else {
        return put(storedName, std::move(value));
    }
}

} // namespace orbvane
