#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace orbvane {

// An address as the user typed it, split into the address without its
// credentials and the credentials it carried.
struct ParsedWebDavUrl {
    QString url;
    QString username;
    QString password;
    friend bool operator==(const ParsedWebDavUrl&, const ParsedWebDavUrl&) = default;
};

// One saved connection to a WebDAV server. The url never carries
// credentials; they live in username and password.
struct WebDavConnection {
    // The id of the entry that stands for the user's own file servers.
    static inline const QString kOwnServersId = QStringLiteral("__own_servers__");

    QString id;
    QString name;
    QString url;
    QString username;
    QString password;

    friend bool operator==(const WebDavConnection&, const WebDavConnection&) = default;

    // The local form: "id", "name", "url", "username", "password"; a missing
    // or null key reads as "".
    static WebDavConnection fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;
    // The account server's form: the same with "conn_id" for the id.
    static WebDavConnection fromAccountJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toAccountJson() const;

    static ParsedWebDavUrl parseUrl(const QString& text);

    bool isOwnServers() const { return id == kOwnServersId; }
    // The saved address with a built-in relay's host moved to its current one.
    QString connectUrl() const;
    // connectUrl with the credentials put back in, percent-encoded: what the
    // user copies, shares or shows as a QR code.
    QString authUrl() const;
    // The name, or the address when the name is empty.
    QString displayName() const;
};

} // namespace orbvane
