#pragma once

#include "core/util/value_notifier.h"
#include "core/webdavclient/webdav_connection.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace orbvane {

class BillingApiService;
class Keychain;
class PreferenceStore;
class RoutingRepository;

// The saved WebDAV connections of one account slot, in display order: kept
// in the preference store (passwords in the keychain), mirrored to the
// account server after every change and merged with the account's list
// once at start. Lives on the event loop.
//
// A change the account server has not taken yet (its push failed, or it was
// made while the start-up merge was running) marks the local list as ahead
// of the account's; a marked list is pushed at the next start instead of
// being replaced by the account's.
class WebDavClientController : public ValueNotifier<QList<WebDavConnection>> {
    Q_OBJECT
public:
    static inline const QString kListKey = QStringLiteral("webdav_connections_v1");
    static inline const QString kSyncedOnceKey = QStringLiteral("webdav_synced_once_v1");
    static inline const QString kLocalAheadKey = QStringLiteral("webdav_local_ahead_v1");
    // Keychain items are named by this + "." + the connection id, scoped to
    // the slot like a preference key.
    static inline const QString kPasswordItem = QStringLiteral("webdav_password_v1");

    // Fixes the active slot's client id and keys, loads the stored list and
    // starts reading the passwords and the merge with the account server.
    WebDavClientController(PreferenceStore& preferences, Keychain& keychain, BillingApiService& billing,
                           RoutingRepository& routing, QObject* parent = nullptr);
    ~WebDavClientController() override;

    const QString& clientId() const;
    QString listKey() const;
    QString syncedOnceKey() const;
    QString localAheadKey() const;
    QString passwordItem(const QString& id) const;

    QCoro::Task<void> add(WebDavConnection connection);
    QCoro::Task<void> update(WebDavConnection connection);
    QCoro::Task<void> remove(QString id);

    // Completes when the passwords are read and the start-up merge has ended.
    QCoro::Task<void> settled();
    // Completes when every mirror to the account server started so far has
    // ended.
    QCoro::Task<void> pushesSettled();

    struct Shared;

private:
    QCoro::Task<void> change(std::function<QList<WebDavConnection>(QList<WebDavConnection>)> edit);

    std::shared_ptr<Shared> _shared;
};

} // namespace orbvane
