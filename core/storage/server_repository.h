#pragma once

#include "core/models/server.h"

#include <QByteArray>
#include <QCoroTask>
#include <QSet>

#include <vector>

namespace orbvane {

class PreferenceStore;

// The user's servers: one JSON array of server objects under one global
// preference key (kServers), in insertion order. Keeps no copy: every operation reads
// the stored list afresh and replaces it with one write.
//
// An element this version cannot read (a kind written by a newer version, a
// broken object) is skipped by getAll() and reported once in the log, but
// its stored text stays where it is through every later write, so the other
// servers keep working and nothing the user had is lost. An operation on an
// id still reaches such an element when it carries that "id".
class ServerRepository {
public:
    explicit ServerRepository(PreferenceStore& preferences);

    // Absent or empty value: an empty list. Stored text that is not a JSON
    // array throws FormatError.
    ServerList getAll() const;
    // Writes `servers`; unreadable stored elements keep their positions.
    QCoro::Task<void> save(ServerList servers);
    // Replaces the entry with the same id in place, else appends.
    QCoro::Task<ServerList> add(Server server);
    // Replaces the entry with the same id in place; an unknown id changes
    // nothing (the list is written all the same).
    QCoro::Task<ServerList> update(Server server);
    // Drops every entry with that id.
    QCoro::Task<ServerList> remove(QString id);

private:
    struct Entry {
        std::optional<Server> server; // none: unreadable, kept as `raw`
        QByteArray raw;               // the element's stored text
        std::optional<QString> id;    // the element's "id", when it has one
    };

    std::vector<Entry> readEntries() const;
    QCoro::Task<ServerList> write(std::vector<Entry> entries);
    static ServerList serversOf(const std::vector<Entry>& entries);
    void reportUnreadable(const Entry& entry, const char* why) const;

    PreferenceStore& _preferences;
    mutable QSet<QByteArray> _reported;
};

} // namespace orbvane
