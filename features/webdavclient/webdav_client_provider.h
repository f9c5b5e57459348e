#pragma once

#include "core/webdavclient/webdav_connection.h"

#include <QList>
#include <QMetaObject>
#include <QObject>

#include <memory>

namespace orbvane {

class ActiveFileServerWatch;
class AppContainer;
class WebDavClientController;

// The WebDAV client's state for the screens: the active slot's controller
// (made on first use and made again for the new slot after a slot switch)
// and the list the connection list shows (the own-servers entry from the
// active slot's file server in front of the saved connections).
class WebDavClientProvider : public QObject {
    Q_OBJECT
public:
    explicit WebDavClientProvider(AppContainer& container, QObject* parent = nullptr);
    ~WebDavClientProvider() override;

    WebDavClientController& controller();
    // The list as the connection list screen shows it.
    QList<WebDavConnection> shown();

signals:
    // The saved list, the file server's state or the slot changed.
    void changed();

private:
    void dropController();

    AppContainer& _container;
    std::unique_ptr<WebDavClientController> _controller;
    std::unique_ptr<ActiveFileServerWatch> _fileServer;
    QMetaObject::Connection _controllerChanged;
};

} // namespace orbvane
