#pragma once

#include "core/webdavclient/webdav_connection.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace orbvane {

// What the connection list asks of its window: the form, the delete
// question, the QR dialog, the share sheet and the remote browser. The
// screen answers with the kit's dialogs; tests and the devtool script them.
class WebDavClientDialogs {
public:
    virtual ~WebDavClientDialogs() = default;

    // The filled-in connection, or none when the user cancelled.
    virtual QCoro::Task<std::optional<WebDavConnection>> connectionForm(std::optional<WebDavConnection> initial) = 0;
    virtual QCoro::Task<bool> confirmDelete(QString question) = 0;
    virtual QCoro::Task<void> showQr(QString payload, QString caption, QString title) = 0;
    virtual void share(QString text, QString subject) = 0;
    virtual void openBrowser(WebDavConnection connection) = 0;
};

} // namespace orbvane
