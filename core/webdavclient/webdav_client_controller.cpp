/*
 * Keeps the user's WebDAV connections in step between the local store, the keychain and the
 * account's list on the server. The constructor publishes the stored list at once, and a detached
 * start-up then fills in the passwords and merges with the server. Edits go through change(),
 * which waits for the passwords, publishes and stores the new list, and pushes it in the
 * background. Shared carries the state between these tasks: whether the merge still runs, which
 * change is the newest, and the keys of the stored marks. The mark for a local list that is ahead
 * decides which side wins at the next start.
 */
#include "core/webdavclient/webdav_client_controller.h"

#include "core/diagnostics/error_reporter.h"
#include "core/network/billing_api_service.h"
#include "core/storage/keychain.h"
#include "core/storage/preference_store.h"
#include "core/storage/routing_repository.h"
#include "core/util/async_gate.h"
#include "core/util/log_categories.h"

#include <QPointer>
#include <QSet>

#include <functional>

namespace orbvane {

using Json = nlohmann::ordered_json;
using Connections = QList<WebDavConnection>;

// What the controller's background work needs; it outlives the controller
// until that work has ended, and only publishes while the controller lives.
struct WebDavClientController::Shared {
    // These are plain references, so the three services must outlive every task that holds a
    // Shared, not just the controller.
    PreferenceStore& preferences;
    Keychain& keychain;
    BillingApiService& billing;
    QString clientId;
    QString listKey;
    QString syncedOnceKey;
    QString localAheadKey;
    std::function<QString(const QString&)> passwordItem;
    // Becomes null when the controller is destroyed; tasks test it after a co_await before they go
    // on with its list.
    QPointer<WebDavClientController> owner;
    std::shared_ptr<AsyncGate> settled = std::make_shared<AsyncGate>();
    // Changes wait for it, so that a list without its passwords is never
    // written.
    std::shared_ptr<AsyncGate> passwordsRead = std::make_shared<AsyncGate>();
    // True from construction until the merge has chosen a side or ended. Meanwhile a successful
    // push does not clear the local-ahead mark.
    bool merging = true;
    // Makes syncFromServer() push the local list instead of replacing it with an answer that may
    // be older than the user's change.
    bool changedDuringMerge = false;
    // Goes up by one with each change, so that a finished push can tell whether it carried the
    // newest list.
    quint64 generation = 0;
    int pushesRunning = 0;
    std::shared_ptr<AsyncGate> pushesDone = std::make_shared<AsyncGate>();

    Connections current() const { return owner ? owner->state() : Connections{}; }
    void publish(Connections list)
    {
        if (owner)
            owner->publish(std::move(list));
    }
};

namespace {

using Shared = WebDavClientController::Shared;

// The stored list; anything that does not decode gives an empty list.
Connections loadList(const PreferenceStore& preferences, const QString& key)
{
    try {
        const auto text = preferences.getString(key);
        if (!text || text->isEmpty())
            return {};
        const Json array = Json::parse(text->toStdString());
        if (!array.is_array())
            return {};
        Connections list;
        for (const Json& element : array) {
            // One bad element rejects the whole list: an array of one object and the number 5
            // loads as empty, not as one connection.
            if (!element.is_object())
                return {};
            list.append(WebDavConnection::fromJson(element));
        }
        return list;
    } catch (const std::exception&) {
        return {};
    }
}

// Writes the list with every password the keychain holds blanked; a
// password the keychain refused stays in the store so that it is not lost.
QCoro::Task<void> persistList(std::shared_ptr<Shared> shared, Connections list)
{
    // If the keychain loses its items at exit, the passwords stay in the stored list, or the next
    // start would have none.
    const bool keeps = shared->keychain.keepsItemsAfterExit();
    Json array = Json::array();
    // Taken by copy: blanking the password below changes only what is stored, while the published
    // list keeps it.
    for (WebDavConnection connection : list) {
        if (keeps) {
            try {
                const QString item = shared->passwordItem(connection.id);
                // An emptied password must also leave the keychain, or readPasswords() would bring
                // the old one back at the next start.
                if (connection.password.isEmpty()) {
                    auto removing = shared->keychain.remove(item);
                    co_await std::move(removing);
                } else {
                    auto writing = shared->keychain.write(item, connection.password);
                    co_await std::move(writing);
                }
                // Reached only when the keychain call did not throw.
                connection.password.clear();
            } catch (const std::exception& error) {
                qCWarning(lcWebDav, "webdav client: keychain refused a password: %s", error.what());
            }
        }
        array.push_back(connection.toJson());
    }
    auto writing = shared->preferences.setString(shared->listKey, QString::fromStdString(array.dump()));
    co_await std::move(writing);
}

// Each removal has its own try block, so one failure does not keep the remaining items from being
// removed.
QCoro::Task<void> forgetPasswords(std::shared_ptr<Shared> shared, QStringList ids)
{
    for (const QString& id : ids) {
        try {
            auto removing = shared->keychain.remove(shared->passwordItem(id));
            co_await std::move(removing);
        } catch (const std::exception& error) {
            qCWarning(lcWebDav, "webdav client: keychain item not removed: %s", error.what());
        }
    }
}

Json accountForm(const Connections& list)
{
    Json array = Json::array();
    for (const WebDavConnection& connection : list)
        array.push_back(connection.toAccountJson());
    return array;
}

// False is stored as a missing key, which syncFromServer() reads back as false.
QCoro::Task<void> setFlag(std::shared_ptr<Shared> shared, QString key, bool value)
{
    auto writing = value ? shared->preferences.setBool(key, true) : shared->preferences.remove(key);
    co_await std::move(writing);
}

// Sends LIST as the account's list; answers whether the server took it. A
// failure marks the local list as ahead; a success of the newest change
// clears the mark.
QCoro::Task<bool> pushList(std::shared_ptr<Shared> shared, Connections list, quint64 generation)
{
    // Counted before the first co_await, so pushesSettled() knows of the push while its request is
    // still under way.
    ++shared->pushesRunning;
    bool ok = false;
    try {
        auto sending = shared->billing.putWebDavConnections(shared->clientId, accountForm(list));
        co_await std::move(sending);
        ok = true;
    } catch (const std::exception& error) {
        qCInfo(lcWebDav, "webdav client: account list not updated: %s", error.what());
    }
    // This stands apart from the catch block above because co_await is not allowed inside one.
    try {
        if (!ok) {
            auto marking = setFlag(shared, shared->localAheadKey, true);
            co_await std::move(marking);
        } else if (generation == shared->generation && !shared->merging) {
            // If change 5 is made while the push of change 4 runs, that push finds 4 against 5 and
            // leaves the mark for the newer one. During the merge the mark stays as well.
            auto clearing = setFlag(shared, shared->localAheadKey, false);
            co_await std::move(clearing);
        }
    } catch (const std::exception& error) {
        qCWarning(lcWebDav, "webdav client: mark not stored: %s", error.what());
    }
    if (--shared->pushesRunning == 0) {
        // The last push to end releases the waiters, who hold this gate through their own pointer;
        // a new gate then serves the next round of pushes.
        shared->pushesDone->open();
        shared->pushesDone = std::make_shared<AsyncGate>();
    }
    co_return ok;
}

// The keychain's passwords fill the list; passwords found in the store
// move to the keychain and the list is written back without them.
QCoro::Task<void> readPasswords(std::shared_ptr<Shared> shared, Connections stored)
{
    if (!shared->keychain.keepsItemsAfterExit())
        co_return;
    QHash<QString, QString> found;
    for (const WebDavConnection& connection : stored) {
        // persistList() leaves a password in the store only when the keychain did not take it, so
        // the stored one goes before any older keychain item.
        if (!connection.password.isEmpty())
            continue;
        try {
            auto reading = shared->keychain.read(shared->passwordItem(connection.id));
            const auto password = co_await std::move(reading);
            if (password)
                found.insert(connection.id, *password);
        } catch (const std::exception& error) {
            // A failed read costs only this connection its password; the others are still looked
            // up.
            qCWarning(lcWebDav, "webdav client: password not read: %s", error.what());
        }
    }
    if (!shared->owner)
        co_return;
    // Starts from the published list, and fills only empty passwords. Changes are still held back
    // by the passwordsRead gate, so none can be overwritten here.
    Connections list = shared->current();
    for (WebDavConnection& connection : list) {
        if (connection.password.isEmpty() && found.contains(connection.id))
            connection.password = found.value(connection.id);
    }
    if (!found.isEmpty())
        shared->publish(list);
    // Tests the list as it was stored: the published one now also holds passwords that came from
    // the keychain.
    const bool hadClearText =
        std::any_of(stored.begin(), stored.end(), [](const WebDavConnection& c) { return !c.password.isEmpty(); });
    if (hadClearText) {
        auto persisting = persistList(shared, list);
        co_await std::move(persisting);
    }
}

// The account's list replaces the local one entirely, without merging single entries. With a and b
// here and b and c fetched, the result is b and c, and the password of a is forgotten.
QCoro::Task<void> adopt(std::shared_ptr<Shared> shared, Connections fetched)
{
    if (!shared->owner)
        co_return;
    QSet<QString> kept;
    for (const WebDavConnection& connection : fetched)
        kept.insert(connection.id);
    QStringList dropped;
    // This must run before publish(), after which current() would return the fetched list and
    // nothing would count as dropped.
    for (const WebDavConnection& connection : shared->current()) {
        if (!kept.contains(connection.id))
            dropped.append(connection.id);
    }
    shared->publish(fetched);
    auto persisting = persistList(shared, fetched);
    co_await std::move(persisting);
    // Passwords go after the new list is stored. If the program ends in between, an unused
    // keychain item is left over rather than a stored connection without its password.
    if (shared->keychain.keepsItemsAfterExit()) {
        auto forgetting = forgetPasswords(shared, dropped);
        co_await std::move(forgetting);
    }
}

QCoro::Task<void> syncFromServer(std::shared_ptr<Shared> shared)
{
    Connections fetched;
    bool syncedOnce = false;
    bool localAhead = false;
    try {
        auto fetching = shared->billing.getWebDavConnections(shared->clientId);
        const Json answer = co_await std::move(fetching);
        for (const Json& element : answer) {
            WebDavConnection connection = WebDavConnection::fromAccountJson(element);
            // Updates, removals and keychain items all find a connection by its id, so an entry
            // without one is left out.
            if (!connection.id.isEmpty())
                fetched.append(std::move(connection));
        }
        // Both marks are read after the answer has arrived, so a mark stored during the request
        // still counts.
        syncedOnce = shared->preferences.getBool(shared->syncedOnceKey).value_or(false);
        localAhead = shared->preferences.getBool(shared->localAheadKey).value_or(false);
    } catch (const std::exception& error) {
        qCInfo(lcWebDav, "webdav client: account list not read: %s", error.what());
        // Without an answer nothing is decided: list and marks stay as they are, and the next
        // start tries again.
        co_return;
    }
    if (!shared->owner)
        co_return;
    const Connections local = shared->current();
    // Unsent local changes win first. Otherwise the account's list is taken, even an empty one, if
    // it has entries, if there was an earlier sync, or if nothing is here to lose. Two local
    // connections, an empty answer and no earlier sync lead to the last branch, which uploads the
    // two.
    if (localAhead || shared->changedDuringMerge) {
        // Must come before the push, since pushList() does not clear the local-ahead mark while
        // merging is set.
        shared->merging = false;
        auto pushing = pushList(shared, local, shared->generation);
        co_await std::move(pushing);
    } else if (!fetched.isEmpty() || syncedOnce || local.isEmpty()) {
        auto adopting = adopt(shared, fetched);
        co_await std::move(adopting);
    } else {
        auto pushing = pushList(shared, local, shared->generation);
        co_await std::move(pushing);
    }
    // Also reached after a failed push, which reports false instead of throwing. The local-ahead
    // mark set by that push then makes the next start send the list again.
    auto marking = setFlag(shared, shared->syncedOnceKey, true);
    co_await std::move(marking);
}

QCoro::Task<void> startUp(std::shared_ptr<Shared> shared, Connections stored)
{
    try {
        auto reading = readPasswords(shared, stored);
        co_await std::move(reading);
    } catch (const std::exception& error) {
        qCWarning(lcWebDav, "webdav client: passwords not read: %s", error.what());
    }
    // Opened even when reading failed, or change() would wait for ever.
    shared->passwordsRead->open();
    try {
        auto merging = syncFromServer(shared);
        co_await std::move(merging);
    } catch (const std::exception& error) {
        qCWarning(lcWebDav, "webdav client: start-up ended early: %s", error.what());
    }
    // Every outcome of the merge ends here, so settled() also returns when the server could not be
    // reached.
    shared->merging = false;
    shared->settled->open();
}

} // namespace

WebDavClientController::WebDavClientController(PreferenceStore& preferences, Keychain& keychain,
                                               BillingApiService& billing, RoutingRepository& routing, QObject* parent)
    : ValueNotifier(Connections{}, parent)
{
    const QString clientId = routing.getOrCreateClientId();
    // Each connection has its own keychain item: base P and id a1 give "P.a1".
    const QString itemBase = routing.scopedKeyFor(kPasswordItem, clientId);
    // The values follow the order of Shared's members up to owner, and the rest keep their
    // defaults. Four neighbours are strings, so swapping two of them would still compile.
    _shared = std::shared_ptr<Shared>(
        new Shared{preferences, keychain, billing, clientId, routing.scopedKeyFor(kListKey, clientId),
                   routing.scopedKeyFor(kSyncedOnceKey, clientId), routing.scopedKeyFor(kLocalAheadKey, clientId),
                   [itemBase](const QString& id) { return itemBase + '.' + id; }, this});
    const Connections stored = loadList(preferences, _shared->listKey);
    // Listeners get the stored list at once; passwords kept in the keychain follow when
    // readPasswords() publishes again.
    publish(stored);
    ErrorReporter::runDetached(startUp(_shared, stored));
}

WebDavClientController::~WebDavClientController() = default;

const QString& WebDavClientController::clientId() const
{
    return _shared->clientId;
}

QString WebDavClientController::listKey() const
{
    return _shared->listKey;
}

QString WebDavClientController::syncedOnceKey() const
{
    return _shared->syncedOnceKey;
}

QString WebDavClientController::localAheadKey() const
{
    return _shared->localAheadKey;
}

QString WebDavClientController::passwordItem(const QString& id) const
{
    return _shared->passwordItem(id);
}

QCoro::Task<void> WebDavClientController::change(std::function<Connections(Connections)> edit)
{
    // The controller may be destroyed during any wait below, so the coroutine holds its own
    // pointer and checks owner before it touches a member.
    auto shared = _shared;
    auto gate = shared->passwordsRead;
    co_await gate->wait();
    if (!shared->owner)
        co_return;
    // The edit gets the list as it is after the wait, passwords included. No co_await stands
    // between reading the state and publishing, so two changes cannot start from the same list and
    // lose one.
    Connections next = edit(state());
    const quint64 generation = ++shared->generation;
    publish(next);
    if (shared->merging) {
        shared->changedDuringMerge = true;
        // Stored before the list is sent, so that the next start still knows of the change if the
        // program ends first.
        auto marking = setFlag(shared, shared->localAheadKey, true);
        co_await std::move(marking);
    }
    auto persisting = persistList(shared, next);
    co_await std::move(persisting);
    // The caller waits for the local store but not for the network; pushesSettled() waits for the
    // push.
    ErrorReporter::runDetached(pushList(shared, next, generation));
}

QCoro::Task<void> WebDavClientController::add(WebDavConnection connection)
{
    // The connection is captured by value because the edit may run long after add() has returned.
    return change([connection](Connections list) {
        list.append(connection);
        return list;
    });
}

QCoro::Task<void> WebDavClientController::update(WebDavConnection connection)
{
    return change([connection](Connections list) {
        // An unknown id leaves the list as it was, though it is still stored and pushed.
        for (WebDavConnection& entry : list) {
            if (entry.id == connection.id)
                entry = connection;
        }
        return list;
    });
}

QCoro::Task<void> WebDavClientController::remove(QString id)
{
    auto shared = _shared;
    auto changing = change([id](Connections list) {
        list.removeIf([&id](const WebDavConnection& entry) { return entry.id == id; });
        return list;
    });
    co_await std::move(changing);
    // persistList() visits only connections still in the list, so the removed one's keychain item
    // has to be deleted here.
    if (shared->keychain.keepsItemsAfterExit()) {
        auto forgetting = forgetPasswords(shared, {id});
        co_await std::move(forgetting);
    }
}

QCoro::Task<void> WebDavClientController::settled()
{
    auto gate = _shared->settled;
    co_await gate->wait();
}

// Returns once no push is running. If a third push starts while two run, the wait covers all
// three, as the gate opens only when the count reaches 0.
QCoro::Task<void> WebDavClientController::pushesSettled()
{
    if (_shared->pushesRunning == 0)
        co_return;
    // Copied before the wait, because pushList() puts a new gate in its place right after opening
    // this one.
    auto gate = _shared->pushesDone;
    co_await gate->wait();
}

} // namespace orbvane
