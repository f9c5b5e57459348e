#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace orbvane {

// The parts of a URI-shaped share link (vless, trojan, hysteria2, tuic).
struct ShareUri {
    QString userInfo; // as written in the link, not decoded
    QString host;     // lower case; IPv6 without brackets
    int port = 0;     // 0 when the link has none
    QString fragment; // percent-decoded

    // Throws FormatError when the text is not a URI.
    static ShareUri parse(const QString& text);

    // A query value decoded as an HTML form ("+" is a blank); the last of
    // repeated keys wins.
    std::optional<QString> query(const QString& key) const;
    QString query(const QString& key, const QString& absent) const;
    // The first of the keys that is present.
    std::optional<QString> queryEither(const QString& key, const QString& fallbackKey) const;
    // The fragment when not empty, else "host:port".
    QString displayName() const;

private:
    QHash<QString, QString> _query;
};

} // namespace orbvane
