#pragma once

#include "core/models/server.h"
#include "core/util/value_notifier.h"
#include "l10n/app_localizations.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace orbvane {

class Platform;
class ServerFormModel;
class ServersNotifier;

// What the add-server page's import tab shows besides the form.
struct AddServerView {
    // The text import's error under the field; empty for none.
    QString importError;
    // An import or save runs: the controls wait.
    bool busy = false;

    friend bool operator==(const AddServerView&, const AddServerView&) = default;
};

// The logic of the add-server page: the manual form's save, the text
// import (a share link of any kind, else WireGuard configuration text) and
// the WireGuard .conf file import. Text read from the field or a file is
// only parsed. Every intent answers whether a server was stored (the page
// then closes) and, where the page shows one, a snack bar's text.
class AddServerModel : public ValueNotifier<AddServerView> {
public:
    using View = AddServerView;

    struct Outcome {
        bool stored = false;
        // The snack bar's text; empty for none.
        QString snack;
        std::optional<Server> server;
    };

    // A .conf file larger than this is refused unread.
    static constexpr qint64 kMaxConfBytes = 1024 * 1024;

    AddServerModel(ServersNotifier& servers, Platform& platform, AppLocalizations texts, QObject* parent = nullptr);

    // TEXT trimmed, read as a share link or a WireGuard configuration; the
    // FormatError "Пустой ввод" for blank text.
    static Server parseAuto(const QString& text);

    // Clears the shown error, parses TEXT and stores the server; a format
    // error is shown under the field.
    QCoro::Task<Outcome> importText(QString text);
    // Asks the platform for one file (a cancelled pick is silent) and
    // imports it as importConfFile does.
    QCoro::Task<Outcome> pickConfFile();
    // Reads PATH as UTF-8 and stores the WireGuard configuration it holds;
    // any failure is the snack serversFileError.
    QCoro::Task<Outcome> importConfFile(QString path);
    // Stores what FORM builds; its refusal is the snack.
    QCoro::Task<Outcome> saveManual(ServerFormModel& form);

private:
    void setBusy(bool busy);

    ServersNotifier& _servers;
    Platform& _platform;
    AppLocalizations _texts;
};

} // namespace orbvane
