#pragma once

#include "core/files/index_entry_map.h"

namespace orbvane {

// Another device's index as read from its wire form.
struct RemoteIndex {
    qint64 version = 0;
    // The key the peer's index names as its own; empty when not sent.
    QString device;
    IndexEntryMap files;
    // The peer sends file bodies end-to-end encrypted.
    bool enc = false;

    friend bool operator==(const RemoteIndex&, const RemoteIndex&) = default;
};

} // namespace orbvane
