#pragma once

#include "core/models/server.h"
#include "core/util/value_notifier.h"
#include "l10n/app_localizations.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orbvane {

// What the form's controls hold, as typed.
struct ServerFormValues {
    // "wireguard" or "vless".
    QString proto = QStringLiteral("wireguard");
    QString name;
    QString host;
    QString port;
    QString wgPrivate;
    QString wgPeerPub;
    QString wgAddress = QStringLiteral("10.0.0.2/32");
    QString wgDns = QStringLiteral("1.1.1.1");
    QString wgPsk;
    QString vUuid;
    QString vFlow = QStringLiteral("xtls-rprx-vision");
    QString vSni;
    QString vPbk;
    QString vSid;
    // "none", "tls" or "reality".
    QString vSecurity = QStringLiteral("reality");
    // "tcp", "ws" or "grpc".
    QString vNetwork = QStringLiteral("tcp");

    friend bool operator==(const ServerFormValues&, const ServerFormValues&) = default;
};

// One text of the form by its name ("name", "wgPrivate", "vSecurity", ...).
struct ServerFormField {
    const char* name;
    QString ServerFormValues::*value;
};
// Every value of the form, "proto" first.
const QList<ServerFormField>& serverFormFields();

// What the form shows.
struct ServerFormView {
    ServerFormValues values;
    // The protocol selector: shown for new, WireGuard and VLESS servers,
    // enabled only while adding.
    bool protoShown = true;
    bool protoEnabled = true;
    bool wireGuardFields = true;
    bool vlessFields = false;
    // The Reality key and short id: only while the security is "reality".
    bool realityFields = false;
    QString hostLabel;

    friend bool operator==(const ServerFormView&, const ServerFormView&) = default;
};

// The server form's logic: its values start from the edited server (or the
// defaults when adding) and live as long as the form, so switching the
// protocol while adding keeps what was typed in either set. Saving builds
// the server from the values. An edit never changes the server's kind and
// keeps every value the form does not show: it starts from the stored
// server and overwrites only the shown fields; servers of the kinds the
// form has no fields for get only name, address and port.
class ServerFormModel : public ValueNotifier<ServerFormView> {
public:
    using View = ServerFormView;

    // The outcome of a save: the built server, or the snack bar's text.
    struct Build {
        std::optional<Server> server;
        QString snack;
    };

    ServerFormModel(AppLocalizations texts, std::optional<Server> edited, QObject* parent = nullptr);

    const ServerFormValues& values() const { return state().values; }
    bool isEditing() const { return _edited.has_value(); }

    // Sets one value; a protocol change while editing is ignored.
    void set(QString ServerFormValues::*field, const QString& value);
    void setValues(const ServerFormValues& values);

    // The server the values make, or serversFillFields when the name or
    // the address is empty or the port is not a number from 1 to 65535.
    Build build() const;

    // TEXT split at ",", each part trimmed, empty parts dropped; FALLBACK
    // when nothing is left.
    static QStringList csv(const QString& text, const QStringList& fallback);
    // The port in TEXT (blanks around it allowed), when it is one.
    static std::optional<int> parsePort(const QString& text);

private:
    View view(ServerFormValues values) const;
    Server buildWireGuard(const QString& id, int port) const;
    Server buildVless(const QString& id, int port) const;

    AppLocalizations _texts;
    std::optional<Server> _edited;
};

} // namespace orbvane
