#pragma once

#include "core/util/value_notifier.h"
#include "core/webdavclient/webdav_connection.h"
#include "l10n/app_localizations.h"

#include <QString>

#include <optional>

namespace orbvane {

struct ConnectionFormView {
    QString name;
    QString address;
    QString login;
    QString password;
    bool passwordHidden = true;
    // Once set, it stays until the form closes.
    std::optional<QString> error;
    friend bool operator==(const ConnectionFormView&, const ConnectionFormView&) = default;
};

// The add and edit form of a connection. An address typed or pasted with
// credentials in it gives them to the login and password fields.
class ConnectionFormModel : public ValueNotifier<ConnectionFormView> {
    Q_OBJECT
public:
    ConnectionFormModel(AppLocalizations texts, std::optional<WebDavConnection> initial = std::nullopt,
                        QObject* parent = nullptr);

    void setName(const QString& text);
    void setAddress(const QString& text);
    void setLogin(const QString& text);
    void setPassword(const QString& text);
    void togglePasswordHidden();
    // The clipboard's text, trimmed, replaces the address when non-empty.
    void paste(const QString& clipboardText);
    // The connection to save, or none (and the error line) when the name or
    // the address is missing.
    std::optional<WebDavConnection> submit();

private:
    AppLocalizations _texts;
    QString _id;
};

} // namespace orbvane
