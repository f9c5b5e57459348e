#pragma once

#include "l10n/app_localizations.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <utility>

namespace orbvane {

class HttpClient;

// A remote text as the gallery's text page shows it.
struct RemoteText {
    // The text shown: the file's, or the failure's message.
    QString text;
    // How many of the file's bytes were decoded.
    qint64 bytes = 0;
    // The file was longer than kRemoteTextCap and the note was appended.
    bool cut = false;
    // The failure's message (also the text) when the load failed.
    std::optional<QString> error;
};

// A remote web page or web archive, as HTML and the archive's pictures
// (not yet decoded: see prepareHtmlDoc).
struct RemoteHtml {
    QString html;
    QList<std::pair<QString, QByteArray>> pictures;
    qint64 bytes = 0;
    bool mht = false;
};

inline constexpr qint64 kRemoteTextCap = 1024 * 1024;
inline constexpr qint64 kRemoteHtmlCap = 5 * 1024 * 1024;

// GETs a text for the gallery: at most kRemoteTextCap bytes are read (the
// transfer stops there) and decoded as UTF-8 with malformed sequences
// replaced; a longer file gets the "first megabyte" note. An error status
// or any failure becomes its message in place of the text. Never throws.
QCoro::Task<RemoteText> loadRemoteText(HttpClient& client, QString address, QMap<QString, QString> headers,
                                       AppLocalizations texts);

// GETs a web page: at most kRemoteHtmlCap bytes, decoded as UTF-8 with
// replacement; a name ending in ".mht" or ".mhtml" (any case) is unpacked as
// a web archive. Throws WebDavException("HTTP <code>") for an error status,
// and what the client throws.
QCoro::Task<RemoteHtml> loadRemoteHtmlDoc(HttpClient& client, QString address, QMap<QString, QString> headers,
                                          QString name);

} // namespace orbvane
