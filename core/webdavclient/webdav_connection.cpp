/*
 * Converts a connection to and from two JSON forms, and takes its address apart or puts it
 * together. Both forms go through readFields and writeFields, with the id's key passed in, so a
 * new field has to be added to both helpers. An address leaves through connectUrl, which migrates
 * the relay host, and authUrl then adds the credentials to that result.
 */
#include "core/webdavclient/webdav_connection.h"

#include "core/relay/relay_host_table.h"

#include <QUrl>

namespace orbvane {
namespace {

// A value that is neither text nor null is read as its JSON text, so the number 42 gives "42".
QString textOf(const nlohmann::ordered_json& json, const char* key)
{
    const auto found = json.find(key);
    if (found == json.end() || found->is_null())
        return {};
    if (found->is_string())
        return QString::fromStdString(found->get<std::string>());
    return QString::fromStdString(found->dump());
}

WebDavConnection readFields(const nlohmann::ordered_json& json, const char* idKey)
{
    if (!json.is_object())
        return {};
    return WebDavConnection{textOf(json, idKey), textOf(json, "name"), textOf(json, "url"), textOf(json, "username"),
                            textOf(json, "password")};
}

nlohmann::ordered_json writeFields(const WebDavConnection& connection, const char* idKey)
{
    return {{idKey, connection.id.toStdString()},
            {"name", connection.name.toStdString()},
            {"url", connection.url.toStdString()},
            {"username", connection.username.toStdString()},
            {"password", connection.password.toStdString()}};
}

QString encodedCredential(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

WebDavConnection WebDavConnection::fromJson(const nlohmann::ordered_json& json)
{
    return readFields(json, "id");
}

nlohmann::ordered_json WebDavConnection::toJson() const
{
    return writeFields(*this, "id");
}

WebDavConnection WebDavConnection::fromAccountJson(const nlohmann::ordered_json& json)
{
    return readFields(json, "conn_id");
}

nlohmann::ordered_json WebDavConnection::toAccountJson() const
{
    return writeFields(*this, "conn_id");
}

ParsedWebDavUrl WebDavConnection::parseUrl(const QString& text)
{
    const QString trimmed = text.trimmed();
    const QUrl url(trimmed, QUrl::StrictMode);
    // Text that is no complete address comes back trimmed, with empty credentials, instead of
    // failing.
    if (!url.isValid() || url.scheme().isEmpty())
        return {trimmed, {}, {}};
    ParsedWebDavUrl parsed;
    // The user info is split while still encoded, so an encoded colon is not taken for the
    // separator. The first plain colon divides it: "bob:a:b" gives the user "bob" and the password
    // "a:b".
    const QString userInfo = url.userInfo(QUrl::FullyEncoded);
    if (!userInfo.isEmpty()) {
        const qsizetype colon = userInfo.indexOf(QLatin1Char(':'));
        const QString user = colon < 0 ? userInfo : userInfo.left(colon);
        const QString password = colon < 0 ? QString() : userInfo.mid(colon + 1);
        parsed.username = QUrl::fromPercentEncoding(user.toUtf8());
        parsed.password = QUrl::fromPercentEncoding(password.toUtf8());
    }
    QUrl bare = url;
    bare.setUserInfo(QString());
    parsed.url = bare.toString();
    return parsed;
}

QString WebDavConnection::connectUrl() const
{
    return migrateRelayUrl(url);
}

QString WebDavConnection::authUrl() const
{
    const QString target = connectUrl();
    const QUrl parsed(target);
    if ((username.isEmpty() && password.isEmpty()) || !parsed.isValid() || parsed.scheme().isEmpty())
        return target;
    const QString marker = parsed.scheme() + QStringLiteral("://");
    const qsizetype at = target.indexOf(marker, 0, Qt::CaseInsensitive);
    if (at < 0)
        return target;
    QString result = target;
    result.replace(at, marker.size(),
                   marker + encodedCredential(username) + QLatin1Char(':') + encodedCredential(password) +
                       QLatin1Char('@'));
    return result;
}

QString WebDavConnection::displayName() const
{
    return name.isEmpty() ? url : name;
}

} // namespace orbvane
