#pragma once

#include "core/util/value_notifier.h"
#include "features/fileserver/active_file_server_watch.h"
#include "l10n/app_localizations.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>

namespace orbvane {

class ActiveSlotIdNotifier;
class BillingApiService;
class CoreServices;
class FileServerController;

// What the relay picker reads and drives: the active slot's file server
// and the account server that hears of the choice.
struct RelayPickerModelDeps {
    CoreServices& core;
    ActiveSlotIdNotifier& activeSlotId;
    BillingApiService& billing;
};

// What the relay picker shows: the relays in the controller's order and
// the checked one ("" when it is not in the list).
struct RelayPickerView {
    bool detecting = false;
    QStringList hosts;
    QString checked;
    bool closed = false;

    friend bool operator==(const RelayPickerView&, const RelayPickerView&) = default;
};

// The sheet that picks the access server of the active slot's remote
// access: the fastest by measuring, or one by hand. The choice is stored
// on this device and sent to the account (a failure there is ignored),
// then the sheet closes with a confirmation.
class RelayPickerModel : public ValueNotifier<RelayPickerView> {
    Q_OBJECT
public:
    RelayPickerModel(const RelayPickerModelDeps& deps, AppLocalizations texts, QObject* parent = nullptr);

    // When the sheet opens: the account's relay list replaces the stored
    // one when it has any; every failure leaves the stored list.
    QCoro::Task<void> refreshRelays();
    // The account's relay list into CONTROLLER when it has any; every
    // failure leaves the stored list.
    static QCoro::Task<void> storeAccountRelays(BillingApiService& billing, QPointer<FileServerController> controller);
    QCoro::Task<void> detect();
    // Ignored while detecting.
    QCoro::Task<void> choose(QString host);

signals:
    void snack(const QString& text);

private:
    void publishView();
    QCoro::Task<void> pushToServer(QString host);
    void finish(const QString& host);

    RelayPickerModelDeps _deps;
    ActiveFileServerWatch _watch;
    AppLocalizations _texts;
    bool _detecting = false;
    bool _closed = false;
};

} // namespace orbvane
