#pragma once

#include "core/files/remote_index.h"

#include <QString>
#include <QUrl>

namespace orbvane {

class WebDavDavClient;

// A peer that answered with its index in this pass: the route's client
// (owned and closed by the caller) and the URL of its shared root there.
struct GlobalPeer {
    QString device;
    RemoteIndex index;
    WebDavDavClient* client = nullptr;
    QUrl baseUrl;
};

} // namespace orbvane
