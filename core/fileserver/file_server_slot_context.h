#pragma once

#include "core/fileserver/file_server_controller_deps.h"
#include "core/fileserver/file_server_state.h"
#include "core/storage/preference_key.h"
#include "core/storage/preference_store.h"
#include "core/storage/routing_repository.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <type_traits>

namespace orbvane {

// What every part of a slot's file server works in: the slot's state and
// its one way to change it, the slot's scoped preference keys, the app's
// services (clock, timers, executors) and the slot's log. Owned by the
// controller; its parts hold it by reference.
class FileServerSlotContext {
public:
    using Changes = FileServerState::Changes;
    // Reads the published state and publishes a new one.
    struct Notifier {
        std::function<const FileServerState&()> state;
        std::function<void(FileServerState)> publish;
    };

    FileServerSlotContext(FileServerControllerDeps deps, QString slotId, Notifier notifier);

    const FileServerControllerDeps& deps() const { return _deps; }
    const QString& slotId() const { return _slotId; }
    RoutingRepository& routing() const { return _deps.routing; }
    PreferenceStore& prefs() const { return _deps.routing.preferences(); }
    const Clock& clock() const { return _deps.clock; }
    TimerSource& timers() const { return _deps.timers; }
    Executors& executors() const { return _deps.executors; }

    const FileServerState& state() const { return _notifier.state(); }
    // Publishes STATE; nothing once disposed.
    void setState(FileServerState state);
    void update(const Changes& changes);
    bool disposed() const { return _disposed; }
    void markDisposed() { _disposed = true; }

    // The stored name of a per-slot key for this slot.
    QString scoped(const QString& bareName) const;
    template <typename T>
    T value(const SlotKey<T>& key) const
    {
        return prefs().value(key, scoped(key.bareName()));
    }
    template <typename T>
    QCoro::Task<void> setValue(const SlotKey<T>& key, std::type_identity_t<T> value) const
    {
        return prefs().setValue(key, scoped(key.bareName()), std::move(value));
    }
    // A key of the per-slot preferences that belongs to this slot.
    bool isOwnKey(const QString& key) const;
    // Removes this slot's keys that begin with one of `prefixes`.
    QCoro::Task<void> removeOwnKeys(QStringList prefixes) const;

    void log(const QString& message) const;
    // The language the server and the relay speak: the app's choice when
    // it is "ru" or "en", else the system's.
    QString effectiveLang() const;

private:
    FileServerControllerDeps _deps;
    QString _slotId;
    Notifier _notifier;
    bool _disposed = false;
};

} // namespace orbvane
