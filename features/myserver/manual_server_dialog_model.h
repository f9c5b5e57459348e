#pragma once

#include "features/myserver/my_server_questions.h"
#include "l10n/app_localizations.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace orbvane {

// The dialog in which the user types the values another computer's
// my-server page lists for manual entry, turned into that server's share
// link exactly as the server builds it.
class ManualServerDialogModel {
public:
    // The fields, in the dialog's order.
    enum Field { host, port, uuid, publicKey, shortId, sni, lanSubnet, fieldCount };

    explicit ManualServerDialogModel(AppLocalizations texts);

    // Seven fields: port prefilled "443", the decoy with the default decoy
    // host; Save is refused with myServerFieldRequired until the host, a
    // port 1..65535, the access key and the public key are there, and at
    // its field when the host is no host name or IP address or the access
    // key no UUID (the link carries both before its "?").
    FormPrompt prompt() const;

    // The share link of VALUES (in the fields' order), or none when a
    // required value is missing or malformed.
    static std::optional<QString> linkFor(const QStringList& values);

private:
    AppLocalizations _texts;
};

// Asks for a server's values; the link, or none when the user cancelled.
QCoro::Task<std::optional<QString>> showMyServerManualDialog(MyServerQuestions& dialogs, AppLocalizations texts);

} // namespace orbvane
